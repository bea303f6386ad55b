#pragma once

#include "processor/dsp/kernels/Values.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quenfold::trell::processor::sampleloops
{
// The lanes' and the processor's whole-buffer passes, written out in baseline vectors: GCC leaves
// their scalar forms (a test and a select per sample) unvectorised without fast maths. Each gives
// exactly what its scalar form gives.
using kernels::Batch;
using kernels::BatchMask;
constexpr int kWidth = static_cast<int> (Batch::size);

inline float largestOf (Batch b) noexcept
{
    alignas (Batch::arch_type::alignment()) float slots[Batch::size];
    b.store_aligned (slots);
    return *std::max_element (slots, slots + Batch::size);
}

// The largest finite magnitude, at least `peak` (a non-finite sample counts as silence).
inline float finitePeak (const float* samples, int count, float peak) noexcept
{
    const auto largest = Batch (std::numeric_limits<float>::max());
    auto p = Batch (0.0f);
    int i = 0;
    for (; i + kWidth <= count; i += kWidth)
    {
        const auto a = xsimd::abs (Batch::load_unaligned (samples + i));
        p = xsimd::max (p, xsimd::select (a <= largest, a, Batch (0.0f)));
    }
    peak = std::max (peak, largestOf (p));
    for (; i < count; ++i)
    {
        const auto a = std::abs (samples[i]);
        peak = std::max (peak, a <= std::numeric_limits<float>::max() ? a : 0.0f);
    }
    return peak;
}

// keepNormal and finitePeak in one pass: out = the normal samples of in, and the largest finite
// magnitude of in (at least `peak`) returned.
inline float keepNormalWithPeak (const float* in, float* out, int count, float peak) noexcept
{
    const auto smallest = Batch (std::numeric_limits<float>::min());
    const auto largest = Batch (std::numeric_limits<float>::max());
    auto p = Batch (0.0f);
    int i = 0;
    for (; i + kWidth <= count; i += kWidth)
    {
        const auto x = Batch::load_unaligned (in + i);
        const auto a = xsimd::abs (x);
        const auto finite = a <= largest;
        p = xsimd::max (p, xsimd::select (finite, a, Batch (0.0f)));
        xsimd::select ((a >= smallest) && finite, x, Batch (0.0f)).store_unaligned (out + i);
    }
    peak = std::max (peak, largestOf (p));
    for (; i < count; ++i)
    {
        const auto a = std::abs (in[i]);
        peak = std::max (peak, a <= std::numeric_limits<float>::max() ? a : 0.0f);
        out[i] = std::isnormal (in[i]) ? in[i] : 0.0f;
    }
    return peak;
}

// out = x where x is a normal number, else 0 (NaN, infinities, zero and subnormals).
inline void keepNormal (const float* in, float* out, int count) noexcept
{
    const auto smallest = Batch (std::numeric_limits<float>::min());
    const auto largest = Batch (std::numeric_limits<float>::max());
    int i = 0;
    for (; i + kWidth <= count; i += kWidth)
    {
        const auto x = Batch::load_unaligned (in + i);
        const auto a = xsimd::abs (x);
        xsimd::select ((a >= smallest) && (a <= largest), x, Batch (0.0f)).store_unaligned (out + i);
    }
    for (; i < count; ++i)
        out[i] = std::isnormal (in[i]) ? in[i] : 0.0f;
}

inline void negate (float* samples, int count) noexcept
{
    int i = 0;
    for (; i + kWidth <= count; i += kWidth)
        (-Batch::load_unaligned (samples + i)).store_unaligned (samples + i);
    for (; i < count; ++i)
        samples[i] = -samples[i];
}

// Whether any sample lies outside -ceiling..ceiling (a NaN counts as outside).
inline bool anyOutside (const float* samples, int count, float ceiling) noexcept
{
    const auto high = Batch (ceiling);
    const auto low = Batch (-ceiling);
    auto inside = BatchMask (true);
    int i = 0;
    for (; i + kWidth <= count; i += kWidth)
    {
        const auto y = Batch::load_unaligned (samples + i);
        inside = inside && (y >= low) && (y <= high);
    }
    if (! xsimd::all (inside))
        return true;
    for (; i < count; ++i)
        if (! (samples[i] >= -ceiling && samples[i] <= ceiling))
            return true;
    return false;
}

// out = in with subnormals flushed to 0; returns the largest magnitude written, at least `peak`.
// For finite input (NaN would not reach here).
inline float flushSubnormalsWithPeak (const float* in, float* out, int count, float peak) noexcept
{
    const auto smallest = Batch (std::numeric_limits<float>::min());
    auto p = Batch (0.0f);
    int i = 0;
    for (; i + kWidth <= count; i += kWidth)
    {
        const auto x = Batch::load_unaligned (in + i);
        const auto y = xsimd::select (xsimd::abs (x) >= smallest, x, Batch (0.0f));
        y.store_unaligned (out + i);
        p = xsimd::max (p, xsimd::abs (y));
    }
    peak = std::max (peak, largestOf (p));
    for (; i < count; ++i)
    {
        const auto y = std::abs (in[i]) >= std::numeric_limits<float>::min() ? in[i] : 0.0f;
        out[i] = y;
        peak = std::max (peak, std::abs (y));
    }
    return peak;
}

// anyOutside and flushSubnormalsWithPeak in one pass: out is written either way, `peak` is raised
// only when no sample lies outside -ceiling..ceiling (a NaN counts as outside); returns whether one did.
inline bool flushSubnormalsWithPeakUnlessOutside (const float* in, float* out, int count, float ceiling,
                                                  float& peak) noexcept
{
    const auto smallest = Batch (std::numeric_limits<float>::min());
    const auto high = Batch (ceiling);
    const auto low = Batch (-ceiling);
    auto inside = BatchMask (true);
    auto p = Batch (0.0f);
    int i = 0;
    for (; i + kWidth <= count; i += kWidth)
    {
        const auto x = Batch::load_unaligned (in + i);
        inside = inside && (x >= low) && (x <= high);
        const auto y = xsimd::select (xsimd::abs (x) >= smallest, x, Batch (0.0f));
        y.store_unaligned (out + i);
        p = xsimd::max (p, xsimd::abs (y));
    }
    auto outside = ! xsimd::all (inside);
    auto largest = largestOf (p);
    for (; i < count; ++i)
    {
        outside = outside || ! (in[i] >= -ceiling && in[i] <= ceiling);
        const auto y = std::abs (in[i]) >= std::numeric_limits<float>::min() ? in[i] : 0.0f;
        out[i] = y;
        largest = std::max (largest, std::abs (y));
    }
    if (! outside)
        peak = std::max (peak, largest);
    return outside;
}

// The largest finite magnitudes of x and y raised into two peaks (a non-finite sample counts as silence).
inline void raisePeaks (Batch x, Batch y, Batch& peakX, Batch& peakY) noexcept
{
    const auto largest = Batch (std::numeric_limits<float>::max());
    const auto ax = xsimd::abs (x);
    const auto ay = xsimd::abs (y);
    peakX = xsimd::max (peakX, xsimd::select (ax <= largest, ax, Batch (0.0f)));
    peakY = xsimd::max (peakY, xsimd::select (ay <= largest, ay, Batch (0.0f)));
}

inline void raisePeaks (float x, float y, float& peakX, float& peakY) noexcept
{
    const auto ax = std::abs (x);
    const auto ay = std::abs (y);
    peakX = std::max (peakX, ax <= std::numeric_limits<float>::max() ? ax : 0.0f);
    peakY = std::max (peakY, ay <= std::numeric_limits<float>::max() ? ay : 0.0f);
}

// In place: left and right become mid (l + r) / 2 and side (l - r) / 2 (decode false), or mid and
// side become left m + s and right m - s (decode true). Raises each peak to the largest finite
// magnitude of its channel as it comes in (encoding) or goes out (decoding).
inline void transformMidSide (float* first, float* second, int count, bool decode, float& firstPeak,
                              float& secondPeak) noexcept
{
    const auto scale = Batch (decode ? 1.0f : 0.5f);
    auto p1 = Batch (0.0f);
    auto p2 = Batch (0.0f);
    int i = 0;
    for (; i + kWidth <= count; i += kWidth)
    {
        const auto a = Batch::load_unaligned (first + i);
        const auto b = Batch::load_unaligned (second + i);
        // Scaling by 1 changes nothing, so both ways share the arithmetic.
        const auto x = (a + b) * scale;
        const auto y = (a - b) * scale;
        if (decode)
            raisePeaks (x, y, p1, p2);
        else
            raisePeaks (a, b, p1, p2);
        x.store_unaligned (first + i);
        y.store_unaligned (second + i);
    }
    firstPeak = std::max (firstPeak, largestOf (p1));
    secondPeak = std::max (secondPeak, largestOf (p2));
    const auto s = decode ? 1.0f : 0.5f;
    for (; i < count; ++i)
    {
        const auto a = first[i];
        const auto b = second[i];
        const auto x = (a + b) * s;
        const auto y = (a - b) * s;
        if (decode)
            raisePeaks (x, y, firstPeak, secondPeak);
        else
            raisePeaks (a, b, firstPeak, secondPeak);
        first[i] = x;
        second[i] = y;
    }
}

// The louder magnitude of two keys, a NaN counting as 0.
inline void louderKey (const float* a, const float* b, float* out, int count) noexcept
{
    int i = 0;
    for (; i + kWidth <= count; i += kWidth)
    {
        const auto x = Batch::load_unaligned (a + i);
        const auto y = Batch::load_unaligned (b + i);
        const auto mx = xsimd::select (xsimd::isnan (x), Batch (0.0f), xsimd::abs (x));
        const auto my = xsimd::select (xsimd::isnan (y), Batch (0.0f), xsimd::abs (y));
        xsimd::max (mx, my).store_unaligned (out + i);
    }
    for (; i < count; ++i)
    {
        const auto mx = std::isnan (a[i]) ? 0.0f : std::abs (a[i]);
        const auto my = std::isnan (b[i]) ? 0.0f : std::abs (b[i]);
        out[i] = std::max (mx, my);
    }
}
} // namespace quenfold::trell::processor::sampleloops
