#include "host/host.h"
#include "host/shell_env.h"
#include "input/controls.h"
#include "input/events.h"
#include "input/selector.h"
#include "interp/output.h"
#include "screen/display.h"
#include <SDL/SDL.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

// Build-time constants so that tests can point them elsewhere.
#ifndef VORNA_SHELL
#define VORNA_SHELL "/bin/bash"
#endif
#ifndef VORNA_MENU_DIR
#define VORNA_MENU_DIR "/usr/gp2x"
#endif
#ifndef VORNA_MENU
#define VORNA_MENU VORNA_MENU_DIR "/gp2xmenu"
#endif

// The signal dispositions and mask the program was started with. SDL and
// the ignored SIGCHLD change them; the shell and the menu get them back, or
// every program they start would inherit ignored signals (a waitpid without
// SIGCHLD fails, alarm() never fires).
static struct sigaction start_action[NSIG];
static bool start_action_known[NSIG];
static sigset_t start_mask;

static void save_start_signals() {
    for (int s = 1; s < NSIG; s++) start_action_known[s] = sigaction(s, nullptr, &start_action[s]) == 0;
    sigprocmask(SIG_SETMASK, nullptr, &start_mask);
}

// Async-signal-safe: it runs in the child between fork and exec. SIGKILL and
// SIGSTOP refuse, harmlessly.
static void restore_start_signals() {
    for (int s = 1; s < NSIG; s++)
        if (start_action_known[s]) sigaction(s, &start_action[s], nullptr);
    sigprocmask(SIG_SETMASK, &start_mask, nullptr);
}

// Some launchers start programs with the standard streams closed; SDL's X
// connections would then take those numbers and the trace would go into
// one of them. open() takes the lowest free number, which is fd here.
static void open_standard_streams() {
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", O_RDWR);
}

// Runs at every exit through exit(), after SDL_Quit: hang up the shell and
// hand the console back to the menu. Returns only if the menu cannot start.
void exit_func() {
    if (master >= 0) close(master);
    fflush(stdout);
    fflush(stderr);
    sync();
    if (chdir(VORNA_MENU_DIR) != 0) {}  // nothing to report to: the exec goes on regardless
    restore_start_signals();  // the menu starts as it does at boot
    execl(VORNA_MENU, VORNA_MENU, static_cast<char*>(nullptr));
}

// VORNA_SCALE: "auto" (0) or a whole number from 1; VORNA_ROTATE: 0, 90,
// 180 or 270 degrees clockwise, as quarter turns. Anything else is said
// on stderr and the default taken.
static int env_number(const char* name, const char* dflt, bool quarter) {
    const auto parse = [quarter](const char* v) {
        if (!quarter && strcmp(v, "auto") == 0) return 0;
        char* end = nullptr;
        errno = 0;
        const long n = strtol(v, &end, 10);
        const bool ok = end != v && *end == '\0' && errno == 0 &&
                        (quarter ? n >= 0 && n <= 270 && n % 90 == 0 : n >= 1 && n <= 64);
        return ok ? static_cast<int>(quarter ? n / 90 : n) : -1;
    };
    const char* v = getenv(name);
    if (!v || !*v) return parse(dflt);
    const int n = parse(v);
    if (n >= 0) return n;
    fprintf(stderr, "vorna: %s=%s: expected %s; using %s\n", name, v,
            quarter ? "0, 90, 180 or 270" : "auto or a whole number from 1", dflt);
    return parse(dflt);
}

// The video mode and the picture's scale. 320x240 RGB565 at scale 1 and no
// turn, as always; otherwise on the framebuffer its own mode, which SDL's
// fbcon cannot usefully change, and in a window one just large enough.
static void set_video_mode() {
    const int want = env_number("VORNA_SCALE", "1", false);
    int turn = env_number("VORNA_ROTATE", "0", true);
    char driver[32] = "";
    SDL_VideoDriverName(driver, sizeof driver);
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    const bool framebuffer = strcmp(driver, "fbcon") == 0 && info && info->current_w > 0 && info->current_h > 0;
    if (framebuffer && turn % 2 && (info->current_w < 240 || info->current_h < 320)) {
        fprintf(stderr, "vorna: VORNA_ROTATE: the turned picture does not fit the %dx%d framebuffer; not turned\n",
                info->current_w, info->current_h);
        turn = 0;
    }
    const int pw = turn % 2 ? 240 : 320, ph = turn % 2 ? 320 : 240;
    int n = want ? want : 1;
    if (framebuffer) {
        const int fits = std::max(1, std::min(info->current_w / pw, info->current_h / ph));
        if (!want) n = fits;
        if (n > fits) {
            fprintf(stderr, "vorna: VORNA_SCALE=%d does not fit the %dx%d framebuffer; using %d\n", n,
                    info->current_w, info->current_h, fits);
            n = fits;
        }
    }
    // The framebuffer's own surface: asked for a software one there, SDL
    // hands out a copy and turns every update into a blit to the screen,
    // which nearly triples the ARM instructions of plain text. Drivers
    // without one (dummy, X11) give the same software surface either way.
    int w = 320, h = 240, bpp = 16;
    if (n != 1 || turn != 0) {
        // Drawn in its own depth when that is 16 or 32 bits; SDL converts any other.
        if (framebuffer) w = info->current_w, h = info->current_h, bpp = info->vfmt->BitsPerPixel == 32 ? 32 : 16;
        else w = pw * n, h = ph * n;
    }
    screen = SDL_SetVideoMode(w, h, bpp, SDL_HWSURFACE);
    if (!screen || screen->w < pw * n || screen->h < ph * n) {
        fprintf(stderr, "Unable to set %dx%d video: %s\n", w, h, screen ? "too small a surface" : SDL_GetError());
        exit(1);
    }
    if (n != 1 || turn != 0 || screen->w != 320 || screen->h != 240 || screen->format->BitsPerPixel != 16)
        set_picture(n, turn);
}

int main() {
    open_standard_streams();
    save_start_signals();
    // A trace reader that goes away (`vorna | head`) must not end the
    // program before its exit handlers start the menu: the failed write is
    // ignored like any other. The shell and the menu get the recorded one.
    signal(SIGPIPE, SIG_IGN);
    debug = getenv("VORNA_DEBUG") != nullptr;
    // Line by line, so that a trace sent to a file can be followed live.
    if (debug) setvbuf(stdout, nullptr, _IOLBF, 0);
    atexit(exit_func);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        fprintf(stderr, "Unable to init SDL: %s\n", SDL_GetError());
        exit(1);
    }
    atexit(SDL_Quit);
    SDL_ShowCursor(SDL_DISABLE);
    joystick = SDL_JoystickOpen(0);
    load_controls();  // after SDL_Init: key names come with the video subsystem
    SDL_EnableKeyRepeat(500, 60);
    set_video_mode();
    struct winsize ws = {};
    ws.ws_row = text_rows;
    ws.ws_col = cols;
    char** shell_env = shell_environment(environ);
    // The shell is reaped without a wait; it gets the start-up dispositions back.
    signal(SIGCHLD, SIG_IGN);
    switch (forkpty(&master, nullptr, nullptr, &ws)) {
    case -1:
        perror("Unable to forkpty");
        exit(1);
    case 0: {
        // A firmware without bash (the GP2X's may have none): the card's own,
        // which its launcher names for Vorna alone.
        const char* own = getenv("VORNA_OWN_SHELL");
        restore_start_signals();
        environ = shell_env;
        execl(VORNA_SHELL, VORNA_SHELL, static_cast<char*>(nullptr));
        if (own) execl(own, own, static_cast<char*>(nullptr));
        perror("Unable to execl\n");
        // The inherited exit handlers would start a second menu in the child.
        _exit(1);
    }
    }
    // Writes must never stall the loop when the shell stops reading.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    init_selector();
    main_loop();
}
