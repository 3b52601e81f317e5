#pragma once
// Buttons and keys to bytes for the shell.
#include <SDL/SDL.h>
#include <string>

extern SDL_Joystick* joystick;  // opened at start-up; null when there is no joystick 0

extern std::string send_buf;  // bytes still to be written to the shell, oldest first

// Takes every queued SDL event; polls the direction buttons only when the
// queue was empty. May end the process with exit(0).
void process_SDL_Event();
