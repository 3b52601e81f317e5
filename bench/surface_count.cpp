// What the display's updates cost on each surface SDL 1.2's framebuffer
// driver (fbcon) can give, rebuilt on the dummy driver, for counting
// instructions under qemu-arm with bench/qemu-insn (between the markers):
//   vorna_surface_instr sw|shadow|hw update-cell|update-area|lock|mutex|cell|scroll [N]
//   vorna_surface_instr sw|shadow|hw path WORKLOAD [BYTES]
// sw      the dummy driver's software surface, as in the other counts.
// shadow  what a program that asks fbcon for SDL_SWSURFACE draws on: a
//         software surface of the framebuffer's format; SDL turns each of its
//         SDL_UpdateRects into a blit (SDL_LowerBlit) to the framebuffer's
//         hardware surface, locked, and then the driver's update.
// hw      the framebuffer's own surface (SDL_HWSURFACE): the write-out locks
//         it around its copy.
// On a hardware surface fbcon's update does nothing, and its lock takes a
// mutex that its unlock releases; the dummy driver's do nothing, so the
// wrappers below take and release one around every lock of the video surface.
// update-cell/-area: SDL_UpdateRect of a 6x10 cell / of the text area;
// lock: the display's lock and unlock; mutex: fbcon's part of them (not sw);
// cell: draw_char and its write-out; scroll: a scroll of one row and its
// write-out; path: run_output per byte.
#include "bench/workloads.h"
#include "screen/display.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

constexpr long insn_marker = 0x7a7a;  // as in instr_count.cpp

static SDL_Surface* video = nullptr;    // the framebuffer's surface
static SDL_Surface* shadow = nullptr;   // set when `screen` is a shadow of it
static SDL_mutex* fb_lock = nullptr;    // fbcon's hardware lock

extern "C" {
int __real_SDL_LockSurface(SDL_Surface* s);
void __real_SDL_UnlockSurface(SDL_Surface* s);
void __real_SDL_UpdateRect(SDL_Surface* s, Sint32 x, Sint32 y, Uint32 w, Uint32 h);
void __real_SDL_UpdateRects(SDL_Surface* s, int n, SDL_Rect* rects);

int __wrap_SDL_LockSurface(SDL_Surface* s) {
    if (fb_lock && s == video) SDL_mutexP(fb_lock);
    return __real_SDL_LockSurface(s);
}
void __wrap_SDL_UnlockSurface(SDL_Surface* s) {
    __real_SDL_UnlockSurface(s);
    if (fb_lock && s == video) SDL_mutexV(fb_lock);
}
// What SDL_UpdateRects does for its shadow surface.
void __wrap_SDL_UpdateRect(SDL_Surface* s, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
    if (s == shadow) {
        SDL_Rect r = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
        SDL_mutexP(fb_lock);  // SDL_LowerBlit locks the hardware surface
        SDL_LowerBlit(shadow, &r, video, &r);
        SDL_mutexV(fb_lock);
        s = video;
    }
    __real_SDL_UpdateRect(s, x, y, w, h);
}
void __wrap_SDL_UpdateRects(SDL_Surface* s, int n, SDL_Rect* rects) {
    if (s == shadow) {
        SDL_mutexP(fb_lock);
        for (int i = 0; i < n; i++) {
            SDL_Rect r = rects[i];
            SDL_LowerBlit(shadow, &r, video, &r);
        }
        SDL_mutexV(fb_lock);
        s = video;
    }
    __real_SDL_UpdateRects(s, n, rects);
}
}

static void usage(const char* argv0) {
    fprintf(stderr, "usage: %s sw|shadow|hw update-cell|update-area|lock|mutex|cell|scroll [N]\n"
                    "       %s sw|shadow|hw path WORKLOAD [BYTES]\n", argv0, argv0);
    exit(2);
}

int main(int argc, char** argv) {
    if (argc < 3) usage(argv[0]);
    const char* const surface = argv[1];
    const char* const what = argv[2];
    open_screen();
    video = screen;
    if (strcmp(surface, "shadow") == 0 || strcmp(surface, "hw") == 0) {
        video->flags |= SDL_HWSURFACE;
        fb_lock = SDL_CreateMutex();
        atexit([] { video->flags &= ~SDL_HWSURFACE; });  // dummy's pixels are its own to free
    } else if (strcmp(surface, "sw") != 0) {
        usage(argv[0]);
    }
    if (strcmp(surface, "shadow") == 0) {
        const SDL_PixelFormat* f = video->format;
        shadow = SDL_CreateRGBSurface(SDL_SWSURFACE, video->w, video->h, f->BitsPerPixel, f->Rmask, f->Gmask,
                                      f->Bmask, 0);
        if (!shadow) {
            fprintf(stderr, "no shadow surface: %s\n", SDL_GetError());
            return 1;
        }
        screen = shadow;
    }

    if (strcmp(what, "path") == 0) {
        const Kind* kind = nullptr;
        for (const Kind& k : all_kinds)
            if (argc > 3 && strcmp(kind_name(k), argv[3]) == 0) kind = &k;
        if (!kind) usage(argv[0]);
        const size_t size = argc > 4 ? strtoull(argv[4], nullptr, 0) : 1 << 20;
        const Workload w = make_workload(*kind, size, screen->pitch);
        reset_terminal();
        syscall(insn_marker, 0);
        run_output(w, 0, w.reads());
        syscall(insn_marker, 1);
        printf("%zu bytes %zu cells %zu scrolls\n", w.bytes.size(), w.glyphs, w.scrolls);
        return 0;
    }
    const long n = argc > 3 ? strtol(argv[3], nullptr, 0) : 1000;
    const int row = 11, col = 26;
    reset_terminal();
    // Each once before counting: SDL maps the blit on its first use.
    draw_char(row, col, 'A', false);
    pos = (text_rows - 1) * cols;
    pos_adj(cols);
    write_out();
    if (strcmp(what, "update-cell") == 0) {
        syscall(insn_marker, 0);
        for (long i = 0; i < n; i++) SDL_UpdateRect(screen, col * cell_w, row * cell_h, cell_w, cell_h);
    } else if (strcmp(what, "update-area") == 0) {
        syscall(insn_marker, 0);
        for (long i = 0; i < n; i++) SDL_UpdateRect(screen, 0, 0, 320, text_rows * cell_h);
    } else if (strcmp(what, "lock") == 0) {
        syscall(insn_marker, 0);
        for (long i = 0; i < n; i++) {
            lock_surface();
            unlock_surface();
        }
    } else if (strcmp(what, "mutex") == 0 && fb_lock) {
        syscall(insn_marker, 0);
        for (long i = 0; i < n; i++) {
            SDL_mutexP(fb_lock);
            SDL_mutexV(fb_lock);
        }
    } else if (strcmp(what, "cell") == 0) {
        syscall(insn_marker, 0);
        for (long i = 0; i < n; i++) {
            draw_char(row, col, 'A', false);
            write_out();
        }
    } else if (strcmp(what, "scroll") == 0) {
        syscall(insn_marker, 0);
        for (long i = 0; i < n; i++) {
            pos = (text_rows - 1) * cols;
            pos_adj(cols);  // one row past the last: one scroll
            write_out();
        }
    } else {
        usage(argv[0]);
    }
    syscall(insn_marker, 1);
    printf("%ld\n", n);
}
