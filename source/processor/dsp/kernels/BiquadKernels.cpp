#include "processor/dsp/kernels/BiquadKernels.h"

#include "processor/dsp/kernels/Avx2.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cstddef>

// The four-step form is flattened into AVX2 functions: no call passes its vectors.
#if defined(__GNUC__)
    #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace quenfold::trell::processor::kernels
{
// Vectors of doubles and arithmetic on SSE types are GCC's and Clang's: elsewhere each step is
// designed on its own, which gives the same designs.
#if XSIMD_WITH_SSE2 && (defined(__GNUC__) || defined(__clang__))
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

// What a group's width changes: two steps in the baseline form, four in the AVX2 form, as the slots
// of a vector of doubles. The rest of a run is the same text for both (designSteps).
struct TwoSteps
{
    static constexpr int width = 2;
    using Doubles = double __attribute__ ((vector_size (16)));

    static Doubles splat (double x) noexcept { return Doubles { x, x }; }
    static Doubles squareRoot (Doubles x) noexcept { return _mm_sqrt_pd (x); }
    static Doubles gains (const float* g) noexcept
    {
        return _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (g))));
    }
    static __m128 floats (Doubles x) noexcept { return _mm_cvtpd_ps (x); }
};

    // Clang refuses vectors of four doubles between the functions below, which are not all compiled
    // for AVX (its check comes before flattening): there the AVX2 form designs two steps at a time too.
    #if QUENFOLD_KERNELS_HAVE_AVX2 && ! defined(__clang__)
        #define QUENFOLD_FOUR_STEP_DESIGNS 1
    #else
        #define QUENFOLD_FOUR_STEP_DESIGNS 0
    #endif

    #if QUENFOLD_FOUR_STEP_DESIGNS
struct FourSteps
{
    static constexpr int width = 4;
    using Doubles = double __attribute__ ((vector_size (32)));

    QUENFOLD_AVX2 static Doubles splat (double x) noexcept { return Doubles { x, x, x, x }; }
    QUENFOLD_AVX2 static Doubles squareRoot (Doubles x) noexcept { return _mm256_sqrt_pd (x); }
    QUENFOLD_AVX2 static Doubles gains (const float* g) noexcept { return _mm256_cvtps_pd (_mm_load_ps (g)); }
    QUENFOLD_AVX2 static __m128 floats (Doubles x) noexcept { return _mm256_cvtpd_ps (x); }
};
    #endif

// 10^(gain / 40) along the glide without an exp per step: the line's powers advance by a constant
// ratio (a group's width of steps at a time, one step apart), and each step's own rounded gain
// corrects its power to first order (the difference is below 1e-6 dB, so the correction's error
// stays near 1e-15). A's companion (alpha / A for a bell, sqrt (A) for a shelf) follows the same way.
template <typename W, GainDesign kDesign>
struct PowerLine
{
    using D = typename W::Doubles;
    static constexpr auto bell = kDesign == GainDesign::bell;

    D powers, others, lineDb, powerStep, otherStep, lineStep;

    explicit PowerLine (const GainStepRun& run) noexcept
    {
        const auto ratio = std::exp (kDecibelsToPower * run.slopeDb);
        const auto ratio2 = ratio * ratio;
        const auto power = std::exp (kDecibelsToPower * (run.startDb + run.slopeDb * static_cast<double> (run.first)));
        const auto onLine = [&run] (int j) noexcept
        { return run.startDb + run.slopeDb * static_cast<double> (run.first + j); };
        if constexpr (W::width == 2)
        {
            powers = D { power, power * ratio };
            powerStep = W::splat (ratio2);
            otherStep = W::splat (bell ? 1.0 / ratio2 : ratio);
            lineDb = D { onLine (0), onLine (1) };
        }
        else
        {
            powers = D { power, power * ratio, power * ratio2, power * ratio2 * ratio };
            powerStep = W::splat (ratio2 * ratio2);
            otherStep = W::splat (bell ? 1.0 / (ratio2 * ratio2) : ratio2);
            lineDb = D { onLine (0), onLine (1), onLine (2), onLine (3) };
        }
        others = bell ? 1.0 / powers : W::squareRoot (powers);
        lineStep = W::splat (static_cast<double> (W::width) * run.slopeDb);
    }

    // The next group's A and its companion, from its steps' gains.
    void next (const D& gain, const D& alpha, D& a, D& companion) noexcept
    {
        const auto correction = kDecibelsToPower * (gain - lineDb);
        a = powers * (1.0 + correction);
        const auto other = others * (1.0 + (bell ? -1.0 : 0.5) * correction);
        companion = bell ? alpha * other : other;
        powers *= powerStep;
        others *= otherStep;
        lineDb += lineStep;
    }
};

// A value rounded from just below and just above it: the two differ where it lies within
// kRoundingMargin of a point halfway between two floats, or is not finite (their difference is then
// not 0). Such a step is designed as a single step designs it, as a coefficient one unit in the last
// place apart rings on in a high-q stage near the Nyquist frequency.
template <typename W>
__m128 rounded (const typename W::Doubles& value, __m128& undecided) noexcept
{
    const auto below = W::floats (value - kRoundingMargin);
    undecided = _mm_or_ps (undecided, _mm_sub_ps (below, W::floats (value + kRoundingMargin)));
    return below;
}

// A run's designs, a group of steps at a time, and `last` the last step's design.
template <typename W, GainDesign kDesign>
void designSteps (const GainStepRun& run, const GainStepTarget& target, BiquadCoefficients& last) noexcept
{
    constexpr auto width = W::width;
    PowerLine<W, kDesign> line (run);
    const auto cosW = W::splat (run.shape->cosW);
    const auto alpha = W::splat (run.shape->alpha);
    const auto steps = run.steps;
    for (int k = 0; k < steps; k += width)
    {
        typename W::Doubles a, companion;
        line.next (W::gains (run.gains + k), alpha, a, companion);
        const auto [b0, b1, b2, a1, a2] = scaled (designWithGain<kDesign> (a, companion, cosW, alpha));
        auto undecided = _mm_setzero_ps();
        const auto r1 = rounded<W> (b1, undecided);
        // A bell's a1 is its b1.
        __m128 r[] { rounded<W> (b0, undecided), r1, rounded<W> (b2, undecided),
                     kDesign == GainDesign::bell ? r1 : rounded<W> (a1, undecided), rounded<W> (a2, undecided) };
        const auto valid = std::min (width, steps - k);
        const auto redesign = _mm_movemask_ps (_mm_cmpneq_ps (undecided, _mm_setzero_ps())) & ((1 << valid) - 1);
        if (redesign != 0 || k + width >= steps)
            settleUndecided<width> (run, k, valid, redesign, r, last);
        store (target, k, valid, r);
    }
}

template <GainDesign kDesign>
__attribute__ ((flatten)) void designTwoAtATime (const GainStepRun& run, const GainStepTarget& target,
                                                 BiquadCoefficients& last) noexcept
{
    designSteps<TwoSteps, kDesign> (run, target, last);
}

    #if QUENFOLD_FOUR_STEP_DESIGNS
template <GainDesign kDesign>
QUENFOLD_AVX2 __attribute__ ((flatten)) void designFourAtATime (const GainStepRun& run, const GainStepTarget& target,
                                                                BiquadCoefficients& last) noexcept
{
    designSteps<FourSteps, kDesign> (run, target, last);
}
    #endif
} // namespace

const BiquadKernels Forms<BiquadKernels>::baseline { &gainLine, &designTwoAtATime<GainDesign::bell>,
                                                     &designTwoAtATime<GainDesign::lowShelf>,
                                                     &designTwoAtATime<GainDesign::highShelf> };
    #if QUENFOLD_FOUR_STEP_DESIGNS
const BiquadKernels Forms<BiquadKernels>::avx2 { &gainLine, &designFourAtATime<GainDesign::bell>,
                                                 &designFourAtATime<GainDesign::lowShelf>,
                                                 &designFourAtATime<GainDesign::highShelf> };
    #elif QUENFOLD_KERNELS_HAVE_AVX2
const BiquadKernels Forms<BiquadKernels>::avx2 { &gainLine, &designTwoAtATime<GainDesign::bell>,
                                                 &designTwoAtATime<GainDesign::lowShelf>,
                                                 &designTwoAtATime<GainDesign::highShelf> };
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
