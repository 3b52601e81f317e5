#include "interp/esc.h"
#include "interp/output.h"
#include "screen/display.h"
#include "screen/ops.h"
#include <cstdio>

namespace {

// What the sequence holds so far; a final byte arrives in one of these.
enum : int {
    after_esc,  // ESC
    csi,        // ESC [
    csi_n,      // ESC [ n
    csi_a_b,    // ESC [ a ; b
    csi_q,      // ESC [ ?
    csi_q_n,    // ESC [ ? n
};

constexpr bool is_digit(unsigned char b) { return b >= '0' && b <= '9'; }

// Decimal accumulation that wraps modulo 2^32, as a 32-bit register would.
constexpr int32_t add_digit(int32_t value, unsigned char b) {
    return wrap_add(wrap_mul(value, 10), b - '0');
}

// A sequence by the state its final byte arrives in and that byte.
constexpr int seq(int state, unsigned char final_byte) { return state << 8 | final_byte; }

// ESC [ n m: the SGR values that are understood; false rejects.
bool sgr(int n) {
    switch (n) {
    case 1: cmd_md(); return true;   /* md: bold, drawn plain */
    case 2: cmd_mh(); return true;   /* mh: half-bright, drawn plain */
    case 4: cmd_us(); return true;   /* us: underline on, not drawn */
    case 5: cmd_mb(); return true;   /* mb: blink, drawn steady */
    case 7: cmd_mr(); return true;   /* mr: reverse video */
    case 8: cmd_mk(); return true;   /* mk: invisible, drawn plain */
    case 10: cmd_S3(); return true;  /* S3: PC character set off */
    case 11: cmd_S2(); return true;  /* S2: PC character set on */
    case 24: cmd_ue(); return true;  /* ue: underline off */
    }
    if (n == 0 || (n >= 30 && n <= 49)) {  /* me, AF, AB, op: reset, ink, paper */
        cmd_color(n);
        return true;
    }
    return false;
}

// Carries out the sequence that byte b ends; false rejects it. Every
// accepted sequence is one case.
bool finish(int state, unsigned char b, int32_t arg1, int32_t arg2) {
    switch (seq(state, b)) {
    case seq(after_esc, '7'): cmd_sc(); return true;      /* sc: save the cursor position */
    case seq(after_esc, '8'): cmd_rc(); return true;      /* rc: restore it */
    case seq(csi, 'A'): cmd_up(); return true;            /* up: one row up */
    case seq(csi, 'B'): cmd_do(); return true;            /* do: one row down */
    case seq(csi, 'C'): cmd_nd(); return true;            /* nd: one cell right */
    case seq(csi, 'D'): cmd_le(); return true;            /* le: one cell left */
    case seq(csi, 'H'): cmd_ho(); return true;            /* ho: home */
    case seq(csi, 'J'): cmd_cd(); return true;            /* cd: clear to the end of the screen */
    case seq(csi, 'K'): cmd_ce(); return true;            /* ce: clear to the end of the line */
    case seq(csi, 'L'): cmd_al(); return true;            /* al: insert a line */
    case seq(csi, 'P'): cmd_DC(1); return true;           /* dc: delete a character */
    case seq(csi, '@'): cmd_IC(1); return true;           /* ic: insert a character */
    case seq(csi, 'm'): cmd_se(); cmd_color(0); return true; /* se, me: the missing parameter is 0, reset all */
    case seq(csi_n, 'A'): cmd_UP(arg1); return true;      /* UP: n rows up */
    case seq(csi_n, 'B'): cmd_DO(arg1); return true;      /* DO: n rows down */
    case seq(csi_n, 'C'): cmd_RI(arg1); return true;      /* RI: n cells right */
    case seq(csi_n, 'D'): cmd_LE(arg1); return true;      /* LE: n cells left */
    case seq(csi_n, 'G'): cmd_ch(arg1); return true;      /* ch: to column n */
    case seq(csi_n, 'd'): cmd_cv(arg1); return true;      /* cv: to row n */
    case seq(csi_n, 'P'): cmd_DC(arg1); return true;      /* DC: delete n characters */
    case seq(csi_n, '@'): cmd_IC(arg1); return true;      /* IC: insert n characters */
    case seq(csi_n, 'J'):                                 /* cd: clear to the end of the screen, 0 or 2 */
        if (arg1 != 0 && arg1 != 2) return false;
        cmd_cd();
        return true;
    case seq(csi_n, 'K'):                                 /* ce: clear to the end of the line, 0 only */
        if (arg1 != 0) return false;
        cmd_ce();
        return true;
    case seq(csi_n, 'h'):                                 /* im: insert mode on, 4 only; still overwrites */
        if (arg1 != 4) return false;
        cmd_im();
        return true;
    case seq(csi_n, 'l'):                                 /* ei: insert mode off, 4 only */
        if (arg1 != 4) return false;
        cmd_ei();
        return true;
    case seq(csi_n, 'm'): return sgr(arg1);               /* SGR: one attribute or colour */
    case seq(csi_a_b, 'H'): cmd_cm(arg1, arg2); return true;  /* cm: cursor to row;col */
    case seq(csi_a_b, 'm'):                               /* SGR: two colours, nothing else */
        cmd_color(arg1);
        cmd_color(arg2);
        return true;
    case seq(csi_a_b, 'r'): cmd_cs(arg1, arg2); return true;  /* cs: scroll region top;bottom */
    case seq(csi_q_n, 'h'):                               /* ks: keypad transmit on (1); ve: cursor visible (25) */
        if (arg1 == 1) cmd_ks();
        return arg1 == 1 || arg1 == 25;
    case seq(csi_q_n, 'l'): return arg1 == 25;            /* vi: cursor invisible (25); the mark stays */
    case seq(csi_q_n, 'c'): return arg1 == 0 || arg1 == 1 || arg1 == 8;  /* cursor shape 0, 1 or 8: one mark for all */
    }
    return false;
}

}  // namespace

// The sequence so far, carried from one byte, and one read, to the next.
static int state = after_esc;
static int32_t arg1, arg2;

// The sequence ends with byte i of those handed over, carried out or
// rejected: accepted is what finish (or, for ESC [ n m, sgr) returned.
static int end_sequence(bool accepted, int32_t a1, int32_t a2, int i, int& esc_mode) {
    state = after_esc;
    arg1 = a1;
    arg2 = a2;
    esc_mode = 0;
    if (accepted && debug) puts("------------------------------------------");
    return i + 1;
}

int process_esc_bytes(const unsigned char* s, int n, int& esc_mode) {
    int st = state;
    // ESC [ n m and ESC [ n n m, whole in this read (colours, mostly): the
    // state machine's steps for them, taken at once.
    if (st == after_esc && n >= 4 && s[0] == '[' && is_digit(s[1])) {
        if (s[2] == 'm') {
            const int n1 = s[1] - '0';
            return end_sequence(sgr(n1), n1, arg2, 2, esc_mode);
        }
        if (is_digit(s[2]) && s[3] == 'm') {
            const int n2 = (s[1] - '0') * 10 + (s[2] - '0');
            return end_sequence(sgr(n2), n2, arg2, 3, esc_mode);
        }
    }
    // In locals while the bytes last: one call a sequence, not one a byte.
    int32_t a1 = arg1, a2 = arg2;
    for (int i = 0; i < n; i++) {
        const unsigned char b = s[i];
        // Bytes that keep the sequence open.
        switch (st) {
        case after_esc:
            if (b == '[') { st = csi; continue; }
            break;
        case csi:
            if (is_digit(b)) { a1 = b - '0'; st = csi_n; continue; }
            if (b == '?') { st = csi_q; continue; }
            break;
        case csi_n:
            if (is_digit(b)) { a1 = add_digit(a1, b); continue; }
            if (b == ';') { a2 = 0; st = csi_a_b; continue; }
            break;
        case csi_a_b:
            if (is_digit(b)) { a2 = add_digit(a2, b); continue; }
            break;
        case csi_q:
            if (is_digit(b)) { a1 = b - '0'; st = csi_q_n; continue; }
            break;
        case csi_q_n:
            if (is_digit(b)) { a1 = add_digit(a1, b); continue; }
            break;
        }

        // Any other byte ends the sequence.
        return end_sequence(finish(st, b, a1, a2), a1, a2, i, esc_mode);
    }
    state = st;
    arg1 = a1;
    arg2 = a2;
    esc_mode = 1;
    return n;
}

int process_esc_mode(unsigned char b) {
    int esc_mode;
    process_esc_bytes(&b, 1, esc_mode);
    return esc_mode;
}
