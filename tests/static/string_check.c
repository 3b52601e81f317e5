/* The static toolchain's memmove and memset (toolchain/memmove.c,
 * memset.c) against plain copies and fills: memmove in every direction,
 * distances on both sides of its 256-byte buffer, lengths up to a scroll's
 * 140800 bytes, every alignment; memset at every alignment and length up to
 * 300, the bytes around left alone. Exit status 0 when all agree; the first
 * case that does not is printed. */
#include <stdio.h>
#include <string.h>

enum { size = 2 * 140800 + 1024 };
static unsigned char buf[size], want[size], tmp[size];

/* The expected bytes are made and compared through volatile accesses: at
 * -O2 GCC turns a plain copy or fill loop into a call of memcpy or memset,
 * the very functions under test, which would then agree with themselves. */
static void copy_bytes(unsigned char* dest, const unsigned char* src, size_t n) {
    volatile unsigned char* d = dest;
    const volatile unsigned char* s = src;
    for (size_t i = 0; i < n; i++) d[i] = s[i];
}

static void fill_bytes(unsigned char* dest, unsigned char c, size_t n) {
    volatile unsigned char* d = dest;
    for (size_t i = 0; i < n; i++) d[i] = c;
}

static int same_bytes(const unsigned char* a, const unsigned char* b, size_t n) {
    const volatile unsigned char* x = a;
    const volatile unsigned char* y = b;
    for (size_t i = 0; i < n; i++)
        if (x[i] != y[i]) return 0;
    return 1;
}

int main(void) {
    static const size_t lengths[] = {0, 1, 3, 4, 5, 31, 255, 256, 257, 511, 636, 1000, 6400, 140800};
    static const size_t dists[] = {0, 1, 2, 3, 4, 7, 12, 60, 255, 256, 257, 300, 636, 6400, 140800, 140801};
    for (size_t li = 0; li < sizeof lengths / sizeof *lengths; li++)
        for (size_t di = 0; di < sizeof dists / sizeof *dists; di++)
            for (int back = 0; back < 2; back++)
                for (size_t align = 0; align < 4; align++) {
                    size_t n = lengths[li], dist = dists[di];
                    size_t src = align + (back ? 0 : dist), dest = align + (back ? dist : 0);
                    /* The bytes a move could reach, and a margin past them. */
                    size_t end = (src > dest ? src : dest) + n + 64;
                    for (size_t i = 0; i < end; i++) buf[i] = (unsigned char)(i * 131 + li + di);
                    copy_bytes(want, buf, end);
                    copy_bytes(tmp, buf + src, n);
                    copy_bytes(want + dest, tmp, n);
                    if (memmove(buf + dest, buf + src, n) != buf + dest || !same_bytes(buf, want, end)) {
                        printf("memmove wrong: %zu bytes from %zu to %zu\n", n, src, dest);
                        return 1;
                    }
                }
    for (size_t align = 0; align < 8; align++)
        for (size_t n = 0; n <= 300; n++) {
            const int c = (int)(0x100 + n * 7);  /* only the low byte counts */
            for (size_t i = 0; i < 320; i++) buf[i] = want[i] = (unsigned char)i;
            fill_bytes(want + 8 + align, (unsigned char)c, n);
            if (memset(buf + 8 + align, c, n) != buf + 8 + align || !same_bytes(buf, want, 320)) {
                printf("memset wrong: %zu bytes at offset %zu\n", n, align);
                return 1;
            }
        }
    return 0;
}
