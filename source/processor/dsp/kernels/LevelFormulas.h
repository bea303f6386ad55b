#pragma once

// The dynamics' level formulas, written once for the vectors of Values.h (the baseline vector and,
// in AVX2 passes, Wide8). Selects, compares and conversions are one machine instruction each and no
// multiply-add is fused, so every width gives every value bit for bit the same.
#include "processor/dsp/kernels/Values.h"

#include <cstdint>
#include <limits>

namespace quenfold::trell::processor::kernels
{
// log2 of a positive normal float: the exponent, and for the mantissa, moved into
// [sqrt 0.5, sqrt 2), 2 atanh ((m - 1) / (m + 1)) / ln 2 as its odd series, whose terms past the
// ninth power stay below 1e-9. Within a float step or two of the exact value over the whole range.
template <typename V>
V log2Of (const V& x) noexcept
{
    using Ints = IntsOf<V>;
    const Ints sqrtHalfBits (0x3f3504f3);
    // Wraps around for a negative float's bits, as the machine's subtraction does.
    const auto shifted = bitsOf (x) - sqrtHalfBits;
    const auto exponent = toFloats (shifted >> 23);
    const auto m = floatsOf ((shifted & Ints (0x007fffff)) + sqrtHalfBits);
    const auto s = (m - V (1.0f)) / (m + V (1.0f));
    const auto z = s * s;
    auto p = V (2.0f / 9.0f);
    p = p * z + V (2.0f / 7.0f);
    p = p * z + V (2.0f / 5.0f);
    p = p * z + V (2.0f / 3.0f);
    p = p * z + V (2.0f);
    return exponent + s * p * V (1.44269504f);
}

// 20 log10 (max (x, 1e-20)); the floor keeps the argument normal (a NaN becomes the floor too, as
// maxOf gives its first operand then). One max, not a compare and a select: the per-sample gate
// waits on this conversion every sample.
template <typename V>
V decibelsOf (const V& x) noexcept
{
    const auto floored = maxOf (V (1.0e-20f), x);
    const V infinity (std::numeric_limits<float>::infinity());
    return select (floored == infinity, floored, V (6.02059991f) * log2Of (floored));
}

// 10 log10 (p) for p > 0, else -400. Subnormal powers (only while denormals are not flushed) are
// scaled into the normal range.
template <typename V>
V powerDecibelsOf (const V& p) noexcept
{
    const auto tiny = p < V (std::numeric_limits<float>::min());
    const auto log2 = log2Of (select (tiny, p * V (16777216.0f), p)) - select (tiny, V (24.0f), V (0.0f));
    const V infinity (std::numeric_limits<float>::infinity());
    return select (p > V (0.0f), select (p == infinity, p, V (3.01029996f) * log2), V (-400.0f));
}

// e^a: reduced by ln 2 (k = a / ln 2 rounded to the nearest, by adding and taking away 2^23), a
// polynomial on the rest, scaled by 2^k; 0 below and infinity above the float range. A NaN comes
// out quieted with its sign turned, as the steps give it where each keeps its operands' order: set
// here, because which of two NaNs an operation passes on depends on the order the compiler chose.
template <typename V>
V expOf (const V& a) noexcept
{
    using Ints = IntsOf<V>;
    const auto floatOfBits = [] (uint32_t bits) { return floatsOf (Ints (static_cast<int32_t> (bits))); };
    const Ints signMask (static_cast<int32_t> (0x80000000u));
    const V twoToMantissa (8388608.0f);
    const auto scaled = V (1.442695040888963407359924681001892137426645954152986f) * a;
    const auto sign = bitsOf (scaled) & signMask;
    const auto magnitude = floatsOf (bitsOf (scaled) ^ sign);
    const auto rounded = (magnitude + twoToMantissa) - twoToMantissa;
    const auto k = floatsOf (sign ^ bitsOf (select (magnitude < twoToMantissa, rounded, magnitude)));
    const auto minusK = floatsOf (bitsOf (k) ^ signMask);
    auto x = minusK * floatOfBits (0x3f318000) + a;
    x = minusK * floatOfBits (0xb95e8083) + x;
    auto y = x * floatOfBits (0x3ab778cf) + floatOfBits (0x3c098d8b);
    y = x * y + floatOfBits (0x3d2aa957);
    y = x * y + floatOfBits (0x3e2aa9a5);
    y = x * y + floatOfBits (0x3f000000);
    auto e = (y * (x * x) + x) + V (1.0f);
    e = e * floatsOf ((truncated (k) + Ints (127)) << 23);
    e = select (a <= V (-88.3762626647949f), V (0.0f), e);
    e = select (a >= V (88.3762626647949f), V (std::numeric_limits<float>::infinity()), e);
    return select (isNan (a), -(a + a), e);
}

// 10^(dB / 20) as exp (dB x ln 10 / 20), exactly 1 at 0 dB.
template <typename V>
V gainsOf (const V& db) noexcept
{
    return select (db == V (0.0f), V (1.0f), expOf (db * V (0.115129255f)));
}
} // namespace quenfold::trell::processor::kernels
