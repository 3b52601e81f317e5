#include "interp/output.h"
#include "interp/esc.h"
#include "screen/display.h"
#include "screen/ops.h"
#include <cstdio>

bool debug = false;

static int esc_mode = 0;

// The bytes the ground state acts on (BEL, BS, TAB, LF, CR, ESC), by bit;
// every other one is a glyph.
constexpr uint32_t ground_controls = 1u << 7 | 1u << 8 | 1u << 9 | 1u << 10 | 1u << 13 | 1u << 27;
static constexpr bool ground_control(unsigned char b) {
    return b < 32 && (ground_controls >> b & 1);
}

// One loop with the trace and one without, so that the bytes that are drawn
// do not test the switch each time.
template <bool trace>
static void handle_bytes(const unsigned char* bytes, int n) {
    for (int i = 0; i < n; i++) {
        const unsigned char b = bytes[i];
        if (trace) printf("read: 0x%x(%c)\n", b, b);
        if (esc_mode) {
            if (trace)
                esc_mode = process_esc_mode(b);
            else  // the rest of the sequence, as far as this read holds it, in one call
                i += process_esc_bytes(bytes + i, n - i, esc_mode) - 1;
            continue;
        }
        switch (b) {
        case 7: break;
        case 8: cmd_le(); break;
        case 9: cmd_ta(); break;
        case 10: cmd_do(); break;
        case 13:
            if (!trace && i + 1 < n && bytes[i + 1] == '\n') {  // the pty's line end
                cmd_nw();
                i++;
            } else {
                cmd_cr();
            }
            break;
        case 27:
            esc_mode = 1;
            if (!trace) i += process_esc_bytes(bytes + i + 1, n - i - 1, esc_mode);
            break;
        default:
            if (trace || i + 1 == n || ground_control(bytes[i + 1])) {
                draw_at_cursor(b, reverse_mode);
            } else {  // the glyphs up to the next control byte, in one call
                i += draw_text(bytes + i, n - i, reverse_mode, ground_controls) - 1;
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
