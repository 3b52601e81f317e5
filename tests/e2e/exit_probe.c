/* Preloaded (LD_PRELOAD) into the program by the exit-path tests. exit_func
 * calls sync() after closing the pty and before starting the menu; at that
 * moment this records, in the file named by VORNA_E2E_PROBE, whether SDL is
 * still initialised and whether the pty master and X connection are open. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void open_files(int* ptys, int* sockets) {
    *ptys = *sockets = 0;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return;
    struct dirent* e;
    while ((e = readdir(d))) {
        char path[300], target[300];
        snprintf(path, sizeof path, "/proc/self/fd/%s", e->d_name);
        const ssize_t n = readlink(path, target, sizeof target - 1);
        if (n < 0) continue;
        target[n] = 0;
        if (strcmp(target, "/dev/ptmx") == 0 || strcmp(target, "/dev/pts/ptmx") == 0) ++*ptys;
        struct stat st;
        if (stat(path, &st) == 0 && S_ISSOCK(st.st_mode)) ++*sockets;
    }
    closedir(d);
}

void sync(void) {
    const char* log = getenv("VORNA_E2E_PROBE");
    FILE* f = log ? fopen(log, "w") : NULL;
    if (f) {
        unsigned (*was_init)(unsigned) = (unsigned (*)(unsigned))dlsym(RTLD_DEFAULT, "SDL_WasInit");
        int ptys, sockets;
        open_files(&ptys, &sockets);
        fprintf(f, "sdl=%s\npty=%s\nx11=%s\n", was_init && was_init(0xFFFF) ? "up" : "down",
                ptys ? "open" : "closed", sockets ? "open" : "closed");
        fclose(f);
    }
    void (*real_sync)(void) = (void (*)(void))dlsym(RTLD_NEXT, "sync");
    if (real_sync) real_sync();
}
