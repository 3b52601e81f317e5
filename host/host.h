#pragma once
// Start-up, main loop and the exit handler.

extern int master;  // pseudo-terminal master, -1 until forkpty succeeds

void exit_func();

// Moves bytes between the shell and the screen; never returns.
[[noreturn]] void main_loop();
