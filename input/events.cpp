#include "input/events.h"
#include "input/buttons.h"
#include "input/controls.h"
#include "input/selector.h"
#include "screen/display.h"
#include <SDL/SDL.h>
#include <cstdlib>

SDL_Joystick* joystick = nullptr;
std::string send_buf;

namespace {

constexpr const char* up = "\033[A";
constexpr const char* down = "\033[B";
constexpr const char* right = "\033[C";
constexpr const char* left = "\033[D";

// Scrolling back a page keeps one row of the last view in sight.
constexpr int page = text_rows - 1;

void key_pressed(const SDL_keysym& key, bool& js_down) {
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    switch (key.sym) {
    case SDLK_PAGEUP: if (shift) scroll_view(page); break;
    case SDLK_PAGEDOWN: if (shift) scroll_view(-page); break;
    case SDLK_BACKSPACE: send_buf += '\b'; break;
    case SDLK_TAB: send_buf += '\t'; break;
    case SDLK_RETURN: send_buf += '\r'; break;
    case SDLK_ESCAPE: send_buf += '\033'; break;
    case SDLK_SPACE: send_buf += ' '; break;
    case SDLK_DELETE: send_buf += '\177'; break;
    case SDLK_UP: send_buf += up; break;
    case SDLK_DOWN: send_buf += down; break;
    case SDLK_RSHIFT: js_down = true; break;
    default: break;
    }
}

void button_pressed(int button, bool& js_down) {
    switch (button) {
    case button_up: if (js_down) selector_enter_pair(1); else send_buf += up; break;
    case button_up_left: if (js_down) scroll_view(page); else send_buf += up; break;
    case button_left: if (js_down) selector_enter_pair(0); break;
    case button_down_left: if (js_down) scroll_view(-page); else send_buf += down; break;
    case button_down: if (js_down) selector_enter_pair(2); else send_buf += down; break;
    case button_down_right: if (js_down) scroll_view(-1); else send_buf += down; break;
    case button_right: if (js_down) selector_enter_pair(3); break;
    case button_up_right: if (js_down) scroll_view(1); else send_buf += up; break;
    case button_start: exit(0);
    case button_select: js_down = true; break;
    case button_l: selector_choose_half(true); break;
    case button_r: selector_choose_half(false); break;
    case button_a: selector_next_session(); break;
    case button_b: if (!selector_undo()) send_buf += '\b'; break;
    case button_x: send_buf += '\t'; break;
    case button_y: send_buf += ' '; break;
    case button_vol_up: if (js_down) selector_set_high(true); else selector_page_step(+1); break;
    case button_vol_down: if (js_down) selector_set_high(false); else selector_page_step(-1); break;
    case button_click: send_buf += '\r'; break;
    default: break;  // indices past the last button do nothing
    }
}

// Held directions repeat at the tick rate; all four are read before any is sent.
void poll_directions(bool js_down) {
    const bool held_up = control_held(joystick, button_up);
    const bool held_left = control_held(joystick, button_left);
    const bool held_down = control_held(joystick, button_down);
    const bool held_right = control_held(joystick, button_right);
    // With the modifier down a held direction is selector input, so it must not repeat as arrows.
    if (js_down) return;
    if (held_up) send_buf += up;
    if (held_down) send_buf += down;
    if (held_right) send_buf += right;
    if (held_left) send_buf += left;
}

void handle_event(const SDL_Event& event, bool& js_down) {
    switch (event.type) {
    case SDL_KEYDOWN:
        key_pressed(event.key.keysym, js_down);
        break;
    case SDL_KEYUP:
        if (event.key.keysym.sym == SDLK_RSHIFT) js_down = false;
        break;
    case SDL_JOYBUTTONDOWN:
        button_pressed(event.jbutton.button, js_down);
        break;
    case SDL_JOYBUTTONUP:
        if (event.jbutton.button == button_select) js_down = false;
        break;
    case SDL_USEREVENT:  // a function of the controls map
        switch (event.user.code) {
        case function_page_back: scroll_view(page); break;
        case function_page_forward: scroll_view(-page); break;
        case function_line_back: scroll_view(1); break;
        case function_line_forward: scroll_view(-1); break;
        default: break;
        }
        break;
    case SDL_QUIT:
        exit(0);
    // The window may have lost its pixels: covered by another, shown again,
    // its mode set again. Classic SDL repaints it itself; sdl12-compat does
    // not. The surface keeps its own, except after a resize.
    case SDL_VIDEOEXPOSE:
        touch_rows(0, screen_rows);
        break;
    case SDL_VIDEORESIZE:
        forget_drawn();
        break;
    case SDL_ACTIVEEVENT:
        if (event.active.gain) touch_rows(0, screen_rows);
        break;
    default:
        break;
    }
}

}  // namespace

void process_SDL_Event() {
    static bool js_down = false;
    bool took_event = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // Under a map, a mapped key's repeat, or an axis that stays on one side
        // of its threshold, changes no control: no event taken.
        const ButtonEvents mapped = map_control_event(event);
        if (mapped.count) took_event = true;
        for (int i = 0; i < mapped.count; i++) {
            // Whatever sends bytes shows the live screen first, where they go.
            const size_t queued = send_buf.size();
            handle_event(mapped.events[i], js_down);
            if (send_buf.size() > queued) view_to_bottom();
        }
    }
    const size_t queued = send_buf.size();
    if (!took_event) poll_directions(js_down);
    if (send_buf.size() > queued) view_to_bottom();
}
