// The display's state: the surface, the cursor, the mark's cell, the colours.
#include "screen/display.h"

SDL_Surface* screen = nullptr;
int32_t pos = 0;
int32_t last_pos = -1;
uint32_t fg_color = 0xFFFF;
uint32_t bg_color = 0x0000;
const uint32_t colors[8] = {0x0000, 0xF800, 0x07E0, 0xFFE0, 0x001F, 0xF81F, 0x07FF, 0xFFFF};
