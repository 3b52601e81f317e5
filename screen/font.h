#pragma once

// Glyph c is bytes 10c..10c+9, top line first; bit 7 is the leftmost pixel.
extern const unsigned char font[2560];
