#include "screen/display.h"
#include "screen/font.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

SDL_Surface* screen = nullptr;
int32_t pos = 0;
int32_t last_pos = -1;
uint32_t fg_color = 0xFFFF;
uint32_t bg_color = 0x0000;
const uint32_t colors[8] = {0x0000, 0xF800, 0x07E0, 0xFFE0, 0x001F, 0xF81F, 0x07FF, 0xFFFF};

// SDL 1.2's SDL_MUSTLOCK rule: a plain software surface needs no lock.
static bool must_lock() {
    return screen->offset != 0 || (screen->flags & (SDL_HWSURFACE | SDL_ASYNCBLIT | SDL_RLEACCEL)) != 0;
}

void lock_surface() {
    if (!must_lock()) return;
    if (SDL_LockSurface(screen) < 0) {
        fwrite("Unable to lock_surface\n", 1, 23, stderr);
        exit(1);
    }
}

void unlock_surface() {
    if (must_lock()) SDL_UnlockSurface(screen);
}

static uint16_t* pixel_line(int y) {
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(screen->pixels) + y * screen->pitch);
}

void draw_char(int row, int col, unsigned char ch, bool reverse) {
    if (row * cols + col == last_pos) hide_cursor();
    lock_surface();
    const uint16_t fg = static_cast<uint16_t>(fg_color);
    const uint16_t bg = static_cast<uint16_t>(bg_color);
    const uint16_t on = reverse ? bg : fg;
    const uint16_t off = reverse ? fg : bg;
    const unsigned char* glyph = &font[ch * cell_h];
    for (int i = 0; i < cell_h; i++) {
        uint16_t* p = pixel_line(row * cell_h + i) + col * cell_w;
        const unsigned b = glyph[i];
        for (int j = 0; j < cell_w; j++) p[j] = (b & (0x80u >> j)) ? on : off;
    }
    unlock_surface();
    SDL_UpdateRect(screen, col * cell_w, row * cell_h, cell_w, cell_h);
}

void clear_char(int row, int col) {
    draw_char(row, col, ' ', false);
}

void mark_pos(int p) {
    const int row = p / cols, col = p % cols;
    lock_surface();
    uint16_t* line = pixel_line(row * cell_h + cell_h - 1) + col * cell_w;
    for (int j = 0; j < cell_w; j++) line[j] = static_cast<uint16_t>(~line[j]);
    unlock_surface();
    SDL_UpdateRect(screen, col * cell_w, row * cell_h + cell_h - 1, cell_w, 1);
}

void hide_cursor() {
    if (last_pos < 0) return;
    mark_pos(last_pos);
    last_pos = -1;
}

void pos_adj(int delta) {
    pos = wrap_add(pos, delta);
    const int32_t row = pos / cols;
    if (row > text_rows - 1) {
        hide_cursor();
        const int32_t over = row - (text_rows - 1);
        pos -= over * cols;
        const int n = over < text_rows ? over : text_rows;
        lock_surface();
        uint8_t* pixels = static_cast<uint8_t*>(screen->pixels);
        const size_t row_bytes = static_cast<size_t>(cell_h) * screen->pitch;
        memmove(pixels, pixels + n * row_bytes, (text_rows - n) * row_bytes);
        memset(pixels + (text_rows - n) * row_bytes, 0, n * row_bytes);
        unlock_surface();
        SDL_UpdateRect(screen, 0, 0, 320, text_rows * cell_h);
    }
    if (pos < 0) pos = 0;
}
