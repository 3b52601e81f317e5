#include "terminal_state.h"
#include "interp/output.h"
#include "screen/display.h"
#include "screen/ops.h"

void reset_terminal_state() {
    // BEL ends whatever sequence is open (it continues none) and does
    // nothing in the ground state.
    debug = false;
    const unsigned char bel = 7;
    handle_shell_output(&bel, 1);
    pos = 0;
    last_pos = -1;
    fg_color = colors[7];
    bg_color = colors[0];
    reverse_mode = false;
    saved_cursor_position = 0;
}

SDL_Surface* written_out() {
    write_out();
    return screen;
}
