/* Fault injection for the unmodified vorna binary, loaded with LD_PRELOAD.
 *
 * VORNA_FAULT lists faults, comma-separated, each CALL:COUNT[:ERRNO]: the
 * first COUNT calls that reach the seam fail with errno set to ERRNO (a name
 * from the table below; EIO when left out). The seams:
 *
 *   select   select() on a read set that holds the pty master returns -1
 *            without waiting.
 *   read     read() of the pty master returns -1; nothing is consumed, so the
 *            shell's bytes are still there for the next read.
 *   write    write() to the pty master returns -1; nothing is written.
 *   short    write() to the pty master of more than one byte writes only the
 *            first one and returns 1, as a kernel with little room does.
 *   forkpty  forkpty() returns -1 without forking.
 *   execl    execl() returns -1 without executing. Counts are per process: a
 *            forked child starts with what its parent had left, so execl:1
 *            fails the shell's exec in the child and the menu's in the parent.
 *   lock     SDL_LockSurface() of the video surface returns -1. The dummy and
 *            X11 surfaces never need a lock, so the surface SDL_SetVideoMode()
 *            returns also gets SDL_HWSURFACE in its flags: SDL_MUSTLOCK holds
 *            and a program that follows SDL's rule has to lock it. SDL's own
 *            locks while it sets the mode come before and do not count.
 *
 * The pty master is the descriptor forkpty() returned in this process; other
 * descriptors (X11, the pad's FIFO, stdio) pass through untouched.
 * VORNA_FAULT_LOG names a file that gets one line per injected failure
 * ("read EAGAIN", "short 1"), so a test knows that its fault was reached.
 * VORNA_SELECT_LOG names a file that gets the time-out of every select() on
 * the pty master that is longer than all before it, in microseconds, one a
 * line: its last line is the longest wait the program asked for.
 * VORNA_VIDEO_LOG names a file that gets "WIDTHxHEIGHTxBPP FLAGS" (the flags
 * in hexadecimal) for every SDL_SetVideoMode() call: the surface the program
 * asks for, whatever the driver hands out.
 * VORNA_FAULT, VORNA_FAULT_LOG, VORNA_SELECT_LOG, VORNA_VIDEO_LOG and LD_PRELOAD are taken
 * out of the environment at load time: the shell and its programs run
 * without faults. */
#define _GNU_SOURCE
#include <SDL/SDL.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pty.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { f_select, f_read, f_write, f_short, f_forkpty, f_execl, f_lock, f_count };

static const char *const call_names[f_count] = {"select", "read", "write", "short", "forkpty", "execl", "lock"};

static const struct {
    const char *name;
    int value;
} errnos[] = {
    {"EINTR", EINTR}, {"EIO", EIO},       {"EAGAIN", EAGAIN}, {"ENOMEM", ENOMEM},
    {"EBADF", EBADF}, {"EACCES", EACCES}, {"ENOENT", ENOENT},
};

static struct {
    int left;
    int err;
} faults[f_count];

static int master = -1;
static SDL_Surface *video; /* the surface whose locks may fail */
static int log_fd = -1;
static int select_log_fd = -1;
static int video_log_fd = -1;
static long longest_wait = -1; /* microseconds */

static void die(const char *what, const char *setting) {
    fprintf(stderr, "faultinject: bad %s in VORNA_FAULT: %s\n", what, setting);
    _exit(125);
}

static const char *errno_name(int value) {
    for (size_t i = 0; i < sizeof errnos / sizeof errnos[0]; i++)
        if (errnos[i].value == value) return errnos[i].name;
    return "?";
}

static void parse(char *setting) {
    for (char *item = strtok(setting, ","); item; item = strtok(NULL, ",")) {
        char *count = strchr(item, ':');
        if (!count) die("fault", item);
        *count++ = 0;
        char *err = strchr(count, ':');
        if (err) *err++ = 0;
        int f = 0;
        while (f < f_count && strcmp(call_names[f], item)) f++;
        if (f == f_count) die("call", item);
        char *end;
        faults[f].left = (int)strtol(count, &end, 10);
        if (*end || faults[f].left < 0) die("count", count);
        faults[f].err = EIO;
        if (err) {
            size_t i = 0;
            while (i < sizeof errnos / sizeof errnos[0] && strcmp(errnos[i].name, err)) i++;
            if (i == sizeof errnos / sizeof errnos[0]) die("errno", err);
            faults[f].err = errnos[i].value;
        }
    }
}

__attribute__((constructor)) static void init(void) {
    const char *setting = getenv("VORNA_FAULT");
    const char *log = getenv("VORNA_FAULT_LOG");
    const char *select_log = getenv("VORNA_SELECT_LOG");
    if (log) log_fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (select_log) select_log_fd = open(select_log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    const char *video_log = getenv("VORNA_VIDEO_LOG");
    if (video_log) video_log_fd = open(video_log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (setting) {
        char *copy = strdup(setting);
        parse(copy);
        free(copy);
    }
    unsetenv("VORNA_FAULT");
    unsetenv("VORNA_FAULT_LOG");
    unsetenv("VORNA_SELECT_LOG");
    unsetenv("VORNA_VIDEO_LOG");
    unsetenv("LD_PRELOAD");
}

/* A line into a log; the raw system call, since write() is wrapped here. */
static void log_line(int fd, const char *line, int n) {
    if (fd >= 0 && syscall(SYS_write, fd, line, (size_t)n) < 0) {}
}

/* Whether this call fails; sets errno when it does. */
static int fire(int f) {
    if (faults[f].left <= 0) return 0;
    faults[f].left--;
    char line[64];
    int n = snprintf(line, sizeof line, "%s %s\n", call_names[f],
                     f == f_lock ? "-1" : f == f_short ? "1" : errno_name(faults[f].err));
    log_line(log_fd, line, n);
    errno = faults[f].err;
    return 1;
}

static void record_wait(const struct timeval *timeout) {
    if (!timeout || select_log_fd < 0) return;
    const long us = (long)timeout->tv_sec * 1000000 + timeout->tv_usec;
    if (us <= longest_wait) return;
    longest_wait = us;
    char line[32];
    log_line(select_log_fd, line, snprintf(line, sizeof line, "%ld\n", us));
}

#define REAL(name) static __typeof__(name) *real; if (!real) real = (__typeof__(name) *)dlsym(RTLD_NEXT, #name)

int select(int nfds, fd_set *rd, fd_set *wr, fd_set *ex, struct timeval *timeout) {
    REAL(select);
    if (master >= 0 && master < nfds && rd && FD_ISSET(master, rd)) {
        if (fire(f_select)) return -1;
        record_wait(timeout);
    }
    return real(nfds, rd, wr, ex, timeout);
}

ssize_t read(int fd, void *buf, size_t n) {
    REAL(read);
    if (fd >= 0 && fd == master && fire(f_read)) return -1;
    return real(fd, buf, n);
}

ssize_t write(int fd, const void *buf, size_t n) {
    REAL(write);
    if (fd >= 0 && fd == master && fire(f_write)) return -1;
    if (fd >= 0 && fd == master && n > 1 && fire(f_short)) return real(fd, buf, 1);
    return real(fd, buf, n);
}

pid_t forkpty(int *amaster, char *name, const struct termios *tio, const struct winsize *ws) {
    REAL(forkpty);
    if (fire(f_forkpty)) return -1;
    const pid_t pid = real(amaster, name, tio, ws);
    if (pid > 0) master = *amaster;
    return pid;
}

int execl(const char *path, const char *arg, ...) {
    if (fire(f_execl)) return -1;
    char *argv[64];
    int n = 0;
    va_list ap;
    va_start(ap, arg);
    for (const char *a = arg; a && n < 63; a = va_arg(ap, const char *)) argv[n++] = (char *)a;
    va_end(ap);
    argv[n] = NULL;
    return execv(path, argv);
}

SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
    REAL(SDL_SetVideoMode);
    char line[64];
    log_line(video_log_fd, line, snprintf(line, sizeof line, "%dx%dx%d 0x%08x\n", width, height, bpp, (unsigned)flags));
    SDL_Surface *s = real(width, height, bpp, flags);
    if (s && faults[f_lock].left > 0) {
        s->flags |= SDL_HWSURFACE;
        video = s;
    }
    return s;
}

int SDL_LockSurface(SDL_Surface *surface) {
    REAL(SDL_LockSurface);
    if (surface == video && fire(f_lock)) return -1;
    return real(surface);
}
