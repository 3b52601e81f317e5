#include "interp/esc.h"
#include "interp/output.h"
#include "screen/display.h"
#include "screen/ops.h"
#include <cstdio>

namespace {

enum : int { after_esc, csi, first_param, second_param, private_mark, private_param };

constexpr bool is_digit(unsigned char b) { return b >= '0' && b <= '9'; }

// Decimal accumulation that wraps modulo 2^32, as a 32-bit register would.
constexpr int32_t add_digit(int32_t value, unsigned char b) {
    return wrap_add(wrap_mul(value, 10), b - '0');
}

// ESC [ n m: the SGR values that are understood; false rejects.
bool sgr(int n) {
    switch (n) {
    case 1: cmd_md(); return true;
    case 2: cmd_mh(); return true;
    case 5: cmd_mb(); return true;
    case 7: cmd_mr(); return true;
    case 8: cmd_mk(); return true;
    case 4: case 10: case 11: case 24: return true;
    default:
        if (n == 0 || (n >= 30 && n <= 49)) {
            cmd_color(n);
            return true;
        }
        return false;
    }
}

// One step of the machine: true when the byte completes an accepted
// sequence (its operation already done), false when it rejects.
bool finish(int state, unsigned char b, int32_t arg1, int32_t arg2) {
    switch (state) {
    case after_esc:
        switch (b) {
        case '7': cmd_sc(); return true;
        case '8': cmd_rc(); return true;
        }
        return false;
    case csi:
        switch (b) {
        case 'A': cmd_up(); return true;
        case 'B': cmd_do(); return true;
        case 'C': cmd_nd(); return true;
        case 'D': cmd_le(); return true;
        case 'H': cmd_ho(); return true;
        case 'J': cmd_cd(); return true;
        case 'K': cmd_ce(); return true;
        case 'L': cmd_al(); return true;
        case 'P': cmd_DC(1); return true;
        case '@': cmd_IC(1); return true;
        case 'm': cmd_color(0); return true;  // a missing parameter is 0
        }
        return false;
    case first_param:
        switch (b) {
        case 'A': cmd_UP(arg1); return true;
        case 'B': cmd_DO(arg1); return true;
        case 'C': cmd_RI(arg1); return true;
        case 'D': cmd_LE(arg1); return true;
        case 'G': cmd_ch(arg1); return true;
        case 'd': cmd_cv(arg1); return true;
        case 'P': cmd_DC(arg1); return true;
        case '@': cmd_IC(arg1); return true;
        case 'J': if (arg1 != 0 && arg1 != 2) return false; cmd_cd(); return true;
        case 'K': if (arg1 != 0) return false; cmd_ce(); return true;
        case 'h': case 'l': return arg1 == 4;
        case 'm': return sgr(arg1);
        }
        return false;
    case second_param:
        switch (b) {
        case 'H': cmd_cm(arg1, arg2); return true;
        case 'm': cmd_color(arg1); cmd_color(arg2); return true;
        case 'r': return true;
        }
        return false;
    case private_param:
        switch (b) {
        case 'h': return arg1 == 1 || arg1 == 25;
        case 'l': return arg1 == 25;
        case 'c': return arg1 == 0 || arg1 == 1 || arg1 == 8;
        }
        return false;
    }
    return false;
}

}  // namespace

int process_esc_mode(unsigned char b) {
    static int state = after_esc;
    static int32_t arg1, arg2;

    // Bytes that keep the sequence open.
    switch (state) {
    case after_esc:
        if (b == '[') { state = csi; return 1; }
        break;
    case csi:
        if (is_digit(b)) { arg1 = b - '0'; state = first_param; return 1; }
        if (b == '?') { state = private_mark; return 1; }
        break;
    case first_param:
        if (is_digit(b)) { arg1 = add_digit(arg1, b); return 1; }
        if (b == ';') { arg2 = 0; state = second_param; return 1; }
        break;
    case second_param:
        if (is_digit(b)) { arg2 = add_digit(arg2, b); return 1; }
        break;
    case private_mark:
        if (is_digit(b)) { arg1 = b - '0'; state = private_param; return 1; }
        break;
    case private_param:
        if (is_digit(b)) { arg1 = add_digit(arg1, b); return 1; }
        break;
    }

    // Any other byte ends the sequence.
    const bool accepted = finish(state, b, arg1, arg2);
    state = after_esc;
    if (accepted && debug) puts("------------------------------------------");
    return 0;
}
