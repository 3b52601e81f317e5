#pragma once
// The controls map: which control of the device is which of the 19 buttons
// of input/buttons.h. Pads number their buttons in their own order, report
// a d-pad as a hat or as two axes, or send keyboard keys; the map turns
// their events into the button events the button table knows. Without a
// map, joystick button N is button N.
#include <SDL/SDL.h>
#include <optional>
#include <string>
#include <vector>

enum class ControlKind { button, hat, axis, key };

struct Control {
    ControlKind kind;
    int number;  // the button, hat or axis number; the SDLKey of a key
    int dir;     // a hat's SDL_HAT_UP/DOWN/LEFT/RIGHT, an axis's +1 or -1; else 0
    bool operator==(const Control&) const = default;
};

struct Mapping {
    int index;  // 0-18, or a function of input/buttons.h
    Control control;
    bool operator==(const Mapping&) const = default;
};

// An axis past this far from the centre (of 32767) is pressed that way.
constexpr int axis_threshold = 16384;

// "button 3", "hat 0 up", "axis 1 -", "key left ctrl": the file's words.
std::string control_name(const Control& c);
// "0" to "18", or a function's name: "scroll-back", ...
std::string index_name(int index);
// "INDEX = " and the control's name: one line of the file, without newline.
std::string mapping_line(const Mapping& m);

// One line of a controls file; `#` starts a comment. A blank line gives
// neither a mapping nor an error.
struct ParsedLine {
    std::optional<Mapping> mapping;
    std::string error;
};
ParsedLine parse_control_line(const std::string& line);

// A whole file. On error, `mappings` is empty and error_line (from 1; 0
// for the file as a whole) says where.
struct ParsedControls {
    std::vector<Mapping> mappings;
    int error_line = 0;
    std::string error;
};
ParsedControls parse_controls(const std::string& text);

// Reads the file VORNA_CONTROLS names, when it names one, and uses it. A
// file that cannot be read or parsed gets one line on stderr naming it
// (and the line), and the identity map stays.
void load_controls();
// The map in use from now on; an empty one is the identity map.
void use_controls(const std::vector<Mapping>& mappings);

// A control pressed or released by one event: a hat moving from up to left
// releases one direction and presses another. Key repeats and axis motion
// that stays on one side of the threshold change nothing. Keeps the state
// of hats, axes and keys between calls.
struct ControlChange {
    Control control;
    bool pressed;
};
std::vector<ControlChange> control_changes(const SDL_Event& e);

// The events of the button table that one SDL event stands for: under the
// identity map the event itself. Under a file's map, the button events of
// its mapped controls; a change of a control the map does not list gives an
// event of no type (taken, doing nothing); a function's control pressed, an
// SDL_USEREVENT with the function as its code; an event that changes no control
// gives none; keys the map does not name are passed on for the key table.
struct ButtonEvents {
    int count = 0;
    SDL_Event events[4];
};
ButtonEvents map_control_event(const SDL_Event& e);

// Whether button `index` is held now, asked of the control mapped to it.
bool control_held(SDL_Joystick* joystick, int index);
