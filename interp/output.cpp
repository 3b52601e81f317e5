#include "interp/output.h"
#include "interp/esc.h"
#include "screen/display.h"
#include "screen/ops.h"
#include <cstdio>

bool debug = false;

static int esc_mode = 0;

void handle_shell_output(const unsigned char* bytes, int n) {
    for (int i = 0; i < n; i++) {
        const unsigned char b = bytes[i];
        if (debug) printf("read: 0x%x(%c)\n", b, b);
        if (esc_mode) {
            esc_mode = process_esc_mode(b);
            continue;
        }
        switch (b) {
        case 7: break;
        case 8: cmd_le(); break;
        case 9: cmd_ta(); break;
        case 10: cmd_do(); break;
        case 13: cmd_cr(); break;
        case 27: esc_mode = 1; break;
        default:
            draw_char(pos / cols, pos % cols, b, reverse_mode);
            pos_adj(1);
        }
    }
}
