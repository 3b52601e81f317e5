// The operations that move pixels inside the text area: line insertion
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
    std::rotate(row_px + r, row_px + text_rows - 1, row_px + text_rows);
    clear_row(row_px[r]);
    touch_rows(r, text_rows);
}

constexpr int row_cells = cols * cell_w;  // 318: pixels 318-319 stay put

// Shared by delete and insert: the count is clamped to the rest of the row,
// and a negative count (a wrapped parameter) moves nothing.
static void shift_cells(int n, bool insert) {
    const int r = pos / cols, c = pos % cols;
    hide_cursor();
    int k = n < cols - c ? n : cols - c;
    if (k < 0) k = 0;
    const size_t run = sizeof(uint16_t) * cell_w * (cols - c - k);
    const size_t gap = sizeof(uint16_t) * cell_w * k;
    for (int i = 0; i < cell_h; i++) {
        uint16_t* line = row_px[r] + i * screen_w;
        if (insert) {
            memmove(line + cell_w * (c + k), line + cell_w * c, run);
            memset(line + cell_w * c, 0, gap);
        } else {
            memmove(line + cell_w * c, line + cell_w * (c + k), run);
            memset(line + row_cells - cell_w * k, 0, gap);
        }
    }
    touch(r, cell_w * c, screen_w, 0, cell_h);
}

void cmd_DC(int n) { shift_cells(n, false); }
void cmd_IC(int n) { shift_cells(n, true); }
