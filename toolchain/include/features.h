/* libstdc++'s headers were configured on glibc and test its version with
 * __GLIBC_PREREQ; musl has no such macro, and no glibc feature is there. */
#include_next <features.h>
#ifndef __GLIBC_PREREQ
#define __GLIBC_PREREQ(major, minor) 0
#endif
