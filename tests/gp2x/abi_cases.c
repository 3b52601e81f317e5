/* The old-ABI cases of the GP2X card's C library, run under an emulated
 * ARMv4T on Linux 2.4's interface: 64-bit sizes and offsets through stat64,
 * pread64/pwrite64 and _llseek, record locks, the monotonic clock, a pty,
 * pselect, signals to oneself and a thread that cannot start.
 *   abi_cases DIR [eabi]
 * DIR holds the scratch file (a sparse one past 4 GiB). With "eabi" the
 * layout cases make the same calls laid out as the new ABI lays them out
 * (stat64's st_size at 48, flock64's l_start at 8, a 64-bit argument on an
 * even register pair): run on the old ABI they must fail, which shows that
 * the cases see the difference. Prints one line a case; exit 1 on a failure. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static const long long past4g = 0x100000000LL + 4096 * 3 + 5;
static char path[512];
static int eabi;

/* Raw stat64 as the new ABI lays it out. */
static int eabi_stat(const char* p, long long* size, unsigned long long* ino) {
    unsigned char k[144];
    if (syscall(SYS_stat64, p, k)) return -1;
    memcpy(size, k + 48, 8);
    memcpy(ino, k + 96, 8);
    return 0;
}

static const char* stat_size(void) {
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, past4g)) return "cannot make the sparse file";
    struct stat st;
    if (fstat(fd, &st) || st.st_size != past4g) return "fstat's size";
    close(fd);
    long long size = 0;
    unsigned long long ino = 0;
    if (eabi ? eabi_stat(path, &size, &ino) : stat(path, &st)) return "stat failed";
    if (!eabi) size = st.st_size;
    return size == past4g ? 0 : "stat's size";
}

static const char* stat_ino(void) {
    struct stat st, fst;
    int fd = open(path, O_RDONLY);
    if (fd < 0 || fstat(fd, &fst)) return "fstat failed";
    close(fd);
    long long size;
    unsigned long long ino = 0;
    if (eabi ? eabi_stat(path, &size, &ino) : stat(path, &st)) return "stat failed";
    if (!eabi) ino = st.st_ino;
    /* ls and bash's test -ef compare these with each other and with readdir's. */
    return ino && ino == fst.st_ino ? 0 : "stat's inode";
}

static ssize_t pwrite_at(int fd, const void* b, size_t n, long long at) {
    if (!eabi) return pwrite(fd, b, n, at);
    return syscall(SYS_pwrite64, fd, b, n, 0, (long)(at & 0xffffffff), (long)(at >> 32));
}

static ssize_t pread_at(int fd, void* b, size_t n, long long at) {
    if (!eabi) return pread(fd, b, n, at);
    return syscall(SYS_pread64, fd, b, n, 0, (long)(at & 0xffffffff), (long)(at >> 32));
}

static const char* pread_pwrite(void) {
    int fd = open(path, O_RDWR);
    char got[4] = {0};
    if (fd < 0) return "open";
    if (pwrite_at(fd, "oab", 3, past4g - 3) != 3) return "pwrite64";
    if (pread(fd, got, 3, past4g - 3) != 3 || memcmp(got, "oab", 3)) return "pwrite64 wrote elsewhere";
    memset(got, 0, sizeof got);
    if (pread_at(fd, got, 3, past4g - 3) != 3 || memcmp(got, "oab", 3)) return "pread64";
    close(fd);
    return 0;
}

static const char* llseek(void) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return "open";
    if (lseek(fd, 0, SEEK_END) != past4g) return "SEEK_END";
    if (lseek(fd, past4g - 1, SEEK_SET) != past4g - 1) return "SEEK_SET";
    char c = 1;
    if (read(fd, &c, 1) != 1 || c != 'b') return "the byte there";
    if (lseek(fd, 0, SEEK_CUR) != past4g) return "SEEK_CUR";
    close(fd);
    return 0;
}

/* flock64 as the new ABI lays it out: l_start at 8. */
struct eabi_flock {
    short l_type, l_whence;
    int pad;
    long long l_start, l_len;
    int l_pid, pad2;
};

static int set_lock(int fd, int cmd, struct flock* l) {
    if (!eabi) return fcntl(fd, cmd, l);
    struct eabi_flock k = {l->l_type, l->l_whence, 0, l->l_start, l->l_len, l->l_pid, 0};
    int r = syscall(SYS_fcntl64, fd, cmd, &k);
    l->l_type = k.l_type;
    l->l_start = k.l_start;
    l->l_len = k.l_len;
    l->l_pid = k.l_pid;
    return r;
}

static const char* locks(void) {
    int fd = open(path, O_RDWR);
    if (fd < 0) return "open";
    struct flock l = {.l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = past4g - 7, .l_len = 5};
    if (set_lock(fd, F_SETLK, &l)) return "F_SETLK";
    pid_t parent = getpid(), child = fork();
    if (child == 0) {
        /* Another process sees the lock where it was set, with its owner. */
        struct flock q = {.l_type = F_RDLCK, .l_whence = SEEK_SET, .l_start = past4g - 5, .l_len = 1};
        if (set_lock(fd, F_GETLK, &q)) _exit(2);
        _exit(q.l_type == F_WRLCK && q.l_start == past4g - 7 && q.l_len == 5 && q.l_pid == parent ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return "fork";
    close(fd);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : "F_GETLK in another process";
}

static const char* monotonic(void) {
    struct timespec a, b, pause = {0, 50000000};
    if (clock_gettime(CLOCK_MONOTONIC, &a)) return "clock_gettime";
    if (nanosleep(&pause, 0)) return "nanosleep";
    if (clock_gettime(CLOCK_MONOTONIC, &b)) return "clock_gettime again";
    long long ms = (b.tv_sec - a.tv_sec) * 1000LL + (b.tv_nsec - a.tv_nsec) / 1000000;
    /* Ticks of 10 ms: a 50 ms sleep shows as at least 40. */
    return ms >= 40 ? 0 : "did not advance over a sleep";
}

static const char* pty(void) {
    int master, slave;
    struct winsize ws = {.ws_row = 23, .ws_col = 53}, got = {0};
    if (openpty(&master, &slave, 0, 0, &ws)) return "openpty";
    if (ioctl(slave, TIOCGWINSZ, &got) || got.ws_row != 23 || got.ws_col != 53) return "TIOCGWINSZ";
    if (write(slave, "hi\n", 3) != 3) return "write";
    char buf[8] = {0};
    fd_set r;
    FD_ZERO(&r);
    FD_SET(master, &r);
    struct timespec wait = {5, 0};
    sigset_t none;
    sigemptyset(&none);
    if (pselect(master + 1, &r, 0, 0, &wait, &none) != 1) return "pselect";
    if (read(master, buf, sizeof buf) != 4 || memcmp(buf, "hi\r\n", 4)) return "the line through the pty";
    close(slave);
    close(master);
    return 0;
}

static volatile sig_atomic_t caught;
static void on_usr1(int sig) { caught = sig; }

static const char* signals(void) {
    signal(SIGUSR1, on_usr1);
    if (raise(SIGUSR1) || caught != SIGUSR1) return "raise";
    return 0;
}

static void* nothing(void* arg) { return arg; }

static const char* no_threads(void) {
    pthread_t t;
    return pthread_create(&t, 0, nothing, 0) ? 0 : "a thread started";
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: abi_cases DIR [eabi]\n");
        return 2;
    }
    snprintf(path, sizeof path, "%s/abi-cases.bin", argv[1]);
    eabi = argc > 2 && !strcmp(argv[2], "eabi");
    static const struct {
        const char* name;
        const char* (*run)(void);
    } cases[] = {
        {"stat64 size past 4 GiB", stat_size},
        {"stat64 inode", stat_ino},
        {"pread64/pwrite64 past 4 GiB", pread_pwrite},
        {"_llseek past 4 GiB", llseek},
        {"record locks past 4 GiB", locks},
        {"monotonic clock", monotonic},
        {"pty, its window size, pselect", pty},
        {"a signal to oneself", signals},
        {"thread creation fails", no_threads},
    };
    int failed = 0;
    for (size_t i = 0; i < sizeof cases / sizeof *cases; i++) {
        const char* why = cases[i].run();
        printf(why ? "FAIL %s: %s\n" : "ok %s\n", cases[i].name, why);
        failed |= why != 0;
    }
    unlink(path);
    return failed;
}
