/* libstdc++'s glibc-configured headers name glibc's __locale_t; musl calls
 * the same type locale_t. */
#include_next <locale.h>
typedef locale_t __locale_t;
