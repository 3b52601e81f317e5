// Which surface the program gets on this machine's video driver: sets the
// mode as the program does and reports the surface it draws on, whether it
// is the driver's own or a shadow of it, and when a pixel written to it
// reaches the framebuffer.
//   surface_probe [hw|sw]   (SDL_HWSURFACE, as the program asks, or SDL_SWSURFACE)
#include <SDL/SDL.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// The mapping of /proc/self/maps that holds p: its file, or the kind of memory.
static const char* mapping_of(const void* p) {
    static char name[256];
    snprintf(name, sizeof name, "not mapped");
    FILE* maps = fopen("/proc/self/maps", "r");
    if (!maps) return name;
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    char line[512];
    while (fgets(line, sizeof line, maps)) {
        unsigned long lo, hi;
        int path_at = 0;
        if (sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &lo, &hi, &path_at) < 2 || a < lo || a >= hi) continue;
        line[strcspn(line, "\n")] = '\0';
        snprintf(name, sizeof name, "%s", line[path_at] ? line + path_at : "anonymous");
        break;
    }
    fclose(maps);
    return name;
}

static void describe(const char* what, const SDL_Surface* s) {
    printf("%s: flags 0x%08x (%s) %dx%d pitch %d offset %d pixels %p in %s; must lock %d\n", what,
           static_cast<unsigned>(s->flags), s->flags & SDL_HWSURFACE ? "SDL_HWSURFACE" : "SDL_SWSURFACE", s->w, s->h,
           s->pitch, s->offset, s->pixels, mapping_of(s->pixels), SDL_MUSTLOCK(s) ? 1 : 0);
}

// Whether the framebuffer device holds `word` at the first pixel pair of line y.
static bool framebuffer_has(int fb, int pitch, int y, uint32_t word) {
    uint32_t got = 0;
    return pread(fb, &got, sizeof got, static_cast<off_t>(y) * pitch) == sizeof got && got == word;
}

int main(int argc, char** argv) {
    const bool hw = argc < 2 || strcmp(argv[1], "sw") != 0;
    // As the program starts: the same subsystems, cursor and mode call.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        fprintf(stderr, "Unable to init SDL: %s\n", SDL_GetError());
        return 1;
    }
    atexit(SDL_Quit);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_Surface* const screen = SDL_SetVideoMode(320, 240, 16, hw ? SDL_HWSURFACE : SDL_SWSURFACE);
    if (!screen) {
        fprintf(stderr, "Unable to set 320x240 video: %s\n", SDL_GetError());
        return 1;
    }
    char driver[32] = "?";
    SDL_VideoDriverName(driver, sizeof driver);
    const SDL_VideoInfo* const info = SDL_GetVideoInfo();
    printf("driver %s, asked for %s; hw_available %u, video_mem %u KB\n", driver,
           hw ? "SDL_HWSURFACE" : "SDL_SWSURFACE", info->hw_available, info->video_mem);
    describe("screen", screen);
    // SDL_GetVideoSurface() answers the surface the program draws on, its
    // shadow too; the driver's own surface shows only through its format.
    printf("screen is SDL_GetVideoSurface(): %s\n", screen == SDL_GetVideoSurface() ? "yes" : "no");
    printf("screen is the driver's own surface: %s\n",
           screen->format == info->vfmt ? "yes" : "no, a shadow (its format is not SDL_GetVideoInfo()->vfmt)");

    // A word of two pixels on line 100, then its update. The framebuffer is
    // read through its device file, apart from SDL's mapping, its lines
    // taken to be as long as the surface's.
    const char* const dev = getenv("SDL_FBDEV") ? getenv("SDL_FBDEV") : "/dev/fb0";
    const int fb = open(dev, O_RDONLY);
    if (fb < 0) {
        printf("no %s to read back\n", dev);
        return 0;
    }
    const int y = 100;
    const uint32_t word = 0xF81F07E0;
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0) {
        fprintf(stderr, "Unable to lock_surface\n");
        return 1;
    }
    *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(screen->pixels) + y * screen->pitch) = word;
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
    const bool at_write = framebuffer_has(fb, screen->pitch, y, word);
    SDL_UpdateRect(screen, 0, y, 2, 1);
    const bool at_update = framebuffer_has(fb, screen->pitch, y, word);
    printf("a pixel written to screen reaches %s %s\n", dev,
           at_write ? "at the write" : at_update ? "at SDL_UpdateRect" : "never");
    close(fb);
    return 0;
}
