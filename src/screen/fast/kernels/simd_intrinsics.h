#pragma once
// The compiler's vector intrinsics, for the kernel translation units.
// g++ 12 builds many AVX-512 intrinsics on a self-initialised "undefined" vector, which
// -Wmaybe-uninitialized (in sanitizer builds -Wuninitialized) then reports at every use
// once inlined; the warning is false and tied to lines of these headers, so it is
// silenced for them alone.

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
