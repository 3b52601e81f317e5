/* Preloaded (LD_PRELOAD) into the program by bench/peers.py: when the
 * program shuts SDL down, the video surface's 320x240 pixels are written, as
 * RGB565 words in host order row after row, to the file VORNA_SURFACE_DUMP
 * names. On the dummy driver this is the only way to see the final screen. */
#define _GNU_SOURCE
#include <SDL/SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

void SDL_Quit(void) {
    const char* path = getenv("VORNA_SURFACE_DUMP");
    SDL_Surface* s = SDL_GetVideoSurface();
    FILE* f = path && s ? fopen(path, "wb") : NULL;
    if (f) {
        if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
        for (int y = 0; y < s->h; y++) fwrite((const char*)s->pixels + y * s->pitch, 2, s->w, f);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
        fclose(f);
    }
    ((void (*)(void))dlsym(RTLD_NEXT, "SDL_Quit"))();
}
