#include "host/host.h"
#include "host/shell_env.h"
#include "input/controls.h"
#include "input/events.h"
#include "input/selector.h"
#include "interp/output.h"
#include "screen/display.h"
#include <SDL/SDL.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
    // The framebuffer's own surface: asked for a software one there, SDL
    // hands out a copy and turns every update into a blit to the screen,
    // which nearly triples the ARM instructions of plain text. Drivers
    // without one (dummy, X11) give the same software surface either way.
    screen = SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE);
    if (!screen) {
        fprintf(stderr, "Unable to set 320x240 video: %s\n", SDL_GetError());
        exit(1);
    }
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
    case 0:
        restore_start_signals();
        environ = shell_env;
        execl(VORNA_SHELL, VORNA_SHELL, static_cast<char*>(nullptr));
        // A firmware without bash (the GP2X's may have none): the card's own,
        // which its launcher names.
        if (const char* own = getenv("VORNA_OWN_SHELL")) execl(own, own, static_cast<char*>(nullptr));
        perror("Unable to execl\n");
        // The inherited exit handlers would start a second menu in the child.
        _exit(1);
    }
    // Writes must never stall the loop when the shell stops reading.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    init_selector();
    main_loop();
}
