#pragma once

// Eight-lane forms of the block code are compiled for AVX2 function by function (no global flags)
// and chosen as the code runs (blockmath::wideVectors), where the compiler takes the attribute.
#include <xsimd/xsimd.hpp>

#if XSIMD_WITH_SSE2 && defined(__GNUC__)
    #include <immintrin.h>
    #define QUENFOLD_AVX2 __attribute__ ((target ("avx2")))

namespace quenfold::trell::processor::vec8
{
using V = __m256;

QUENFOLD_AVX2 inline V set (float x) noexcept
{
    return _mm256_set1_ps (x);
}

QUENFOLD_AVX2 inline V select (V mask, V yes, V no) noexcept
{
    return _mm256_or_ps (_mm256_and_ps (mask, yes), _mm256_andnot_ps (mask, no));
}
} // namespace quenfold::trell::processor::vec8
#endif
