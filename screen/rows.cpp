// The operations that move cells inside the text area: line insertion
// rotates the row table, character insertion and deletion move the cells of
// one row.
#include "screen/display.h"
#include "screen/ops.h"
#include <algorithm>
#include <cstring>

void cmd_al() {
    const int r = pos / cols;
    hide_cursor();
    // Row 22's storage comes back as the blank row r.
    std::rotate(row_cells + r, row_cells + text_rows - 1, row_cells + text_rows);
    clear_row(row_cells[r]);
    touch_rows(r, text_rows);
}

// Shared by delete and insert: the count is clamped to the rest of the row,
// and a negative count (a wrapped parameter) moves nothing.
static void shift_cells(int n, bool insert) {
    const int r = pos / cols, c = pos % cols;
    hide_cursor();
    int k = n < cols - c ? n : cols - c;
    if (k < 0) k = 0;
    cell* const line = row_cells[r];
    const size_t run = sizeof(cell) * (cols - c - k), gap = sizeof(cell) * k;
    if (insert) {
        memmove(line + c + k, line + c, run);
        memset(line + c, 0, gap);
    } else {
        memmove(line + c, line + c + k, run);
        memset(line + cols - k, 0, gap);
    }
    touch(r, cell_w * c, screen_w, 0, cell_h);
}

void cmd_DC(int n) { shift_cells(n, false); }
void cmd_IC(int n) { shift_cells(n, true); }
