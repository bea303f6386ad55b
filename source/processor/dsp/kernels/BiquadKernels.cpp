#include "processor/dsp/kernels/BiquadKernels.h"

#include "processor/dsp/kernels/Avx2.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cstddef>

namespace quenfold::trell::processor::kernels
{
#if XSIMD_WITH_SSE2
namespace
{
// Each step's gain as a single step computes it (gainOnGlide), four at a time.
void gainLine (float startDb, float spanDb, float length, int first, int steps, float* gains) noexcept
{
    const auto from = _mm_set1_ps (startDb);
    const auto span = _mm_set1_ps (spanDb);
    const auto lengths = _mm_set1_ps (length);
    for (int k = 0; k < steps; k += 4)
    {
        const auto positions = _mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (first + k), _mm_set_epi32 (3, 2, 1, 0)));
        _mm_store_ps (gains + k, gainOnGlide (from, span, positions, lengths));
    }
}

// The designs of computeCoefficients (designWithGain), worked out together from powers that follow
// the glide by a constant ratio rather than an exp per step. Their values differ from a single step's by
// far less than kRoundingMargin (a few 1e-12 at most), so they round to the single step's floats unless a
// value lies that close to a point halfway between two floats.
constexpr auto kRoundingMargin = 1.0e-11;

// The steps of a group that the margin leaves undecided are designed as a single step designs them; a
// group that ends the run also gives its last step's design.
template <int kSteps>
inline void settleUndecided (const GainStepRun& run, int k, int valid, int redesign, __m128 (&r)[5],
                             BiquadCoefficients& last) noexcept
{
    alignas (16) float slots[5][4];
    for (std::size_t c = 0; c < 5; ++c)
        _mm_store_ps (slots[c], r[c]);
    for (std::size_t j = 0; j < kSteps; ++j)
        if ((redesign & (1 << j)) != 0)
        {
            const auto d = computeCoefficients (*run.shape, run.gains[static_cast<std::size_t> (k) + j]);
            slots[0][j] = d.b0;
            slots[1][j] = d.b1;
            slots[2][j] = d.b2;
            slots[3][j] = d.a1;
            slots[4][j] = d.a2;
        }
    for (std::size_t c = 0; c < 5; ++c)
        r[c] = _mm_load_ps (slots[c]);
    if (k + kSteps >= run.steps)
    {
        const auto slot = static_cast<std::size_t> (valid - 1);
        last = { slots[0][slot], slots[1][slot], slots[2][slot], slots[3][slot], slots[4][slot] };
    }
}

// The block path's rows (five coefficients of four slots), with their strides known here.
struct Strides
{
    std::size_t sample, coefficient;
};

struct RowStrides
{
    static constexpr std::size_t sample = 20, coefficient = 4;
};

// A group of steps' b0, b1, b2, a1 and a2 (steps k to k + valid - 1 in slots 0 to 3 of five vectors)
// into rows.
template <bool kBoth, typename S>
inline void storeRows (float* rows, S strides, int k, int valid, const __m128 (&values)[5]) noexcept
{
    const auto stepStride = strides.sample;
    const auto valueStride = strides.coefficient;
    auto* row = rows + static_cast<std::size_t> (k) * stepStride;
    for (std::size_t c = 0; c < 5; ++c)
    {
        auto* to = row + c * valueStride;
        const auto v = values[c];
        if constexpr (kBoth)
        {
            // Each step's value in both slots of the pair.
            const auto low = _mm_unpacklo_ps (v, v);
            const auto high = _mm_unpackhi_ps (v, v);
            _mm_storel_pi (reinterpret_cast<__m64*> (to), low);
            if (valid > 1)
                _mm_storeh_pi (reinterpret_cast<__m64*> (to + stepStride), low);
            if (valid > 2)
                _mm_storel_pi (reinterpret_cast<__m64*> (to + 2 * stepStride), high);
            if (valid > 3)
                _mm_storeh_pi (reinterpret_cast<__m64*> (to + 3 * stepStride), high);
        }
        else
        {
            _mm_store_ss (to, v);
            if (valid > 1)
                _mm_store_ss (to + stepStride, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
            if (valid > 2)
                _mm_store_ss (to + 2 * stepStride, _mm_movehl_ps (v, v));
            if (valid > 3)
                _mm_store_ss (to + 3 * stepStride, _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3)));
        }
    }
}

// A group of steps' designs where the target takes them.
inline void store (const GainStepTarget& target, int k, int valid, const __m128 (&r)[5]) noexcept
{
    if (target.designs == nullptr)
    {
        const auto both = target.twice;
        if (target.sampleStride == RowStrides::sample && target.coefficientStride == RowStrides::coefficient)
        {
            if (both)
                storeRows<true> (target.rows, RowStrides {}, k, valid, r);
            else
                storeRows<false> (target.rows, RowStrides {}, k, valid, r);
        }
        else
        {
            const Strides strides { target.sampleStride, target.coefficientStride };
            if (both)
                storeRows<true> (target.rows, strides, k, valid, r);
            else
                storeRows<false> (target.rows, strides, k, valid, r);
        }
        return;
    }
    // Each step's b0 to a1 side by side, then a2.
    auto r0 = r[0], r1 = r[1], r2 = r[2], r3 = r[3];
    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
    const __m128 steps[4] { r0, r1, r2, r3 };
    alignas (16) float lastCoefficients[4];
    _mm_store_ps (lastCoefficients, r[4]);
    for (int j = 0; j < valid; ++j)
    {
        auto& d = target.designs[k + j];
        _mm_storeu_ps (&d.b0, steps[j]);
        d.a2 = lastCoefficients[j];
    }
}

// The steps two at a time (one step in each slot of a vector of doubles), and `last` the last step's
// design.
template <GainDesign kDesign>
void designTwoAtATime (const GainStepRun& run, const GainStepTarget& target, BiquadCoefficients& last) noexcept
{
    // 10^(gain / 40) along the glide without an exp per step: the line's powers advance by a constant
    // ratio (two steps at a time, one step apart), and each step's own rounded gain corrects its power
    // to first order (the difference is below 1e-6 dB, so the correction's error stays near 1e-15).
    // A bell also uses 1 / a, a shelf the square root.
    constexpr auto c = kDecibelsToPower;
    constexpr auto peaking = kDesign == GainDesign::bell;
    const auto ratio = std::exp (kDecibelsToPower * run.slopeDb);
    const auto power = std::exp (kDecibelsToPower * (run.startDb + run.slopeDb * static_cast<double> (run.first)));
    using Pair = xsimd::make_sized_batch_t<double, 2>;
    const Pair one (1.0);
    Pair powers = _mm_set_pd (power * ratio, power);
    const Pair powerStep (ratio * ratio);
    auto others = peaking ? one / powers : xsimd::sqrt (powers);
    const auto otherStep = peaking ? one / powerStep : Pair (ratio);
    const Pair otherCorrection (peaking ? -1.0 : 0.5);
    Pair lineDb = _mm_set_pd (run.startDb + run.slopeDb * static_cast<double> (run.first + 1),
                              run.startDb + run.slopeDb * static_cast<double> (run.first));
    const Pair lineStep (2.0 * run.slopeDb);

    const Pair cosW (run.shape->cosW);
    const Pair alpha (run.shape->alpha);
    const auto steps = run.steps;
    for (int k = 0; k < steps; k += 2)
    {
        const Pair gain = _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (run.gains + k))));
        const auto correction = c * (gain - lineDb);
        const auto ak = powers * (one + correction);
        const auto other = others * (one + otherCorrection * correction);
        powers *= powerStep;
        others *= otherStep;
        lineDb += lineStep;

        const auto [b0, b1, b2, a1, a2] =
            scaled (designWithGain<kDesign> (ak, kDesign == GainDesign::bell ? alpha * other : other, cosW, alpha));
        // Each value rounded from just below and just above it: the two differ where it lies within
        // kRoundingMargin of a point halfway between two floats, or is not finite (their difference
        // is then not 0). Such a step is designed as a single step designs it, as a coefficient one
        // unit in the last place apart rings on in a high-q stage near the Nyquist frequency.
        const Pair margin (kRoundingMargin);
        auto undecided = _mm_setzero_ps();
        const auto rounded = [&margin, &undecided] (Pair value) noexcept
        {
            const auto below = _mm_cvtpd_ps (value - margin);
            undecided = _mm_or_ps (undecided, _mm_sub_ps (below, _mm_cvtpd_ps (value + margin)));
            return below;
        };
        auto r0 = rounded (b0);
        auto r1 = rounded (b1);
        auto r2 = rounded (b2);
        auto r3 = kDesign == GainDesign::bell ? r1 : rounded (a1);
        auto r4 = rounded (a2);
        const auto valid = std::min (2, steps - k);
        const auto redesign = _mm_movemask_ps (_mm_cmpneq_ps (undecided, _mm_setzero_ps())) & ((1 << valid) - 1);
        __m128 r[] { r0, r1, r2, r3, r4 };
        if (redesign != 0 || k + 2 >= steps)
            settleUndecided<2> (run, k, valid, redesign, r, last);
        store (target, k, valid, r);
    }
}

    #if QUENFOLD_KERNELS_HAVE_AVX2
// __m256d without its aliasing attribute, which a template argument would drop.
using Doubles4 = double __attribute__ ((vector_size (32)));

// A value rounded from just below and just above it, as designTwoAtATime rounds it, four at a time.
QUENFOLD_AVX2 inline __m128 roundedFour (__m256d value, __m256d margin, __m128& undecided) noexcept
{
    const auto below = _mm256_cvtpd_ps (value - margin);
    undecided = _mm_or_ps (undecided, _mm_sub_ps (below, _mm256_cvtpd_ps (value + margin)));
    return below;
}

// The same steps four at a time in 256-bit vectors. The arithmetic of each slot is that of
// designTwoAtATime but for the powers' steps (four steps apart), and the rounding test is the same, so
// the stored designs are the same.
template <GainDesign kDesign>
QUENFOLD_AVX2 void designFourAtATime (const GainStepRun& run, const GainStepTarget& target,
                                      BiquadCoefficients& last) noexcept
{
    constexpr auto c = kDecibelsToPower;
    constexpr auto peaking = kDesign == GainDesign::bell;
    const auto ratio = std::exp (kDecibelsToPower * run.slopeDb);
    const auto power = std::exp (kDecibelsToPower * (run.startDb + run.slopeDb * static_cast<double> (run.first)));
    const auto one = _mm256_set1_pd (1.0);
    const auto ratio2 = ratio * ratio;
    __m256d powers = _mm256_set_pd (power * ratio2 * ratio, power * ratio2, power * ratio, power);
    const auto powerStep = _mm256_set1_pd (ratio2 * ratio2);
    auto others = peaking ? one / powers : _mm256_sqrt_pd (powers);
    const auto otherStep = peaking ? one / powerStep : _mm256_set1_pd (ratio2);
    const auto otherCorrection = _mm256_set1_pd (peaking ? -1.0 : 0.5);
    const auto onLine = [&run] (int j) noexcept
    { return run.startDb + run.slopeDb * static_cast<double> (run.first + j); };
    __m256d lineDb = _mm256_set_pd (onLine (3), onLine (2), onLine (1), onLine (0));
    const auto lineStep = _mm256_set1_pd (4.0 * run.slopeDb);

    const auto cosW = _mm256_set1_pd (run.shape->cosW);
    const auto alpha = _mm256_set1_pd (run.shape->alpha);
    const auto margin = _mm256_set1_pd (kRoundingMargin);
    const auto steps = run.steps;
    for (int k = 0; k < steps; k += 4)
    {
        const auto gain = _mm256_cvtps_pd (_mm_load_ps (run.gains + k));
        const auto correction = c * (gain - lineDb);
        const auto ak = powers * (one + correction);
        const auto other = others * (one + otherCorrection * correction);
        powers *= powerStep;
        others *= otherStep;
        lineDb += lineStep;

        const Doubles4 companion = kDesign == GainDesign::bell ? alpha * other : other;
        const auto [b0, b1, b2, a1, a2] =
            scaled<Doubles4> (designWithGain<kDesign, Doubles4> (ak, companion, cosW, alpha));
        auto undecided = _mm_setzero_ps();
        auto r0 = roundedFour (b0, margin, undecided);
        auto r1 = roundedFour (b1, margin, undecided);
        auto r2 = roundedFour (b2, margin, undecided);
        auto r3 = kDesign == GainDesign::bell ? r1 : roundedFour (a1, margin, undecided);
        auto r4 = roundedFour (a2, margin, undecided);
        const auto valid = std::min (4, steps - k);
        const auto redesign = _mm_movemask_ps (_mm_cmpneq_ps (undecided, _mm_setzero_ps())) & ((1 << valid) - 1);
        __m128 r[] { r0, r1, r2, r3, r4 };
        if (redesign != 0 || k + 4 >= steps)
            settleUndecided<4> (run, k, valid, redesign, r, last);
        store (target, k, valid, r);
    }
}

    #endif
} // namespace

const BiquadKernels Forms<BiquadKernels>::baseline { &gainLine, &designTwoAtATime<GainDesign::bell>,
                                                     &designTwoAtATime<GainDesign::lowShelf>,
                                                     &designTwoAtATime<GainDesign::highShelf> };
    #if QUENFOLD_KERNELS_HAVE_AVX2
const BiquadKernels Forms<BiquadKernels>::avx2 { &gainLine, &designFourAtATime<GainDesign::bell>,
                                                 &designFourAtATime<GainDesign::lowShelf>,
                                                 &designFourAtATime<GainDesign::highShelf> };
    #endif
#else
namespace
{
void gainLine (float startDb, float spanDb, float length, int first, int steps, float* gains) noexcept
{
    for (int k = 0; k < steps; ++k)
        gains[k] = gainOnGlide (startDb, spanDb, static_cast<float> (first + k), length);
}

// Without vectors of doubles each step is designed on its own.
void designEachStep (const GainStepRun& run, const GainStepTarget& target, BiquadCoefficients& last) noexcept
{
    for (int k = 0; k < run.steps; ++k)
    {
        last = computeCoefficients (*run.shape, run.gains[k]);
        if (target.designs != nullptr)
        {
            target.designs[k] = last;
            continue;
        }
        const float values[5] { last.b0, last.b1, last.b2, last.a1, last.a2 };
        auto* row = target.rows + static_cast<std::size_t> (k) * target.sampleStride;
        for (std::size_t c = 0; c < 5; ++c)
        {
            row[c * target.coefficientStride] = values[c];
            if (target.twice)
                row[c * target.coefficientStride + 1] = values[c];
        }
    }
}
} // namespace

const BiquadKernels Forms<BiquadKernels>::baseline { &gainLine, &designEachStep, &designEachStep, &designEachStep };
#endif
} // namespace quenfold::trell::processor::kernels
