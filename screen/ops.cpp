/*
 * Carries out terminal commands as arithmetic on pos, one index of row * 53 + column. Sideways
 * moves just add to it, so a step right from column 52 lands on the next row. Moves that may leave
 * the screen go through pos_adj or pos_off_screen, which scrolls and clamps. Erasing leaves pos
 * where it is.
 */
#include "screen/ops.h"
#include "screen/display.h"

bool reverse_mode = false;
int saved_cursor_position = 0;

void cmd_up() { pos_adj(-cols); }
void cmd_do() { pos_adj(cols); }
void cmd_nd() { pos_adj(1); }
void cmd_le() { pos_adj(-1); }
void cmd_cr() { pos = pos / cols * cols; }
void cmd_nw() {
    const int32_t start = row_of(pos) * cols + cols;
    pos = start;
    if (start > last_cell) pos_off_screen();  // from the last row: a scroll
}
// From column 5 the step is 8 - 5 = 3, to column 8.
void cmd_ta() { pos_adj(8 - pos % cols % 8); }
void cmd_ho() { pos = 0; }

void cmd_UP(int n) { pos_adj(wrap_mul(-cols, n)); }
void cmd_DO(int n) { pos_adj(wrap_mul(cols, n)); }
void cmd_RI(int n) { pos_adj(n); }
void cmd_LE(int n) { pos_adj(wrap_mul(-1, n)); }

void cmd_cm(int row, int col) {
    // Row and column count from 1: (1, 1) gives 53 + 1 - 54 = 0. pos_adj(0) then does the range
    // check.
    pos = wrap_add(wrap_add(wrap_mul(cols, row), col), -cols - 1);
    pos_adj(0);
}

void cmd_ch(int col) {
    pos = wrap_add(pos / cols * cols, wrap_add(col, -1));
    pos_adj(0);
}

void cmd_cv(int row) {
    pos = wrap_add(wrap_mul(cols, wrap_add(row, -1)), pos % cols);
    pos_adj(0);
}

void cmd_sc() { saved_cursor_position = pos; }
void cmd_rc() { pos = saved_cursor_position; }

void cmd_ce() { clear_cells(pos / cols, pos % cols, cols); }

void cmd_cd() {
    cmd_ce();
    for (int r = pos / cols + 1; r < text_rows; r++) clear_cells(r, 0, cols);
}

void cmd_mr() { reverse_mode = true; }
void cmd_md() {}
void cmd_mh() {}
void cmd_mb() {}
void cmd_mk() {}

void cmd_color(int n) {
    if (n == 0) {
        fg_color = colors[7];
        bg_color = colors[0];
        reverse_mode = false;
    } else if (n >= 30 && n <= 37) {
        fg_color = colors[n - 30];
    } else if (n == 39) {
        fg_color = colors[7];
    } else if (n >= 40 && n <= 47) {
        bg_color = colors[n - 40];
    } else if (n == 49) {
        bg_color = colors[0];
    }
}

void cmd_se() {}
void cmd_cs(int, int) {}
void cmd_ks() {}
void cmd_us() {}
void cmd_ue() {}
void cmd_im() {}
void cmd_ei() {}
void cmd_S2() {}
void cmd_S3() {}
