/* Two glibc symbols that GCC's libstdc++.a, built for glibc, refers to and
 * musl lacks. */
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

/* Zero: "maybe threads", so libstdc++ always takes its atomic paths. */
char __libc_single_threaded = 0;

/* Only std::random_device reaches this; the kernel's pool, or no program. */
uint32_t arc4random(void) {
    uint32_t r;
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0 || read(fd, &r, sizeof r) != (ssize_t)sizeof r) abort();
    close(fd);
    return r;
}
