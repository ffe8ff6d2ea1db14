#pragma once

// What the DSP units' vector paths build on, in one place. SSE2 is part of every x86-64 processor, so
// its paths are always compiled there. AVX2 paths are compiled for GCC and Clang as functions of
// their own (TROVANELLO_TARGET_AVX2) and taken only where hasAvx2() says the processor has it; the
// build itself stays for any x86-64.

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define TROVANELLO_SSE2 1
#else
 #define TROVANELLO_SSE2 0
#endif

#if TROVANELLO_SSE2 && (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define TROVANELLO_AVX2 1
 #define TROVANELLO_TARGET_AVX2 __attribute__ ((target ("avx2")))
#else
 #define TROVANELLO_AVX2 0
#endif

// For the small per-sample steps of the vector loops: out of line, they would cost a call per sample.
#if defined(__GNUC__)
 #define TROVANELLO_ALWAYS_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
 #define TROVANELLO_ALWAYS_INLINE __forceinline
#else
 #define TROVANELLO_ALWAYS_INLINE inline
#endif

namespace vector_support
{
// Whether the processor has AVX2; asked once while the library loads, so the audio thread only reads
// a constant (never a guarded first use).
bool hasAvx2() noexcept;
} // namespace vector_support
