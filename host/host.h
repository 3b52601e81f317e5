#pragma once
// Start-up, main loop and the exit handler.
#include <SDL/SDL.h>

extern bool debug;             // VORNA_DEBUG is in the environment
extern SDL_Joystick* joystick; // null when there is no joystick 0
extern int master;             // pseudo-terminal master, -1 until forkpty succeeds

void exit_func();

// Moves bytes between the shell and the screen; never returns.
[[noreturn]] void main_loop();

// The ground-state dispatch of one read's bytes (escape mode carries over
// from one call to the next).
void handle_shell_output(const unsigned char* bytes, int n);
