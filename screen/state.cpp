// The display's state, and which cell carries the cursor mark (over
// mark_pos): the same for every way of keeping the pixels.
#include "screen/display.h"

SDL_Surface* screen = nullptr;
int32_t pos = 0;
int32_t last_pos = -1;
uint32_t fg_color = 0xFFFF;
uint32_t bg_color = 0x0000;
const uint32_t colors[8] = {0x0000, 0xF800, 0x07E0, 0xFFE0, 0x001F, 0xF81F, 0x07FF, 0xFFFF};

void hide_cursor() {
    if (last_pos < 0) return;
    mark_pos(last_pos);
    last_pos = -1;
}

void refresh_mark() {
    if (last_pos == pos) return;
    if (last_pos >= 0) mark_pos(last_pos);
    mark_pos(pos);
    last_pos = pos;
}
