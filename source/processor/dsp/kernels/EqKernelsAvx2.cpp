#include "processor/dsp/kernels/Avx2.h"
#include "processor/dsp/kernels/EqVectors.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#if QUENFOLD_KERNELS_HAVE_AVX2
namespace quenfold::trell::processor::kernels::eq::wide
{
namespace
{
// notClearOfFlushes slot for slot.
QUENFOLD_AVX2 inline __m256 notClearOfFlushes8 (__m256 v) noexcept
{
    const auto magnitude = _mm256_and_ps (v, _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff)));
    const auto tiny = _mm256_and_ps (_mm256_cmp_ps (magnitude, _mm256_set1_ps (1.0e-8f), _CMP_LT_OQ),
                                     _mm256_cmp_ps (magnitude, _mm256_setzero_ps(), _CMP_GT_OQ));
    return _mm256_or_ps (tiny,
                         _mm256_cmp_ps (magnitude, _mm256_set1_ps (std::numeric_limits<float>::max()), _CMP_NLE_UQ));
}

// The values of n frames not clear of the flushes (every slot, or slots 0 and 1 alone with
// `LowSlots`), folded into the slots of one frame: two frames at a time, or the low slots of four.
template <bool LowSlots>
QUENFOLD_AVX2 __m128 notClearIn (const Frame* frames, std::size_t n) noexcept
{
    auto a = _mm256_setzero_ps();
    std::size_t i = 0;
    if constexpr (LowSlots)
    {
        for (; i + 4 <= n; i += 4)
        {
            const auto first = _mm256_loadu_ps (frames[i]);
            const auto second = _mm256_loadu_ps (frames[i + 2]);
            a = _mm256_or_ps (a, notClearOfFlushes8 (_mm256_shuffle_ps (first, second, _MM_SHUFFLE (1, 0, 1, 0))));
        }
    }
    else
    {
        for (; i + 2 <= n; i += 2)
            a = _mm256_or_ps (a, notClearOfFlushes8 (_mm256_loadu_ps (frames[i])));
    }
    auto folded = _mm_or_ps (_mm256_castps256_ps128 (a), _mm256_extractf128_ps (a, 1));
    for (; i < n; ++i)
    {
        const auto v = _mm_load_ps (frames[i]);
        folded = _mm_or_ps (folded, notClearOfFlushes (LowSlots ? _mm_movelh_ps (v, _mm_setzero_ps()) : v));
    }
    return folded;
}

// Where the processor has AVX2, the still rows of the two parts in slots 0 and 1 run four rows to a
// vector: in step s, row r = 4j + m runs in slots 2m and 2m + 1 of vector j at sample s - lag (r),
// taking the row before's output of the step before (and row 0 the filters' or the input), so that
// no vector of a step waits on another. Every slot goes through the four-slot steps' operations one
// for one (no fused multiply-adds), so every value is the same.
using avx2::V;

constexpr std::size_t kMaxQuads = (EqFilterSection::kEqStages + 3) / 4;
// How many samples row r lags behind the step (with the filters, which take one step of their own).
constexpr std::size_t lag (std::size_t r, bool filters) noexcept
{
    return (filters ? 2 : 1) + r;
}

struct QuadRun
{
    RowRun rows[4];
};

// Slots 0 and 1 of four rows' values.
QUENFOLD_AVX2 inline V gather (const float* r0, const float* r1, const float* r2, const float* r3) noexcept
{
    return _mm256_set_m128 (loadPair (r2, r3), loadPair (r0, r1));
}

QUENFOLD_AVX2 inline void scatter (V v, float* r0, float* r1, float* r2, float* r3) noexcept
{
    storePair (_mm256_castps256_ps128 (v), r0, r1);
    storePair (_mm256_extractf128_ps (v, 1), r2, r3);
}

QUENFOLD_AVX2 inline V flushTiny8 (V v) noexcept
{
    const auto tiny =
        _mm256_cmp_ps (_mm256_andnot_ps (_mm256_set1_ps (-0.0f), v), _mm256_set1_ps (1.0e-20f), _CMP_LT_OQ);
    return _mm256_andnot_ps (tiny, v);
}

struct Biquad8
{
    V b0, b1, b2, a1, a2;

    // Biquad::runMaybeFlushing slot for slot.
    template <bool Flush>
    QUENFOLD_AVX2 V run (V x, V& z1, V& z2) const noexcept
    {
        const auto y = _mm256_add_ps (_mm256_mul_ps (b0, x), z1);
        const auto n1 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (b1, x), _mm256_mul_ps (a1, y)), z2);
        const auto n2 = _mm256_sub_ps (_mm256_mul_ps (b2, x), _mm256_mul_ps (a2, y));
        if constexpr (Flush)
        {
            z1 = flushTiny8 (n1);
            z2 = flushTiny8 (n2);
            return flushTiny8 (y);
        }
        z1 = n1;
        z2 = n2;
        return y;
    }
};

// One vector's states in a pass; each vector's values are locals of their own, so that they stay
// in registers.
struct Quad
{
    V z1, z2, carry;

    QUENFOLD_AVX2 void load (const QuadRun& q) noexcept
    {
        const auto* r = q.rows;
        z1 = gather (r[0].state[0], r[1].state[0], r[2].state[0], r[3].state[0]);
        z2 = gather (r[0].state[1], r[1].state[1], r[2].state[1], r[3].state[1]);
        carry = _mm256_setzero_ps();
    }

    QUENFOLD_AVX2 void store (const QuadRun& q) const noexcept
    {
        const auto* r = q.rows;
        scatter (z1, r[0].state[0], r[1].state[0], r[2].state[0], r[3].state[0]);
        scatter (z2, r[0].state[1], r[1].state[1], r[2].state[1], r[3].state[1]);
    }

    // Groups 1 to 3 take groups 0 to 2 of the step before; group 0 takes slots 2 and 3 of `feed`'s
    // low half.
    template <bool Flush>
    QUENFOLD_AVX2 V step (const Biquad8& b, V feed) noexcept
    {
        const auto x =
            _mm256_castsi256_ps (_mm256_alignr_epi8 (_mm256_castps_si256 (carry), _mm256_castps_si256 (feed), 8));
        carry = b.run<Flush> (x, z1, z2);
        return carry;
    }

    // Group 0 from the vector before's output of the step before (its slots 6 and 7).
    template <bool Flush>
    QUENFOLD_AVX2 V after (const Biquad8& b, V previous) noexcept
    {
        return step<Flush> (b, _mm256_permute2f128_ps (previous, carry, 0x21));
    }

    // Group 0 from the input's slots 0 and 1.
    template <bool Flush>
    QUENFOLD_AVX2 V first (const Biquad8& b, __m128 input) noexcept
    {
        return step<Flush> (b, _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_movelh_ps (input, input)),
                                                     _mm256_castps256_ps128 (carry), 1));
    }
};

// The slots of vector j that lie inside the run in edge step `step` (counted from the run's start,
// or from its end), eight bits.
template <bool End, bool Filters>
constexpr int edgeSlots (std::size_t step, std::size_t j) noexcept
{
    auto slots = 0;
    for (std::size_t m = 0; m < 4; ++m)
        if (End ? step < lag (4 * j + m, Filters) : step >= lag (4 * j + m, Filters))
            slots |= 3 << (2 * m);
    return slots;
}

// The filters' two stages in one vector: the low-cut stage in slots 0 to 3 at sample s, the
// high-cut stage in slots 4 to 7 at sample s - 1, taking the one-pole's and the gain's output of the
// step before, so that neither waits on the other. Slot for slot as StillFilters.
template <bool Flush>
struct Filters8
{
    Biquad8 stages;
    V z1, z2;
    V passes; // the slots that pass their input on as it is
    bool anyPasses;
    bool withHighPass, withLowPass;
    Batch pole, gain;
    BatchMask onePole;
    FilterRun* run;
    // The one-pole's states stay in the caller's run (see FilterRun).
    float* previousInput;
    float* previousOutput;
    __m128 next; // the high-cut stage's input in the next step

    QUENFOLD_AVX2 explicit Filters8 (FilterRun& r) noexcept
        : withHighPass (r.highPass.state != nullptr)
        , withLowPass (r.lowPass.state != nullptr)
        , pole (r.pole)
        , gain (r.gain)
        , onePole (r.onePole)
        , run (&r)
        , previousInput (r.previousInput)
        , previousOutput (r.previousOutput)
        , next (_mm_setzero_ps())
    {
        const auto both = [&r, this] (std::size_t k) noexcept QUENFOLD_AVX2
        {
            return _mm256_set_m128 (withLowPass ? _mm_load_ps (r.lowPass.coefficients + 4 * k) : _mm_setzero_ps(),
                                    withHighPass ? _mm_load_ps (r.highPass.coefficients + 4 * k) : _mm_setzero_ps());
        };
        stages = { both (0), both (1), both (2), both (3), both (4) };
        const auto state = [&r, this] (std::size_t i) noexcept QUENFOLD_AVX2
        {
            return _mm256_set_m128 (withLowPass ? _mm_load_ps (r.lowPass.state[i]) : _mm_setzero_ps(),
                                    withHighPass ? _mm_load_ps (r.highPass.state[i]) : _mm_setzero_ps());
        };
        z1 = state (0);
        z2 = state (1);
        // A stage no slot runs passes its input on everywhere; with the flushes, so does every slot
        // without the stage (as FilterRun::pass), while without them the identity stage passes it on.
        const auto passing = [] (bool with, bool everywhere, BatchMask slots) noexcept QUENFOLD_AVX2
        {
            const auto all = _mm_castsi128_ps (_mm_set1_epi32 (-1));
            if (! with)
                return all;
            return Flush && ! everywhere ? _mm_xor_ps (__m128 (slots), all) : _mm_setzero_ps();
        };
        passes = _mm256_set_m128 (passing (withLowPass, r.lowPassEverywhere, r.lowPassSlots),
                                  passing (withHighPass, r.highPassEverywhere, r.highPassSlots));
        anyPasses = _mm256_movemask_ps (passes) != 0;
    }

    // One step, the low-cut stage's slots only where `Low` and the high-cut stage's only where `High`
    // (the others keep their states, and without the low-cut stage the one-pole keeps its own);
    // gives the high-cut stage's output.
    template <bool Low, bool High>
    QUENFOLD_AVX2 __m128 step (__m128 input) noexcept
    {
        const auto x = _mm256_set_m128 (next, input);
        const auto old1 = z1;
        const auto old2 = z2;
        auto y = stages.run<Flush> (x, z1, z2);
        if (anyPasses)
            y = _mm256_blendv_ps (y, x, passes);
        if constexpr (! Low || ! High)
        {
            constexpr auto kKept = Low ? 0xf0 : 0x0f;
            z1 = _mm256_blend_ps (z1, old1, kKept);
            z2 = _mm256_blend_ps (z2, old2, kKept);
        }
        if constexpr (Low)
        {
            const Batch h = _mm256_castps256_ps128 (y);
            const auto o = pole * Batch::load_aligned (previousOutput) + (h - Batch::load_aligned (previousInput));
            h.store_aligned (previousInput);
            o.store_aligned (previousOutput);
            next = select (onePole, o, h) * gain;
        }
        return _mm256_extractf128_ps (y, 1);
    }

    QUENFOLD_AVX2 void finish() const noexcept
    {
        if (withHighPass)
        {
            _mm_store_ps (run->highPass.state[0], _mm256_castps256_ps128 (z1));
            _mm_store_ps (run->highPass.state[1], _mm256_castps256_ps128 (z2));
        }
        if (withLowPass)
        {
            _mm_store_ps (run->lowPass.state[0], _mm256_extractf128_ps (z1, 1));
            _mm_store_ps (run->lowPass.state[1], _mm256_extractf128_ps (z2, 1));
        }
    }
};

template <bool Filters, bool Flush>
QUENFOLD_AVX2 auto startFilters8 (FilterRun* run) noexcept
{
    if constexpr (Filters)
        return Filters8<Flush> { *run };
    else
        return NoFilters {};
}

template <std::size_t J>
using QuadIndex = std::integral_constant<std::size_t, J>;

// f (quad, J) for each of Q vectors, J its index as a QuadIndex.
template <std::size_t Q, typename F>
QUENFOLD_AVX2 inline void eachQuad (Quad& q0, Quad& q1, Quad& q2, Quad& q3, F&& f) noexcept
{
    f (q0, QuadIndex<0> {});
    if constexpr (Q > 1)
        f (q1, QuadIndex<1> {});
    if constexpr (Q > 2)
        f (q2, QuadIndex<2> {});
    if constexpr (Q > 3)
        f (q3, QuadIndex<3> {});
}

// A step's f (quad, J, feed) for each of Q vectors from the last to the first, each fed the output
// of the one before in the step before, and the first fed `input`.
template <std::size_t Q, typename F>
QUENFOLD_AVX2 inline void backwards (Quad& q0, Quad& q1, Quad& q2, Quad& q3, V input, F&& f) noexcept
{
    if constexpr (Q > 3)
        f (q3, QuadIndex<3> {}, q2.carry);
    if constexpr (Q > 2)
        f (q2, QuadIndex<2> {}, q1.carry);
    if constexpr (Q > 1)
        f (q1, QuadIndex<1> {}, q0.carry);
    f (q0, QuadIndex<0> {}, input);
}

// The coefficients of Q vectors of rows in a pass: constant, or on the rows' lines (their starts
// and slopes, 0 where a row has none, with the positions from which t of a step at sample s is
// (`bases` + s) / `lengths`).
template <std::size_t Q, bool Filters, bool Lines>
struct QuadCoefficients
{
    Biquad8 constant[Lines ? 1 : Q];
    Biquad8 starts[Lines ? Q : 1], slopes[Lines ? Q : 1];
    V bases[Lines ? Q : 1], lengths[Lines ? Q : 1];

    QUENFOLD_AVX2 void load (const QuadRun* quads) noexcept
    {
        for (std::size_t j = 0; j < Q; ++j)
        {
            const auto* r = quads[j].rows;
            const auto row = [r] (std::size_t k) noexcept QUENFOLD_AVX2
            {
                return gather (r[0].coefficients + 4 * k, r[1].coefficients + 4 * k, r[2].coefficients + 4 * k,
                               r[3].coefficients + 4 * k);
            };
            const Biquad8 present { row (0), row (1), row (2), row (3), row (4) };
            if constexpr (! Lines)
                constant[j] = present;
            else
                loadLines (j, r, present);
        }
    }

    QUENFOLD_AVX2 void loadLines (std::size_t j, const RowRun* r, const Biquad8& present) noexcept
    {
        starts[j] = present;
        const auto* d0 = r[0].lineDeltas != nullptr ? r[0].lineDeltas : kNoLine;
        const auto* d1 = r[1].lineDeltas != nullptr ? r[1].lineDeltas : kNoLine;
        const auto* d2 = r[2].lineDeltas != nullptr ? r[2].lineDeltas : kNoLine;
        const auto* d3 = r[3].lineDeltas != nullptr ? r[3].lineDeltas : kNoLine;
        const auto slope = [d0, d1, d2, d3] (std::size_t k) noexcept QUENFOLD_AVX2
        { return gather (d0 + 4 * k, d1 + 4 * k, d2 + 4 * k, d3 + 4 * k); };
        slopes[j] = { slope (0), slope (1), slope (2), slope (3), slope (4) };
        const auto position = [r] (std::size_t m) noexcept
        { return r[m].lineDeltas != nullptr ? r[m].linePositions : kNoLinePosition; };
        const auto length = [r] (std::size_t m) noexcept
        { return r[m].lineDeltas != nullptr ? r[m].lineLengths : kNoLineLength; };
        const auto back = static_cast<float> (lag (4 * j, Filters));
        bases[j] = _mm256_sub_ps (
            gather (position (0), position (1), position (2), position (3)),
            _mm256_setr_ps (back, back, back + 1.0f, back + 1.0f, back + 2.0f, back + 2.0f, back + 3.0f, back + 3.0f));
        lengths[j] = gather (length (0), length (1), length (2), length (3));
    }

    // Vector j's coefficients in a step at `sample`.
    QUENFOLD_AVX2 decltype (auto) at (std::size_t j, V sample) const noexcept
    {
        if constexpr (Lines)
        {
            const auto t = _mm256_div_ps (_mm256_add_ps (bases[j], sample), lengths[j]);
            const auto& s = starts[j];
            const auto& d = slopes[j];
            return Biquad8 { _mm256_add_ps (s.b0, _mm256_mul_ps (d.b0, t)),
                             _mm256_add_ps (s.b1, _mm256_mul_ps (d.b1, t)),
                             _mm256_add_ps (s.b2, _mm256_mul_ps (d.b2, t)),
                             _mm256_add_ps (s.a1, _mm256_mul_ps (d.a1, t)),
                             _mm256_add_ps (s.a2, _mm256_mul_ps (d.a2, t)) };
        }
        else
        {
            return (constant[j]);
        }
    }
};

// The filters (when given) and Q vectors of rows in one pass over [from, to), as runStillPass runs
// its pairs: `source` into `io`, the filters' output also into `filtered`. The last row is in group
// `lastGroup` of the last vector (the groups after it pass their input on, into nothing). The run
// holds lag (4 Q - 1, true) samples at least.
template <std::size_t Q, bool Filters, bool Flush, bool Lines>
QUENFOLD_AVX2 QUENFOLD_FLATTEN void runPass (FilterRun* filterRun, const QuadRun* quads, std::size_t lastGroup,
                                             const Frame* source, Frame* filtered, Frame* io, std::size_t from,
                                             std::size_t to) noexcept
{
    static_assert (Q > 0 && Q <= kMaxQuads);
    constexpr auto kEdge = lag (4 * Q - 1, Filters);
    Quad q0, q1, q2, q3;
    eachQuad<Q> (q0, q1, q2, q3, [quads] (Quad& quad, auto j) noexcept QUENFOLD_AVX2 { quad.load (quads[j]); });
    [[maybe_unused]] auto filters = startFilters8<Filters, Flush> (filterRun);
    QuadCoefficients<Q, Filters, Lines> rows;
    rows.load (quads);

    // Row 0's input in the next step: the filters' output, or the input.
    auto filtersOut = _mm_setzero_ps();
    // The step's first stage: with the filters, their low-cut stage at sample s where `Low` and their
    // high-cut stage at sample s - 1 where `High` (its output going out); without them, sample s of
    // the input where `Low`. Slots 0 and 1 of what goes out are the rows' input, taken over by their
    // output `delay` steps later.
    const auto firstStage = [&] (std::size_t s, auto low, auto high) noexcept QUENFOLD_AVX2
    {
        constexpr auto kLow = decltype (low)::value;
        constexpr auto kHigh = decltype (high)::value;
        if constexpr (Filters)
        {
            filtersOut = filters.template step<kLow, kHigh> (kLow ? _mm_load_ps (source[s]) : _mm_setzero_ps());
            if constexpr (kHigh)
            {
                _mm_store_ps (filtered[s - 1], filtersOut);
                _mm_store_ps (io[s - 1], filtersOut);
            }
        }
        else if constexpr (kLow)
        {
            filtersOut = _mm_load_ps (source[s]);
            _mm_store_ps (io[s], filtersOut);
        }
    };

    // The last vector's output, slots 2 lastGroup and 2 lastGroup + 1 into sample s of io.
    const auto& last = Q == 1 ? q0.carry : Q == 2 ? q1.carry : Q == 3 ? q2.carry : q3.carry;
    const auto delay = lag (4 * (Q - 1) + lastGroup, Filters);
    const auto out =
        _mm256_setr_epi32 (static_cast<int> (2 * lastGroup), static_cast<int> (2 * lastGroup + 1), 0, 0, 0, 0, 0, 0);
    const auto store = [io, out, &last] (std::size_t s) noexcept QUENFOLD_AVX2 {
        _mm_storel_pi (reinterpret_cast<__m64*> (io[s]), _mm256_castps256_ps128 (_mm256_permutevar8x32_ps (last, out)));
    };

    // Vector j's step, fed the output of the vector before (or row 0's input).
    const auto step = [&rows] (Quad& quad, auto row, V feed, V sample) noexcept QUENFOLD_AVX2
    {
        constexpr auto j = decltype (row)::value;
        if constexpr (j == 0)
            quad.template first<Flush> (rows.at (j, sample), _mm256_castps256_ps128 (feed));
        else
            quad.template after<Flush> (rows.at (j, sample), feed);
    };

    // Steps with every slot inside the run.
    const auto inside = [&] (std::size_t s) noexcept QUENFOLD_AVX2
    {
        const auto sample = _mm256_set1_ps (static_cast<float> (s));
        const auto input = _mm256_castps128_ps256 (filtersOut);
        firstStage (s, std::true_type {}, std::true_type {});
        backwards<Q> (q0, q1, q2, q3, input,
                      [&] (Quad& quad, auto row, V feed) noexcept QUENFOLD_AVX2 { step (quad, row, feed, sample); });
        store (s - delay);
    };

    // The first and last steps hold slots outside [from, to): their states stay as they were, and a
    // vector with none of its samples inside skips the step (its output reaches only samples outside
    // too). With the run at least as long as the longest delay, which slots lie inside follows from
    // where the step stands among the first (or last) ones alone: known here, so each step is
    // straight code. (The steps past the delay where the last row lies in an earlier group run only
    // slots whose output goes nowhere.)
    const auto knownEdgeStep = [&] (auto atEnd, auto index) noexcept QUENFOLD_AVX2
    {
        constexpr auto kEnd = decltype (atEnd)::value;
        constexpr auto kIndex = decltype (index)::value;
        const auto s = (kEnd ? to : from) + kIndex;
        const auto sample = _mm256_set1_ps (static_cast<float> (s));
        const auto part = [&] (Quad& quad, auto row, V feed) noexcept QUENFOLD_AVX2
        {
            constexpr auto slots = edgeSlots<kEnd, Filters> (kIndex, decltype (row)::value);
            if constexpr (slots != 0)
            {
                const auto z1 = quad.z1;
                const auto z2 = quad.z2;
                step (quad, row, feed, sample);
                if constexpr (slots != 0xff)
                {
                    quad.z1 = _mm256_blend_ps (z1, quad.z1, slots);
                    quad.z2 = _mm256_blend_ps (z2, quad.z2, slots);
                }
            }
        };
        const auto input = _mm256_castps128_ps256 (filtersOut);
        if constexpr (! kEnd)
            firstStage (s, std::true_type {}, std::bool_constant<kIndex != 0> {});
        else if constexpr (kIndex == 0)
            firstStage (s, std::false_type {}, std::true_type {});
        backwards<Q> (q0, q1, q2, q3, input, part);
        if (kEnd ? kIndex < delay : kIndex >= delay)
            store (s - delay);
    };
    const auto knownEdge = [&knownEdgeStep] (auto atEnd) noexcept QUENFOLD_AVX2
    {
        [&]<std::size_t... K> (std::index_sequence<K...>) noexcept QUENFOLD_AVX2
        {
            (knownEdgeStep (atEnd, std::integral_constant<std::size_t, K> {}), ...);
        }
        (std::make_index_sequence<kEdge> {});
    };

    knownEdge (std::false_type {});
    for (auto s = from + kEdge; s < to; ++s)
        inside (s);
    knownEdge (std::true_type {});

    eachQuad<Q> (q0, q1, q2, q3, [quads] (Quad& quad, auto j) noexcept QUENFOLD_AVX2 { quad.store (quads[j]); });
    if constexpr (Filters)
        filters.finish();
}

template <bool Filters, bool Flush, bool Lines>
void runPass (std::size_t numQuads, FilterRun* filterRun, const QuadRun* quads, std::size_t lastGroup,
              const Frame* source, Frame* filtered, Frame* io, std::size_t n) noexcept
{
    static_assert (kMaxQuads == 4);
    switch (numQuads)
    {
        case 1:
            runPass<1, Filters, Flush, Lines> (filterRun, quads, lastGroup, source, filtered, io, 0, n);
            break;
        case 2:
            runPass<2, Filters, Flush, Lines> (filterRun, quads, lastGroup, source, filtered, io, 0, n);
            break;
        case 3:
            runPass<3, Filters, Flush, Lines> (filterRun, quads, lastGroup, source, filtered, io, 0, n);
            break;
        default:
            runPass<4, Filters, Flush, Lines> (filterRun, quads, lastGroup, source, filtered, io, 0, n);
            break;
    }
}

// Whether runStillCascade below takes that many rows over that many samples: more than two rows
// (two take one pair), and the run as long as the lag of their last vector's group 3 at least
// (shorter ones would be edge steps throughout).
inline bool takes (std::size_t numRows, std::size_t n) noexcept
{
    return numRows > 2 && n >= lag (4 * ((std::min (numRows, 4 * kMaxQuads) + 3) / 4) - 1, true);
}

// runStillCascade's rows four to a vector, in one pass with the filters.
template <bool Flush, bool Lines>
void runStillCascade (FilterRun* filters, const RowRun* rows, std::size_t numRows, const Frame* input, Frame* filtered,
                      Frame* output, std::size_t n) noexcept
{
    numRows = std::min (numRows, 4 * kMaxQuads);
    // The groups after the last row pass their input on, their states in `spare`.
    alignas (16) Frame spare[3][2] {};
    QuadRun quads[kMaxQuads];
    const auto numQuads = (numRows + 3) / 4;
    for (std::size_t r = 0; r < 4 * numQuads; ++r)
        quads[r / 4].rows[r % 4] =
            r < numRows ? rows[r] : RowRun { kPassThrough, 0, spare[r - numRows], nullptr, nullptr, nullptr };
    const auto lastGroup = (numRows - 1) % 4;
    if (filters != nullptr)
        runPass<true, Flush, Lines> (numQuads, filters, quads, lastGroup, input, filtered, output, n);
    else
        runPass<false, Flush, Lines> (numQuads, nullptr, quads, lastGroup, input, filtered, output, n);
}
} // namespace

bool clearOfFlushes (const Frame* frames, std::size_t n) noexcept
{
    return _mm_movemask_ps (notClearIn<false> (frames, n)) == 0;
}

bool lowSlotsClearOfFlushes (const Frame* frames, std::size_t n) noexcept
{
    return _mm_movemask_ps (notClearIn<true> (frames, n)) == 0;
}

void runStillCascade (EqFilterRun* filters, const RowRun* rows, std::size_t numRows, bool flush, bool lines,
                      const Frame* input, Frame* filtered, Frame* output, std::size_t n) noexcept
{
    if (! takes (numRows, n))
    {
        baseline::runStillCascade (filters, rows, numRows, flush, lines, input, filtered, output, n);
        return;
    }
    const auto cascade = [=] (FilterRun* run) noexcept
    {
        if (flush && lines)
            runStillCascade<true, true> (run, rows, numRows, input, filtered, output, n);
        else if (flush)
            runStillCascade<true, false> (run, rows, numRows, input, filtered, output, n);
        else if (lines)
            runStillCascade<false, true> (run, rows, numRows, input, filtered, output, n);
        else
            runStillCascade<false, false> (run, rows, numRows, input, filtered, output, n);
    };
    if (filters == nullptr)
    {
        cascade (nullptr);
        return;
    }
    FilterRun run { *filters };
    cascade (&run);
}
} // namespace quenfold::trell::processor::kernels::eq::wide
#endif
