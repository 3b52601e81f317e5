/* musl's memset fills with single-word stores, eight of them and a loop
 * step for each 32 bytes; the screen clears a 6400-byte row for every new
 * line, which made short lines 13 % dearer than on glibc. This one stores
 * 32 bytes with one store-multiple, as glibc's ARM memset does. */
#include <stddef.h>
#include <stdint.h>

typedef uint32_t __attribute__((may_alias)) word;

void* memset(void* dest, int c, size_t n) {
    unsigned char* d = dest;
    for (; n && ((uintptr_t)d & 3); n--) *d++ = (unsigned char)c;
    const uint32_t v = (unsigned char)c * 0x01010101u;
    if (n >= 32) {
        register uint32_t r3 __asm__("r3") = v, r4 __asm__("r4") = v, r5 __asm__("r5") = v,
                          r6 __asm__("r6") = v, r7 __asm__("r7") = v, r8 __asm__("r8") = v,
                          r9 __asm__("r9") = v, r10 __asm__("r10") = v;
        for (; n >= 32; n -= 32)
            __asm__ volatile("stmia %0!, {r3-r10}"
                             : "+r"(d)
                             : "r"(r3), "r"(r4), "r"(r5), "r"(r6), "r"(r7), "r"(r8), "r"(r9), "r"(r10)
                             : "memory");
    }
    for (; n >= 4; n -= 4, d += 4) *(word*)d = v;
    for (; n; n--) *d++ = (unsigned char)c;
    return dest;
}
