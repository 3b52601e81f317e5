#pragma once
// The terminal's globals back at their start-up values, for tests and fuzz
// runs that reuse one process: dispatch and interpreter in the ground state,
// the cursor home with no mark drawn, white on black, no reverse video, no
// trace. The pixels are left to the caller.
void reset_terminal_state();

struct SDL_Surface;
// The video surface once what changed has been written out to it: what the
// screen shows.
SDL_Surface* written_out();
