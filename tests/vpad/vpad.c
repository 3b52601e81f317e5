/* A virtual GP2X pad for the unmodified vorna binary, loaded with LD_PRELOAD.
 *
 * It stands in for SDL joystick 0 with 19 buttons and turns lines read from
 * the FIFO named by VORNA_VPAD into button events in SDL's own queue:
 *   down N    button N pressed (and held)
 *   up N      button N released
 *   press N   pressed now, released at a later poll (after one that found
 *             the queue empty, so that one tick sees it held)
 *   hold N K  pressed now, released after K polls that found the queue
 *             empty: K ticks of the program see it held, however long they
 *             take ("press N" is "hold N 1")
 *   sync N    once a later poll finds the queue empty (every event before
 *             it taken), N is written to the file named by VORNA_VPAD_ACK
 * Lines are played in order. A "press", "hold" or "sync" holds back the lines
 * behind it until its release is queued or its number written; a line whose
 * event finds SDL's queue full (128 events) waits for a later poll, so that
 * no event is lost when the program falls behind. The FIFO is opened
 * read-write and non-blocking, so reading never waits and never sees
 * end-of-file when a writer goes away. */
#define _GNU_SOURCE
#include "input/buttons.h"
#include <SDL/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static Uint8 held[button_count];
static char pad_object;  /* SDL_Joystick is opaque: any distinct address will do */
static SDL_Joystick *const pad = (SDL_Joystick *)&pad_object;
static int opened;

static int fifo = -1;
static char script[4096];
static size_t script_len;
static int pending_up = -1;  /* the button of a "press" or "hold" still to be released */
static int ticks_left;       /* polls that find the queue empty before that release */
static int pending_sync = -1;  /* the number of a "sync" still to be answered */

/* The shell and its programs must not load the pad too. */
__attribute__((constructor)) static void leave_children_alone(void) { unsetenv("LD_PRELOAD"); }

static int queue_button(int n, int down) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    e.jbutton.which = 0;
    e.jbutton.button = (Uint8)n;
    e.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    if (SDL_PushEvent(&e) != 0) return 0;
    if (n < button_count) held[n] = (Uint8)down;
    return 1;
}

/* 0 when the line must be played again at a later poll. */
static int play_line(const char *line) {
    char verb[8];
    int n, ticks = 1;
    const int fields = sscanf(line, "%7s %d %d", verb, &n, &ticks);
    if (fields < 2 || n < 0 || (n > 255 && strcmp(verb, "sync")) || ticks < 1 ||
        (fields == 3) != !strcmp(verb, "hold")) {
        fprintf(stderr, "vpad: ignored line: %s\n", line);
    } else if (!strcmp(verb, "down")) {
        return queue_button(n, 1);
    } else if (!strcmp(verb, "up")) {
        return queue_button(n, 0);
    } else if (!strcmp(verb, "press") || !strcmp(verb, "hold")) {
        if (!queue_button(n, 1)) return 0;
        pending_up = n;
        ticks_left = ticks;
    } else if (!strcmp(verb, "sync")) {
        pending_sync = n;
    } else {
        fprintf(stderr, "vpad: ignored line: %s\n", line);
    }
    return 1;
}

static void play_script(void) {
    if (fifo < 0) {
        const char *path = getenv("VORNA_VPAD");
        if (!path) return;
        fifo = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fifo < 0) {
            perror("vpad: VORNA_VPAD");
            unsetenv("VORNA_VPAD");  /* say it once, not at every poll */
            return;
        }
    }
    ssize_t got = read(fifo, script + script_len, sizeof script - script_len);
    if (got > 0) script_len += (size_t)got;
    char *nl;
    while (pending_up < 0 && pending_sync < 0 && (nl = memchr(script, '\n', script_len))) {
        *nl = '\0';
        if (!play_line(script)) {
            *nl = '\n';
            break;
        }
        script_len -= (size_t)(nl + 1 - script);
        memmove(script, nl + 1, script_len);
    }
    if (script_len == sizeof script && !memchr(script, '\n', script_len)) script_len = 0;  /* no line is that long */
}

/* Written beside and renamed, so that a reader never sees half a number. */
static void answer_sync(void) {
    const char *path = getenv("VORNA_VPAD_ACK");
    if (path) {
        char tmp[4096];
        snprintf(tmp, sizeof tmp, "%s.new", path);
        FILE *f = fopen(tmp, "w");
        int ok = f && fprintf(f, "%d\n", pending_sync) > 0;
        if (f && fclose(f) != 0) ok = 0;
        if (!ok || rename(tmp, path) != 0) perror("vpad: VORNA_VPAD_ACK");
    }
    pending_sync = -1;
}

int SDL_PollEvent(SDL_Event *event) {
    static int (*real_poll)(SDL_Event *);
    if (!real_poll) real_poll = (int (*)(SDL_Event *))dlsym(RTLD_NEXT, "SDL_PollEvent");
    if (pending_up >= 0 && !ticks_left && queue_button(pending_up, 0)) pending_up = -1;
    play_script();
    const int any = real_poll(event);
    if (!any) {
        if (ticks_left) ticks_left--;
        if (pending_sync >= 0) answer_sync();  /* every event before it has been handled */
    }
    return any;
}

/* Joystick 0 is the pad; there is no other. */
int SDL_NumJoysticks(void) { return 1; }
const char *SDL_JoystickName(int index) { return index == 0 ? "Vorna virtual pad" : NULL; }
int SDL_JoystickOpened(int index) { return index == 0 && opened; }
int SDL_JoystickIndex(SDL_Joystick *j) { return j == pad ? 0 : -1; }
int SDL_JoystickNumAxes(SDL_Joystick *j) { (void)j; return 0; }
int SDL_JoystickNumBalls(SDL_Joystick *j) { (void)j; return 0; }
int SDL_JoystickNumHats(SDL_Joystick *j) { (void)j; return 0; }
int SDL_JoystickNumButtons(SDL_Joystick *j) { return j == pad ? button_count : 0; }
Sint16 SDL_JoystickGetAxis(SDL_Joystick *j, int axis) { (void)j; (void)axis; return 0; }
Uint8 SDL_JoystickGetHat(SDL_Joystick *j, int hat) { (void)j; (void)hat; return SDL_HAT_CENTERED; }
int SDL_JoystickGetBall(SDL_Joystick *j, int ball, int *dx, int *dy) {
    (void)j; (void)ball; (void)dx; (void)dy;
    return -1;
}

SDL_Joystick *SDL_JoystickOpen(int index) {
    if (index != 0) return NULL;
    opened = 1;
    return pad;
}

Uint8 SDL_JoystickGetButton(SDL_Joystick *j, int button) {
    return j == pad && button >= 0 && button < button_count ? held[button] : 0;
}

void SDL_JoystickClose(SDL_Joystick *j) {
    if (j == pad) opened = 0;
}
