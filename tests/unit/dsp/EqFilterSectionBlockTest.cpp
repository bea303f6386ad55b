#include "processor/dsp/EqFilterSection.h"
#include "processor/dsp/kernels/Dispatch.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace quenfold::trell::processor
{
namespace
{
EqFilterSettings everythingOn()
{
    EqFilterSettings s;
    s.hpfHz = 80.0;
    s.lpfHz = 12000.0;
    s.lowGainDb = 4.0;
    s.lowFreqHz = 100.0;
    s.lowMidGainDb = 5.0;
    s.lowMidFreqHz = 950.0; // with its all-pass stage
    s.lowMidQ = 1.0;
    s.highMidGainDb = 5.0;
    s.highMidFreqHz = 3000.0;
    s.highGainDb = 3.0;
    s.highFreqHz = 10000.0;
    s.eqIn = true;
    return s;
}

// What changes between two blocks of a case: gain-only moves glide the gain, the others the
// coefficients; a band switched off glides to the identity and then clears its stages.
enum class Change
{
    none,
    gains,
    frequencies,
    bandsOff,
    bandsOnAgain,
    eqOut,
    filtersOff,
    staggered, // glides that start in different blocks overlap in one section
    gainJumps, // gains jump across their whole range or creep by turns, glides starting as others run
};

void apply (EqFilterSettings& s, Change change, int block)
{
    const auto phase = static_cast<double> (block % 7) / 7.0;
    switch (change)
    {
        case Change::none:
            break;
        case Change::gains:
            s.lowGainDb = 6.0 * phase - 3.0;
            s.lowMidGainDb = -6.0 * phase + 2.0;
            s.highMidGainDb = 8.0 * phase - 4.0;
            s.highGainDb = -4.0 * phase + 2.0;
            break;
        case Change::frequencies:
            s.lowFreqHz = 60.0 + 200.0 * phase;
            s.highMidFreqHz = 1000.0 + 3000.0 * phase;
            s.hpfHz = 30.0 + 100.0 * phase;
            s.lpfHz = 8000.0 + 4000.0 * phase;
            break;
        case Change::bandsOff:
            if (block == 3)
                s.lowGainDb = s.lowMidGainDb = s.highMidGainDb = s.highGainDb = 0.0;
            break;
        case Change::bandsOnAgain:
            if (block == 3)
                s.lowGainDb = s.highGainDb = 0.0;
            if (block == 5)
                s = everythingOn();
            break;
        case Change::eqOut:
            s.eqIn = (block / 2) % 2 == 0;
            break;
        case Change::filtersOff:
            s.hpfHz = block % 4 < 2 ? 80.0 : 0.0;
            s.lpfHz = block % 4 < 2 ? 22000.0 : 12000.0;
            break;
        case Change::staggered:
            if (block % 2 == 0)
                s.lowFreqHz = 60.0 + 20.0 * (block % 5);
            else
                s.highMidFreqHz = 2000.0 + 500.0 * (block % 3);
            if (block % 3 == 0)
                s.lowMidGainDb = block % 2 == 0 ? 4.0 : -2.0;
            if (block % 5 == 1)
                s.lpfHz = s.lpfHz < 12000.0 ? 12000.0 : 9000.0;
            break;
        case Change::gainJumps:
            s.lowGainDb = block % 3 == 0 ? -16.5 : 16.5;
            s.lowMidGainDb = block % 2 == 0 ? -20.0 : 20.0;
            s.highMidGainDb = 20.0 - 0.001 * block;
            s.highGainDb = block % 5 < 2 ? -20.0 : 19.99 - 0.01 * block;
            break;
    }
}

struct Case
{
    double rate;
    int blockSize;
    Change change;
    bool filters;
    bool eq;
    float burst; // a value put into the input now and then (0: none)
    int eqSlots = EqFilterSection::kBlockParts; // the last ones run the equaliser, the others the filters
    bool resonant = false; // narrow bands up near the Nyquist frequency and low down
    bool separateSource = false; // the slots read their input from buffers of its own
};

// Every slot's block result against the same section run sample by sample: an error at least 80 dB
// below the block's level (never required below 1e-7).
void expectSameAsPerSample (const Case& c)
{
    SCOPED_TRACE (::testing::Message() << "rate " << c.rate << ", block " << c.blockSize << ", change "
                                       << static_cast<int> (c.change) << ", filters " << c.filters << ", eq " << c.eq
                                       << ", burst " << c.burst << ", equalisers " << c.eqSlots << ", resonant "
                                       << c.resonant << ", separate source " << c.separateSource);
    const juce::ScopedNoDenormals noDenormals;
    constexpr int kSlots = EqFilterSection::kBlockParts;
    auto workspace = std::make_unique<EqFilterSection::BlockWorkspace>();
    std::array<EqFilterSection, kSlots> fast;
    std::array<EqFilterSection, kSlots> reference;
    std::array<EqFilterSettings, kSlots> settings;
    for (int s = 0; s < kSlots; ++s)
    {
        auto& setting = settings[static_cast<std::size_t> (s)];
        setting = everythingOn();
        if (c.resonant)
        {
            setting.lowFreqHz = 40.0;
            setting.lowMidQ = 2.5;
            setting.highMidFreqHz = 7000.0;
            setting.highMidQ = 2.5;
            setting.highFreqHz = 22000.0;
            setting.highBell = true;
        }
        // Each slot its own coefficients.
        setting.lowMidFreqHz += 100.0 * s;
        setting.highGainDb -= s;
        fast[static_cast<std::size_t> (s)].prepare (c.rate);
        fast[static_cast<std::size_t> (s)].updateFromSettings (setting);
        fast[static_cast<std::size_t> (s)].reset();
        reference[static_cast<std::size_t> (s)] = fast[static_cast<std::size_t> (s)];
    }

    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    const auto blocks = static_cast<int> (0.06 * c.rate) / c.blockSize + 8;
    std::vector<std::vector<float>> fastIo (kSlots), referenceIo (kSlots), sourceIo (kSlots);
    for (int block = 0; block < blocks; ++block)
    {
        std::array<EqFilterSection::BlockPart, kSlots> slots {};
        for (std::size_t s = 0; s < kSlots; ++s)
        {
            apply (settings[s], c.change, block);
            fast[s].updateFromSettings (settings[s]);
            reference[s].updateFromSettings (settings[s]);

            fastIo[s].resize (static_cast<std::size_t> (c.blockSize));
            for (auto& x : fastIo[s])
                x = noise (random);
            if ((std::abs (c.burst) > 0.0f || std::isnan (c.burst)) && block % 5 == 2)
                fastIo[s][static_cast<std::size_t> (c.blockSize / 2)] = c.burst;
            referenceIo[s] = fastIo[s];
            // The last slot runs only one part, as a key section may.
            const auto last = s + 1 == kSlots;
            const auto withEq = c.eq && static_cast<int> (kSlots - 1 - s) < c.eqSlots;
            slots[s] = { &fast[s], withEq ? c.filters && ! (last && c.eq) : true, withEq, fastIo[s].data() };
            if (c.separateSource)
            {
                // What the output buffer held before must not matter.
                sourceIo[s] = fastIo[s];
                std::fill (fastIo[s].begin(), fastIo[s].end(), 1.0e6f);
                slots[s].source = sourceIo[s].data();
            }
        }

        EqFilterSection::processBlock (slots.data(), kSlots, c.blockSize, *workspace);

        for (std::size_t s = 0; s < kSlots; ++s)
        {
            auto& ref = reference[s];
            for (auto& x : referenceIo[s])
            {
                if (slots[s].filters)
                    x = ref.processFilterSample (x);
                if (slots[s].eq)
                    x = ref.processEqSample (x);
            }
            auto sum = 0.0;
            auto worst = 0.0;
            for (std::size_t i = 0; i < referenceIo[s].size(); ++i)
            {
                sum += static_cast<double> (referenceIo[s][i]) * referenceIo[s][i];
                worst = std::max (worst, std::abs (static_cast<double> (fastIo[s][i]) - referenceIo[s][i]));
            }
            const auto rms = std::sqrt (sum / static_cast<double> (c.blockSize));
            ASSERT_LE (worst, std::max (1.0e-4 * rms, 1.0e-7)) << "slot " << s << ", block " << block;
        }
    }
}
} // namespace

TEST (EqFilterSectionBlock, MatchesThePerSamplePathThroughGlidesSwitchesAndBursts)
{
    const Change changes[] { Change::none,         Change::gains, Change::frequencies, Change::bandsOff,
                             Change::bandsOnAgain, Change::eqOut, Change::filtersOff,  Change::staggered };
    for (const auto change : changes)
        for (const auto blockSize : { 1, 7, 32, 128, 1000 })
            expectSameAsPerSample ({ 48000.0, blockSize, change, true, true, 0.0f });

    for (const auto rate : { 44100.0, 96000.0, 192000.0, 384000.0, 768000.0 })
        for (const auto change : changes)
            expectSameAsPerSample ({ rate, 128, change, true, true, 0.0f });

    for (const auto& [filters, eq] : { std::pair { true, false }, std::pair { false, true } })
        for (const auto change : changes)
            expectSameAsPerSample ({ 48000.0, 64, change, filters, eq, 0.0f });

    // One or two equalisers among filter-only slots, as a pair's lanes with their keys run.
    for (const auto eqSlots : { 1, 2 })
    {
        for (const auto change : changes)
            for (const auto blockSize : { 1, 2, 3, 4, 7, 32, 128, 1000 })
                expectSameAsPerSample ({ 48000.0, blockSize, change, true, true, 0.0f, eqSlots });
        for (const auto rate : { 44100.0, 768000.0 })
            for (const auto change : changes)
                expectSameAsPerSample ({ rate, 128, change, true, true, 0.0f, eqSlots });
    }
}

TEST (EqFilterSectionBlock, GainJumpsAndCreepingGainsMatchThePerSamplePathAtTheEdgesOfTheRates)
{
    for (const auto rate : { 8000.0, 48000.0, 768000.0 })
        for (const auto resonant : { false, true })
            for (const auto blockSize : { 1, 5, 64, 100, 1000, 8192 })
                for (const auto eqSlots : { 2, EqFilterSection::kBlockParts })
                    expectSameAsPerSample ({ rate, blockSize, Change::gainJumps, true, true, 0.0f, eqSlots, resonant });
}

TEST (EqFilterSectionBlock, NonFiniteAndOverflowingInputClearTheStagesAsSampleBySample)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto burst : { nan, inf, -inf, 1.0e30f, 3.0e38f })
        for (const auto change : { Change::none, Change::gains, Change::bandsOff })
            for (const auto blockSize : { 1, 33, 128 })
                for (const auto eqSlots : { 2, EqFilterSection::kBlockParts })
                    for (const auto separateSource : { false, true })
                        expectSameAsPerSample (
                            { 48000.0, blockSize, change, true, true, burst, eqSlots, false, separateSource });
}

TEST (EqFilterSectionBlock, TinyValuesAreFlushedAsEachStageFlushesThem)
{
    // Down among the values the stages flush, the block's outputs follow the per-sample path sample
    // for sample: through a ring-down into silence, input below the flush after silence, and a short
    // burst after silence that fast stages carry down past the flush within one block; with the
    // stages still, and with them gliding on their lines all along.
    enum class Signal
    {
        ringDown,
        tinyAfterSilence,
        burstAfterSilence,
        tinyIntoRingDown, // input below the flush arriving while the stages ring down
    };
    enum class Slots
    {
        alike, // two equalisers with their filters and two filter-only slots, as a pair's lanes run
        fastStagesOnly, // the high band alone, no filters
        equalisersBesideKeys, // two equalisers without filters beside two filter-only slots
    };
    struct TinyCase
    {
        double rate;
        int blockSize;
        Signal signal;
        Slots slots;
        bool gliding; // frequencies move every block
    };
    std::vector<TinyCase> cases;
    for (const auto rate : { 48000.0, 768000.0 })
        for (const auto blockSize : { 64, 256 })
            for (const auto signal :
                 { Signal::ringDown, Signal::tinyAfterSilence, Signal::burstAfterSilence, Signal::tinyIntoRingDown })
                for (const auto slots : { Slots::alike, Slots::fastStagesOnly, Slots::equalisersBesideKeys })
                    for (const auto gliding : { false, true })
                        cases.push_back ({ rate, blockSize, signal, slots, gliding });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message()
                      << "rate " << c.rate << ", block " << c.blockSize << ", signal " << static_cast<int> (c.signal)
                      << ", slots " << static_cast<int> (c.slots) << ", gliding " << c.gliding);
        const juce::ScopedNoDenormals noDenormals;
        constexpr int kSlots = EqFilterSection::kBlockParts;
        auto workspace = std::make_unique<EqFilterSection::BlockWorkspace>();
        std::array<EqFilterSection, kSlots> fast;
        std::array<EqFilterSettings, kSlots> allSettings;
        for (std::size_t s = 0; s < kSlots; ++s)
        {
            auto& settings = allSettings[s];
            settings = everythingOn();
            settings.highGainDb -= static_cast<double> (s);
            if (c.slots == Slots::fastStagesOnly)
            {
                settings.hpfHz = 0.0;
                settings.lpfHz = 22000.0;
                settings.lowGainDb = settings.lowMidGainDb = settings.highMidGainDb = 0.0;
                settings.highFreqHz = 16000.0;
            }
            fast[s].prepare (c.rate);
            fast[s].updateFromSettings (settings);
            fast[s].reset();
        }
        auto reference = fast;

        std::mt19937 random (11);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        const auto loudBlocks = static_cast<int> (0.01 * c.rate) / c.blockSize + 1;
        const auto blocks = static_cast<int> (0.15 * c.rate) / c.blockSize + loudBlocks;
        std::array<std::vector<float>, kSlots> fastIo, referenceIo;
        for (int block = 0; block < blocks; ++block)
        {
            std::array<EqFilterSection::BlockPart, kSlots> slots {};
            for (std::size_t s = 0; s < kSlots; ++s)
            {
                if (c.gliding)
                {
                    allSettings[s].highFreqHz = block % 2 == 0 ? 15000.0 : 16000.0;
                    allSettings[s].lowMidFreqHz = block % 2 == 0 ? 900.0 : 950.0;
                    fast[s].updateFromSettings (allSettings[s]);
                    reference[s].updateFromSettings (allSettings[s]);
                }
                auto& io = fastIo[s];
                io.assign (static_cast<std::size_t> (c.blockSize), 0.0f);
                const auto last = block == blocks - 1;
                if ((c.signal == Signal::ringDown || c.signal == Signal::tinyIntoRingDown) && block < loudBlocks)
                    for (auto& x : io)
                        x = noise (random);
                if (c.signal == Signal::tinyIntoRingDown && block >= loudBlocks)
                    for (auto& x : io)
                        x = 1.0e-21f * noise (random);
                if (c.signal == Signal::tinyAfterSilence && (block % 3 == 2 || last))
                    io[3] = 1.0e-30f * noise (random);
                if (c.signal == Signal::burstAfterSilence && (block % 7 == 6 || last))
                    for (std::size_t i = 0; i < 8; ++i)
                        io[i] = noise (random);
                referenceIo[s] = io;
                const auto withFilters = c.slots == Slots::alike || (c.slots == Slots::equalisersBesideKeys && s >= 2);
                slots[s] = { &fast[s], withFilters, s < 2, io.data() };
            }

            EqFilterSection::processBlock (slots.data(), kSlots, c.blockSize, *workspace);

            for (std::size_t s = 0; s < kSlots; ++s)
                for (std::size_t i = 0; i < referenceIo[s].size(); ++i)
                {
                    auto x = referenceIo[s][i];
                    if (slots[s].filters)
                        x = reference[s].processFilterSample (x);
                    if (slots[s].eq)
                        x = reference[s].processEqSample (x);
                    ASSERT_LE (std::abs (fastIo[s][i] - x), 1.0e-4f * std::abs (x))
                        << "slot " << s << ", block " << block << ", sample " << i << ": " << fastIo[s][i]
                        << " against " << x;
                }
        }
    }
}

TEST (EqFilterSectionBlock, AFilterSwitchedOffPassesTinyValuesOnOnceItsGlideEnds)
{
    // Once its glide to off ends, a filter passes its input on as it is, values below the flush
    // included: the block path must too, from the sample the glide ends at, in only the lanes whose
    // filters were switched off.
    for (const auto rate : { 48000.0, 705600.0 })
        for (const auto blockSize : { 100, 256 })
        {
            SCOPED_TRACE (::testing::Message() << "rate " << rate << ", block " << blockSize);
            const juce::ScopedNoDenormals noDenormals;
            constexpr int kSlots = EqFilterSection::kBlockParts;
            auto workspace = std::make_unique<EqFilterSection::BlockWorkspace>();
            std::array<EqFilterSection, kSlots> fast;
            std::array<EqFilterSettings, kSlots> allSettings;
            for (std::size_t s = 0; s < kSlots; ++s)
            {
                allSettings[s] = everythingOn();
                fast[s].prepare (rate);
                fast[s].updateFromSettings (allSettings[s]);
                fast[s].reset();
            }
            auto reference = fast;

            std::mt19937 random (5);
            std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
            const auto loudBlocks = 4;
            const auto blocks = static_cast<int> (0.05 * rate) / blockSize + loudBlocks;
            std::array<std::vector<float>, kSlots> fastIo, referenceIo;
            for (int block = 0; block < blocks; ++block)
            {
                std::array<EqFilterSection::BlockPart, kSlots> slots {};
                for (std::size_t s = 0; s < kSlots; ++s)
                {
                    // Slots 0 and 2 switch both filters off; 1 and 3 keep theirs.
                    if (block == loudBlocks && s % 2 == 0)
                    {
                        allSettings[s].hpfHz = 0.0;
                        allSettings[s].lpfHz = 22000.0;
                        fast[s].updateFromSettings (allSettings[s]);
                        reference[s].updateFromSettings (allSettings[s]);
                    }
                    auto& io = fastIo[s];
                    io.assign (static_cast<std::size_t> (blockSize), 0.0f);
                    for (std::size_t i = 0; i < io.size(); ++i)
                    {
                        if (block < loudBlocks)
                            io[i] = noise (random);
                        else if ((static_cast<std::size_t> (block * blockSize) + i) % 97 == 0)
                            io[i] = 6.5e-21f;
                    }
                    referenceIo[s] = io;
                    slots[s] = { &fast[s], true, false, io.data() };
                }

                EqFilterSection::processBlock (slots.data(), kSlots, blockSize, *workspace);

                for (std::size_t s = 0; s < kSlots; ++s)
                    for (std::size_t i = 0; i < referenceIo[s].size(); ++i)
                    {
                        const auto x = reference[s].processFilterSample (referenceIo[s][i]);
                        ASSERT_LE (std::abs (fastIo[s][i] - x), 1.0e-4f * std::abs (x))
                            << "slot " << s << ", block " << block << ", sample " << i << ": " << fastIo[s][i]
                            << " against " << x;
                    }
            }
        }
}

TEST (EqFilterSectionBlock, AGlideThatRingsOnNearNyquistMatchesThePerSamplePath)
{
    // At 8 kHz a move of the low-mid q glides the gains of the band's other stages, and one step's
    // design lies within 1e-15 of the point halfway between two floats; the high-mid band, close to
    // the Nyquist frequency with a q of 2.6, rings on any coefficient that rounds the other way.
    const juce::ScopedNoDenormals noDenormals;
    auto workspace = std::make_unique<EqFilterSection::BlockWorkspace>();
    EqFilterSettings s;
    s.lpfHz = 14013.152258619388;
    s.lowFreqHz = 109.08704179857109;
    s.lowMidGainDb = -2.5907478723669577;
    s.lowMidFreqHz = 1437.4451479603442;
    s.lowMidQ = 0.55750340087237171;
    s.highMidGainDb = -0.63496892348050604;
    s.highMidFreqHz = 5808.6550467009802;
    s.highMidQ = 2.5941135473314501;
    s.highGainDb = -0.71471467639013175;
    s.highFreqHz = 2377.0563081470937;
    s.highBell = true;
    s.eqIn = true;
    s.eqStyle = 0;
    EqFilterSection fast;
    fast.prepare (8000.0);
    fast.updateFromSettings (s);
    fast.reset();
    auto reference = fast;

    // Noise, silence, then the move and noise on into a quiet stretch.
    const int sizes[] { 600, 2771, 45, 55, 62, 513 };
    for (int block = 0; block < 6; ++block)
    {
        if (block == 2)
        {
            s.lowMidQ = 0.50797101905238307;
            fast.updateFromSettings (s);
            reference.updateFromSettings (s);
        }
        std::vector<float> io (static_cast<std::size_t> (sizes[block]));
        std::mt19937 random (static_cast<unsigned> (block));
        std::normal_distribution<float> noise (0.0f, 0.3f);
        for (auto& x : io)
            x = block % 2 == 1 ? 0.0f : noise (random);
        auto expected = io;
        const EqFilterSection::BlockPart slot { &fast, true, true, io.data() };
        EqFilterSection::processBlock (&slot, 1, sizes[block], *workspace);
        for (auto& x : expected)
            x = reference.processEqSample (reference.processFilterSample (x));

        auto sum = 0.0;
        auto worst = 0.0;
        for (std::size_t i = 0; i < io.size(); ++i)
        {
            sum += static_cast<double> (expected[i]) * expected[i];
            worst = std::max (worst, std::abs (static_cast<double> (io[i]) - expected[i]));
        }
        const auto rms = std::sqrt (sum / static_cast<double> (io.size()));
        EXPECT_LE (worst, std::max (1.0e-4 * rms, 1.0e-7)) << "block " << block << ", level " << rms;
    }
}

TEST (EqFilterSectionBlock, GainGlidesRedesignTheirStagesAsTheSingleStepsDo)
{
    // A gain glide advanced a run of samples at a time gives each sample exactly the design one step
    // at a time gives it, and lands on the same target: handed over sample by sample, or written
    // into rows of coefficients (one lane, or a linked pair's two) and nowhere else.
    struct GlideCase
    {
        BiquadType type;
        float frequencyHz;
        float q;
        float fromDb;
        float toDb;
    };
    const GlideCase cases[] {
        { BiquadType::peaking, 1000.0f, 0.9f, -20.0f, 20.0f },
        { BiquadType::peaking, 60.0f, 4.0f, 3.0f, 2.5f },
        { BiquadType::lowShelf, 100.0f, 0.5f, 16.5f, -16.5f },
        { BiquadType::lowShelf, 400.0f, 0.7f, 0.0f, 0.1f },
        { BiquadType::highShelf, 9000.0f, 0.42f, -6.0f, 12.0f },
        { BiquadType::highShelf, 3000.0f, 0.5f, 0.0f, -20.0f },
        { BiquadType::peaking, 3900.0f, 8.0f, 20.0f, 19.99f }, // resonant, near the Nyquist frequency at 8 kHz
        { BiquadType::lowPass, 5000.0f, 0.7f, 0.0f, 3.0f }, // a gain that designs nothing
        // At 8 kHz its 29th step's b0 lies 1.3e-15 from a point halfway between two floats.
        { BiquadType::peaking, 1437.44519f, 0.9f, 0.751425147f, 0.723428249f },
        // At 768 kHz a value of step 5088 (step 1732) lies so near a point halfway between two floats that
        // the designs made together, two or four steps at a time, would round it the other way.
        { BiquadType::highShelf, 6215.14209f, 1.70968723f, -1.19001007f, -2.08069706f },
        { BiquadType::lowShelf, 5180.37402f, 1.50482321f, -17.9707947f, -18.7520618f },
    };
    enum class Writer
    {
        samples,
        rows,
        pairedRows,
    };
    constexpr std::size_t kStride = 20; // five coefficients of four lanes
    constexpr std::size_t kLane = 1;
    constexpr float kUntouched = 1234.5f;
    // Each writer with the designs made two steps at a time, and four where the processor can.
    const struct Restore
    {
        ~Restore() { kernels::allowAvx2 (true); }
    } restore;
    const auto fourAvailable = kernels::avx2Available();
    std::vector<std::pair<Writer, bool>> ways;
    for (const auto four : { false, true })
        for (const auto writer : { Writer::samples, Writer::rows, Writer::pairedRows })
            if (fourAvailable || ! four)
                ways.emplace_back (writer, four);
    for (const auto rate : { 8000.0, 44100.0, 768000.0 })
        for (const auto& c : cases)
            for (const auto run : { 1, 7, 32, 63, 100, 129 })
                for (const auto& [writer, four] : ways)
                {
                    kernels::allowAvx2 (four);
                    SCOPED_TRACE (::testing::Message()
                                  << "rate " << rate << ", type " << static_cast<int> (c.type) << ", " << c.fromDb
                                  << " to " << c.toDb << " dB, runs of " << run << ", writer "
                                  << static_cast<int> (writer) << ", four steps " << four);
                    const auto frequency = std::min (c.frequencyHz, static_cast<float> (0.49 * rate));
                    SmoothedBiquad single;
                    single.prepare (rate);
                    single.setParameters ({ static_cast<std::uint8_t> (c.type), frequency, c.q, c.fromDb });
                    single.snap();
                    single.setParameters ({ static_cast<std::uint8_t> (c.type), frequency, c.q, c.toDb });
                    auto block = single;
                    ASSERT_TRUE (block.isGliding());

                    // A row before and after the run's rows, which nothing may touch.
                    const auto size = static_cast<std::size_t> (run);
                    std::vector<BiquadCoefficients> designs (size);
                    std::vector<float> rows ((size + 2) * kStride);
                    const auto length = block.getGlideLength() + 3;
                    for (int done = 0; done < length; done += run)
                    {
                        std::fill (rows.begin(), rows.end(), kUntouched);
                        auto* first = rows.data() + kStride + kLane;
                        if (writer == Writer::samples)
                            EXPECT_EQ (block.advanceGlides (run, [&designs] (int i, const BiquadCoefficients& d)
                                                            { designs[static_cast<std::size_t> (i)] = d; }),
                                       -1);
                        else
                            EXPECT_EQ (block.writeGlides (run, first, kStride, 4, writer == Writer::pairedRows), -1);

                        for (std::size_t i = 0; i < size; ++i)
                        {
                            single.advanceGlides();
                            const auto& e = single.getCurrent();
                            const auto* row = first + i * kStride;
                            const auto d = writer == Writer::samples
                                               ? designs[i]
                                               : BiquadCoefficients { row[0], row[4], row[8], row[12], row[16] };
                            ASSERT_TRUE (d == e)
                                << "sample " << done + static_cast<int> (i) << ": b0 " << d.b0 << " against " << e.b0
                                << ", b1 " << d.b1 << " against " << e.b1 << ", b2 " << d.b2 << " against " << e.b2
                                << ", a1 " << d.a1 << " against " << e.a1 << ", a2 " << d.a2 << " against " << e.a2;
                            for (std::size_t k = 0; k < 5; ++k)
                            {
                                // The lane beside: the pair's other lane, or not written.
                                const auto beside = row[4 * k + 1];
                                const auto expected = writer == Writer::pairedRows ? row[4 * k] : kUntouched;
                                if (writer != Writer::samples)
                                {
                                    ASSERT_EQ (beside, expected) << "sample " << done + static_cast<int> (i);
                                }
                            }
                        }
                        for (std::size_t k = 0; k < kStride; ++k)
                        {
                            ASSERT_EQ (rows[k], kUntouched) << "before sample " << done;
                            ASSERT_EQ (rows[(size + 1) * kStride + k], kUntouched) << "after sample " << done + run;
                        }
                        EXPECT_FLOAT_EQ (block.getGlideGainDb(), single.getGlideGainDb());
                    }
                    EXPECT_FALSE (block.isGliding());
                    EXPECT_TRUE (block.getCurrent() == single.getCurrent());
                    EXPECT_TRUE (block.getCurrent() == block.getTarget());
                }
}
} // namespace quenfold::trell::processor

namespace quenfold::trell::processor
{
namespace
{
// What happens to the sections between two blocks of a run that keeps its setup.
enum class SetupChange
{
    frequency, // a coefficient glide, then still again on the new coefficients
    gain, // a gain glide
    bandOff,
    bandOn,
    style,
    filtersOff,
    rate,
    reset, // in the middle of a glide
    restore, // back to a copy saved at the start of a glide that has since ended
    perSample, // a few blocks sample by sample, one with a NaN that clears the states
    otherSlots, // the workspace runs another section between the blocks
};

struct SetupCase
{
    SetupChange change;
    int eqSlots; // the first ones run the equaliser and the filters, the others the filters
};

void expectKeptSetupFollows (const SetupCase& c)
{
    SCOPED_TRACE (::testing::Message() << "change " << static_cast<int> (c.change) << ", equalisers " << c.eqSlots);
    const juce::ScopedNoDenormals noDenormals;
    constexpr int kSlots = EqFilterSection::kBlockParts;
    constexpr int kBlock = 32;
    constexpr int kChangeBlock = 6;
    auto workspace = std::make_unique<EqFilterSection::BlockWorkspace>();
    std::array<EqFilterSection, kSlots + 1> fast; // the last one for the other run
    std::array<EqFilterSettings, kSlots + 1> settings;
    for (std::size_t s = 0; s < fast.size(); ++s)
    {
        settings[s] = everythingOn();
        settings[s].lowMidFreqHz += 100.0 * static_cast<double> (s);
        settings[s].highGainDb -= static_cast<double> (s);
        fast[s].prepare (48000.0);
        fast[s].updateFromSettings (settings[s]);
        fast[s].reset();
    }
    auto reference = fast;
    auto savedFast = fast;
    auto savedReference = reference;

    const auto update = [&] (std::size_t s)
    {
        fast[s].updateFromSettings (settings[s]);
        reference[s].updateFromSettings (settings[s]);
    };

    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::array<std::vector<float>, kSlots + 1> fastIo, referenceIo;
    for (int block = 0; block < 60; ++block)
    {
        for (std::size_t s = 0; s < fast.size(); ++s)
        {
            fastIo[s].resize (kBlock);
            for (auto& x : fastIo[s])
                x = noise (random);
            referenceIo[s] = fastIo[s];
        }

        for (std::size_t s = 0; s < kSlots; ++s)
        {
            switch (c.change)
            {
                case SetupChange::frequency:
                    if (block == kChangeBlock)
                        settings[s].highMidFreqHz = 1200.0;
                    break;
                case SetupChange::gain:
                    if (block == kChangeBlock)
                        settings[s].lowMidGainDb = -7.0;
                    break;
                case SetupChange::bandOff:
                    if (block == kChangeBlock)
                        settings[s].highMidGainDb = 0.0;
                    break;
                case SetupChange::bandOn:
                    if (block == 0)
                        settings[s].highGainDb = 0.0;
                    if (block == kChangeBlock)
                        settings[s].highGainDb = 6.0;
                    break;
                case SetupChange::style:
                    if (block == kChangeBlock)
                        settings[s].eqStyle = 0;
                    break;
                case SetupChange::filtersOff:
                    if (block == kChangeBlock)
                        settings[s].hpfHz = 0.0;
                    if (block == 2 * kChangeBlock)
                        settings[s].lpfHz = 22000.0;
                    break;
                case SetupChange::rate:
                    if (block == kChangeBlock)
                    {
                        fast[s].prepare (96000.0);
                        reference[s].prepare (96000.0);
                    }
                    break;
                case SetupChange::reset:
                    if (block == kChangeBlock)
                        settings[s].lowFreqHz = 300.0;
                    if (block == kChangeBlock + 3)
                    {
                        fast[s].reset();
                        reference[s].reset();
                    }
                    break;
                case SetupChange::restore:
                    if (block == kChangeBlock)
                    {
                        settings[s].lowMidFreqHz = 1500.0;
                        update (s);
                        savedFast[s] = fast[s];
                        savedReference[s] = reference[s];
                    }
                    if (block == 4 * kChangeBlock)
                    {
                        fast[s] = savedFast[s];
                        reference[s] = savedReference[s];
                    }
                    break;
                case SetupChange::perSample:
                case SetupChange::otherSlots:
                    break;
            }
            // A new rate takes no new settings: the sections redesign themselves.
            if (c.change != SetupChange::rate)
                update (s);
        }

        std::array<EqFilterSection::BlockPart, kSlots> slots {};
        for (std::size_t s = 0; s < kSlots; ++s)
        {
            const auto withEq = static_cast<int> (s) < c.eqSlots;
            slots[s] = { &fast[s], true, withEq, fastIo[s].data() };
        }
        const auto perSample = c.change == SetupChange::perSample && block >= kChangeBlock && block < kChangeBlock + 3;
        if (perSample)
        {
            if (block == kChangeBlock + 1)
                fastIo[0][5] = referenceIo[0][5] = std::numeric_limits<float>::quiet_NaN();
            for (std::size_t s = 0; s < kSlots; ++s)
                for (auto& x : fastIo[s])
                {
                    x = fast[s].processFilterSample (x);
                    if (slots[s].eq)
                        x = fast[s].processEqSample (x);
                }
        }
        else
        {
            EqFilterSection::processBlock (slots.data(), kSlots, kBlock, *workspace);
        }

        if (c.change == SetupChange::otherSlots && block >= kChangeBlock)
        {
            // One section alone through the same workspace, gliding now and then.
            auto& other = settings[kSlots];
            if (block % 20 == kChangeBlock)
                other.highMidFreqHz = other.highMidFreqHz > 2000.0 ? 1500.0 : 3500.0;
            update (kSlots);
            const EqFilterSection::BlockPart slot { &fast[kSlots], false, true, fastIo[kSlots].data() };
            EqFilterSection::processBlock (&slot, 1, kBlock, *workspace);
            for (auto& x : referenceIo[kSlots])
                x = reference[kSlots].processEqSample (x);
            for (std::size_t i = 0; i < kBlock; ++i)
                ASSERT_NEAR (fastIo[kSlots][i], referenceIo[kSlots][i], 1.0e-4f) << "other section, block " << block;
        }

        for (std::size_t s = 0; s < kSlots; ++s)
        {
            auto sum = 0.0;
            auto worst = 0.0;
            for (std::size_t i = 0; i < kBlock; ++i)
            {
                auto x = referenceIo[s][i];
                x = reference[s].processFilterSample (x);
                if (slots[s].eq)
                    x = reference[s].processEqSample (x);
                sum += static_cast<double> (x) * x;
                worst = std::max (worst, std::abs (static_cast<double> (fastIo[s][i]) - x));
            }
            const auto rms = std::sqrt (sum / kBlock);
            ASSERT_LE (worst, std::max (1.0e-4 * rms, 1.0e-7)) << "slot " << s << ", block " << block;
        }
    }
}
} // namespace

TEST (EqFilterSectionBlock, ARunKeepsItsSetupOnlyUntilASectionChanges)
{
    // A run in which no stage glides keeps its setup for the runs after it; every way a section
    // changes between blocks is seen by the next run.
    const SetupChange changes[] { SetupChange::frequency, SetupChange::gain,      SetupChange::bandOff,
                                  SetupChange::bandOn,    SetupChange::style,     SetupChange::filtersOff,
                                  SetupChange::rate,      SetupChange::reset,     SetupChange::restore,
                                  SetupChange::perSample, SetupChange::otherSlots };
    for (const auto change : changes)
        for (const auto eqSlots : { 2, EqFilterSection::kBlockParts })
            expectKeptSetupFollows ({ change, eqSlots });
}
} // namespace quenfold::trell::processor

namespace quenfold::trell::processor
{
namespace
{
// Which slots have which filters on.
enum class Filters
{
    all,
    someOff, // the first slot without its low cut, the last without its high cut
    noLowCut, // no slot has its low cut on
};

struct WidthCase
{
    int blockSize;
    int eqSlots; // the first ones run the equaliser, all of them the filters
    bool low, lowMid, highMid, high; // the bands on
    bool gliding; // the frequencies move now and then
    bool ringDown; // noise, then values about the flush now and then
    Filters filters = Filters::all;
};

// Every slot's output of a run of blocks, with the eight-lane forms allowed or not.
std::vector<float> runWithWidth (const WidthCase& c, bool wide)
{
    struct Width
    {
        explicit Width (bool allowed) { kernels::allowAvx2 (allowed); }
        ~Width() { kernels::allowAvx2 (true); }
    } width { wide };
    const juce::ScopedNoDenormals noDenormals;
    constexpr int kSlots = EqFilterSection::kBlockParts;
    constexpr double kRate = 48000.0;
    auto workspace = std::make_unique<EqFilterSection::BlockWorkspace>();
    std::array<EqFilterSection, kSlots> sections;
    std::array<EqFilterSettings, kSlots> settings;
    for (std::size_t s = 0; s < kSlots; ++s)
    {
        auto& setting = settings[s];
        setting = everythingOn();
        setting.lowGainDb = c.low ? 4.0 - static_cast<double> (s) : 0.0;
        setting.lowMidGainDb = c.lowMid ? 5.0 : 0.0;
        setting.lowMidFreqHz += 50.0 * static_cast<double> (s);
        setting.highMidGainDb = c.highMid ? -6.0 + static_cast<double> (s) : 0.0;
        setting.highGainDb = c.high ? 3.0 : 0.0;
        if (c.filters == Filters::noLowCut || (c.filters == Filters::someOff && s == 0))
            setting.hpfHz = 0.0;
        if (c.filters == Filters::someOff && s + 1 == kSlots)
            setting.lpfHz = 22000.0;
        sections[s].prepare (kRate);
        sections[s].updateFromSettings (setting);
        sections[s].reset();
    }

    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    // A ring-down takes long to reach the flush.
    const auto total = static_cast<int> ((c.ringDown ? 0.2 : 0.08) * kRate);
    std::vector<float> outputs;
    outputs.reserve (static_cast<std::size_t> (kSlots * total));
    std::array<std::vector<float>, kSlots> io;
    for (int done = 0, block = 0; done < total; done += c.blockSize, ++block)
    {
        const auto n = std::min (c.blockSize, total - done);
        std::array<EqFilterSection::BlockPart, kSlots> slots {};
        for (std::size_t s = 0; s < kSlots; ++s)
        {
            if (c.gliding && block % 3 == 0)
            {
                settings[s].lowMidFreqHz = block % 2 == 0 ? 700.0 : 760.0 + 10.0 * static_cast<double> (s);
                settings[s].highMidFreqHz = block % 2 == 0 ? 3000.0 : 2500.0;
                settings[s].lpfHz = block % 2 == 0 ? 12000.0 : 11000.0;
                sections[s].updateFromSettings (settings[s]);
            }
            io[s].resize (static_cast<std::size_t> (n));
            for (int i = 0; i < n; ++i)
            {
                const auto at = done + i;
                auto& x = io[s][static_cast<std::size_t> (i)];
                x = noise (random);
                if (c.ringDown && at >= 256)
                    x = at % 5 == 0 ? 4.0e-20f * x : 0.0f;
            }
            slots[s] = { &sections[s], true, static_cast<int> (s) < c.eqSlots, io[s].data() };
        }
        EqFilterSection::processBlock (slots.data(), kSlots, n, *workspace);
        for (const auto& samples : io)
            outputs.insert (outputs.end(), samples.begin(), samples.end());
    }
    return outputs;
}
} // namespace

TEST (EqFilterSectionBlock, EightLaneRowsGiveExactlyWhatFourLaneRowsGive)
{
    // Where the processor has AVX2, the rows of the equalisers run four to a vector: they must give
    // the four-lane forms' values bit for bit with any number of rows, in runs of any length, still
    // or on their lines, clear of the flushes or down among them.
    std::vector<WidthCase> cases;
    const bool bands[][4] { { true, true, true, true },    { true, false, false, true }, { false, true, false, false },
                            { false, false, true, false }, { true, true, false, false }, { false, false, true, true },
                            { true, false, true, true } };
    for (const auto& b : bands)
        for (const auto blockSize : { 1, 5, 8, 12, 16, 17, 32, 256, 1000 })
            for (const auto eqSlots : { 1, 2 })
                cases.push_back ({ blockSize, eqSlots, b[0], b[1], b[2], b[3], blockSize % 2 == 0, false });
    for (const auto blockSize : { 7, 64, 300 })
        for (const auto gliding : { false, true })
            for (const auto filters : { Filters::all, Filters::someOff, Filters::noLowCut })
                cases.push_back ({ blockSize, 2, true, true, true, true, gliding, true, filters });
    for (const auto filters : { Filters::someOff, Filters::noLowCut })
        for (const auto eqSlots : { 1, 2 })
            cases.push_back ({ 128, eqSlots, true, true, true, false, false, false, filters });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message()
                      << "block " << c.blockSize << ", equalisers " << c.eqSlots << ", bands " << c.low << c.lowMid
                      << c.highMid << c.high << ", gliding " << c.gliding << ", ring-down " << c.ringDown
                      << ", filters " << static_cast<int> (c.filters));
        const auto narrow = runWithWidth (c, false);
        const auto wide = runWithWidth (c, true);
        ASSERT_EQ (narrow.size(), wide.size());
        for (std::size_t i = 0; i < narrow.size(); ++i)
            ASSERT_EQ (std::bit_cast<std::uint32_t> (wide[i]), std::bit_cast<std::uint32_t> (narrow[i]))
                << "value " << i << ": " << wide[i] << " against " << narrow[i];
    }
}
} // namespace quenfold::trell::processor
