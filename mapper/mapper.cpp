// vorna-mapper: learns a pad's controls with nothing but the pad. It names
// each of Vorna's buttons in turn, records the control pressed for it,
// writes the controls file, and starts Vorna (or any program) with it.
// What a device owner sends when a pad is not recognised goes to stdout and
// to a report beside the file.
//   vorna-mapper [CONTROLS_FILE [PROGRAM [ARGUMENT...]]]
// The file defaults to the one VORNA_CONTROLS names.
#include "input/buttons.h"
#include "input/controls.h"
#include "screen/display.h"
#include <SDL/SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Each button by what it does in Vorna, and the GP2X's name for it; then
// the functions a pad's spare controls may be given.
const char* const functions[function_end] = {
    "Up",
    "Up-left (a diagonal)",
    "Left",
    "Down-left (a diagonal)",
    "Down",
    "Down-right (a diagonal)",
    "Right",
    "Up-right (a diagonal)",
    "Start: quit to the menu",
    "selector modifier (Select)",
    "selector: upper half (L)",
    "selector: lower half (R)",
    "selector: next session (A)",
    "Backspace, undo a bit (B)",
    "Tab (X)",
    "Space (Y)",
    "page up, high bit on (Vol+)",
    "page down, high bit off (Vol-)",
    "Return (stick click)",
    "scroll back a page (optional)",
    "scroll forward a page (optional)",
    "scroll back a line (optional)",
    "scroll forward a line (optional)",
};

std::optional<Control> recorded[function_end];
std::set<SDLKey> keys_seen;

void put(int row, const std::string& text, int col = 0, int width = cols) {
    for (int i = 0; i < width; i++)
        draw_char(row, col + i, i < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[i]) : ' ',
                  false);
}

// The pad's own words: the listing a device owner sends.
std::string report(SDL_Joystick* joystick) {
    std::string out = "joysticks: " + std::to_string(SDL_NumJoysticks()) + "\n";
    if (joystick) {
        out += std::string("joystick 0: ") + SDL_JoystickName(0) + "\n";
        out += "buttons: " + std::to_string(SDL_JoystickNumButtons(joystick)) + "\n";
        out += "hats: " + std::to_string(SDL_JoystickNumHats(joystick)) + "\n";
        out += "axes: " + std::to_string(SDL_JoystickNumAxes(joystick)) + "\n";
    }
    out += "keys seen:";
    for (SDLKey k : keys_seen) out += std::string(" ") + SDL_GetKeyName(k) + " (" + std::to_string(k) + "),";
    if (!keys_seen.empty()) out.pop_back();
    return out + "\n";
}

std::string controls_text(SDL_Joystick* joystick) {
    std::string out = "# Vorna's controls, written by vorna-mapper";
    if (joystick) out += std::string(" for ") + SDL_JoystickName(0);
    out += "\n";
    for (int i = 0; i < function_end; i++)
        if (recorded[i]) out += mapping_line({i, *recorded[i]}) + "  # " + functions[i] + "\n";
    return out;
}

bool write_file(const std::string& path, const std::string& text) {
    const std::string part = path + ".new";  // a half-written map is never read
    FILE* f = fopen(part.c_str(), "w");
    if (!f) return false;
    const bool written = fputs(text.c_str(), f) >= 0;
    if (fclose(f) != 0 || !written) return false;
    return rename(part.c_str(), path.c_str()) == 0;
}

void show_recorded() {
    for (int i = 0; i < button_count; i++) {
        std::string line = std::to_string(i) + " " + (recorded[i] ? control_name(*recorded[i]) : "-");
        put(12 + i % 10, line, i < 10 ? 0 : 27, 26);
    }
}

std::optional<int> taken_by(const Control& c) {
    for (int i = 0; i < function_end; i++)
        if (recorded[i] == c) return i;
    return std::nullopt;
}

// The first control pressed, with every key pressed noted on the way.
Control next_press() {
    write_out();  // the question on the screen before the wait for its answer
    SDL_Event e;
    for (;;) {
        // Polled, as Vorna polls: SDL_WaitEvent is the same loop with a shorter sleep.
        if (!SDL_PollEvent(&e)) {
            SDL_Delay(20);
            continue;
        }
        if (e.type == SDL_QUIT) {
            fprintf(stderr, "vorna-mapper: stopped; no file written\n");
            exit(1);
        }
        if (e.type == SDL_KEYDOWN) keys_seen.insert(e.key.keysym.sym);
        for (const ControlChange& c : control_changes(e))
            if (c.pressed) return c.control;  // a hat pressed diagonally counts once
    }
}

// One button after another; pressing the control recorded last once more
// skips a button the device lacks.
void learn() {
    std::optional<Control> last;
    for (int i = 0; i < function_end; i++) {
        put(2, "Press the control for");
        put(4, "  " + std::string(functions[i]));
        put(6, i < button_count ? "button " + std::to_string(i) + " of 0-18" : index_name(i) + ", a spare control");
        put(7, last ? "Press " + control_name(*last) + " again to skip it." : "");
        show_recorded();
        for (;;) {
            const Control c = next_press();
            if (last && c == *last) {
                put(9, "Skipped " + std::string(functions[i]) + ".");
                break;
            }
            if (const std::optional<int> other = taken_by(c)) {
                put(9, control_name(c) + " is taken (" + functions[*other] + ")!");
                continue;
            }
            recorded[i] = c;
            last = c;
            put(9, "");
            break;
        }
    }
    show_recorded();
}

}  // namespace

int main(int argc, char** argv) {
    const char* named = argc > 1 ? argv[1] : getenv("VORNA_CONTROLS");
    if (!named || !*named) {
        fprintf(stderr, "usage: vorna-mapper [CONTROLS_FILE [PROGRAM [ARGUMENT...]]]\n"
                        "(without CONTROLS_FILE, VORNA_CONTROLS names it)\n");
        return 2;
    }
    const std::string path = named;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        fprintf(stderr, "vorna-mapper: unable to init SDL: %s\n", SDL_GetError());
        return 1;
    }
    SDL_ShowCursor(SDL_DISABLE);
    SDL_Joystick* joystick = SDL_JoystickOpen(0);
    screen = SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE);
    if (!screen) {
        fprintf(stderr, "vorna-mapper: unable to set 320x240 video: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    // Before any press: what the pad is, should the mapping go wrong.
    printf("%s", report(joystick).c_str());
    fflush(stdout);
    put(0, "Vorna: mapping the pad's controls");
    learn();

    const std::string text = controls_text(joystick);
    const std::string listing = report(joystick) + "controls:\n" + text;
    const bool saved = write_file(path, text) && write_file(path + "-report.txt", listing);
    put(2, saved ? "Written: " + path : "Cannot write " + path + "!");
    put(4, argc > 2 ? "Starting Vorna." : "Done.");
    write_out();
    SDL_JoystickClose(joystick);
    SDL_Quit();
    printf("controls:\n%s", text.c_str());
    fflush(stdout);
    if (!saved) {
        perror(("vorna-mapper: " + path).c_str());
        return 1;
    }
    if (argc < 3) return 0;
    setenv("VORNA_CONTROLS", path.c_str(), 1);
    execv(argv[2], argv + 2);
    perror(("vorna-mapper: " + std::string(argv[2])).c_str());
    return 1;
}
