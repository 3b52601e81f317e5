// The controls map: its file's lines, and a pad's hats, axes, keys and
// buttons in another order through the real SDL queue into the bytes of
// the button table. The present state of the pad's controls comes through
// link-time seams (there is no joystick here).
#include "case_name.h"
#include "input/buttons.h"
#include "input/controls.h"
#include "input/events.h"
#include "input/selector.h"
#include "input_fixture.h"

#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// What the seams report as held now.
std::set<int> held_buttons;
// A hat or axis that a call leaves out reads as 0, centred, because operator[] inserts a zero for
// a missing number.
std::map<int, Uint8> hat_values;
std::map<int, Sint16> axis_values;
// Indexed by SDLKey, as SDL's own key state array is, so a test holds a key by setting its entry
// to 1.
Uint8 key_states[SDLK_LAST];

}  // namespace

// Linked with -Wl,--wrap for each.
extern "C" Uint8 __wrap_SDL_JoystickGetButton(SDL_Joystick*, int button) { return held_buttons.count(button); }
extern "C" Uint8 __wrap_SDL_JoystickGetHat(SDL_Joystick*, int hat) { return hat_values[hat]; }
extern "C" Sint16 __wrap_SDL_JoystickGetAxis(SDL_Joystick*, int axis) { return axis_values[axis]; }
// The pointer for the array's length is ignored, so a caller that passes one gets nothing written
// to it.
extern "C" Uint8* __wrap_SDL_GetKeyState(int*) { return key_states; }

namespace {

// ---- The file's lines ----

const Control up_hat{ControlKind::hat, 0, SDL_HAT_UP};

struct LineCase {
    // Becomes the end of the test's name through case_name, so it must be unique within its table
    // and hold only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    const char* line;
    std::optional<Mapping> mapping;  // nothing: blank, or an error when `error` is set
    const char* error;               // a part of the message; null: no error
};

// A control is its kind, its number and a direction: the SDL_HAT bit for a hat, -1 or 1 for an
// axis, 0 for buttons and keys. A # begins a comment except where it is the key's name, so "3 =
// key #  # the hash key" still maps the hash key. The limits are tried from both sides: button 255
// passes and 256 is refused, index 18 passes and 19 is refused.
const LineCase line_cases[] = {
    {"blank", "", std::nullopt, nullptr},
    {"comment", "   # 0 = button 3", std::nullopt, nullptr},
    {"button", "18 = button 3", Mapping{18, {ControlKind::button, 3, 0}}, nullptr},
    {"spaces_and_tabs_anywhere", " \t4=button   12\t", Mapping{4, {ControlKind::button, 12, 0}}, nullptr},
    {"comment_after", "0 = hat 0 up  # the d-pad", Mapping{0, up_hat}, nullptr},
    {"hat_directions", "6 = hat 2 right", Mapping{6, {ControlKind::hat, 2, SDL_HAT_RIGHT}}, nullptr},
    {"axis_minus", "2 = axis 0 -", Mapping{2, {ControlKind::axis, 0, -1}}, nullptr},
    {"axis_plus", "4 = axis 1 +", Mapping{4, {ControlKind::axis, 1, 1}}, nullptr},
    {"key_one_word", "8 = key return", Mapping{8, {ControlKind::key, SDLK_RETURN, 0}}, nullptr},
    {"key_with_a_space", "12 = key left ctrl", Mapping{12, {ControlKind::key, SDLK_LCTRL, 0}}, nullptr},
    {"key_any_case", "9 = key Right Shift", Mapping{9, {ControlKind::key, SDLK_RSHIFT, 0}}, nullptr},
    {"key_hash", "3=key #", Mapping{3, {ControlKind::key, SDLK_HASH, 0}}, nullptr},
    {"key_hash_and_a_comment", "3 = key #  # the hash key", Mapping{3, {ControlKind::key, SDLK_HASH, 0}}, nullptr},
    {"largest_numbers", "17 = button 255", Mapping{17, {ControlKind::button, 255, 0}}, nullptr},
    {"function_by_name", "scroll-back = button 20", Mapping{function_page_back, {ControlKind::button, 20, 0}}, nullptr},
    {"function_on_a_hat", "scroll-forward-line = hat 0 down",
     Mapping{function_line_forward, {ControlKind::hat, 0, SDL_HAT_DOWN}}, nullptr},
    {"function_unknown", "scroll-sideways = button 20", std::nullopt, "expected INDEX"},

    {"no_equals", "0 button 3", std::nullopt, "expected INDEX = button N"},
    {"index_19", "19 = button 3", std::nullopt, "index 19 is not one of the buttons 0-18"},
    {"index_huge", "99999999999 = button 3", std::nullopt, "expected INDEX"},
    {"index_negative", "-1 = button 3", std::nullopt, "expected INDEX"},
    {"index_missing", "= button 3", std::nullopt, "expected INDEX"},
    {"unknown_kind", "0 = stick 3", std::nullopt, "expected INDEX"},
    {"button_without_number", "0 = button", std::nullopt, "expected INDEX"},
    {"button_number_256", "0 = button 256", std::nullopt, "button number 256 is not one of 0-255"},
    {"button_number_word", "0 = button three", std::nullopt, "button number three"},
    {"button_extra_word", "0 = button 3 4", std::nullopt, "expected INDEX"},
    {"hat_without_direction", "0 = hat 0", std::nullopt, "expected INDEX"},
    {"hat_bad_direction", "0 = hat 0 north", std::nullopt, "a hat's direction is up, down, left or right"},
    {"axis_bad_direction", "0 = axis 1 up", std::nullopt, "an axis's direction is + or -"},
    {"axis_number_negative", "0 = axis -1 +", std::nullopt, "axis number -1"},
    {"key_without_name", "0 = key ", std::nullopt, "expected INDEX"},
    {"key_unknown", "0 = key hyperspace", std::nullopt, "no key is named \"hyperspace\""},
    {"key_unknown_key_is_no_name", "0 = key unknown key", std::nullopt, "no key is named"},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes, so it has to stay in the namespace of LineCase.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class Lines : public InputSuite, public testing::WithParamInterface<LineCase> {};

TEST_P(Lines, ParseToTheirMappingOrMessage) {
    const LineCase& c = GetParam();
    const ParsedLine p = parse_control_line(c.line);
    // Compared for refused lines as well: a line with an error must yield no mapping.
    EXPECT_EQ(p.mapping, c.mapping);
    if (c.error) {
        // Blank and comment lines also come here: they have neither an error nor a mapping, and so
        // skip the round trip below.
        EXPECT_NE(p.error.find(c.error), std::string::npos) << p.error;
    } else {
        EXPECT_EQ(p.error, "");
        // What the mapper writes reads back as the same mapping.
        if (p.mapping) {
            EXPECT_EQ(parse_control_line(mapping_line(*p.mapping)).mapping, p.mapping);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(File, Lines, testing::ValuesIn(line_cases), case_name<LineCase>);

struct FileCase {
    const char* name;
    std::string text;
    size_t mappings;
    // Counted from 1, with blank and comment lines included; 0 when no single line is at fault.
    int error_line;
    const char* error;  // null: none
};

const FileCase file_cases[] = {
    {"two_controls_one_index", "# Return twice\n18 = button 3\n18 = key return\n", 2, 0, nullptr},
    {"last_line_without_newline", "0 = button 1\n\n4 = button 2", 2, 0, nullptr},
    {"crlf_lines", "0 = button 1\r\n4 = button 2\r\n", 2, 0, nullptr},
    {"bad_line_named", "0 = button 1\n# fine\n4 = buton 2\n6 = button 3\n", 0, 3, "expected INDEX"},
    {"control_taken_twice", "0 = hat 0 up\n\n4 = hat 0 up\n", 0, 3, "hat 0 up is already mapped on line 1"},
    {"empty_file", "", 0, 0, "lists no controls"},
    {"only_comments", "# nothing yet\n\n", 0, 0, "lists no controls"},
    {"binary", "\x7f" "ELF\x01\x01\x01\n\x00\x00"s, 0, 1, "expected INDEX"},
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class Files : public InputSuite, public testing::WithParamInterface<FileCase> {};

TEST_P(Files, ParseWholeOrNotAtAll) {
    const FileCase& c = GetParam();
    const ParsedControls p = parse_controls(c.text);
    EXPECT_EQ(p.mappings.size(), c.mappings);
    EXPECT_EQ(p.error_line, c.error_line);
    if (c.error) EXPECT_NE(p.error.find(c.error), std::string::npos) << p.error;
    else EXPECT_EQ(p.error, "");
}

INSTANTIATE_TEST_SUITE_P(File, Files, testing::ValuesIn(file_cases), case_name<FileCase>);

// Lines put together from the file's words and from junk: every one is
// either accepted, and then written back the same, or refused with a
// message; none crashes.
TEST_F(InputSuite, MixedUpLinesParseOrAreRefused) {
    // The last word is a string of one zero byte; without the s suffix it would be empty, like the
    // "" before it.
    const std::vector<std::string> words = {"0", "18", "19", "255", "256", "-", "+", "=", "==", "#", "button",
                                            "hat", "axis", "key", "up", "left", "return", "left ctrl", "\t",
                                            "", "\xff", "9999999999999999999", "\r", "\0"s};
    // The fixed seed gives the same 20000 lines on every run, so a failure can be repeated.
    std::mt19937 random(26);
    for (int i = 0; i < 20000; i++) {
        std::string line;
        // Takes 0 to 6 words, each followed by a space; with 0 the line is empty.
        for (int n = random() % 7; n > 0; n--) line += words[random() % words.size()] + " ";
        const ParsedLine p = parse_control_line(line);
        // Only a mapping together with an error fails here, because a blank line or a comment
        // rightly has neither.
        EXPECT_FALSE(p.mapping && !p.error.empty()) << line;
        if (p.mapping) {
            EXPECT_EQ(parse_control_line(mapping_line(*p.mapping)).mapping, p.mapping) << line;
        }
    }
}

// ---- Reading the file named by VORNA_CONTROLS ----

class Loading : public InputSuite {
protected:
    const std::string path = testing::TempDir() + "controls_test.controls";
    // The environment variable and the map in use belong to the whole process, so they would carry
    // over into later tests. An empty list brings the identity map back.
    void TearDown() override {
        unsetenv("VORNA_CONTROLS");
        use_controls({});
        std::remove(path.c_str());
    }
    // What load_controls wrote on stderr, given the file's text.
    std::string load(const char* text) {
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(text, f);
        std::fclose(f);
        return load_from(path);
    }
    // Takes any name, so that a test can point at a file that load did not write. The capture has
    // to begin before load_controls, which reports on stderr, and an empty result means that
    // nothing was reported.
    static std::string load_from(const std::string& name) {
        setenv("VORNA_CONTROLS", name.c_str(), 1);
        testing::internal::CaptureStderr();
        load_controls();
        return testing::internal::GetCapturedStderr();
    }
    // Joystick button 3's press, through the map now in use.
    static int button_3_is() {
        // Returns the button that the press becomes: 3 under the identity map, 18 once "18 =
        // button 3" is loaded. Anything but exactly one press event gives -1.
        SDL_Event e = {};
        e.type = SDL_JOYBUTTONDOWN;
        e.jbutton.button = 3;
        const ButtonEvents b = map_control_event(e);
        return b.count == 1 && b.events[0].type == SDL_JOYBUTTONDOWN ? b.events[0].jbutton.button : -1;
    }
};

TEST_F(Loading, AGoodFileReplacesTheIdentityMap) {
    EXPECT_EQ(load("18 = button 3\n"), "");
    EXPECT_EQ(button_3_is(), 18);
}

TEST_F(Loading, ABadLineIsNamedOnceAndTheIdentityMapStays) {
    EXPECT_EQ(load("18 = button 3\n0 = hat 0 north\n"),
              "vorna: " + path + ":2: a hat's direction is up, down, left or right, not \"north\"; "
                                 "using the default controls\n");
    EXPECT_EQ(button_3_is(), 3);
}

TEST_F(Loading, AMissingFileIsNamedAndTheIdentityMapStays) {
    // The fixture writes only to path itself, so the name with .none added is expected not to
    // exist, and the system's own error text ends up in the message.
    EXPECT_EQ(load_from(path + ".none"),
              "vorna: " + path + ".none: No such file or directory; using the default controls\n");
    EXPECT_EQ(button_3_is(), 3);
}

TEST_F(Loading, AFileOfNoControlsIsRefused) {
    EXPECT_EQ(load("# to do\n"), "vorna: " + path + ": lists no controls; using the default controls\n");
    EXPECT_EQ(button_3_is(), 3);
}

TEST_F(Loading, ADeviceNamedByMistakeIsReadOnlySoFar) {
    // This device never reaches an end of file, so a loader that read until the end would hang
    // here; the size limit has to stop it.
    EXPECT_EQ(load_from("/dev/zero"), "vorna: /dev/zero: longer than 64 KiB; using the default controls\n");
}

// ---- A mapped pad through process_SDL_Event ----

// A handheld's pad: the d-pad as hat 0 and, for down and right, as axes
// too; Return on joystick button 3; B on a key; Select on another key and
// on hat 1 down; left Ctrl is the Tab button, the Return key stays the
// keyboard's.
const char* const pad_map =
    "0 = hat 0 up\n"
    "2 = hat 0 left\n"
    "4 = hat 0 down\n"
    "6 = hat 0 right\n"
    "4 = axis 1 +\n"
    "6 = axis 0 +\n"
    "2 = axis 0 -\n"
    "18 = button 3\n"
    "13 = key space\n"
    "9 = key left alt\n"
    "9 = hat 1 down\n"
    "14 = key left ctrl\n";

// The value is a set of direction bits, so up and right together are one event, and hat(0) is the
// centred hat.
SDL_Event hat(int value, int number = 0) {
    SDL_Event e = {};
    e.type = SDL_JOYHATMOTION;
    e.jhat.hat = static_cast<Uint8>(number);
    e.jhat.value = static_cast<Uint8>(value);
    return e;
}

SDL_Event axis(int number, int value) {
    SDL_Event e = {};
    // SDL sends axis motion as a position rather than a press, so turning it into presses and
    // releases is left to the map and its threshold.
    e.type = SDL_JOYAXISMOTION;
    e.jaxis.axis = static_cast<Uint8>(number);
    e.jaxis.value = static_cast<Sint16>(value);
    return e;
}

SDL_Event joy_button(int number, bool down = true) {
    SDL_Event e = {};
    e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    e.jbutton.button = static_cast<Uint8>(number);
    e.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

// Only the key symbol is filled in; modifiers and the unicode value stay zero.
SDL_Event key(SDLKey sym, bool down = true) {
    SDL_Event e = {};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    return e;
}

// What the seams report while a call runs.
struct Held {
    std::set<int> buttons = {};
    std::map<int, Uint8> hats = {};
    std::map<int, Sint16> axes = {};
    std::set<SDLKey> keys = {};
};

// One run of process_SDL_Event: the events waiting in the queue, what the seams report meanwhile,
// and exactly the bytes it must add to send_buf. The held state is independent of the events, so a
// case can tell bytes sent for an event from bytes sent by the poll.
struct Call {
    std::vector<SDL_Event> queued;
    Held held;
    std::string appended;
};

struct PadCase {
    const char* name;
    // Run in order without a reset between them, so a button pressed in one call is still down in
    // the next until its release is queued.
    std::vector<Call> calls;
};

// The escape sequences a terminal sends for its arrow keys.
const std::string up = "\033[A", down = "\033[B", right = "\033[C", left = "\033[D";

// A call that takes an event does not poll, so held controls add bytes only in a call without one.
// A press of up or down sends its sequence at once, while left and right send nothing until a
// poll: a diagonal of down and right gives down first, then down + right from the next, empty
// call. Motion that crosses no threshold, or the repeat of a mapped key, is no event, so the poll
// still runs. An unmapped button or axis does count as one and holds the poll back.
const PadCase pad_cases[] = {
    {"hat_up_sends_and_repeats_while_held",
     {{{hat(SDL_HAT_UP)}, {{}, {{0, SDL_HAT_UP}}}, up},
      {{}, {{}, {{0, SDL_HAT_UP}}}, up},
      {{hat(SDL_HAT_CENTERED)}, {}, ""},
      {{}, {}, ""}}},
    {"hat_up_to_left_releases_one_and_presses_the_other",
     {{{hat(SDL_HAT_UP), hat(SDL_HAT_LEFT)}, {{}, {{0, SDL_HAT_LEFT}}}, up},
      {{}, {{}, {{0, SDL_HAT_LEFT}}}, left}}},
    {"hat_rolling_from_up_to_up_right_sends_no_second_up",
     {{{hat(SDL_HAT_UP)}, {{}, {{0, SDL_HAT_UP}}}, up},
      {{hat(SDL_HAT_UP | SDL_HAT_RIGHT)}, {{}, {{0, SDL_HAT_UP | SDL_HAT_RIGHT}}}, ""},
      {{}, {{}, {{0, SDL_HAT_UP | SDL_HAT_RIGHT}}}, up + right},
      {{hat(SDL_HAT_RIGHT)}, {{}, {{0, SDL_HAT_RIGHT}}}, ""}}},
    {"hat_as_select_is_released_when_the_hat_centres",
     {{{hat(SDL_HAT_DOWN, 1), hat(SDL_HAT_RIGHT), hat(0)}, {}, ""},
      {{hat(SDL_HAT_CENTERED, 1)}, {}, ""},
      {{}, {{}, {{0, SDL_HAT_UP}}}, up}}},
    {"hat_diagonal_presses_both",
     {{{hat(SDL_HAT_DOWN | SDL_HAT_RIGHT)}, {{}, {{0, SDL_HAT_DOWN | SDL_HAT_RIGHT}}}, down},
      {{}, {{}, {{0, SDL_HAT_DOWN | SDL_HAT_RIGHT}}}, down + right}}},
    {"another_hat_is_not_mapped", {{{hat(SDL_HAT_UP, 1)}, {{}, {{0, SDL_HAT_UP}}}, ""}}},
    {"axis_past_the_threshold_presses",
     {{{axis(1, axis_threshold)}, {{}, {}, {{1, axis_threshold}}}, down},
      {{}, {{}, {}, {{1, 32767}}}, down}}},
    // The poll runs: no event was taken.
    {"axis_inside_the_threshold_is_no_event",
     {{{axis(0, 5), axis(0, -(axis_threshold - 1))}, {{}, {}, {{0, -32768}}}, left},
      {{axis(0, -32768)}, {{}, {}, {{0, -32768}}}, ""},
      {{axis(0, -20000)}, {{}, {}, {{0, -20000}}}, left}}},
    {"axis_from_one_end_to_the_other",
     {{{axis(0, -32768), axis(0, 32767)}, {{}, {}, {{0, 32767}}}, ""}, {{}, {{}, {}, {{0, 32767}}}, right}}},
    {"buttons_in_another_order",
     {{{joy_button(3), joy_button(3, false), joy_button(18), joy_button(0)}, {}, "\r"}}},
    {"unmapped_controls_skip_the_poll",
     {{{joy_button(0)}, {{}, {{0, SDL_HAT_UP}}}, ""},
      {{axis(1, -axis_threshold)}, {{}, {{0, SDL_HAT_UP}}}, ""},
      {{axis(1, 0)}, {{}, {{0, SDL_HAT_UP}}}, ""}}},
    {"mapped_key_is_its_button_and_its_repeat_no_event",
     {{{key(SDLK_SPACE)}, {}, "\b"},
      {{key(SDLK_SPACE)}, {{}, {{0, SDL_HAT_UP}}, {}, {SDLK_SPACE}}, up},
      {{key(SDLK_SPACE, false), key(SDLK_SPACE)}, {}, "\b"}}},
    {"unmapped_keys_keep_the_key_table",
     {{{key(SDLK_RETURN), key(SDLK_TAB), key(SDLK_RETURN)}, {}, "\r\t\r"}}},
    {"key_as_select_enters_pairs_and_its_release_clears",
     {{{key(SDLK_LALT), hat(SDL_HAT_RIGHT), hat(0)}, {}, ""},
      {{}, {{}, {{0, SDL_HAT_UP}}, {}, {SDLK_LALT}}, ""},
      {{key(SDLK_LALT, false)}, {}, ""},
      {{}, {{}, {{0, SDL_HAT_UP}}}, up}}},
    {"poll_asks_the_mapped_controls_not_the_buttons",
     {{{}, {{button_up, button_down, button_left, button_right}}, ""},
      {{}, {{}, {{0, SDL_HAT_LEFT}}, {{1, 32767}}}, down + left}}},
};

void PrintTo(const PadCase& c, std::ostream* os) { *os << c.name; }

class MappedPad : public InputSuite, public testing::WithParamInterface<PadCase> {
protected:
    void SetUp() override {
        const ParsedControls p = parse_controls(pad_map);
        // Stops before the map is used if pad_map does not parse; otherwise an empty list would
        // silently select the identity map and the cases would fail for a misleading reason.
        ASSERT_EQ(p.error, "");
        use_controls(p.mappings);
        SDL_Event e;
        // Empties the queue, so that events left by an earlier test or by SDL itself do not reach
        // the first call.
        while (SDL_PollEvent(&e)) {}
        // Left Alt is button 9 only under pad_map, so this release has to follow use_controls.
        run({key(SDLK_LALT, false)}, {});  // js_down outlives every test: clear it
        // Comes after the release, so that anything that call appended is dropped too.
        send_buf.clear();
        init_selector();
    }
    void TearDown() override { use_controls({}); }

    static std::string run(const std::vector<SDL_Event>& queued, const Held& held) {
        // Each event is copied because SDL_PushEvent takes a pointer to a non-const event; it
        // returns 0 when the event was queued.
        for (SDL_Event e : queued) EXPECT_EQ(SDL_PushEvent(&e), 0);
        // The held state is replaced as a whole, so nothing that the previous call held is still
        // reported in this one.
        held_buttons = held.buttons;
        hat_values = held.hats;
        axis_values = held.axes;
        std::fill(std::begin(key_states), std::end(key_states), 0);
        for (SDLKey k : held.keys) key_states[k] = 1;
        // send_buf is not emptied between the calls of a case, so the old size marks where this
        // call's bytes begin.
        const size_t before = send_buf.size();
        process_SDL_Event();
        return send_buf.substr(before);
    }
};

TEST_P(MappedPad, AppendsWhatTheButtonTableSays) {
    const PadCase& c = GetParam();
    // The index in the message tells which call of the sequence went wrong; a later failure may
    // merely follow from an earlier one.
    for (size_t i = 0; i < c.calls.size(); i++)
        EXPECT_EQ(run(c.calls[i].queued, c.calls[i].held), c.calls[i].appended) << "call " << i;
}

INSTANTIATE_TEST_SUITE_P(Events, MappedPad, testing::ValuesIn(pad_cases), case_name<PadCase>);

// Under the identity map hats, axes and keys are what they always were.
TEST_F(InputSuite, IdentityMapPassesEveryEventOn) {
    use_controls({});
    // Space comes twice with no release between: under pad_map the second would be a repeat and no
    // event, but here both must pass. Button 40 lies beyond the 0-18 that a file can name, and
    // passes as well.
    for (const SDL_Event& e : {hat(SDL_HAT_UP), axis(0, 32767), key(SDLK_SPACE), key(SDLK_SPACE), joy_button(40)}) {
        const ButtonEvents b = map_control_event(e);
        ASSERT_EQ(b.count, 1);
        // An unchanged type shows that a hat, axis or key was not turned into a joystick button
        // event.
        EXPECT_EQ(b.events[0].type, e.type);
    }
}

}  // namespace
