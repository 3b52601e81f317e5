/* The static toolchain's memmove and memset (toolchain/memmove.c,
 * memset.c) against plain copies and fills: memmove in every direction,
 * distances on both sides of its 256-byte buffer, lengths up to a scroll's
 * 140800 bytes, every alignment; memset at every alignment and length up to
 * 300, the bytes around left alone. Exit status 0 when all agree; the first
 * case that does not is printed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { size = 2 * 140800 + 1024 };
static unsigned char buf[size], want[size], tmp[size];

int main(void) {
    static const size_t lengths[] = {0, 1, 3, 4, 5, 31, 255, 256, 257, 511, 636, 1000, 6400, 140800};
    static const size_t dists[] = {0, 1, 2, 3, 4, 7, 12, 60, 255, 256, 257, 300, 636, 6400, 140800, 140801};
    for (size_t li = 0; li < sizeof lengths / sizeof *lengths; li++)
        for (size_t di = 0; di < sizeof dists / sizeof *dists; di++)
            for (int back = 0; back < 2; back++)
                for (size_t align = 0; align < 4; align++) {
                    size_t n = lengths[li], dist = dists[di];
                    size_t src = align + (back ? 0 : dist), dest = align + (back ? dist : 0);
                    for (size_t i = 0; i < size; i++) buf[i] = (unsigned char)(i * 131 + li + di);
                    memcpy(want, buf, size);
                    memcpy(tmp, buf + src, n);
                    memcpy(want + dest, tmp, n);
                    if (memmove(buf + dest, buf + src, n) != buf + dest || memcmp(buf, want, size) != 0) {
                        printf("memmove wrong: %zu bytes from %zu to %zu\n", n, src, dest);
                        return 1;
                    }
                }
    for (size_t align = 0; align < 8; align++)
        for (size_t n = 0; n <= 300; n++) {
            const int c = (int)(0x100 + n * 7);  /* only the low byte counts */
            for (size_t i = 0; i < 320; i++) buf[i] = want[i] = (unsigned char)i;
            for (size_t i = 0; i < n; i++) want[8 + align + i] = (unsigned char)c;
            if (memset(buf + 8 + align, c, n) != buf + 8 + align || memcmp(buf, want, 320) != 0) {
                printf("memset wrong: %zu bytes at offset %zu\n", n, align);
                return 1;
            }
        }
    return 0;
}
