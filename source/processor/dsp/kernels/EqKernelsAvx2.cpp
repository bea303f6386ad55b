#include "processor/dsp/kernels/EqVectors.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#if QUENFOLD_KERNELS_HAVE_AVX2
namespace quenfold::trell::processor::kernels::eq::wide
{
namespace
{
// Whether every value of n frames is clear of the flushes (every slot, or slots 0 and 1 alone with
// `LowSlots`): eight slots at a time (two frames, or the low slots of four), the rest four at a time.
template <bool LowSlots>
QUENFOLD_AVX2_PASS bool clearIn (const Frame* frames, std::size_t n) noexcept
{
    auto eight = Wide8Mask { _mm256_castsi256_ps (_mm256_set1_epi32 (-1)) };
    std::size_t i = 0;
    if constexpr (LowSlots)
    {
        for (; i + 4 <= n; i += 4)
        {
            const auto first = _mm256_loadu_ps (frames[i]);
            const auto second = _mm256_loadu_ps (frames[i + 2]);
            eight = eight & slotsClearOfFlushes (Wide8 (_mm256_shuffle_ps (first, second, _MM_SHUFFLE (1, 0, 1, 0))));
        }
    }
    else
    {
        for (; i + 2 <= n; i += 2)
            eight = eight & slotsClearOfFlushes (Wide8::load_unaligned (frames[i]));
    }
    auto four = BatchMask (true);
    for (; i < n; ++i)
    {
        const auto v = _mm_load_ps (frames[i]);
        four = four & slotsClearOfFlushes (Batch (LowSlots ? _mm_movelh_ps (v, v) : v));
    }
    return all (eight) && all (four);
}

// Where the processor has AVX2, the still rows of the two parts in slots 0 and 1 run four rows to a
// vector: in step s, row r = 4j + m runs in slots 2m and 2m + 1 of vector j at sample s - lag (r),
// taking the row before's output of the step before (and row 0 the filters' or the input), so that
// no vector of a step waits on another. Every slot goes through the four-slot steps' operations one
// for one (no fused multiply-adds), so every value is the same.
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
QUENFOLD_AVX2_OP Wide8 gather (const float* r0, const float* r1, const float* r2, const float* r3) noexcept
{
    return joined (loadPair (r0, r1), loadPair (r2, r3));
}

QUENFOLD_AVX2_OP void scatter (Wide8 v, float* r0, float* r1, float* r2, float* r3) noexcept
{
    storePair (lowHalf (v), r0, r1);
    storePair (highHalf (v), r2, r3);
}

struct Biquad8
{
    Wide8 b0, b1, b2, a1, a2;

    // Biquad::runMaybeFlushing slot for slot.
    template <bool Flush>
    QUENFOLD_AVX2 Wide8 run (Wide8 x, Wide8& z1, Wide8& z2) const noexcept
    {
        const auto y = kernels::biquadStep (b0, b1, b2, a1, a2, x, z1, z2);
        if constexpr (Flush)
        {
            z1 = flushTiny (z1);
            z2 = flushTiny (z2);
            return flushTiny (y);
        }
        return y;
    }
};

// One vector's states in a pass; each vector's values are locals of their own, so that they stay
// in registers.
struct Quad
{
    Wide8 z1, z2, carry;

    QUENFOLD_AVX2 void load (const QuadRun& q) noexcept
    {
        const auto* r = q.rows;
        z1 = gather (r[0].state[0], r[1].state[0], r[2].state[0], r[3].state[0]);
        z2 = gather (r[0].state[1], r[1].state[1], r[2].state[1], r[3].state[1]);
        carry = Wide8 (0.0f);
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
    QUENFOLD_AVX2 Wide8 step (const Biquad8& b, Wide8 feed) noexcept
    {
        const auto x = Wide8 (
            _mm256_castsi256_ps (_mm256_alignr_epi8 (_mm256_castps_si256 (carry.v), _mm256_castps_si256 (feed.v), 8)));
        carry = b.run<Flush> (x, z1, z2);
        return carry;
    }

    // Group 0 from the vector before's output of the step before (its slots 6 and 7).
    template <bool Flush>
    QUENFOLD_AVX2 Wide8 after (const Biquad8& b, Wide8 previous) noexcept
    {
        return step<Flush> (b, Wide8 (_mm256_permute2f128_ps (previous.v, carry.v, 0x21)));
    }

    // Group 0 from the input's slots 0 and 1.
    template <bool Flush>
    QUENFOLD_AVX2 Wide8 first (const Biquad8& b, Batch input) noexcept
    {
        return step<Flush> (b, joined (Batch (_mm_movelh_ps (input, input)), lowHalf (carry)));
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
    Wide8 z1, z2;
    Wide8Mask passes; // the slots that pass their input on as it is
    bool anyPasses;
    bool withHighPass, withLowPass;
    Batch pole, gain;
    BatchMask onePole;
    FilterRun* run;
    // The one-pole's states stay in the caller's run (see FilterRun).
    float* previousInput;
    float* previousOutput;
    Batch next; // the high-cut stage's input in the next step

    QUENFOLD_AVX2 explicit Filters8 (FilterRun& r) noexcept
        : withHighPass (r.highPass.state != nullptr)
        , withLowPass (r.lowPass.state != nullptr)
        , pole (r.pole)
        , gain (r.gain)
        , onePole (r.onePole)
        , run (&r)
        , previousInput (r.previousInput)
        , previousOutput (r.previousOutput)
        , next (0.0f)
    {
        const auto coefficient = [&r, this] (std::size_t k) QUENFOLD_AVX2_LAMBDA
        {
            return joined (withHighPass ? Batch::load_aligned (r.highPass.coefficients + 4 * k) : Batch (0.0f),
                           withLowPass ? Batch::load_aligned (r.lowPass.coefficients + 4 * k) : Batch (0.0f));
        };
        stages = { coefficient (0), coefficient (1), coefficient (2), coefficient (3), coefficient (4) };
        const auto state = [&r, this] (std::size_t i) QUENFOLD_AVX2_LAMBDA
        {
            return joined (withHighPass ? Batch::load_aligned (r.highPass.state[i]) : Batch (0.0f),
                           withLowPass ? Batch::load_aligned (r.lowPass.state[i]) : Batch (0.0f));
        };
        z1 = state (0);
        z2 = state (1);
        // A stage no slot runs passes its input on everywhere; with the flushes, so does every slot
        // without the stage (as FilterRun::pass), while without them the identity stage passes it on.
        const auto passing = [] (bool with, bool everywhere, BatchMask slots) QUENFOLD_AVX2_LAMBDA {
            return ! with ? BatchMask (true) : Flush && ! everywhere ? ! slots : BatchMask (false);
        };
        passes = Wide8Mask { _mm256_set_m128 (passing (withLowPass, r.lowPassEverywhere, r.lowPassSlots),
                                              passing (withHighPass, r.highPassEverywhere, r.highPassSlots)) };
        anyPasses = any (passes);
    }

    // One step, the low-cut stage's slots only where `Low` and the high-cut stage's only where `High`
    // (the others keep their states, and without the low-cut stage the one-pole keeps its own);
    // gives the high-cut stage's output.
    template <bool Low, bool High>
    QUENFOLD_AVX2 Batch step (Batch input) noexcept
    {
        const auto x = joined (input, next);
        const auto old1 = z1;
        const auto old2 = z2;
        auto y = stages.run<Flush> (x, z1, z2);
        if (anyPasses)
            y = select (passes, x, y);
        if constexpr (! Low || ! High)
        {
            constexpr auto kKept = Low ? 0xf0 : 0x0f;
            z1 = selectSlots<kKept> (old1, z1);
            z2 = selectSlots<kKept> (old2, z2);
        }
        if constexpr (Low)
        {
            const auto h = lowHalf (y);
            const auto o = pole * Batch::load_aligned (previousOutput) + (h - Batch::load_aligned (previousInput));
            h.store_aligned (previousInput);
            o.store_aligned (previousOutput);
            next = select (onePole, o, h) * gain;
        }
        return highHalf (y);
    }

    QUENFOLD_AVX2 void finish() const noexcept
    {
        if (withHighPass)
        {
            lowHalf (z1).store_aligned (run->highPass.state[0]);
            lowHalf (z2).store_aligned (run->highPass.state[1]);
        }
        if (withLowPass)
        {
            highHalf (z1).store_aligned (run->lowPass.state[0]);
            highHalf (z2).store_aligned (run->lowPass.state[1]);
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
QUENFOLD_AVX2 inline void backwards (Quad& q0, Quad& q1, Quad& q2, Quad& q3, Wide8 input, F&& f) noexcept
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
    Wide8 bases[Lines ? Q : 1], lengths[Lines ? Q : 1];

    QUENFOLD_AVX2 void load (const QuadRun* quads) noexcept
    {
        for (std::size_t j = 0; j < Q; ++j)
        {
            const auto* r = quads[j].rows;
            const auto row = [r] (std::size_t k) QUENFOLD_AVX2_LAMBDA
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
        const auto slope = [d0, d1, d2, d3] (std::size_t k) QUENFOLD_AVX2_LAMBDA
        { return gather (d0 + 4 * k, d1 + 4 * k, d2 + 4 * k, d3 + 4 * k); };
        slopes[j] = { slope (0), slope (1), slope (2), slope (3), slope (4) };
        const auto position = [r] (std::size_t m) noexcept
        { return r[m].lineDeltas != nullptr ? r[m].linePositions : kNoLinePosition; };
        const auto length = [r] (std::size_t m) noexcept
        { return r[m].lineDeltas != nullptr ? r[m].lineLengths : kNoLineLength; };
        const auto back = static_cast<float> (lag (4 * j, Filters));
        bases[j] = gather (position (0), position (1), position (2), position (3))
                   - Wide8 (_mm256_setr_ps (back, back, back + 1.0f, back + 1.0f, back + 2.0f, back + 2.0f, back + 3.0f,
                                            back + 3.0f));
        lengths[j] = gather (length (0), length (1), length (2), length (3));
    }

    // Vector j's coefficients in a step at `sample`.
    QUENFOLD_AVX2 decltype (auto) at (std::size_t j, Wide8 sample) const noexcept
    {
        if constexpr (Lines)
        {
            const auto t = (bases[j] + sample) / lengths[j];
            const auto& s = starts[j];
            const auto& d = slopes[j];
            return Biquad8 { kernels::onLine (s.b0, d.b0, t), kernels::onLine (s.b1, d.b1, t),
                             kernels::onLine (s.b2, d.b2, t), kernels::onLine (s.a1, d.a1, t),
                             kernels::onLine (s.a2, d.a2, t) };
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
QUENFOLD_AVX2_PASS void runPass (FilterRun* filterRun, const QuadRun* quads, std::size_t lastGroup, const Frame* source,
                                 Frame* filtered, Frame* io, std::size_t from, std::size_t to) noexcept
{
    static_assert (Q > 0 && Q <= kMaxQuads);
    constexpr auto kEdge = lag (4 * Q - 1, Filters);
    Quad q0, q1, q2, q3;
    eachQuad<Q> (q0, q1, q2, q3, [quads] (Quad& quad, auto j) QUENFOLD_AVX2_LAMBDA { quad.load (quads[j]); });
    [[maybe_unused]] auto filters = startFilters8<Filters, Flush> (filterRun);
    QuadCoefficients<Q, Filters, Lines> rows;
    rows.load (quads);

    // Row 0's input in the next step: the filters' output, or the input.
    auto filtersOut = Batch (0.0f);
    // The step's first stage: with the filters, their low-cut stage at sample s where `Low` and their
    // high-cut stage at sample s - 1 where `High` (its output going out); without them, sample s of
    // the input where `Low`. Slots 0 and 1 of what goes out are the rows' input, taken over by their
    // output `delay` steps later.
    const auto firstStage = [&] (std::size_t s, auto low, auto high) QUENFOLD_AVX2_LAMBDA
    {
        constexpr auto kLow = decltype (low)::value;
        constexpr auto kHigh = decltype (high)::value;
        if constexpr (Filters)
        {
            filtersOut = filters.template step<kLow, kHigh> (kLow ? Batch::load_aligned (source[s]) : Batch (0.0f));
            if constexpr (kHigh)
            {
                filtersOut.store_aligned (filtered[s - 1]);
                filtersOut.store_aligned (io[s - 1]);
            }
        }
        else if constexpr (kLow)
        {
            filtersOut = Batch::load_aligned (source[s]);
            filtersOut.store_aligned (io[s]);
        }
    };

    // The last vector's output, slots 2 lastGroup and 2 lastGroup + 1 into sample s of io.
    const auto& last = Q == 1 ? q0.carry : Q == 2 ? q1.carry : Q == 3 ? q2.carry : q3.carry;
    const auto delay = lag (4 * (Q - 1) + lastGroup, Filters);
    const auto out =
        _mm256_setr_epi32 (static_cast<int> (2 * lastGroup), static_cast<int> (2 * lastGroup + 1), 0, 0, 0, 0, 0, 0);
    const auto store = [io, out, &last] (std::size_t s) QUENFOLD_AVX2_LAMBDA
    { _mm_storel_pi (reinterpret_cast<__m64*> (io[s]), lowHalf (Wide8 (_mm256_permutevar8x32_ps (last.v, out)))); };

    // Vector j's step, fed the output of the vector before (or row 0's input).
    const auto step = [&rows] (Quad& quad, auto row, Wide8 feed, Wide8 sample) QUENFOLD_AVX2_LAMBDA
    {
        constexpr auto j = decltype (row)::value;
        if constexpr (j == 0)
            quad.template first<Flush> (rows.at (j, sample), lowHalf (feed));
        else
            quad.template after<Flush> (rows.at (j, sample), feed);
    };

    // Steps with every slot inside the run.
    const auto inside = [&] (std::size_t s) QUENFOLD_AVX2_LAMBDA
    {
        const auto sample = Wide8 (static_cast<float> (s));
        const auto input = Wide8 (_mm256_castps128_ps256 (filtersOut));
        firstStage (s, std::true_type {}, std::true_type {});
        backwards<Q> (q0, q1, q2, q3, input,
                      [&] (Quad& quad, auto row, Wide8 feed) QUENFOLD_AVX2_LAMBDA { step (quad, row, feed, sample); });
        store (s - delay);
    };

    // The first and last steps hold slots outside [from, to): their states stay as they were, and a
    // vector with none of its samples inside skips the step (its output reaches only samples outside
    // too). With the run at least as long as the longest delay, which slots lie inside follows from
    // where the step stands among the first (or last) ones alone: known here, so each step is
    // straight code. (The steps past the delay where the last row lies in an earlier group run only
    // slots whose output goes nowhere.)
    const auto knownEdgeStep = [&] (auto atEnd, auto index) QUENFOLD_AVX2_LAMBDA
    {
        constexpr auto kEnd = decltype (atEnd)::value;
        constexpr auto kIndex = decltype (index)::value;
        const auto s = (kEnd ? to : from) + kIndex;
        const auto sample = Wide8 (static_cast<float> (s));
        const auto part = [&] (Quad& quad, auto row, Wide8 feed) QUENFOLD_AVX2_LAMBDA
        {
            constexpr auto slots = edgeSlots<kEnd, Filters> (kIndex, decltype (row)::value);
            if constexpr (slots != 0)
            {
                const auto z1 = quad.z1;
                const auto z2 = quad.z2;
                step (quad, row, feed, sample);
                if constexpr (slots != 0xff)
                {
                    quad.z1 = selectSlots<slots> (quad.z1, z1);
                    quad.z2 = selectSlots<slots> (quad.z2, z2);
                }
            }
        };
        const auto input = Wide8 (_mm256_castps128_ps256 (filtersOut));
        if constexpr (! kEnd)
            firstStage (s, std::true_type {}, std::bool_constant<kIndex != 0> {});
        else if constexpr (kIndex == 0)
            firstStage (s, std::false_type {}, std::true_type {});
        backwards<Q> (q0, q1, q2, q3, input, part);
        if (kEnd ? kIndex < delay : kIndex >= delay)
            store (s - delay);
    };
    const auto knownEdge = [&knownEdgeStep] (auto atEnd) QUENFOLD_AVX2_LAMBDA
    {
        [&]<std::size_t... K> (std::index_sequence<K...>) QUENFOLD_AVX2_LAMBDA
        {
            (knownEdgeStep (atEnd, std::integral_constant<std::size_t, K> {}), ...);
        }
        (std::make_index_sequence<kEdge> {});
    };

    knownEdge (std::false_type {});
    for (auto s = from + kEdge; s < to; ++s)
        inside (s);
    knownEdge (std::true_type {});

    eachQuad<Q> (q0, q1, q2, q3, [quads] (Quad& quad, auto j) QUENFOLD_AVX2_LAMBDA { quad.store (quads[j]); });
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
    return clearIn<false> (frames, n);
}

bool lowSlotsClearOfFlushes (const Frame* frames, std::size_t n) noexcept
{
    return clearIn<true> (frames, n);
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
