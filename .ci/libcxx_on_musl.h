// Included first in the strict POSIX check of .ci/windows. libc++ 19 calls
// these functions of musl, which musl declares only with _GNU_SOURCE or
// _BSD_SOURCE; the check turns both off, so that src/ sees no more than
// POSIX. Declaring just these four keeps libc++ compiling there.
#include <locale.h>
#include <stdarg.h>

extern "C" {
int vasprintf(char**, const char*, va_list);
float strtof_l(const char*, char**, locale_t);
double strtod_l(const char*, char**, locale_t);
long double strtold_l(const char*, char**, locale_t);
}
