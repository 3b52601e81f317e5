/* musl's memmove moves overlapping blocks a word at a time; Vorna scrolls by
 * moving 140 KB of pixels one row up, which took four times glibc's
 * instructions. This one hands musl's memcpy (ARM assembly, eight words a
 * step) only pieces that do not overlap: pieces as long as the distance
 * between the blocks, or through a buffer on the stack when that is short. */
#include <stdint.h>
#include <string.h>

enum { bounce = 256 };

void* memmove(void* dest, const void* src, size_t n) {
    unsigned char* d = dest;
    const unsigned char* s = src;
    uintptr_t dist = (uintptr_t)d > (uintptr_t)s ? (uintptr_t)d - (uintptr_t)s : (uintptr_t)s - (uintptr_t)d;
    if (d == s) return dest;
    if (dist >= n) return memcpy(d, s, n);
    unsigned char buf[bounce];
    size_t step = dist >= bounce ? dist : bounce;
    if ((uintptr_t)d < (uintptr_t)s) {
        /* Front to back: a piece's source lies past what earlier pieces wrote. */
        while (n) {
            size_t k = n < step ? n : step;
            if (dist >= bounce) {
                memcpy(d, s, k);
            } else {
                memcpy(buf, s, k);
                memcpy(d, buf, k);
            }
            d += k, s += k, n -= k;
        }
    } else {
        /* Back to front, for the same reason. */
        while (n) {
            size_t k = n < step ? n : step;
            n -= k;
            if (dist >= bounce) {
                memcpy(d + n, s + n, k);
            } else {
                memcpy(buf, s + n, k);
                memcpy(d + n, buf, k);
            }
        }
    }
    return dest;
}
