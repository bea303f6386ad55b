#include "EqFilterSection.h"

#include "processor/dsp/ExactlyEqual.h"
#include "processor/dsp/kernels/EqKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quenfold::trell::processor
{
namespace
{
using Workspace = EqFilterSection::BlockWorkspace;
using Frame = kernels::EqFrame;
using RowRun = kernels::EqRowRun;
constexpr std::size_t kCoefficientStride = 5 * Workspace::kSlots;
constexpr BiquadCoefficients kIdentityCoefficients = BiquadCoefficients::identity();

struct GlideEnd
{
    int sample;
    std::size_t row;
    std::size_t slot;
};

// Whether every slot runs a filter row's stage.
bool everywhere (const Frame& parts) noexcept
{
    return std::none_of (parts, parts + Workspace::kSlots, [] (float s) { return exactlyEqual (s, 0.0f); });
}
} // namespace

void EqFilterSection::processBlock (const BlockPart* parts, int numParts, int count, BlockWorkspace& workspace) noexcept
{
    numParts = std::clamp (numParts, 0, kBlockParts);
    for (int offset = 0; offset < count;)
    {
        // Runs of up to kStillRun samples while every glide stays on its line (the kernels compute
        // lines as they go); sub-blocks while a stage steps or a line ends, as those coefficients are
        // written out.
        auto run = std::min (kStillRun, count - offset);
        const auto kept = keepsStillSetup (parts, numParts, workspace);
        // A run of a sub-block or less is taken whole whatever the glides do.
        for (int s = 0; s < numParts && ! kept && run > kSubBlock; ++s)
            if (parts[s].section != nullptr)
                run = parts[s].section->lineRun (parts[s].filters, parts[s].eq, run);
        if (run < kSubBlock)
            run = std::min (kSubBlock, count - offset);
        processSubBlock (parts, numParts, offset, run, kept, workspace);
        offset += run;
    }
}

bool EqFilterSection::keepsStillSetup (const BlockPart* parts, int numParts, const BlockWorkspace& workspace) noexcept
{
    const auto& still = workspace.still;
    if (still.numParts != numParts)
        return false;
    for (int s = 0; s < numParts; ++s)
    {
        const auto& part = parts[s];
        const auto& key = still.keys[s];
        if (part.section != key.section || part.filters != key.filters || part.eq != key.eq
            || (part.samples != nullptr) != key.samples
            || (part.section != nullptr && part.section->stamp.get() != key.stamp))
            return false;
    }
    return true;
}

int EqFilterSection::lineRun (bool filters, bool eq, int limit) const noexcept
{
    // The rules by which processSubBlock makes the glides lines: each coefficient glide alone is one,
    // wherever it stands.
    auto run = limit;
    auto lines = true;
    const auto visit = [&run, &lines] (const SmoothedBiquad& stage) noexcept
    {
        if (! stage.isGliding())
            return;
        if (! stage.isCoefficientGlideAlone())
        {
            lines = false;
            return;
        }
        run = std::min (run, stage.getGlideLength() - stage.getCoefficientPosition() - 1);
    };
    if (filters)
    {
        visit (hpfStage);
        visit (lpfStage);
    }
    if (eq)
    {
        visit (lowStage);
        for (const auto& stage : lowMidStages)
            visit (stage);
        for (const auto& stage : highMidStages)
            visit (stage);
        for (const auto& stage : highStages)
            visit (stage);
    }
    return lines ? run : 0;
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

namespace
{
// How a stage's coefficients move over a run. A coefficient glide alone is a line in each
// coefficient, wherever it stands: those slots are written together from their lines, or computed as
// the kernels go. Any other glide steps its stage sample by sample, unless it glides exactly as the
// stage of an earlier slot in its row (a linked pair): then it follows that slot's coefficients.
enum class Glide : std::uint8_t
{
    none,
    line,
    steps,
    follows,
};

// A stage on a line, with its row and slot; one that ends within the run steps there.
struct LineStage
{
    SmoothedBiquad* stage;
    std::uint8_t row;
    std::uint8_t slot;
    bool ends;
};
} // namespace

// One sub-block of processBlock, in the order its steps run: map the parts to slots and list their
// stages (unless the kept setup stands), read the input and states, plan each row's coefficients
// (constant, lines or written out per sample), write the rows that glide, run the cascade, find the
// slots that met a non-finite value, move the lines on and write each slot's states and output back.
struct EqFilterSection::SubBlockRun
{
    using W = BlockWorkspace;
    static constexpr auto kSlots = W::kSlots;

    SubBlockRun (const BlockPart* s, int partCount, int sampleOffset, int sampleCount, bool kept,
                 BlockWorkspace& workspace) noexcept
        : parts (s)
        , numParts (partCount)
        , offset (sampleOffset)
        , count (sampleCount)
        , keptSetup (kept)
        , n (static_cast<std::size_t> (sampleCount))
        , ws (workspace)
        , still (workspace.still)
        , eqKernels (kernels::active<kernels::EqKernels>())
    {
    }

    void run() noexcept;

    void mapSlots() noexcept;
    void listStages() noexcept;
    void readInput() noexcept;
    void readStates() noexcept;
    void useKeptRows() noexcept;
    void setLine (std::size_t slot, const BiquadCoefficients& from, const BiquadCoefficients& to) noexcept;
    void fill (Workspace::Row& row, const BiquadCoefficients* const* slots, std::size_t r) noexcept;
    void planSlot (std::size_t r, std::size_t slot) noexcept;
    void planRow (std::size_t r) noexcept;
    void keepIfStill() noexcept;
    void writeLineRow (std::size_t r) noexcept;
    void writeStepRow (std::size_t r) noexcept;
    kernels::EqLines lines (std::size_t r, bool ends) const noexcept;
    void startFilters() noexcept;
    void runWithoutFlushes() noexcept;
    void runStretches() noexcept;
    void findNonFinite() noexcept;
    void advanceLines() noexcept;
    void writeBack() noexcept;

    const BlockPart* parts;
    int numParts, offset, count;
    bool keptSetup;
    std::size_t n;
    BlockWorkspace& ws;
    BlockWorkspace::StillSetup& still;
    const kernels::EqKernels& eqKernels;

    // The slots' parts, and the high-pass one-poles' states where they are on.
    const BlockPart* slotParts[kSlots] {};
    bool used[kSlots] {};
    alignas (16) float previousInput[kSlots] {};
    alignas (16) float previousOutput[kSlots] {};
    std::size_t eqRows = 0, endRow = 0;

    // Each row's run and how its slots glide; a gliding stage that steps is saved in ws.saved in case
    // the part has to run again.
    RowRun runs[W::kRows];
    bool saved[W::kRows][kSlots] {};
    Glide glide[W::kRows][kSlots] {};
    std::size_t leader[W::kRows][kSlots]; // set with each slot that follows
    int stepsEnded[W::kRows][kSlots]; // set with each slot that steps or follows
    bool gliding[W::kRows] {};
    // Each gliding row's lines: where they stand after the run's first step and how long they are
    // (0 and 1 in a slot without one), and whether one ends within the run.
    alignas (16) float linePositions[W::kRows][kSlots];
    alignas (16) float lineLengths[W::kRows][kSlots];
    bool lineEnds[W::kRows] {};
    LineStage lineStages[W::kRows * kSlots];
    std::size_t numLineStages = 0;
    bool rowLines[W::kRows] {};
    // The slots of each row that step (or follow a slot that does), one bit each.
    unsigned stepping[W::kRows] {};
    GlideEnd glideEnds[W::kRows * kSlots];
    std::size_t numGlideEnds = 0;
    // A gliding row's lines, from each slot's start and target (the same where a slot does not run
    // on a line), filled four slots at a time once the row's slots are known.
    const BiquadCoefficients* lineFrom[kSlots];
    const BiquadCoefficients* lineTo[kSlots];
    // Whether some row's coefficients are written out per sample (an equaliser row's among them),
    // and whether an equaliser row runs on lines alone.
    bool written = false, eqWritten = false, eqLines = false;
    // Equaliser rows of two parts at most (in slots 0 and 1) run in pairs.
    bool paired = false, pairedRows = false;
    bool copied[W::kRows][kSlots] {};

    kernels::EqFilterRun filters; // set whole by startFilters
    // Whether the run without the flushes stood (the cascade is then done), and whether the run is
    // known to hold nothing non-finite.
    bool stillRun = false, finite = false;
    alignas (16) Frame bad {}; // NaN in the slots that met a non-finite value
};

void EqFilterSection::processSubBlock (const BlockPart* parts, int numParts, int offset, int count, bool keptSetup,
                                       BlockWorkspace& ws) noexcept
{
    SubBlockRun { parts, numParts, offset, count, keptSetup, ws }.run();
}

void EqFilterSection::SubBlockRun::run() noexcept
{
    if (! keptSetup)
    {
        mapSlots();
        listStages();
    }
    readInput();
    readStates();

    // Coefficient rows: constant, or written out per sample where a stage glides; the glides
    // advance here, keeping each gliding stage as it was in case the part has to run again. A row
    // no part uses is left out.
    endRow = 2 + eqRows;
    std::fill_n (runs, endRow, RowRun {});
    if (keptSetup)
        useKeptRows();
    for (std::size_t r = 0; r < endRow && ! keptSetup; ++r)
        if (still.rowInUse[r])
            planRow (r);
    if (! keptSetup)
        keepIfStill();

    paired = eqRows >= 2 && still.pairable;
    pairedRows = paired && eqKernels.pairs;
    for (std::size_t r = 0; r < endRow && written; ++r)
    {
        // Rows of lines alone are set up already.
        if (! gliding[r] || runs[r].stride == 0)
            continue;
        writeLineRow (r);
        writeStepRow (r);
    }
    std::sort (glideEnds, glideEnds + numGlideEnds,
               [] (const GlideEnd& a, const GlideEnd& b) { return a.sample < b.sample; });

    startFilters();
    runWithoutFlushes();
    runStretches();
    findNonFinite();
    advanceLines();
    writeBack();
}

// The stages each slot runs and the filters' settings, kept for the runs after this one if no stage
// glides in it. Parts with the equaliser take the first slots, so that two of them can run two rows
// at once.
void EqFilterSection::SubBlockRun::mapSlots() noexcept
{
    still.numParts = -1;
    for (auto& row : ws.stages)
        for (auto& stage : row)
            stage = nullptr;
    std::fill_n (still.pole, kSlots, 0.0f);
    std::fill_n (still.gain, kSlots, 1.0f);
    std::fill_n (still.onePoleOn, kSlots, 0.0f);
    still.anyFilters = false;
    still.eqRows = 0;

    std::fill_n (still.slotPart, kSlots, std::int8_t { -1 });
    std::size_t next = 0;
    for (const auto withEq : { true, false })
        for (int s = 0; s < numParts; ++s)
            if (parts[s].eq == withEq)
            {
                if (parts[s].section != nullptr && parts[s].samples != nullptr)
                    still.slotPart[next] = static_cast<std::int8_t> (s);
                ++next;
            }
}

// Each slot's stages in row order, as its states stand in `state`.
void EqFilterSection::SubBlockRun::listStages() noexcept
{
    std::fill_n (still.rowInUse, W::kRows, false);
    std::size_t e = 0;
    for (std::size_t slot = 0; slot < kSlots; ++slot)
    {
        still.slotEntries[slot] = e;
        if (still.slotPart[slot] < 0)
            continue;
        const auto& part = parts[still.slotPart[slot]];
        auto& section = *part.section;
        const auto put = [this, &e, slot] (std::size_t r, SmoothedBiquad& stage) noexcept
        {
            ws.stages[r][slot] = &stage;
            still.entries[e] = &stage;
            still.entryState[e++] = static_cast<std::uint16_t> (2 * kSlots * r + slot);
            still.rowInUse[r] = true;
        };
        if (part.filters)
        {
            still.anyFilters = true;
            if (section.hpfStage.isActive())
                put (0, section.hpfStage);
            if (section.hpfOn)
            {
                still.onePoleOn[slot] = 1.0f;
                still.pole[slot] = section.hpfOnePole.getPole();
            }
            if (section.hpfOn || section.hpfStage.isGliding())
                still.gain[slot] = section.hpfGain;
            if (section.lpfStage.isActive())
                put (1, section.lpfStage);
        }
        if (part.eq)
        {
            auto row = std::size_t { 2 };
            const auto add = [&put, &row] (SmoothedBiquad& stage) noexcept
            {
                if (stage.isActive())
                    put (row++, stage);
            };
            add (section.lowStage);
            for (auto& stage : section.lowMidStages)
                add (stage);
            for (auto& stage : section.highMidStages)
                add (stage);
            for (auto& stage : section.highStages)
                add (stage);
            still.eqRows = std::max (still.eqRows, row - 2);
        }
    }
    still.slotEntries[kSlots] = e;
    // Equaliser rows in slots 0 and 1 alone (the slots after them hold filters at most) run in pairs.
    auto pairable = true;
    for (auto k = still.slotEntries[2]; k < e; ++k)
        pairable = pairable && still.entryState[k] < 2 * 2 * kSlots;
    still.pairable = pairable;
    for (std::size_t r = 0; r < 2; ++r)
        for (std::size_t slot = 0; slot < kSlots; ++slot)
            still.withStage[r][slot] = still.slotPart[slot] < 0 || ws.stages[r][slot] != nullptr ? 1.0f : 0.0f;
}

// The slots' input into frames, and the high-pass one-poles' states.
void EqFilterSection::SubBlockRun::readInput() noexcept
{
    for (std::size_t slot = 0; slot < kSlots; ++slot)
    {
        used[slot] = still.slotPart[slot] >= 0;
        if (! used[slot])
            continue;
        slotParts[slot] = parts + still.slotPart[slot];
        const auto& section = *slotParts[slot]->section;
        if (slotParts[slot]->filters && section.hpfOn)
        {
            previousInput[slot] = section.hpfOnePole.getPreviousInput();
            previousOutput[slot] = section.hpfOnePole.getPreviousOutput();
        }
    }
    eqRows = still.eqRows;

    const float* slotInput[kSlots] {};
    for (std::size_t slot = 0; slot < kSlots; ++slot)
        if (used[slot])
            slotInput[slot] =
                (slotParts[slot]->source != nullptr ? slotParts[slot]->source : slotParts[slot]->samples) + offset;
    eqKernels.toFrames (slotInput, ws.input, n);
}

// The states, 0 in the slots without a stage.
void EqFilterSection::SubBlockRun::readStates() noexcept
{
    auto* states = &ws.state[0][0][0];
    std::fill_n (states, (2 + eqRows) * 2 * kSlots, 0.0f);
    for (std::size_t e = 0; e < still.slotEntries[kSlots]; ++e)
    {
        auto* z = states + still.entryState[e];
        z[0] = still.entries[e]->getState1();
        z[kSlots] = still.entries[e]->getState2();
    }
}

void EqFilterSection::SubBlockRun::useKeptRows() noexcept
{
    for (std::size_t r = 0; r < endRow; ++r)
        if (still.rowInUse[r])
        {
            runs[r].state = ws.state[r];
            runs[r].coefficients = &ws.constantRows[r][0][0];
        }
}

void EqFilterSection::SubBlockRun::setLine (std::size_t slot, const BiquadCoefficients& from,
                                            const BiquadCoefficients& to) noexcept
{
    lineFrom[slot] = &from;
    lineTo[slot] = &to;
}

// A row of paired equaliser stages from its slots 0 and 1 (the others pass their input on).
void EqFilterSection::SubBlockRun::fill (Workspace::Row& row, const BiquadCoefficients* const* slots,
                                         std::size_t r) noexcept
{
    if (r >= 2 && still.pairable)
        eqKernels.fillPairedRow (row, slots[0], slots[1]);
    else
        eqKernels.fillRow (row, slots);
}

// How the stage of row r in that slot glides, and where its line runs from and to.
void EqFilterSection::SubBlockRun::planSlot (std::size_t r, std::size_t slot) noexcept
{
    auto* stage = ws.stages[r][slot];
    if (stage == nullptr || ! stage->isGliding())
    {
        const auto& c = stage != nullptr ? stage->getCurrent() : kIdentityCoefficients;
        setLine (slot, c, c);
        return;
    }

    gliding[r] = true;

    if (stage->isCoefficientGlideAlone())
    {
        // A line's stage takes its steps once the run stands, so that a slot run again finds it as
        // it was.
        const auto position = stage->getCoefficientPosition();
        const auto length = stage->getGlideLength();
        glide[r][slot] = Glide::line;
        linePositions[r][slot] = static_cast<float> (position + 1);
        lineLengths[r][slot] = static_cast<float> (length);
        setLine (slot, stage->getStart(), stage->getTarget());
        const auto ends = length - position - 1 < count;
        lineStages[numLineStages++] = { stage, static_cast<std::uint8_t> (r), static_cast<std::uint8_t> (slot), ends };
        rowLines[r] = true;
        if (ends)
        {
            lineEnds[r] = true;
            if (stage->isDisabled())
                glideEnds[numGlideEnds++] = { length - position - 1, r, slot };
        }
        return;
    }

    ws.saved[r][slot] = *stage;
    saved[r][slot] = true;
    setLine (slot, ws.saved[r][slot].getCurrent(), ws.saved[r][slot].getCurrent());
    glide[r][slot] = Glide::steps;
    stepping[r] |= 1u << slot;
    for (std::size_t other = 0; other < slot; ++other)
        if (glide[r][other] == Glide::steps && stage->glidesAs (ws.saved[r][other]))
        {
            glide[r][slot] = Glide::follows;
            leader[r][slot] = other;
            break;
        }
}

// A row's coefficients: constant, lines the kernels compute as they go, or written out per sample.
void EqFilterSection::SubBlockRun::planRow (std::size_t r) noexcept
{
    runs[r].state = ws.state[r];

    // A row in which nothing glides keeps its present coefficients (the lines' starts).
    std::fill_n (linePositions[r], kSlots, 0.0f);
    std::fill_n (lineLengths[r], kSlots, 1.0f);
    // Equaliser rows that run in pairs have stages in slots 0 and 1 alone.
    const auto rowSlots = r >= 2 && still.pairable ? std::size_t { 2 } : kSlots;
    if (r == 2 && rowSlots < kSlots)
        for (auto slot = rowSlots; slot < kSlots; ++slot)
            setLine (slot, kIdentityCoefficients, kIdentityCoefficients);
    for (std::size_t slot = 0; slot < rowSlots; ++slot)
        planSlot (r, slot);
    fill (ws.constantRows[r], lineFrom, r);
    if (! gliding[r])
    {
        runs[r].coefficients = &ws.constantRows[r][0][0];
        return;
    }
    fill (ws.lineTargets[r], lineTo, r);
    for (std::size_t k = 0; k < 5; ++k)
        for (std::size_t slot = 0; slot < kSlots; ++slot)
            ws.lineDeltas[r][k][slot] = ws.lineTargets[r][k][slot] - ws.constantRows[r][k][slot];
    if (stepping[r] == 0 && ! lineEnds[r])
    {
        // Lines alone (and constants): the kernel computes them as it goes.
        runs[r].coefficients = &ws.constantRows[r][0][0];
        runs[r].lineDeltas = &ws.lineDeltas[r][0][0];
        runs[r].linePositions = linePositions[r];
        runs[r].lineLengths = lineLengths[r];
        eqLines = eqLines || r >= 2;
        return;
    }
    runs[r].coefficients = &ws.glideRows[r][0][0][0];
    runs[r].stride = kCoefficientStride;
    written = true;
    eqWritten = eqWritten || r >= 2;
}

// Nothing glides: the rows stay as they are until a section changes.
void EqFilterSection::SubBlockRun::keepIfStill() noexcept
{
    for (std::size_t r = 0; r < endRow; ++r)
        if (gliding[r])
            return;
    still.numParts = numParts;
    for (int s = 0; s < numParts; ++s)
    {
        const auto& part = parts[s];
        still.keys[s] = { part.section, part.section != nullptr ? part.section->stamp.get() : 0, part.filters, part.eq,
                          part.samples != nullptr };
    }
}

// The slots the kernels read of a written row (slots 0 and 1 alone where two equaliser parts run in
// pairs): those that do not step take their lines.
void EqFilterSection::SubBlockRun::writeLineRow (std::size_t r) noexcept
{
    const auto readSlots = r >= 2 && pairedRows ? 0x3u : 0xfu;
    const auto fromLines = (readSlots & ~stepping[r]) != 0;
    if (fromLines)
        eqKernels.lineRows (lines (r, lineEnds[r]), 0, n, ws.glideRows[r]);
}

// Row r's lines (those that end taking their targets from there where `ends`).
kernels::EqLines EqFilterSection::SubBlockRun::lines (std::size_t r, bool ends) const noexcept
{
    return { &ws.constantRows[r], &ws.lineDeltas[r], &ws.lineTargets[r], linePositions[r], lineLengths[r], ends };
}

// The stages of a written row that step, their coefficients written into their followers' slots
// too, and those that follow them.
void EqFilterSection::SubBlockRun::writeStepRow (std::size_t r) noexcept
{
    for (std::size_t slot = 0; slot < kSlots; ++slot)
    {
        auto* stage = ws.stages[r][slot];
        if (glide[r][slot] == Glide::steps)
        {
            // A linked pair's two slots side by side are written together.
            const auto pair = slot + 1 < kSlots && glide[r][slot + 1] == Glide::follows && leader[r][slot + 1] == slot;
            stepsEnded[r][slot] =
                stage->writeGlides (count, &ws.glideRows[r][0][0][slot], kCoefficientStride, kSlots, pair);
            if (pair)
                copied[r][slot + 1] = true;
        }
        else if (glide[r][slot] == Glide::follows)
        {
            const auto other = leader[r][slot];
            stage->followGlides (*ws.stages[r][other]);
            for (std::size_t i = 0; i < n && ! copied[r][slot]; ++i)
                for (auto& coefficient : ws.glideRows[r][i])
                    coefficient[slot] = coefficient[other];
            stepsEnded[r][slot] = stepsEnded[r][other];
        }
        else
        {
            continue;
        }
        if (stepsEnded[r][slot] >= 0)
            glideEnds[numGlideEnds++] = { stepsEnded[r][slot], r, slot };
    }
}

void EqFilterSection::SubBlockRun::startFilters() noexcept
{
    filters.highPass = runs[0];
    filters.lowPass = runs[1];
    std::copy_n (still.pole, kSlots, filters.pole);
    std::copy_n (still.gain, kSlots, filters.gain);
    std::copy_n (still.onePoleOn, kSlots, filters.onePoleOn);
    std::copy_n (previousInput, kSlots, filters.onePoleState[0]);
    std::copy_n (previousOutput, kSlots, filters.onePoleState[1]);
    if (still.anyFilters)
    {
        std::copy_n (still.withStage[0], kSlots, filters.highPassSlots);
        std::copy_n (still.withStage[1], kSlots, filters.lowPassSlots);
    }
    else
    {
        std::fill_n (filters.highPassSlots, kSlots, 1.0f);
        std::fill_n (filters.lowPassSlots, kSlots, 1.0f);
    }
    filters.highPassEverywhere = everywhere (filters.highPassSlots);
    filters.lowPassEverywhere = everywhere (filters.lowPassSlots);
}

// Nothing glides, or only equaliser rows on their lines: one run over the whole stretch, the filters
// together with the rows.
//
// Without the flushes where they change nothing: the run goes without them when its states and
// one-pole start clear of them, and stands when its states end and all its outputs come out clear
// too. A value could then have fallen under the flush only on its way through 0, where what the flush
// changes is lost in the rounding of the values around it. Any other run goes again, with them, from
// the saved states.
void EqFilterSection::SubBlockRun::runWithoutFlushes() noexcept
{
    const auto anyFilters = still.anyFilters;
    stillRun = eqKernels.pairs && ! gliding[0] && ! gliding[1] && ! eqWritten && still.pairable;
    if (! stillRun)
        return;
    alignas (16) Frame startState[2];
    std::copy_n (&filters.onePoleState[0][0], 2 * kSlots, &startState[0][0]);
    // The equaliser rows run in slots 0 and 1 (slots 2 and 3 of their states stay 0), and the
    // outputs' slots 2 and 3 are the filters' where there are filters.
    const auto& k = eqKernels;
    const auto startsClear = [this, &k]
    {
        return k.clearOfFlushes (filters.onePoleState, 2) && k.clearOfFlushes (&ws.state[0][0], 4)
               && k.lowSlotsClearOfFlushes (&ws.state[2][0], 2 * eqRows);
    };
    const auto outputsClear = [this, &k, anyFilters]
    {
        return anyFilters ? k.lowSlotsClearOfFlushes (ws.output, n) && k.clearOfFlushes (ws.filtered, n)
                          : k.clearOfFlushes (ws.output, n);
    };
    const auto cascade = [this, &k, anyFilters] (bool flush)
    {
        k.runStillCascade (anyFilters ? &filters : nullptr, runs + 2, eqRows, flush, eqLines, ws.input, ws.filtered,
                           ws.output, n);
    };
    auto clear = startsClear();
    if (clear)
    {
        cascade (false);
        clear = startsClear() && outputsClear();
    }
    if (! clear)
    {
        // The stages still hold the states the run started from.
        readStates();
        std::copy_n (&startState[0][0], 2 * kSlots, &filters.onePoleState[0][0]);
        cascade (true);
    }
    // A clear run holds nothing non-finite.
    finite = clear;
}

// The cascade stage by stage over the samples with every part in one vector, in stretches between
// the samples at which a glide ends on a disabled stage: that clears its state before the sample, as
// the stage itself does.
void EqFilterSection::SubBlockRun::runStretches() noexcept
{
    std::size_t nextEnd = 0;
    std::size_t from = stillRun ? n : 0;
    while (from < n)
    {
        while (nextEnd < numGlideEnds && static_cast<std::size_t> (glideEnds[nextEnd].sample) == from)
        {
            const auto& e = glideEnds[nextEnd++];
            ws.state[e.row][0][e.slot] = 0.0f;
            ws.state[e.row][1][e.slot] = 0.0f;
            // From here on the disabled filter passes its input on as it is, tiny values included.
            if (e.row < 2)
            {
                auto& slots = e.row == 0 ? filters.highPassSlots : filters.lowPassSlots;
                slots[e.slot] = 0.0f;
                (e.row == 0 ? filters.highPassEverywhere : filters.lowPassEverywhere) = everywhere (slots);
            }
        }
        const auto to = nextEnd < numGlideEnds ? static_cast<std::size_t> (glideEnds[nextEnd].sample) : n;

        if (still.anyFilters)
        {
            kernels::copyEqFrames (ws.input, ws.filtered, from, to);
            eqKernels.runFilters (filters, ws.filtered, from, to);
            kernels::copyEqFrames (ws.filtered, ws.output, from, to);
        }
        else
        {
            kernels::copyEqFrames (ws.input, ws.output, from, to);
        }
        if (pairedRows)
            eqKernels.runPairedCascade (runs + 2, eqRows, ws.output, from, to);
        else
            eqKernels.runCascade (runs + 2, eqRows, ws.output, from, to);
        from = to;
    }
}

// Anything non-finite shows as a NaN here: in the outputs, or in a state left for the next block.
void EqFilterSection::SubBlockRun::findNonFinite() noexcept
{
    eqKernels.markNonFinite (filters.onePoleState, 2, bad);
    if (! finite)
    {
        eqKernels.markNonFinite (ws.output, n, bad);
        if (still.anyFilters)
            eqKernels.markNonFinite (ws.filtered, n, bad);
        eqKernels.markNonFinite (&ws.state[0][0], 2 * endRow, bad);
    }
    std::copy_n (filters.onePoleState[0], kSlots, previousInput);
    std::copy_n (filters.onePoleState[1], kSlots, previousOutput);
}

// A slot run again below finds its stages on lines as they were; the others take their steps before
// their states are set (a disabled stage's glide that ends clears its state).
void EqFilterSection::SubBlockRun::advanceLines() noexcept
{
    // Where the lines stand after the run's last step, as the steps compute it.
    alignas (16) Workspace::Row reached[W::kRows];
    for (std::size_t r = 0; r < endRow && numLineStages > 0; ++r)
    {
        if (! rowLines[r])
            continue;
        eqKernels.lineRows (lines (r, false), n - 1, 1, &reached[r]);
    }

    for (std::size_t k = 0; k < numLineStages; ++k)
    {
        const auto& line = lineStages[k];
        if (! finite && std::isnan (bad[line.slot]))
            continue;
        if (line.ends)
        {
            line.stage->skipCoefficientGlide (count);
            continue;
        }
        const auto& c = reached[line.row];
        const auto l = line.slot;
        line.stage->skipCoefficientGlide (count, { c[0][l], c[1][l], c[2][l], c[3][l], c[4][l] });
    }
}

// Each slot's states and output: a slot that met a non-finite value runs again sample by sample from
// its saved stages; the equaliser's in/out fade runs over its own input (the filtered or the incoming
// sample).
void EqFilterSection::SubBlockRun::writeBack() noexcept
{
    const auto* dry = still.anyFilters ? ws.filtered : ws.input;
    float* slotOutput[kSlots] {};
    alignas (16) std::int32_t takesDry[kSlots] {};
    for (std::size_t slot = 0; slot < kSlots; ++slot)
    {
        if (! used[slot])
            continue;
        const auto& part = *slotParts[slot];
        auto& section = *part.section;
        auto* out = part.samples + offset;

        if (std::isnan (bad[slot]))
        {
            for (std::size_t r = 0; r < endRow; ++r)
                if (saved[r][slot])
                    *ws.stages[r][slot] = ws.saved[r][slot];
            if (part.source != nullptr)
                std::copy_n (part.source + offset, count, out);
            section.processPerSample (part.filters, part.eq, out, count);
            continue;
        }

        const auto* states = &ws.state[0][0][0];
        for (auto e = still.slotEntries[slot]; e < still.slotEntries[slot + 1]; ++e)
        {
            const auto* z = states + still.entryState[e];
            still.entries[e]->setState (z[0], z[kSlots]);
        }
        if (part.filters && section.hpfOn)
            section.hpfOnePole.setState (previousInput[slot], previousOutput[slot]);

        // A slot not fading takes one of the two, with the others below.
        auto& fade = section.eqFade;
        if (part.eq && fade.isFading())
            for (std::size_t k = 0; k < n; ++k)
                out[k] = fade.process (dry[k][slot], ws.output[k][slot]);
        else
            slotOutput[slot] = out;
        if (part.eq && ! fade.isFading() && fade.getCurrent())
            takesDry[slot] = -1;
    }
    eqKernels.fromFrames (ws.output, dry, takesDry, slotOutput, n);
}
} // namespace quenfold::trell::processor
