#include "input/selector.h"
#include "input/events.h"
#include "screen/display.h"

int32_t table_page = 0;
int32_t table_msb = 0;
int32_t table_code = 0;
int32_t table_count = 0;
int32_t table_lr_bit = 0;
int32_t session_numb = 0;

constexpr int selector_row = 23;

void init_selector() {
    table_page = 3;
    table_count = 0;
    table_lr_bit = 16;
    table_msb = 0;
    table_code = 0;
    show_selector();
}

// Values below 32 have no glyph of their own on the line: a letter for the
// common controls, a dot for the rest.
static unsigned char shown_as(int value) {
    if (value >= 32) return static_cast<unsigned char>(value);
    switch (value) {
    case 9: return 'T';
    case 10: return 'N';
    case 12: return 'F';
    case 13: return 'R';
    case 27: return 'E';
    default: return '.';
    }
}

void show_selector() {
    const int base = table_msb | table_page << 5;
    unsigned char line[cols];
    bool lit[cols] = {};
    for (unsigned char& ch : line) ch = ' ';
    line[0] = table_msb ? '1' : '0';
    line[2] = '0' + (table_page >> 1 & 1);
    line[3] = '0' + (table_page & 1);
    for (int k = 0; k < 5; k++)
        line[5 + k] = table_count > k ? '0' + (table_code >> (4 - k) & 1) : '*';
    for (int i = 0; i < 32; i++) {
        const int col = 11 + i + i / 4;
        line[col] = shown_as(base + i);
        lit[col] = table_code <= i && i < table_code + 2 * table_lr_bit;
    }
    line[52] = 'A' + session_numb;
    // The line keeps the start-up colours whatever the shell has set, so
    // that it stays readable; the shell's colours are back afterwards.
    const uint32_t shell_fg = fg_color, shell_bg = bg_color;
    fg_color = colors[7];
    bg_color = colors[0];
    for (int c = 0; c < cols; c++) draw_char(selector_row, c, line[c], lit[c]);
    fg_color = shell_fg;
    bg_color = shell_bg;
}

static void complete_if_done() {
    if (table_count <= 4) return;
    const unsigned char byte = static_cast<unsigned char>(table_msb | table_page << 5 | table_code);
    table_lr_bit = 16;
    table_count = 0;
    table_msb = 0;
    table_code = 0;
    show_selector();
    send_buf += static_cast<char>(byte);
}

// One more code bit: the upper or the lower half of the open range.
static void choose_bit(bool upper) {
    if (upper) table_code |= table_lr_bit;
    table_lr_bit >>= 1;
    table_count++;
}

void selector_choose_half(bool upper) {
    choose_bit(upper);
    show_selector();
    complete_if_done();
}

void selector_enter_pair(int pair) {
    // On an empty code the pair works in the lower half of the page.
    if (table_count == 0) {
        table_count = 1;
        table_lr_bit = 8;
    }
    choose_bit(pair & 2);
    if (table_count <= 4) choose_bit(pair & 1);
    show_selector();
    complete_if_done();
}

bool selector_undo() {
    if (table_count == 0) return false;
    table_count--;
    table_lr_bit <<= 1;
    table_code &= ~table_lr_bit;
    show_selector();
    return true;
}

void selector_page_step(int step) {
    table_page = step > 0 ? (table_page + 1) & 3 : (table_page + 3) & 3;
    show_selector();
}

void selector_set_high(bool on) {
    table_msb = on ? 128 : 0;
    show_selector();
}

void selector_next_session() {
    session_numb = (session_numb + 1) & 3;
    show_selector();
}
