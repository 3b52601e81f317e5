// Buttons and keys through the real SDL event queue; the held state of the
// direction buttons through a link-time seam (there is no joystick here).
#include "case_name.h"
#include "input/events.h"
#include "input/selector.h"
#include "input_fixture.h"
#include "screen/display.h"

#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

std::set<int> held;  // what SDL_JoystickGetButton reports as held

}  // namespace

// Linked with -Wl,--wrap=SDL_JoystickGetButton.
extern "C" Uint8 __wrap_SDL_JoystickGetButton(SDL_Joystick*, int button) {
    return held.count(button) ? 1 : 0;
}

namespace {

SDL_Event press(int button, Uint8 which = 0) {
    SDL_Event e = {};
    e.type = SDL_JOYBUTTONDOWN;
    e.jbutton.which = which;
    e.jbutton.button = static_cast<Uint8>(button);
    e.jbutton.state = SDL_PRESSED;
    return e;
}

SDL_Event release(int button) {
    SDL_Event e = press(button);
    e.type = SDL_JOYBUTTONUP;
    e.jbutton.state = SDL_RELEASED;
    return e;
}

SDL_Event key(SDLKey sym, Uint8 type = SDL_KEYDOWN) {
    SDL_Event e = {};
    e.type = type;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event key_up(SDLKey sym) { return key(sym, SDL_KEYUP); }

SDL_Event mouse_motion() {
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    return e;
}

SDL_Event quit() {
    SDL_Event e = {};
    e.type = SDL_QUIT;
    return e;
}

// One call of process_SDL_Event: the events queued before it, the buttons
// held while it runs, and the bytes it must append.
struct Call {
    std::vector<SDL_Event> queued;
    std::set<int> held;
    std::string appended;
};

struct Case {
    const char* name;
    std::vector<Call> calls;
    bool js_down_after;
};

void drain_queue() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {}
}

// Returns what the call appended.
std::string run(const std::vector<SDL_Event>& queued, const std::set<int>& held_now) {
    for (SDL_Event e : queued) EXPECT_EQ(SDL_PushEvent(&e), 0);
    held = held_now;
    const size_t before = send_buf.size();
    process_SDL_Event();
    held.clear();
    return send_buf.substr(before);
}

class Input : public InputSuite {
protected:
    void SetUp() override {
        drain_queue();
        run({release(9)}, {});  // js_down outlives every test: clear it
        send_buf.clear();
        init_selector();
    }

    // js_down is local to process_SDL_Event: button 0 tells it, sending the
    // cursor-up sequence only while it is false.
    static bool js_down() {
        init_selector();  // so that a pair cannot complete a byte
        return run({press(0)}, {}) != "\033[A";
    }
};

const std::string up = "\033[A", down = "\033[B", right = "\033[C", left = "\033[D";

// Five times button 11 completes the lowest byte of the page.
std::vector<SDL_Event> with_five_lower_halves(std::vector<SDL_Event> events) {
    for (int i = 0; i < 5; i++) events.push_back(press(11));
    return events;
}

const Case cases[] = {
    // The direction poll.
    {"poll_sends_up_then_right", {{{}, {0, 6}, up + right}}, false},
    {"poll_order_is_up_down_right_left", {{{}, {6, 2, 4, 0}, up + down + right + left}}, false},
    {"poll_reads_only_the_main_directions", {{{}, {1, 3, 5, 7, 8, 9, 18}, ""}}, false},
    {"poll_sends_nothing_while_select_held",
     {{{press(9)}, {9}, ""}, {{}, {0, 2, 4, 6, 9}, ""}}, true},
    {"unlisted_event_skips_the_poll", {{{mouse_motion()}, {0}, ""}, {{}, {0}, up}}, false},
    {"button_above_18_does_nothing_but_skips_the_poll",
     {{{press(19), press(255)}, {0}, ""}}, false},
    {"key_release_skips_the_poll", {{{key_up(SDLK_a)}, {4}, ""}}, false},
    {"release_skips_the_poll", {{{release(3)}, {6}, ""}}, false},

    // Held directions.
    {"left_sends_only_from_the_next_empty_call",
     {{{press(2)}, {2}, ""}, {{}, {2}, left}, {{}, {2}, left}, {{release(2)}, {}, ""}, {{}, {}, ""}},
     false},
    {"right_tapped_within_one_call_sends_nothing",
     {{{press(6), release(6)}, {}, ""}, {{}, {}, ""}}, false},
    {"up_sends_at_the_press_and_repeats_while_held",
     {{{press(0)}, {0}, up}, {{}, {0}, up}, {{press(15)}, {0}, " "}, {{}, {0}, up}}, false},
    {"down_sends_at_the_press", {{{press(4)}, {4}, down}, {{}, {4}, down}}, false},
    {"diagonals_send_once_and_never_repeat",
     {{{press(1), press(3), press(5), press(7)}, {1, 3, 5, 7}, up + down + down + up},
      {{}, {1, 3, 5, 7}, ""}},
     false},
    {"joystick_index_is_not_examined", {{{press(0, 1), press(15, 3)}, {}, up + " "}}, false},

    // Keys; js_down is not consulted.
    {"listed_keys",
     {{{key(SDLK_BACKSPACE), key(SDLK_TAB), key(SDLK_RETURN), key(SDLK_ESCAPE), key(SDLK_SPACE),
        key(SDLK_DELETE), key(SDLK_UP), key(SDLK_DOWN)},
       {},
       "\b\t\r\033 \177" + up + down}},
     false},
    {"other_keys_do_nothing",
     {{{key(SDLK_a), key(SDLK_0), key(SDLK_LEFT), key(SDLK_RIGHT), key(SDLK_LSHIFT),
        key(SDLK_LCTRL), key(SDLK_RETURN, SDL_KEYUP)},
       {},
       ""}},
     false},
    {"keys_send_while_select_held",
     {{{press(9), key(SDLK_UP), key(SDLK_DOWN), key(SDLK_TAB)}, {9}, up + down + "\t"}}, true},

    // Buttons that do the same in both states.
    {"tab_space_return", {{{press(14), press(15), press(18)}, {}, "\t \r"}}, false},
    {"tab_space_return_with_select", {{{press(9), press(14), press(15), press(18)}, {}, "\t \r"}},
     true},
    {"halves_with_select",
     {{{press(9), press(10), press(11), press(10), press(11), press(10)}, {}, "u"}}, true},
    {"session_letter_sends_nothing", {{{press(12), press(12)}, {}, ""}}, false},

    // The selector modifier, shared by button 9 and right Shift.
    {"select_directions_enter_pairs",
     {{{press(9), press(2), press(4), press(6), press(2), press(4), press(0), press(0), press(6)},
       {},
       "blig"}},
     true},
    {"select_diagonals_do_nothing",
     {{{press(9), press(1), press(3), press(5), press(7)}, {}, ""}}, true},
    {"select_up_key_still_sends_and_button_0_enters_a_pair",
     {{{press(9), press(0), key(SDLK_UP), press(0)}, {}, up + "e"}}, true},
    {"select_release_clears", {{{press(9)}, {9}, ""}, {{release(9)}, {}, ""}}, false},
    {"select_counts_nothing", {{{press(9), press(9), release(9)}, {9}, ""}}, false},
    {"shift_sets", {{{key(SDLK_RSHIFT)}, {}, ""}, {{}, {0}, ""}}, true},
    {"left_shift_does_not_set", {{{key(SDLK_LSHIFT)}, {}, ""}}, false},
    {"shift_release_clears_although_9_is_held",
     {{{press(9), key(SDLK_RSHIFT), key_up(SDLK_RSHIFT)}, {9}, ""}, {{}, {0, 9}, up}}, false},
    {"button_9_release_clears_shift", {{{key(SDLK_RSHIFT)}, {}, ""}, {{release(9)}, {}, ""}}, false},

    // Button 13 takes back a selector bit, or sends backspace when there is none.
    {"undo_without_bits_sends_backspace", {{{press(13)}, {}, "\b"}}, false},
    {"undo_with_a_bit_sends_nothing", {{{press(10), press(13)}, {}, ""}, {{press(13)}, {}, "\b"}},
     false},
    {"undo_with_select_held", {{{press(9), press(0), press(13), press(13), press(13)}, {}, ""},
                               {{press(13)}, {}, "\b"}},
     true},

    // Buttons 16 and 17: the page, or with Select held the high bit; seen in
    // the byte that five lower halves then complete.
    {"page_up_wraps_to_page_0", {{with_five_lower_halves({press(16)}), {}, "\0"s}}, false},
    {"page_down_goes_to_page_2", {{with_five_lower_halves({press(17)}), {}, "@"}}, false},
    {"select_16_sets_the_high_bit",
     {{with_five_lower_halves({press(9), press(16), release(9)}), {}, "\xe0"}}, false},
    {"select_17_clears_the_high_bit",
     {{with_five_lower_halves({press(9), press(16), press(17), release(9)}), {}, "`"}}, false},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class InputTable : public Input, public testing::WithParamInterface<Case> {};

TEST_P(InputTable, AppendsAndLeavesSelectFlag) {
    const Case& c = GetParam();
    for (size_t i = 0; i < c.calls.size(); i++)
        EXPECT_EQ(run(c.calls[i].queued, c.calls[i].held), c.calls[i].appended) << "call " << i;
    EXPECT_EQ(js_down(), c.js_down_after);
}

INSTANTIATE_TEST_SUITE_P(Sequences, InputTable, testing::ValuesIn(cases), case_name<Case>);

// A quit ends the process at once, in the middle of the queue: the press
// behind it would have appended a tab.
void report_send_buf() {
    std::fprintf(stderr, "sent[");
    for (unsigned char b : send_buf) std::fprintf(stderr, "%02x", b);
    std::fprintf(stderr, "]");
}

struct QuitCase {
    const char* name;
    std::vector<SDL_Event> queued;
};

const QuitCase quit_cases[] = {
    {"sdl_quit", {press(15), quit(), press(14)}},
    {"button_8", {press(15), press(8), press(14)}},
    {"button_8_with_select", {press(9), press(15), press(8), press(14)}},
};

void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class Quit : public Input, public testing::WithParamInterface<QuitCase> {};

TEST_P(Quit, ExitsWithStatus0BeforeTheEventsBehind) {
    EXPECT_EXIT(
        {
            std::atexit(report_send_buf);
            run(GetParam().queued, {0});
        },
        testing::ExitedWithCode(0), "sent\\[20\\]");
}

INSTANTIATE_TEST_SUITE_P(Events, Quit, testing::ValuesIn(quit_cases), case_name<QuitCase>);

}  // namespace
