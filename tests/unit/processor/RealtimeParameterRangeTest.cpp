#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/RealtimeParameter.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using quenfold::trell::plugin::PluginProcessor;
using quenfold::trell::processor::RealtimeFloatParameter;

namespace
{
std::uint32_t bitsOf (float x)
{
    return std::bit_cast<std::uint32_t> (x);
}

// Values where range arithmetic goes wrong first: the ends and their neighbours, zeros, the
// smallest and largest floats, infinities, NaNs, then random bit patterns over every exponent.
std::vector<float> probeValues (float start, float end)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    std::vector<float> values { 0.0f,
                                -0.0f,
                                1.0f,
                                -1.0f,
                                0.5f,
                                std::numeric_limits<float>::denorm_min(),
                                -std::numeric_limits<float>::denorm_min(),
                                std::numeric_limits<float>::min(),
                                std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::lowest(),
                                inf,
                                -inf,
                                std::numeric_limits<float>::quiet_NaN(),
                                -std::numeric_limits<float>::quiet_NaN(),
                                std::nextafter (0.0f, 1.0f),
                                std::nextafter (1.0f, 0.0f),
                                std::nextafter (1.0f, 2.0f) };
    for (const auto edge : { start, end, (start + end) * 0.5f })
        for (const auto toward : { -inf, inf })
        {
            auto v = edge;
            for (int i = 0; i < 4; ++i, v = std::nextafter (v, toward))
                values.push_back (v);
        }
    for (int k = 0; k <= 4096; ++k)
        values.push_back (static_cast<float> (k) / 4096.0f);

    std::mt19937 random (20261214);
    std::uniform_real_distribution<float> inRange (start, end);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int i = 0; i < 20000; ++i)
    {
        values.push_back (std::bit_cast<float> (static_cast<std::uint32_t> (random())));
        values.push_back (inRange (random));
        values.push_back (unit (random));
    }
    return values;
}
} // namespace

// The processor's parameters convert their values inline where their range allows it: what the
// host, the tree and the state see must stay the framework's own conversions bit for bit.
TEST (RealtimeParameterRange, LinearRangesGiveTheFrameworkConversionsBitForBit)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;

    int linear = 0;
    for (auto* base : processor.getParameters())
    {
        auto* parameter = dynamic_cast<RealtimeFloatParameter*> (base);
        if (parameter == nullptr)
            continue;
        const auto& range = parameter->getLinearRange();
        if (! range)
            continue;
        ++linear;

        const auto& id = parameter->paramID;
        for (const auto v : probeValues (range->start, range->end))
        {
            ASSERT_EQ (bitsOf (range->toNormalised (v)),
                       bitsOf (parameter->juce::RangedAudioParameter::convertTo0to1 (v)))
                << id << " plain " << v << " bits " << bitsOf (v);
            ASSERT_EQ (bitsOf (range->toPlain (v)), bitsOf (parameter->juce::RangedAudioParameter::convertFrom0to1 (v)))
                << id << " normalised " << v << " bits " << bitsOf (v);
        }
    }
    // Gains, thresholds and frequencies are linear; the tapered ratio and release are not.
    EXPECT_GT (linear, 20);
    for (const auto* id : { "comp_ratio", "comp_release", "lane_b_comp_ratio", "lane_b_comp_release" })
    {
        const auto* parameter = dynamic_cast<RealtimeFloatParameter*> (processor.getValueTreeState().getParameter (id));
        ASSERT_NE (parameter, nullptr) << id;
        EXPECT_FALSE (parameter->getLinearRange()) << id;
    }
}

// The tree takes a parameter's plain value from the parameter itself, and hosts read its normalised
// value: both must be the framework's conversions of the value the parameter holds, for every
// value a host can set, linked trims included.
TEST (RealtimeParameterRange, ReportedValuesAreTheFrameworkConversionsOfTheHeldValue)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
    auto& tree = processor.getValueTreeState();
    tree.getParameter ("input_gain_link")->setValueNotifyingHost (1.0f);
    const auto* laneATrim = dynamic_cast<juce::AudioParameterFloat*> (tree.getParameter ("input_trim_db"));
    ASSERT_NE (laneATrim, nullptr);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (-0.25f, 1.25f);
    std::vector<float> normalised { 0.0f, 1.0f, 0.5f, std::nextafter (0.0f, 1.0f), std::nextafter (1.0f, 0.0f) };
    for (int i = 0; i < 400; ++i)
        normalised.push_back (unit (random));

    for (auto* base : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        auto* source = dynamic_cast<juce::DenormalisedValueSource*> (base);
        ASSERT_NE (parameter, nullptr);
        ASSERT_NE (source, nullptr) << parameter->paramID;
        const auto* asFloat = dynamic_cast<juce::AudioParameterFloat*> (base);
        if (asFloat == nullptr || parameter->paramID == "input_trim_db")
            continue;
        // A linked trim reports lane A's value.
        const auto* held = parameter->paramID == "lane_b_input_trim_db" ? laneATrim : asFloat;
        for (const auto n : normalised)
        {
            parameter->setValueNotifyingHost (n);
            const auto expectedNormalised = parameter->juce::RangedAudioParameter::convertTo0to1 (held->get());
            const auto expected = parameter->juce::RangedAudioParameter::convertFrom0to1 (expectedNormalised);
            ASSERT_EQ (bitsOf (parameter->getValue()), bitsOf (expectedNormalised)) << parameter->paramID << " " << n;
            ASSERT_EQ (bitsOf (source->getDenormalisedValue()), bitsOf (expected)) << parameter->paramID << " " << n;
            ASSERT_EQ (bitsOf (tree.getRawParameterValue (parameter->paramID)->load()), bitsOf (expected))
                << parameter->paramID << " " << n;
        }
    }
}
