#include "EqFilterSection.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cmath>

namespace quenfold::trell::processor
{
namespace
{
// One lane per slot; the arithmetic is the per-sample path's, operation for operation.
using Vec = xsimd::make_sized_batch_t<float, 4>;
static_assert (Vec::size == EqFilterSection::kBlockSlots);

constexpr std::size_t kCoefficientStride = 5 * EqFilterSection::BlockWorkspace::kLanes;

struct GlideEnd
{
    int sample;
    std::size_t row;
    std::size_t lane;
};

void fillRow (EqFilterSection::BlockWorkspace::Row& row, std::size_t lane, const BiquadCoefficients& c) noexcept
{
    row[0][lane] = c.b0;
    row[1][lane] = c.b1;
    row[2][lane] = c.b2;
    row[3][lane] = c.a1;
    row[4][lane] = c.a2;
}

// The stage's own flush of tiny values; a NaN passes, so the block still sees it.
inline Vec flushTiny (Vec v) noexcept
{
    return xsimd::select (xsimd::abs (v) < Vec (1.0e-20f), Vec (0.0f), v);
}

inline Vec runBiquad (const float* c, float (&state)[2][EqFilterSection::BlockWorkspace::kLanes], Vec x) noexcept
{
    const auto b0 = Vec::load_aligned (c);
    const auto b1 = Vec::load_aligned (c + 4);
    const auto b2 = Vec::load_aligned (c + 8);
    const auto a1 = Vec::load_aligned (c + 12);
    const auto a2 = Vec::load_aligned (c + 16);
    const auto z1 = Vec::load_aligned (state[0]);
    const auto z2 = Vec::load_aligned (state[1]);
    const auto y = b0 * x + z1;
    flushTiny (b1 * x - a1 * y + z2).store_aligned (state[0]);
    flushTiny (b2 * x - a2 * y).store_aligned (state[1]);
    return flushTiny (y);
}
} // namespace

void EqFilterSection::processBlock (const BlockSlot* slots, int numSlots, int count, BlockWorkspace& workspace) noexcept
{
    numSlots = std::clamp (numSlots, 0, kBlockSlots);
    for (int offset = 0; offset < count; offset += kSubBlock)
        processSubBlock (slots, numSlots, offset, std::min (kSubBlock, count - offset), workspace);
}

void EqFilterSection::processPerSample (bool filters, bool eq, float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        auto v = samples[i];
        if (filters)
            v = processFilterSample (v);
        if (eq)
            v = processEqSample (v);
        samples[i] = v;
    }
}

void EqFilterSection::processSubBlock (const BlockSlot* slots, int numSlots, int offset, int count,
                                       BlockWorkspace& ws) noexcept
{
    using W = BlockWorkspace;
    constexpr auto kLanes = W::kLanes;
    const auto n = static_cast<std::size_t> (count);

    bool used[kLanes] {};
    auto anyFilters = false;
    std::size_t eqRows = 0;
    alignas (16) float pole[kLanes] {};
    alignas (16) float gain[kLanes] { 1.0f, 1.0f, 1.0f, 1.0f };
    alignas (16) float onePoleOn[kLanes] {};
    alignas (16) float previousInput[kLanes] {};
    alignas (16) float previousOutput[kLanes] {};

    for (auto& row : ws.stages)
        for (auto& stage : row)
            stage = nullptr;

    for (std::size_t lane = 0; lane < kLanes; ++lane)
    {
        const auto* slot = static_cast<int> (lane) < numSlots ? slots + lane : nullptr;
        used[lane] = slot != nullptr && slot->section != nullptr && slot->samples != nullptr;
        for (std::size_t i = 0; i < n; ++i)
            ws.input[i][lane] = used[lane] ? slot->samples[static_cast<std::size_t> (offset) + i] : 0.0f;
        if (! used[lane])
            continue;

        auto& section = *slot->section;
        if (slot->filters)
        {
            anyFilters = true;
            if (section.hpfStage.isActive())
                ws.stages[0][lane] = &section.hpfStage;
            if (section.hpfOn)
            {
                onePoleOn[lane] = 1.0f;
                pole[lane] = section.hpfOnePole.getPole();
                previousInput[lane] = section.hpfOnePole.getPreviousInput();
                previousOutput[lane] = section.hpfOnePole.getPreviousOutput();
            }
            if (section.hpfOn || section.hpfStage.isGliding())
                gain[lane] = section.hpfGain;
            if (section.lpfStage.isActive())
                ws.stages[1][lane] = &section.lpfStage;
        }
        if (slot->eq)
        {
            auto row = std::size_t { 2 };
            const auto add = [&ws, &row, lane] (SmoothedBiquad& stage)
            {
                if (stage.isActive())
                    ws.stages[row++][lane] = &stage;
            };
            add (section.lowStage);
            for (auto& stage : section.lowMidStages)
                add (stage);
            for (auto& stage : section.highMidStages)
                add (stage);
            for (auto& stage : section.highStages)
                add (stage);
            eqRows = std::max (eqRows, row - 2);
        }
    }

    // Coefficient rows: constant, or per sample where a stage glides; the glides advance here,
    // keeping each gliding stage as it was in case the slot has to run again.
    const auto firstRow = anyFilters ? std::size_t { 0 } : std::size_t { 2 };
    const auto endRow = 2 + eqRows;
    const float* rowCoefficients[W::kRows] {};
    std::size_t rowStride[W::kRows] {};
    bool saved[W::kRows][kLanes] {};
    GlideEnd glideEnds[W::kRows * kLanes];
    std::size_t numGlideEnds = 0;

    for (auto r = firstRow; r < endRow; ++r)
    {
        auto gliding = false;
        for (std::size_t lane = 0; lane < kLanes; ++lane)
        {
            const auto* stage = ws.stages[r][lane];
            ws.state[r][0][lane] = stage != nullptr ? stage->getState1() : 0.0f;
            ws.state[r][1][lane] = stage != nullptr ? stage->getState2() : 0.0f;
            gliding = gliding || (stage != nullptr && stage->isGliding());
        }

        if (! gliding)
        {
            for (std::size_t lane = 0; lane < kLanes; ++lane)
            {
                const auto* stage = ws.stages[r][lane];
                fillRow (ws.constantRows[r], lane,
                         stage != nullptr ? stage->getCurrent() : BiquadCoefficients::identity());
            }
            rowCoefficients[r] = &ws.constantRows[r][0][0];
            rowStride[r] = 0;
            continue;
        }

        for (std::size_t lane = 0; lane < kLanes; ++lane)
        {
            auto* stage = ws.stages[r][lane];
            if (stage != nullptr && stage->isGliding())
            {
                ws.saved[r][lane] = *stage;
                saved[r][lane] = true;
                const auto ended =
                    stage->advanceGlides (count, [&ws, r, lane] (int i, const BiquadCoefficients& c)
                                          { fillRow (ws.glideRows[r][static_cast<std::size_t> (i)], lane, c); });
                if (ended >= 0)
                    glideEnds[numGlideEnds++] = { ended, r, lane };
            }
            else
            {
                const auto c = stage != nullptr ? stage->getCurrent() : BiquadCoefficients::identity();
                for (std::size_t i = 0; i < n; ++i)
                    fillRow (ws.glideRows[r][i], lane, c);
            }
        }
        rowCoefficients[r] = &ws.glideRows[r][0][0][0];
        rowStride[r] = kCoefficientStride;
    }

    std::sort (glideEnds, glideEnds + numGlideEnds,
               [] (const GlideEnd& a, const GlideEnd& b) { return a.sample < b.sample; });

    // The cascade, sample by sample with every slot in one vector; a glide ending on a disabled
    // stage clears its state before that sample, as the stage itself does.
    auto bad = Vec (0.0f);
    auto x1 = Vec::load_aligned (previousInput);
    auto y1 = Vec::load_aligned (previousOutput);
    const auto poleVec = Vec::load_aligned (pole);
    const auto gainVec = Vec::load_aligned (gain);
    const auto onePoleMask = Vec::load_aligned (onePoleOn) != Vec (0.0f);

    std::size_t nextEnd = 0;
    std::size_t i = 0;
    while (i < n)
    {
        while (nextEnd < numGlideEnds && static_cast<std::size_t> (glideEnds[nextEnd].sample) == i)
        {
            const auto& e = glideEnds[nextEnd++];
            ws.state[e.row][0][e.lane] = 0.0f;
            ws.state[e.row][1][e.lane] = 0.0f;
        }
        const auto end = nextEnd < numGlideEnds ? static_cast<std::size_t> (glideEnds[nextEnd].sample) : n;

        for (; i < end; ++i)
        {
            auto x = Vec::load_aligned (ws.input[i]);
            if (anyFilters)
            {
                x = runBiquad (rowCoefficients[0] + i * rowStride[0], ws.state[0], x);
                const auto y = poleVec * y1 + (x - x1);
                x1 = x;
                y1 = y;
                x = xsimd::select (onePoleMask, y, x) * gainVec;
                x = runBiquad (rowCoefficients[1] + i * rowStride[1], ws.state[1], x);
                x.store_aligned (ws.filtered[i]);
                bad += x - x;
            }
            for (auto r = std::size_t { 2 }; r < endRow; ++r)
                x = runBiquad (rowCoefficients[r] + i * rowStride[r], ws.state[r], x);
            x.store_aligned (ws.output[i]);
            bad += x - x;
        }
    }

    // Anything non-finite shows as a NaN here: in the outputs, or in a state left for the next block.
    bad += (x1 - x1) + (y1 - y1);
    for (auto r = firstRow; r < endRow; ++r)
    {
        const auto z1 = Vec::load_aligned (ws.state[r][0]);
        const auto z2 = Vec::load_aligned (ws.state[r][1]);
        bad += (z1 - z1) + (z2 - z2);
    }
    alignas (16) float badLanes[kLanes];
    bad.store_aligned (badLanes);
    x1.store_aligned (previousInput);
    y1.store_aligned (previousOutput);

    for (std::size_t lane = 0; lane < kLanes; ++lane)
    {
        if (! used[lane])
            continue;
        const auto& slot = slots[lane];
        auto& section = *slot.section;
        auto* out = slot.samples + offset;

        if (std::isnan (badLanes[lane]))
        {
            for (auto r = firstRow; r < endRow; ++r)
                if (saved[r][lane])
                    *ws.stages[r][lane] = ws.saved[r][lane];
            section.processPerSample (slot.filters, slot.eq, out, count);
            continue;
        }

        for (auto r = firstRow; r < endRow; ++r)
            if (auto* stage = ws.stages[r][lane])
                stage->setState (ws.state[r][0][lane], ws.state[r][1][lane]);
        if (slot.filters && section.hpfOn)
            section.hpfOnePole.setState (previousInput[lane], previousOutput[lane]);

        if (slot.eq)
        {
            // The equaliser's in/out fade, over its own input (the filtered or the incoming sample).
            const auto& dry = anyFilters ? ws.filtered : ws.input;
            auto& fade = section.eqFade;
            if (fade.isFading())
                for (std::size_t k = 0; k < n; ++k)
                    out[k] = fade.process (dry[k][lane], ws.output[k][lane]);
            else if (fade.getCurrent())
                for (std::size_t k = 0; k < n; ++k)
                    out[k] = dry[k][lane];
            else
                for (std::size_t k = 0; k < n; ++k)
                    out[k] = ws.output[k][lane];
        }
        else
        {
            for (std::size_t k = 0; k < n; ++k)
                out[k] = ws.output[k][lane];
        }
    }
}
} // namespace quenfold::trell::processor
