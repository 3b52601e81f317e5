/* The video surface's 320x240 pixels, as RGB565 words in host order row
 * after row, written to the file VORNA_SURFACE_DUMP names; on the dummy
 * driver this is the only way to see the screen.
 * Preloaded (LD_PRELOAD) by bench/peers.py: written when the program shuts
 * SDL down. Linked into a program with VORNA_SURFACE_WRAP and
 * -Wl,--wrap=SDL_UpdateRect,--wrap=SDL_UpdateRects,--wrap=SDL_Quit
 * (tests/static/, for static programs that LD_PRELOAD cannot reach): written
 * after every update too, whole (renamed into place), for a reader to poll. */
#define _GNU_SOURCE
#include <SDL/SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

static void dump_surface(void) {
    const char* path = getenv("VORNA_SURFACE_DUMP");
    SDL_Surface* s = SDL_GetVideoSurface();
    if (!path || !s) return;
    char tmp[4096];
    if (snprintf(tmp, sizeof tmp, "%s.part", path) >= (int)sizeof tmp) return;
    FILE* f = fopen(tmp, "wb");
    if (!f) return;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    for (int y = 0; y < s->h; y++) fwrite((const char*)s->pixels + y * s->pitch, 2, s->w, f);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (fclose(f) == 0) rename(tmp, path);
}

#ifdef VORNA_SURFACE_WRAP
void __real_SDL_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h);
void __real_SDL_UpdateRects(SDL_Surface* screen, int n, SDL_Rect* rects);
void __real_SDL_Quit(void);

void __wrap_SDL_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
    __real_SDL_UpdateRect(screen, x, y, w, h);
    dump_surface();
}

void __wrap_SDL_UpdateRects(SDL_Surface* screen, int n, SDL_Rect* rects) {
    __real_SDL_UpdateRects(screen, n, rects);
    dump_surface();
}

void __wrap_SDL_Quit(void) {
    dump_surface();
    __real_SDL_Quit();
}
#else
void SDL_Quit(void) {
    dump_surface();
    ((void (*)(void))dlsym(RTLD_NEXT, "SDL_Quit"))();
}
#endif
