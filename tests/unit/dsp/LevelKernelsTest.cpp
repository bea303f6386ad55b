// The dynamics' level and gain conversions over blocks against their single-value forms: the
// per-sample paths take one value at a time, the block paths whole arrays (eight floats at a time
// where the processor has AVX2), and both must give the same bits for every input.
#include <gtest/gtest.h>

#include "processor/dsp/kernels/Dispatch.h"
#include "processor/dsp/kernels/LevelKernels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace kernels = quenfold::trell::processor::kernels;

namespace
{
// Inputs over the whole float range: a stride through every bit pattern, the values where the
// conversions change course (the floor of the magnitudes, the smallest normal power, the limits
// of the exponential), and the decibel range the dynamics work in on a fine grid.
std::vector<float> inputs()
{
    std::vector<float> values;
    for (std::uint64_t bits = 0; bits < (std::uint64_t { 1 } << 32); bits += 65521)
        values.push_back (std::bit_cast<float> (static_cast<std::uint32_t> (bits)));
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto smallest = std::numeric_limits<float>::min();
    for (const auto x : { 0.0f, -0.0f, 1.0f, -1.0f, 1.0e-20f, 1.0e-21f, smallest, smallest / 3.0f,
                          std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(), inf, -inf,
                          std::numeric_limits<float>::quiet_NaN(), 767.6f, -767.6f, 768.0f, -768.0f, 1.0e19f })
        for (const auto step : { -2, -1, 0, 1, 2 })
            values.push_back (
                std::bit_cast<float> (std::bit_cast<std::uint32_t> (x) + static_cast<std::uint32_t> (step)));
    for (int i = -1000000; i <= 100000; ++i)
        values.push_back (static_cast<float> (i) * 0.001f);
    return values;
}

template <typename Block, typename Single>
void expectBlockMatchesSingle (const char* name, Block block, Single single)
{
    SCOPED_TRACE (name);
    const auto in = inputs();
    const auto total = static_cast<int> (in.size());
    std::vector<float> out (in.size());
    // Runs of every length up to a few vectors and long ones, so that eight-float, four-float and
    // single values all take their share.
    for (int at = 0, run = 0; at < total; ++run)
    {
        const auto n = std::min (run % 38 == 37 ? 4099 : run % 38 + 1, total - at);
        block (in.data() + at, out.data() + at, n);
        at += n;
    }
    int mismatches = 0;
    for (std::size_t i = 0; i < in.size() && mismatches < 5; ++i)
    {
        const auto expected = single (in[i]);
        if (std::bit_cast<std::uint32_t> (out[i]) != std::bit_cast<std::uint32_t> (expected))
        {
            ADD_FAILURE() << "input " << in[i] << " (0x" << std::hex << std::bit_cast<std::uint32_t> (in[i]) << std::dec
                          << "): block " << out[i] << ", single " << expected;
            ++mismatches;
        }
    }
}

void expectAllMatch()
{
    expectBlockMatchesSingle (
        "decibels", [] (const float* in, float* out, int n) { kernels::levelKernels().decibels (in, out, n); },
        [] (float x) { return kernels::decibelsOfOne (x); });
    expectBlockMatchesSingle (
        "power decibels",
        [] (const float* in, float* out, int n) { kernels::levelKernels().powerDecibels (in, out, n); },
        [] (float x) { return kernels::powerDecibelsOfOne (x); });
    expectBlockMatchesSingle (
        "gains", [] (const float* in, float* out, int n) { kernels::levelKernels().gains (in, out, n); },
        [] (float x) { return kernels::gainOfOne (x); });
}
} // namespace

TEST (LevelKernels, BlockFormsGiveTheSingleValueFormsBitsForEveryInput)
{
    // The AVX2 forms where the processor has them, then the baseline forms as elsewhere.
    for (const auto avx2 : { true, false })
    {
        SCOPED_TRACE (avx2 ? "AVX2 forms" : "baseline forms");
        kernels::allowAvx2 (avx2);
        expectAllMatch();
        // The audio thread flushes denormals; the forms must agree there too.
        const juce::ScopedNoDenormals noDenormals;
        expectAllMatch();
    }
    kernels::allowAvx2 (true);
}

TEST (LevelKernels, MagnitudesUnderTheFloorAndNaNsTakeTheFloorsDecibels)
{
    // A NaN key or sample must meet the detectors as the floor, never as a NaN level.
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> under { nan, -nan, 0.0f, -0.0f, 1.0e-21f, -1.0f, -std::numeric_limits<float>::infinity() };
    for (const auto avx2 : { true, false })
    {
        SCOPED_TRACE (avx2 ? "AVX2 forms" : "baseline forms");
        kernels::allowAvx2 (avx2);
        const auto floorDb = kernels::decibelsOfOne (1.0e-20f);
        EXPECT_NEAR (floorDb, -400.0f, 0.001f);
        // Thirteen values: the AVX2 form takes eight, four and one, the baseline form four at a time
        // and one.
        std::vector<float> in (13);
        std::vector<float> out (in.size());
        for (const auto x : under)
        {
            std::fill (in.begin(), in.end(), x);
            kernels::levelKernels().decibels (in.data(), out.data(), static_cast<int> (in.size()));
            EXPECT_EQ (std::bit_cast<std::uint32_t> (kernels::decibelsOfOne (x)),
                       std::bit_cast<std::uint32_t> (floorDb))
                << x;
            for (const auto y : out)
                EXPECT_EQ (std::bit_cast<std::uint32_t> (y), std::bit_cast<std::uint32_t> (floorDb)) << x;
        }
    }
    kernels::allowAvx2 (true);
}
