#pragma once

// What the AVX2 forms of the kernels share: the attribute that compiles one function for AVX2 (no
// global flags, so the rest of the module runs on any x86-64) and a few eight-float helpers. Only
// kernels include this; they run only where kernels::chosenIsa() says so.
#include "processor/dsp/kernels/Dispatch.h"

#if QUENFOLD_KERNELS_HAVE_AVX2
    #include <immintrin.h>
    #define QUENFOLD_AVX2 __attribute__ ((target ("avx2")))

namespace quenfold::trell::processor::kernels::avx2
{
using V = __m256;

QUENFOLD_AVX2 inline V set (float x) noexcept
{
    return _mm256_set1_ps (x);
}

// yes where the mask's bits are set, else no.
QUENFOLD_AVX2 inline V select (V mask, V yes, V no) noexcept
{
    return _mm256_or_ps (_mm256_and_ps (mask, yes), _mm256_andnot_ps (mask, no));
}
} // namespace quenfold::trell::processor::kernels::avx2
#endif
