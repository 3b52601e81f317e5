/*
 * Turns joystick and keyboard events into the button and function events of input/buttons.h by way
 * of a table of mappings. A controls file goes from load_controls through parse_controls and
 * parse_control_line to use_controls, which puts the table in use and clears the remembered state.
 * At run time map_control_event asks control_changes what an event pressed or released and looks
 * the results up in the table. control_held uses the same table but reads SDL's current state. A
 * file that names keys must be loaded after the video subsystem has started.
 */
#include "input/controls.h"
#include "input/buttons.h"
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::vector<Mapping> in_use;  // empty: the identity map

// SDL 1.2's events carry these numbers in one byte.
constexpr int max_number = 255;

struct HatDir {
    int bit;
    const char* name;
};
// The order here is also the order in which control_changes reports directions that change in one
// hat event.
constexpr HatDir hat_dirs[] = {
    {SDL_HAT_UP, "up"}, {SDL_HAT_RIGHT, "right"}, {SDL_HAT_DOWN, "down"}, {SDL_HAT_LEFT, "left"}};

// Hat and axis numbers arrive in events as one byte, so 256 entries cover them without a range
// check. Key syms are wider and are checked before use.
Uint8 hat_state[max_number + 1];
int axis_state[max_number + 1];  // -1, 0 or +1: which side of the threshold
bool key_state[SDLK_LAST];

const char* const format =
    "expected INDEX = button N, hat N up|down|left|right, axis N +|- or key NAME";

// The functions' names, in the file in place of an index.
constexpr const char* function_names[int{function_end} - int{button_count}] = {
    "scroll-back", "scroll-forward", "scroll-back-line", "scroll-forward-line"};

// The predicate takes unsigned char because isspace is undefined for negative values. The reverse
// search's base() is the place just after the last non-blank; for an all-blank string the first
// erase leaves nothing and the second erases an empty range.
std::string trim(std::string s) {
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), space));
    s.erase(std::find_if_not(s.rbegin(), s.rend(), space).base(), s.end());
    return s;
}

std::optional<int> number(const std::string& word, int max) {
    int n = 0;
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, n);
    // The whole word must be the number: "3x" stops before the end and is refused, as are a
    // leading '+', a value too large for int and one above max, which is itself allowed.
    if (word.empty() || ec != std::errc() || ptr != end || n < 0 || n > max) return std::nullopt;
    return n;
}

bool same_name(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) &&
           std::equal(a.begin(), a.end(), b, [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// SDL_GetKeyName's names exist once the video subsystem has started.
std::optional<int> key_by_name(const std::string& name) {
    for (int k = SDLK_FIRST; k < SDLK_LAST; k++) {
        const char* known = SDL_GetKeyName(static_cast<SDLKey>(k));
        // Syms without a name all report "unknown key"; without this test, that text in a file
        // would match the first of them. Case is ignored, and the lowest sym wins if two keys
        // share a name.
        if (std::strcmp(known, "unknown key") != 0 && same_name(name, known)) return k;
    }
    return std::nullopt;
}

ParsedLine fail(std::string message) { return {std::nullopt, std::move(message)}; }

// Kind, number and direction must all agree. parse_controls refuses a control listed twice, so a
// map from a file has at most one match; in another map the first wins.
std::optional<int> mapped_index(const Control& c) {
    for (const Mapping& m : in_use)
        if (m.control == c) return m.index;
    return std::nullopt;
}

bool maps_key(int sym) {
    return std::any_of(in_use.begin(), in_use.end(), [sym](const Mapping& m) {
        return m.control.kind == ControlKind::key && m.control.number == sym;
    });
}

// A function past the buttons is a user event with its number as the code,
// so that a joystick's own button of that number stays a plain button.
SDL_Event button_event(int index, bool pressed) {
    SDL_Event e = {};
    if (index >= button_count) {
        // A function acts on the press alone. Its release becomes an event of no type, which
        // handle_event ignores but process_SDL_Event still counts as taken.
        e.type = pressed ? SDL_USEREVENT : SDL_NOEVENT;
        e.user.code = index;
        return e;
    }
    e.type = pressed ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    e.jbutton.button = static_cast<Uint8>(index);
    e.jbutton.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

// The threshold itself counts as pressed: 16384 gives 1, 16383 gives 0 and -16384 gives -1.
int axis_side(int value) { return value >= axis_threshold ? 1 : value <= -axis_threshold ? -1 : 0; }

bool held(SDL_Joystick* joystick, const Control& c) {
    switch (c.kind) {
    case ControlKind::button: return SDL_JoystickGetButton(joystick, c.number) != 0;
    // A hat on a diagonal has two bits set, so both of its directions count as held.
    case ControlKind::hat: return (SDL_JoystickGetHat(joystick, c.number) & c.dir) != 0;
    case ControlKind::axis: return axis_side(SDL_JoystickGetAxis(joystick, c.number)) == c.dir;
    case ControlKind::key: return SDL_GetKeyState(nullptr)[c.number] != 0;
    }
    return false;
}

// The word of s that starts at or after pos, blanks skipped; pos moves past
// it. Empty at the end. (No string streams: their code in libstdc++ is laid
// out for glibc, which the static SD-card programs do not have.)
std::string next_word(const std::string& s, size_t& pos) {
    while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) pos++;
    const size_t start = pos;
    while (pos < s.size() && !std::isspace(static_cast<unsigned char>(s[pos]))) pos++;
    return s.substr(start, pos - start);
}

// Where the comment starts: "key #" names the hash key, and its comment
// starts at a later '#'.
size_t comment_start(const std::string& line) {
    const size_t eq = line.find('=');
    const size_t hash = line.find('#');
    // With no '=' there is no key name to protect, and a '#' before the '=' already makes the rest
    // a comment.
    if (eq == std::string::npos || hash < eq) return hash;
    const std::string rest = line.substr(eq + 1);
    size_t at = 0;
    const std::string kind = next_word(rest, at);
    const std::string name = next_word(rest, at);
    if (kind != "key" || name != "#") return hash;
    // The offset in rest is turned back into one in line. In "18 = key # # hash" the '=' is at 3
    // and at is 6 after the name, so the search starts at 10 and finds the second '#' at 11.
    return line.find('#', eq + 1 + at);
}

}  // namespace

std::string control_name(const Control& c) {
    switch (c.kind) {
    case ControlKind::button: return "button " + std::to_string(c.number);
    case ControlKind::hat:
        // A direction that is not exactly one of the four bits matches nothing and ends as "?".
        for (const HatDir& d : hat_dirs)
            if (d.bit == c.dir) return "hat " + std::to_string(c.number) + " " + d.name;
        break;
    case ControlKind::axis: return "axis " + std::to_string(c.number) + (c.dir > 0 ? " +" : " -");
    case ControlKind::key: return std::string("key ") + SDL_GetKeyName(static_cast<SDLKey>(c.number));
    }
    return "?";
}

std::string index_name(int index) {
    // The index must be below function_end. Names are found by their distance from button_count,
    // so 19 gives function_names[0], and the array must keep the order of vorna_function.
    return index < button_count ? std::to_string(index) : function_names[index - button_count];
}

// parse_control_line can read the result back: index 3 on hat 0 up gives "3 = hat 0 up".
std::string mapping_line(const Mapping& m) { return index_name(m.index) + " = " + control_name(m.control); }

ParsedLine parse_control_line(const std::string& raw) {
    const std::string line = trim(raw.substr(0, comment_start(raw)));
    if (line.empty()) return {};
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return fail(format);
    const std::string index_word = trim(line.substr(0, eq));
    std::optional<int> index = number(index_word, button_count - 1);
    for (int f = button_count; f < function_end; f++)
        if (index_word == function_names[f - button_count]) index = f;
    if (!index) {
        // Tells a number out of range from a word that is no index: "19" gets the message about
        // 0-18, "foo" the general format.
        if (!number(index_word, 1 << 30)) return fail(format);
        return fail("index " + index_word + " is not one of the buttons 0-18");
    }
    const std::string rest = line.substr(eq + 1);
    size_t at = 0;
    const std::string kind_word = next_word(rest, at);
    Mapping m{*index, {ControlKind::button, 0, 0}};
    if (kind_word == "key") {
        // Key names may contain blanks, as "left ctrl" does, so the name is the whole rest of the
        // line and not one word.
        const std::string name = trim(rest.substr(at));
        if (name.empty()) return fail(format);
        const std::optional<int> sym = key_by_name(name);
        if (!sym) return fail("no key is named \"" + name + "\"");
        m.control = {ControlKind::key, *sym, 0};
        return {m, ""};
    }
    if (kind_word == "button") m.control.kind = ControlKind::button;
    else if (kind_word == "hat") m.control.kind = ControlKind::hat;
    else if (kind_word == "axis") m.control.kind = ControlKind::axis;
    else return fail(format);
    const std::string number_word = next_word(rest, at);
    const bool wants_dir = m.control.kind != ControlKind::button;
    const std::string dir_word = wants_dir ? next_word(rest, at) : "";
    // The words are taken in order, so anything left over is an error: "button 3 up" fails here
    // because a button takes no direction.
    if (!next_word(rest, at).empty() || number_word.empty() || (wants_dir && dir_word.empty())) return fail(format);
    const std::optional<int> n = number(number_word, max_number);
    if (!n) return fail(kind_word + " number " + number_word + " is not one of 0-255");
    m.control.number = *n;
    if (m.control.kind == ControlKind::hat) {
        for (const HatDir& d : hat_dirs)
            if (dir_word == d.name) m.control.dir = d.bit;
        // The direction started as 0, which is none of the hat bits, so 0 here means that no name
        // matched.
        if (!m.control.dir) return fail("a hat's direction is up, down, left or right, not \"" + dir_word + "\"");
    } else if (m.control.kind == ControlKind::axis) {
        if (dir_word == "+") m.control.dir = 1;
        else if (dir_word == "-") m.control.dir = -1;
        else return fail("an axis's direction is + or -, not \"" + dir_word + "\"");
    }
    return {m, ""};
}

// All or nothing: the first error drops the mappings gathered so far. Two controls may share an
// index, but one control may not have two.
ParsedControls parse_controls(const std::string& text) {
    ParsedControls out;
    std::vector<int> lines;  // where each mapping was
    size_t start = 0;
    for (int n = 1; start < text.size(); n++) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ParsedLine p = parse_control_line(text.substr(start, end - start));
        // When the last line has no newline, end is the text's size and this step goes past it,
        // which ends the loop.
        start = end + 1;
        if (!p.error.empty()) return {{}, n, p.error};
        if (!p.mapping) continue;
        for (size_t i = 0; i < out.mappings.size(); i++)
            if (out.mappings[i].control == p.mapping->control)
                return {{}, n, control_name(p.mapping->control) + " is already mapped on line " +
                                   std::to_string(lines[i])};
        out.mappings.push_back(*p.mapping);
        lines.push_back(n);
    }
    // An empty map would mean the identity map to use_controls, so a file of blanks and comments
    // is reported instead of being taken as one.
    if (out.mappings.empty()) return {{}, 0, "lists no controls"};
    return out;
}

void load_controls() {
    const char* path = getenv("VORNA_CONTROLS");
    if (!path || !*path) return;
    // Bounded, so that a device file named by mistake cannot fill memory.
    constexpr size_t max_size = 64 * 1024;
    std::string text;
    FILE* f = fopen(path, "r");
    if (f) {
        // One byte more than the limit is asked for, so that a longer file shows itself: 65536
        // bytes pass, 65537 do not.
        text.resize(max_size + 1);
        text.resize(fread(text.data(), 1, text.size(), f));
        const bool failed = ferror(f);
        fclose(f);
        // From here a null f stands for a failed read as well as a failed open; the file is
        // already closed.
        if (failed) f = nullptr;
    }
    std::string where = path, error;
    if (!f) {
        error = strerror(errno);
    } else if (text.size() > max_size) {
        error = "longer than 64 KiB";
    } else {
        const ParsedControls p = parse_controls(text);
        if (p.error.empty()) {
            use_controls(p.mappings);
            return;
        }
        if (p.error_line) where += ":" + std::to_string(p.error_line);
        error = p.error;
    }
    fprintf(stderr, "vorna: %s: %s; using the default controls\n", where.c_str(), error.c_str());
}

void use_controls(const std::vector<Mapping>& mappings) {
    in_use = mappings;
    // Hats, axes and keys start as released under the new map. If one is held during the change,
    // letting it go later reports nothing, since it already counts as released.
    std::fill(std::begin(hat_state), std::end(hat_state), 0);
    std::fill(std::begin(axis_state), std::end(axis_state), 0);
    std::fill(std::begin(key_state), std::end(key_state), false);
}

std::vector<ControlChange> control_changes(const SDL_Event& e) {
    std::vector<ControlChange> out;
    switch (e.type) {
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        // Buttons keep no state here, so each of their events is reported as a change.
        out.push_back({{ControlKind::button, e.jbutton.button, 0}, e.type == SDL_JOYBUTTONDOWN});
        break;
    case SDL_JOYHATMOTION: {
        Uint8& was = hat_state[e.jhat.hat];
        // Moving from up to left gives up released, then left pressed. A direction changes at most
        // once per event, so there are at most four changes, which is what ButtonEvents has room
        // for.
        for (bool pressed : {false, true})  // releases first
            for (const HatDir& d : hat_dirs)
                if (((was & d.bit) != 0) != pressed && ((e.jhat.value & d.bit) != 0) == pressed)
                    out.push_back({{ControlKind::hat, e.jhat.hat, d.bit}, pressed});
        was = e.jhat.value;
        break;
    }
    case SDL_JOYAXISMOTION: {
        int& was = axis_state[e.jaxis.axis];
        const int side = axis_side(e.jaxis.value);
        if (side == was) break;
        // An axis that jumps from one side to the other without a reading near the centre gives
        // two changes, the old side's release and the new side's press.
        if (was) out.push_back({{ControlKind::axis, e.jaxis.axis, was}, false});
        if (side) out.push_back({{ControlKind::axis, e.jaxis.axis, side}, true});
        was = side;
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const int sym = e.key.keysym.sym;
        const bool pressed = e.type == SDL_KEYDOWN;
        // A repeat finds the key already marked as pressed and stops here. The range test comes
        // first because sym is the subscript of key_state.
        if (sym < 0 || sym >= SDLK_LAST || key_state[sym] == pressed) break;
        key_state[sym] = pressed;
        out.push_back({{ControlKind::key, sym, 0}, pressed});
        break;
    }
    default:
        break;
    }
    return out;
}

ButtonEvents map_control_event(const SDL_Event& e) {
    ButtonEvents out;
    const bool key = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP;
    // Events passed on here do not reach control_changes, so the remembered state does not follow
    // them.
    if (in_use.empty() || (key && !maps_key(e.key.keysym.sym))) {
        out.events[out.count++] = e;
        return out;
    }
    const bool from_control = key || e.type == SDL_JOYBUTTONDOWN || e.type == SDL_JOYBUTTONUP ||
                              e.type == SDL_JOYHATMOTION || e.type == SDL_JOYAXISMOTION;
    if (!from_control) {
        out.events[out.count++] = e;
        return out;
    }
    for (const ControlChange& c : control_changes(e)) {
        const std::optional<int> index = mapped_index(c.control);
        // An unmapped control still fills a place, which makes count nonzero and keeps
        // process_SDL_Event from polling the directions in that call. An event that changes
        // nothing leaves count at 0, so held directions go on repeating while an axis jitters.
        SDL_Event ignored = {};
        ignored.type = SDL_NOEVENT;
        out.events[out.count++] = index ? button_event(*index, c.pressed) : ignored;
    }
    return out;
}

bool control_held(SDL_Joystick* joystick, int index) {
    if (in_use.empty()) return SDL_JoystickGetButton(joystick, index) != 0;
    // Several controls may stand for one button, such as a hat and an axis for up; it is held
    // while at least one of them is.
    return std::any_of(in_use.begin(), in_use.end(),
                       [&](const Mapping& m) { return m.index == index && held(joystick, m.control); });
}
