#include "host/host.h"
#include "input/events.h"
#include "input/selector.h"
#include "interp/output.h"
#include "screen/display.h"
#include <SDL/SDL.h>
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

// Runs at every exit through exit(), after SDL_Quit: hang up the shell and
// hand the console back to the menu. Returns only if the menu cannot start.
void exit_func() {
    if (master >= 0) close(master);
    fflush(stdout);
    fflush(stderr);
    sync();
    if (chdir(VORNA_MENU_DIR) != 0) {}  // nothing to report to: the exec goes on regardless
    execl(VORNA_MENU, VORNA_MENU, static_cast<char*>(nullptr));
}

int main() {
    debug = getenv("VORNA_DEBUG") != nullptr;
    atexit(exit_func);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        fprintf(stderr, "Unable to init SDL: %s\n", SDL_GetError());
        exit(1);
    }
    atexit(SDL_Quit);
    SDL_ShowCursor(SDL_DISABLE);
    joystick = SDL_JoystickOpen(0);
    SDL_EnableKeyRepeat(500, 60);
    screen = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
    if (!screen) {
        fprintf(stderr, "Unable to set 320x240 video: %s\n", SDL_GetError());
        exit(1);
    }
    struct winsize ws = {};
    ws.ws_row = text_rows;
    ws.ws_col = cols;
    signal(SIGCHLD, SIG_IGN);
    switch (forkpty(&master, nullptr, nullptr, &ws)) {
    case -1:
        perror("Unable to forkpty");
        exit(1);
    case 0:
        execl(VORNA_SHELL, VORNA_SHELL, static_cast<char*>(nullptr));
        perror("Unable to execl\n");
        // The inherited exit handlers would start a second menu in the child.
        _exit(1);
    }
    // Writes must never stall the loop when the shell stops reading.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    init_selector();
    main_loop();
}
