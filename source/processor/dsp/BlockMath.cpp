#include "processor/dsp/BlockMath.h"
#include "processor/dsp/WideVectors.h"

#include <xsimd/xsimd.hpp>

#include <limits>

namespace quenfold::trell::processor::blockmath
{
namespace
{
using Vec = xsimd::batch<float>;
using Ints = xsimd::batch<int32_t>;

// log2 of a positive normal float: the exponent, and for the mantissa, moved into
// [sqrt 0.5, sqrt 2), 2 atanh ((m - 1) / (m + 1)) / ln 2 as its odd series, whose terms past the
// ninth power stay below 1e-9. Within a float step or two of the exact value over the whole range.
Vec log2Of (Vec x) noexcept
{
    const Ints sqrtHalfBits (0x3f3504f3);
    const auto shifted = xsimd::bitwise_cast<Ints> (x) - sqrtHalfBits;
    const auto exponent = xsimd::to_float (shifted >> 23);
    const auto m = xsimd::bitwise_cast<Vec> ((shifted & Ints (0x007fffff)) + sqrtHalfBits);
    const auto s = (m - Vec (1.0f)) / (m + Vec (1.0f));
    const auto z = s * s;
    auto p = Vec (2.0f / 9.0f);
    p = p * z + Vec (2.0f / 7.0f);
    p = p * z + Vec (2.0f / 5.0f);
    p = p * z + Vec (2.0f / 3.0f);
    p = p * z + Vec (2.0f);
    return exponent + s * p * Vec (1.44269504f);
}

constexpr auto kInfinity = std::numeric_limits<float>::infinity();

Vec decibelsOf (Vec x) noexcept
{
    // The floor keeps the argument normal (a NaN becomes the floor too).
    const auto floored = xsimd::max (x, Vec (1.0e-20f));
    return xsimd::select (floored == Vec (kInfinity), floored, Vec (6.02059991f) * log2Of (floored));
}

Vec powerDecibelsOf (Vec p) noexcept
{
    // Subnormal powers (only while denormals are not flushed) are scaled into the normal range.
    const auto tiny = p < Vec (std::numeric_limits<float>::min());
    const auto log2 =
        log2Of (xsimd::select (tiny, p * Vec (16777216.0f), p)) - xsimd::select (tiny, Vec (24.0f), Vec (0.0f));
    return xsimd::select (p > Vec (0.0f), xsimd::select (p == Vec (kInfinity), p, Vec (3.01029996f) * log2),
                          Vec (-400.0f));
}

Vec gainsOf (Vec db) noexcept
{
    return xsimd::select (db == Vec (0.0f), Vec (1.0f), xsimd::exp (db * Vec (0.115129255f)));
}

// One value through the vector form, so that single samples and blocks agree bit for bit.
template <typename Op>
float single (float x, Op op) noexcept
{
    return op (Vec (x)).get (0);
}

template <typename Op>
void map (const float* in, float* out, int count, Op op, int from = 0) noexcept
{
    constexpr auto width = static_cast<int> (Vec::size);
    int i = from;
    for (; i + width <= count; i += width)
        op (Vec::load_unaligned (in + i)).store_unaligned (out + i);
    for (; i < count; ++i)
        out[i] = single (in[i], op);
}

#if XSIMD_WITH_SSE2 && defined(__GNUC__)
    #define QUENFOLD_WIDE_MATH 1

// The same functions eight lanes at a time, where the processor has the 256-bit integer and float
// operations: each lane goes through the four-lane forms' operations, one for one (no fused
// multiply-adds), so every value is bit for bit the same.
namespace wide
{
using vec8::select;
using vec8::set;
using vec8::V;

QUENFOLD_AVX2 inline V log2Of (V x) noexcept
{
    const auto sqrtHalfBits = _mm256_set1_epi32 (0x3f3504f3);
    const auto shifted = _mm256_sub_epi32 (_mm256_castps_si256 (x), sqrtHalfBits);
    const auto exponent = _mm256_cvtepi32_ps (_mm256_srai_epi32 (shifted, 23));
    const auto m = _mm256_castsi256_ps (
        _mm256_add_epi32 (_mm256_and_si256 (shifted, _mm256_set1_epi32 (0x007fffff)), sqrtHalfBits));
    const auto s = _mm256_div_ps (_mm256_sub_ps (m, set (1.0f)), _mm256_add_ps (m, set (1.0f)));
    const auto z = _mm256_mul_ps (s, s);
    auto p = set (2.0f / 9.0f);
    p = _mm256_add_ps (_mm256_mul_ps (p, z), set (2.0f / 7.0f));
    p = _mm256_add_ps (_mm256_mul_ps (p, z), set (2.0f / 5.0f));
    p = _mm256_add_ps (_mm256_mul_ps (p, z), set (2.0f / 3.0f));
    p = _mm256_add_ps (_mm256_mul_ps (p, z), set (2.0f));
    return _mm256_add_ps (exponent, _mm256_mul_ps (_mm256_mul_ps (s, p), set (1.44269504f)));
}

QUENFOLD_AVX2 inline V decibelsOf (V x) noexcept
{
    const auto floored = _mm256_max_ps (x, set (1.0e-20f));
    return select (_mm256_cmp_ps (floored, set (kInfinity), _CMP_EQ_OQ), floored,
                   _mm256_mul_ps (set (6.02059991f), log2Of (floored)));
}

QUENFOLD_AVX2 inline V powerDecibelsOf (V p) noexcept
{
    const auto tiny = _mm256_cmp_ps (p, set (std::numeric_limits<float>::min()), _CMP_LT_OQ);
    const auto log2 = _mm256_sub_ps (log2Of (select (tiny, _mm256_mul_ps (p, set (16777216.0f)), p)),
                                     select (tiny, set (24.0f), set (0.0f)));
    return select (_mm256_cmp_ps (p, set (0.0f), _CMP_GT_OQ),
                   select (_mm256_cmp_ps (p, set (kInfinity), _CMP_EQ_OQ), p, _mm256_mul_ps (set (3.01029996f), log2)),
                   set (-400.0f));
}

// The exponential the four-lane form takes (reduced by ln 2, a polynomial, scaled by 2^k).
QUENFOLD_AVX2 inline V exp (V a) noexcept
{
    const auto signMask = set (-0.0f);
    const auto twoToMantissa = set (8388608.0f);
    // k = nearbyint (a / ln 2), rounded by adding and taking away 2^23.
    const auto scaled = _mm256_mul_ps (set (1.442695040888963407359924681001892137426645954152986f), a);
    const auto sign = _mm256_and_ps (scaled, signMask);
    const auto magnitude = _mm256_xor_ps (scaled, sign);
    const auto rounded = _mm256_sub_ps (_mm256_add_ps (magnitude, twoToMantissa), twoToMantissa);
    const auto k =
        _mm256_xor_ps (sign, select (_mm256_cmp_ps (magnitude, twoToMantissa, _CMP_LT_OQ), rounded, magnitude));
    const auto minusK = _mm256_xor_ps (k, signMask);
    auto x = _mm256_add_ps (_mm256_mul_ps (minusK, _mm256_castsi256_ps (_mm256_set1_epi32 (0x3f318000))), a);
    x = _mm256_add_ps (_mm256_mul_ps (minusK, _mm256_castsi256_ps (_mm256_set1_epi32 (static_cast<int> (0xb95e8083u)))),
                       x);
    auto y = _mm256_add_ps (_mm256_mul_ps (x, _mm256_castsi256_ps (_mm256_set1_epi32 (0x3ab778cf))),
                            _mm256_castsi256_ps (_mm256_set1_epi32 (0x3c098d8b)));
    y = _mm256_add_ps (_mm256_mul_ps (x, y), _mm256_castsi256_ps (_mm256_set1_epi32 (0x3d2aa957)));
    y = _mm256_add_ps (_mm256_mul_ps (x, y), _mm256_castsi256_ps (_mm256_set1_epi32 (0x3e2aa9a5)));
    y = _mm256_add_ps (_mm256_mul_ps (x, y), _mm256_castsi256_ps (_mm256_set1_epi32 (0x3f000000)));
    auto e = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (y, _mm256_mul_ps (x, x)), x), set (1.0f));
    const auto exponent = _mm256_slli_epi32 (_mm256_add_epi32 (_mm256_cvttps_epi32 (k), _mm256_set1_epi32 (127)), 23);
    e = _mm256_mul_ps (e, _mm256_castsi256_ps (exponent));
    e = select (_mm256_cmp_ps (a, set (-88.3762626647949f), _CMP_LE_OQ), set (0.0f), e);
    return select (_mm256_cmp_ps (a, set (88.3762626647949f), _CMP_GE_OQ), set (kInfinity), e);
}

QUENFOLD_AVX2 inline V gainsOf (V db) noexcept
{
    return select (_mm256_cmp_ps (db, set (0.0f), _CMP_EQ_OQ), set (1.0f),
                   exp (_mm256_mul_ps (db, set (0.115129255f))));
}

// The lanes eight at a time; gives where the rest starts.
template <typename Op>
QUENFOLD_AVX2 int map (const float* in, float* out, int count, Op op) noexcept
{
    int i = 0;
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps (out + i, op (_mm256_loadu_ps (in + i)));
    return i;
}

struct Decibels
{
    QUENFOLD_AVX2 V operator() (V x) const noexcept { return decibelsOf (x); }
};

struct PowerDecibels
{
    QUENFOLD_AVX2 V operator() (V p) const noexcept { return powerDecibelsOf (p); }
};

struct Gains
{
    QUENFOLD_AVX2 V operator() (V db) const noexcept { return gainsOf (db); }
};

} // namespace wide
#endif
} // namespace

float decibels (float x) noexcept
{
    return single (x, decibelsOf);
}

void decibels (const float* in, float* out, int count) noexcept
{
    auto from = 0;
#if QUENFOLD_WIDE_MATH
    if (wideVectors())
        from = wide::map (in, out, count, wide::Decibels {});
#endif
    map (in, out, count, decibelsOf, from);
}

float powerDecibels (float p) noexcept
{
    return single (p, powerDecibelsOf);
}

void powerDecibels (const float* in, float* out, int count) noexcept
{
    auto from = 0;
#if QUENFOLD_WIDE_MATH
    if (wideVectors())
        from = wide::map (in, out, count, wide::PowerDecibels {});
#endif
    map (in, out, count, powerDecibelsOf, from);
}

float gainFromDecibels (float db) noexcept
{
    return single (db, gainsOf);
}

void gainsFromDecibels (const float* in, float* out, int count) noexcept
{
    auto from = 0;
#if QUENFOLD_WIDE_MATH
    if (wideVectors())
        from = wide::map (in, out, count, wide::Gains {});
#endif
    map (in, out, count, gainsOf, from);
}
} // namespace quenfold::trell::processor::blockmath
