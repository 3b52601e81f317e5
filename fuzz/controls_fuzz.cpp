// Feeds arbitrary controls files to the parser and events through the map.
//
// Input layout: the file's text up to the first NUL byte; after it, events
// of four bytes each: the kind (button down or up, hat motion, axis motion,
// key down or up, a mouse motion), the number, and a 16-bit value (the hat's
// bits, the axis's position, the key's SDLKey).
//
// Checks:
// - a file that parses prints back, line by line with mapping_line, as a
//   file that parses to the same mappings; every control's name reads back
//   as that control;
// - each hat direction, axis side and key is pressed only while released
//   and released only while pressed, whatever the events;
// - under the file's map, an event gives at most four button events, each of
//   a button 0-18, of a function (a user event with its number) or of no
//   type, or is passed on; under the identity map, it is the event itself.
#include "input/buttons.h"
#include "input/controls.h"
#include <SDL/SDL.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
    fprintf(stderr, "controls_fuzz: %s: %s\n", what, detail.c_str());
    abort();
}

SDL_Event event_of(const uint8_t* b) {
    SDL_Event e = {};
    const int value = b[2] | b[3] << 8;
    switch (b[0] % 7) {
    case 0:
    case 1:
        e.type = b[0] % 7 == 0 ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
        e.jbutton.button = b[1];
        e.jbutton.state = e.type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        break;
    case 2:
        e.type = SDL_JOYHATMOTION;
        e.jhat.hat = b[1];
        e.jhat.value = static_cast<Uint8>(value);
        break;
    case 3:
        e.type = SDL_JOYAXISMOTION;
        e.jaxis.axis = b[1];
        e.jaxis.value = static_cast<Sint16>(value);
        break;
    case 4:
    case 5:
        e.type = b[0] % 7 == 4 ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = static_cast<SDLKey>(value % (SDLK_LAST + 8));
        break;
    default:
        e.type = SDL_MOUSEMOTION;
        break;
    }
    return e;
}

std::string text_of(const std::vector<Mapping>& mappings) {
    std::string text;
    for (const Mapping& m : mappings) text += mapping_line(m) + "\n";
    return text;
}

void check_round_trip(const std::vector<Mapping>& mappings) {
    const std::string printed = text_of(mappings);
    const ParsedControls again = parse_controls(printed);
    if (!again.error.empty()) fail("the printed file does not parse", again.error + " in\n" + printed);
    if (again.mappings != mappings) fail("the printed file parses to other mappings", printed);
    for (const Mapping& m : mappings) {
        const ParsedLine line = parse_control_line("0 = " + control_name(m.control));
        if (!line.mapping || !(line.mapping->control == m.control))
            fail("a control's name does not read back as the control", control_name(m.control));
    }
}

using ControlKey = std::tuple<int, int, int>;
ControlKey key_of(const Control& c) { return {static_cast<int>(c.kind), c.number, c.dir}; }

void check_changes(const std::vector<Mapping>& mappings, const std::vector<SDL_Event>& events) {
    use_controls(mappings);
    std::map<ControlKey, bool> held;
    for (const SDL_Event& e : events)
        for (const ControlChange& c : control_changes(e)) {
            // A joystick button's events are its changes already: SDL keeps its state.
            if (c.control.kind == ControlKind::button) continue;
            bool& was = held[key_of(c.control)];
            if (was == c.pressed)
                fail(c.pressed ? "a held control pressed again" : "a released control released again",
                     control_name(c.control));
            was = c.pressed;
        }
}

void check_map(const std::vector<Mapping>& mappings, const std::vector<SDL_Event>& events) {
    use_controls(mappings);
    for (const SDL_Event& e : events) {
        const ButtonEvents out = map_control_event(e);
        if (out.count < 0 || out.count > 4) fail("an event gave more than four", std::to_string(out.count));
        if (mappings.empty()) {
            if (out.count != 1 || memcmp(&out.events[0], &e, sizeof e) != 0)
                fail("the identity map changed an event", std::to_string(e.type));
            continue;
        }
        // An event the map does not take (a key it does not name, a mouse
        // motion) is passed on as it is.
        if (out.count == 1 && memcmp(&out.events[0], &e, sizeof e) == 0) continue;
        for (int i = 0; i < out.count; i++) {
            const SDL_Event& b = out.events[i];
            if (b.type == SDL_JOYBUTTONDOWN || b.type == SDL_JOYBUTTONUP) {
                if (b.jbutton.button >= button_count)
                    fail("a button event beyond button 18", std::to_string(b.jbutton.button));
            } else if (b.type == SDL_USEREVENT) {
                if (b.user.code < button_count || b.user.code >= int{function_end})
                    fail("a function's event of no function", std::to_string(b.user.code));
            } else if (b.type != SDL_NOEVENT) {
                fail("a mapped event of another type", std::to_string(b.type));
            }
        }
    }
    use_controls({});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The key names exist once the video subsystem has started.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "controls_fuzz: %s\n", SDL_GetError());
        exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* nul = static_cast<const uint8_t*>(memchr(data, 0, size));
    const size_t text_size = nul ? static_cast<size_t>(nul - data) : size;
    const ParsedControls parsed = parse_controls(std::string(reinterpret_cast<const char*>(data), text_size));
    if (parsed.error.empty()) check_round_trip(parsed.mappings);
    else if (!parsed.mappings.empty()) fail("a refused file kept mappings", parsed.error);

    std::vector<SDL_Event> events;
    for (size_t at = text_size + 1; at + 4 <= size; at += 4) events.push_back(event_of(data + at));
    check_changes(parsed.mappings, events);
    check_map(parsed.mappings, events);
    return 0;
}
