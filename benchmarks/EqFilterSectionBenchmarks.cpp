/*
 * Times EqFilterSection with every filter and equaliser group on: one lane through the per-sample
 * path (processFilterSample, then processEqSample), then two or four sections at once through the
 * static processBlock with a shared BlockWorkspace. Each path is run in three ways: settled, after
 * one gain step followed by enough blocks to finish the glide, and with the gains moved every
 * block. Sections are prepared, given settings and reset, in that order, before any sample. Inputs
 * are seeded noise, and reportPerSample turns iterations into a time per sample.
 */
#include <benchmark/benchmark.h>

#include "processor/dsp/EqFilterSection.h"

#include <array>
#include <memory>
#include <random>
#include <vector>

namespace
{
using quenfold::trell::processor::EqFilterSection;
using quenfold::trell::processor::EqFilterSettings;

constexpr double kSampleRate = 48000.0;
// At 48 kHz the 10 ms glide is 480 samples, so with 64 per block, blocksPerGlide is 480 / 64 + 1 =
// 7 + 1 = 8 blocks, or 512 samples, which covers the 480 of a glide.
constexpr int kBlockSize = 64;

// Every group on, the low-mid band with its all-pass. Times are per sample of one lane (per-sample
// path) or of both lanes (block path).
EqFilterSettings everythingOn (double gainOffsetDb)
{
    // The offset moves all four band gains together and leaves filters, frequencies and Q fixed:
    // an offset of 1.5 gives low 5.5, low-mid 6.5, high-mid -4.5 and high 4.5 dB.
    EqFilterSettings s;
    s.hpfHz = 80.0;
    s.lpfHz = 14000.0;
    s.lowGainDb = 4.0 + gainOffsetDb;
    s.lowFreqHz = 110.0;
    s.lowMidGainDb = 5.0 + gainOffsetDb;
    s.lowMidFreqHz = 950.0;
    s.lowMidQ = 1.2;
    s.highMidGainDb = -6.0 + gainOffsetDb;
    s.highMidFreqHz = 3200.0;
    s.highGainDb = 3.0 + gainOffsetDb;
    s.highFreqHz = 9000.0;
    s.eqIn = true;
    return s;
}

struct Fixture
{
    Fixture()
    {
        section.prepare (kSampleRate);
        section.updateFromSettings (everythingOn (0.0));
        section.reset();
        // Seed 7 makes the 64 values the same in every run, and the same as BlockFixture's first
        // lane, which draws from the same seed in the same order.
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        for (auto& x : input)
            x = noise (random);
    }

    // The section keeps its state from call to call while the same 64 input samples repeat;
    // summing the outputs gives DoNotOptimize one value that depends on every sample.
    float runBlock()
    {
        auto sum = 0.0f;
        for (const auto x : input)
            sum += section.processEqSample (section.processFilterSample (x));
        return sum;
    }

    EqFilterSection section;
    std::array<float, kBlockSize> input {};
};

void reportPerSample (benchmark::State& state, std::int64_t samplesPerIteration)
{
    // Items are samples, iterations times samples per iteration; kIsRate with kInvert turns that
    // count into seconds per sample.
    state.SetItemsProcessed (state.iterations() * samplesPerIteration);
    state.counters["time_per_sample"] =
        benchmark::Counter (static_cast<double> (state.iterations() * samplesPerIteration),
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Settings unchanged: every stage on its target.
void eqFilterSectionSettled (benchmark::State& state)
{
    Fixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize (f.runBlock());
    reportPerSample (state, kBlockSize);
}
BENCHMARK (eqFilterSectionSettled);

// One gain change on every band, then the whole 10 ms glide.
void eqFilterSectionGliding (benchmark::State& state)
{
    Fixture f;
    constexpr int blocksPerGlide = 480 / kBlockSize + 1;
    auto offset = 0.0;
    for (auto _ : state)
    {
        // Starting from 0 the offset goes 1.5, -1.5, 1.5, so each iteration moves every band by 3
        // dB and sets off a fresh glide.
        offset = offset > 0.0 ? -1.5 : 1.5;
        f.section.updateFromSettings (everythingOn (offset));
        for (int b = 0; b < blocksPerGlide; ++b)
            benchmark::DoNotOptimize (f.runBlock());
    }
    reportPerSample (state, kBlockSize * blocksPerGlide);
}
BENCHMARK (eqFilterSectionGliding);

// Gain automation on every band: each block restarts the glides.
void eqFilterSectionAutomated (benchmark::State& state)
{
    Fixture f;
    auto offset = 0.0;
    for (auto _ : state)
    {
        // The offset climbs by 0.05 dB per block and drops to -3.0 once it passes 3.0, so every
        // block gets a new target before the previous glide has ended.
        offset = offset > 3.0 ? -3.0 : offset + 0.05;
        f.section.updateFromSettings (everythingOn (offset));
        benchmark::DoNotOptimize (f.runBlock());
    }
    reportPerSample (state, kBlockSize);
}
BENCHMARK (eqFilterSectionAutomated);
// The block path: two lanes side by side (filters and equaliser), as a linked pair runs them.
struct BlockFixture
{
    BlockFixture()
    {
        for (auto& section : sections)
        {
            section.prepare (kSampleRate);
            section.updateFromSettings (everythingOn (0.0));
            section.reset();
        }
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        for (auto& channel : input)
            for (auto& x : channel)
                x = noise (random);
    }

    void update (double gainOffsetDb)
    {
        for (auto& section : sections)
            section.updateFromSettings (everythingOn (gainOffsetDb));
    }

    float runBlock()
    {
        std::array<EqFilterSection::BlockPart, 2> slots {};
        for (std::size_t s = 0; s < slots.size(); ++s)
        {
            // io is refilled from input each block because it is the buffer handed to processBlock
            // and read back; reusing it as it stands would feed the previous block's output in
            // again.
            io[s] = input[s];
            slots[s] = { &sections[s], true, true, io[s].data() };
        }
        EqFilterSection::processBlock (slots.data(), static_cast<int> (slots.size()), kBlockSize, *workspace);
        // One sample from each lane, so neither lane's output goes unused.
        return io[0][0] + io[1][kBlockSize - 1];
    }

    std::array<EqFilterSection, 2> sections;
    std::unique_ptr<EqFilterSection::BlockWorkspace> workspace = std::make_unique<EqFilterSection::BlockWorkspace>();
    std::array<std::array<float, kBlockSize>, 2> input {}, io {};
};

void eqFilterSectionBlockSettled (benchmark::State& state)
{
    BlockFixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize (f.runBlock());
    reportPerSample (state, kBlockSize);
}
BENCHMARK (eqFilterSectionBlockSettled);

void eqFilterSectionBlockGliding (benchmark::State& state)
{
    BlockFixture f;
    constexpr int blocksPerGlide = 480 / kBlockSize + 1;
    auto offset = 0.0;
    for (auto _ : state)
    {
        offset = offset > 0.0 ? -1.5 : 1.5;
        f.update (offset);
        for (int b = 0; b < blocksPerGlide; ++b)
            benchmark::DoNotOptimize (f.runBlock());
    }
    reportPerSample (state, kBlockSize * blocksPerGlide);
}
BENCHMARK (eqFilterSectionBlockGliding);

void eqFilterSectionBlockAutomated (benchmark::State& state)
{
    BlockFixture f;
    auto offset = 0.0;
    for (auto _ : state)
    {
        offset = offset > 3.0 ? -3.0 : offset + 0.05;
        f.update (offset);
        benchmark::DoNotOptimize (f.runBlock());
    }
    reportPerSample (state, kBlockSize);
}
BENCHMARK (eqFilterSectionBlockAutomated);

// As a linked pair's front ends run when the key has its own filters: both lanes' main sections
// (filters and equaliser) and their key sections (filters alone), over blocks of the given size.
void eqFilterSectionBlockWithKeys (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    std::array<EqFilterSection, 4> sections;
    for (auto& section : sections)
    {
        section.prepare (kSampleRate);
        section.updateFromSettings (everythingOn (0.0));
        section.reset();
    }
    const auto workspace = std::make_unique<EqFilterSection::BlockWorkspace>();
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    // A second of noise per lane, played in turn.
    constexpr auto kSourceLength = static_cast<std::size_t> (kSampleRate);
    // Each of the four slots has its own second of noise, 48000 samples, and an io block of the
    // benchmark's size.
    std::array<std::vector<float>, 4> source, io;
    for (std::size_t s = 0; s < io.size(); ++s)
    {
        source[s].resize (kSourceLength);
        for (auto& x : source[s])
            x = noise (random);
        io[s].resize (static_cast<std::size_t> (blockSize));
    }
    std::size_t position = 0;
    for (auto _ : state)
    {
        // Restarts before a block would run past the end: 48000 is 1500 blocks of 32 and 375 of
        // 128, so both sizes use the whole second.
        if (position + io[0].size() > kSourceLength)
            position = 0;
        std::array<EqFilterSection::BlockPart, 4> slots {};
        for (std::size_t s = 0; s < slots.size(); ++s)
            slots[s] = { &sections[s], true, s % 2 == 0, io[s].data(), source[s].data() + position };
        position += io[0].size();
        EqFilterSection::processBlock (slots.data(), static_cast<int> (slots.size()), blockSize, *workspace);
        benchmark::DoNotOptimize (io[0][0] + io[3][0]);
    }
    reportPerSample (state, blockSize);
}
BENCHMARK (eqFilterSectionBlockWithKeys)->Arg (32)->Arg (128);
} // namespace
