#pragma once
// The character selector on row 23: any byte 0-255 in five halvings of a
// page of 32 values.
#include <cstdint>

extern int32_t table_page;    // bits 5-6 of the byte
extern int32_t table_msb;     // bit 7, as its value (0 or 128)
extern int32_t table_code;    // code bits chosen so far
extern int32_t table_count;   // how many code bits are chosen, from bit 4 down
extern int32_t table_lr_bit;  // value of the next code bit to choose
extern int32_t session_numb;  // the letter A-D at the right end

void init_selector();
void show_selector();
void selector_choose_half(bool upper);
void selector_enter_pair(int pair);
bool selector_undo();
void selector_page_step(int step);
void selector_set_high(bool on);
void selector_next_session();
