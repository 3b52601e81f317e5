#include "interp/output.h"
#include "interp/esc.h"
#include "screen/display.h"
#include "screen/ops.h"
#include <cstdio>

bool debug = false;

static int esc_mode = 0;

// The bytes the ground state acts on (BEL, BS, TAB, LF, CR, ESC); every other one is a glyph.
static constexpr bool ground_control(unsigned char b) {
    return b < 28 && (0x08002780u >> b & 1);
}

// One loop with the trace and one without, so that the bytes that are drawn
// do not test the switch each time.
template <bool trace>
static void handle_bytes(const unsigned char* bytes, int n) {
    for (int i = 0; i < n; i++) {
        const unsigned char b = bytes[i];
        if (trace) printf("read: 0x%x(%c)\n", b, b);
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
            if (trace || i + 1 == n || ground_control(bytes[i + 1])) {
                draw_at_cursor(b, reverse_mode);
            } else {  // the glyphs up to the next control byte, in one call
                int j = i + 2;
                while (j < n && !ground_control(bytes[j])) j++;
                draw_text(bytes + i, j - i, reverse_mode);
                i = j - 1;
            }
        }
    }
}

void handle_shell_output(const unsigned char* bytes, int n) {
    if (debug)
        handle_bytes<true>(bytes, n);
    else
        handle_bytes<false>(bytes, n);
}
