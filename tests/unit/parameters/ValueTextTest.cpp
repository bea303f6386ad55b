/*
 * Checks the text shown for a plain value and the plain value given by typed text, using
 * TrellApvtsParameterBridge's ranges, attributes and valueToText. Typed text goes through a
 * juce::AudioParameterFloat built as the layout builds it, so the results include that parameter's
 * range mapping and clamping. The last test checks that, for every float row across the whole
 * range, a shown text typed back shows the same text again.
 */
#include <gtest/gtest.h>

#include "processor/ParameterSchema.h"
#include "processor/TrellApvtsParameterBridge.h"

using namespace quenfold::trell::parameters;
using quenfold::trell::processor::TrellApvtsParameterBridge;

namespace
{
const ParameterSchemaEntry& entryOf (std::string_view id)
{
    // Dereferences the lookup without a check, so every id used here must be a schema id.
    return *findSchemaEntry (id);
}

// A float parameter exactly as the layout builds it, so texts run through the framework's clamping.
std::unique_ptr<juce::AudioParameterFloat> makeParameter (const ParameterSchemaEntry& entry)
{
    // Parameter version 1, with the id, name, range, default and attributes all taken from the
    // schema row.
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { juce::String (entry.id.data(), entry.id.size()), 1 },
        juce::String (entry.name.data(), entry.name.size()), TrellApvtsParameterBridge::makeRange (entry),
        static_cast<float> (entry.defaultValue), TrellApvtsParameterBridge::makeFloatAttributes (entry));
}

juce::String text (std::string_view id, float plain)
{
    return TrellApvtsParameterBridge::valueToText (entryOf (id), plain);
}

// Typed text to the plain value the parameter ends up with.
float typed (std::string_view id, const juce::String& input)
{
    auto parameter = makeParameter (entryOf (id));
    // getValueForText is reached through the base class, as a host would reach it; it answers a
    // 0..1 value, which convertFrom0to1 turns into the plain value.
    const juce::AudioProcessorParameter& base = *parameter;
    return parameter->convertFrom0to1 (base.getValueForText (input));
}
} // namespace

TEST (ValueText, ShownTexts)
{
    struct Case
    {
        std::string_view id;
        float plain;
        const char* shown;
    };
    // Trims show a sign and one decimal, while ±0.04 rounds to an unsigned 0.0. An hpf below 1 Hz
    // shows Off. Only lpf rows show Off at the top: 21999 Hz and up do, but 21990 shows 21.99 kHz
    // and high_freq_hz at 22000 shows 22.00 kHz. Rounding can carry a value into the next unit, as
    // 999.6 Hz gives 1.00 kHz and 0.9996 s gives 1.00 s. A ratio of 999.5 and up shows Limiter.
    const Case cases[] = {
        { "input_trim_db", 3.5f, "+3.5 dB" },
        { "input_trim_db", 0.0f, "0.0 dB" },
        { "input_trim_db", -8.0f, "-8.0 dB" },
        { "input_trim_db", 0.04f, "0.0 dB" },
        { "input_trim_db", -0.04f, "0.0 dB" },
        { "comp_threshold_db", -8.0f, "-8.0 dB" },
        { "hpf_hz", 0.5f, "Off" },
        { "hpf_hz", 8.0f, "8 Hz" },
        { "hpf_hz", 0.0f, "Off" },
        { "low_freq_hz", 185.0f, "185 Hz" },
        { "high_freq_hz", 7500.0f, "7.50 kHz" },
        { "high_freq_hz", 999.6f, "1.00 kHz" },
        { "lpf_hz", 21999.6f, "Off" },
        { "lpf_hz", 22000.0f, "Off" },
        { "lpf_hz", 21999.0f, "Off" },
        { "lpf_hz", 21990.0f, "21.99 kHz" },
        { "high_freq_hz", 22000.0f, "22.00 kHz" },
        { "comp_release", 0.1f, "100 ms" },
        { "comp_release", 1.2f, "1.20 s" },
        { "comp_release", 0.9996f, "1.00 s" },
        { "gate_hold_s", 0.0f, "0 ms" },
        { "comp_ratio", 6.0f, "6.0:1" },
        { "comp_ratio", 999.5f, "Limiter" },
        { "comp_ratio", 999.4f, "999.4:1" },
        { "comp_ratio", 1000.0f, "Limiter" },
        { "low_mid_q", 1.5f, "1.50" },
        { "lane_b_lpf_hz", 22000.0f, "Off" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (text (c.id, c.plain), c.shown) << c.id << " " << c.plain;
}

TEST (ValueText, TypedTexts)
{
    struct Case
    {
        std::string_view id;
        const char* input;
        float plain;
    };
    // Units and words are matched in any case, and spaces are ignored. Out-of-range numbers land
    // on the range ends (900 Hz on 500, 99 dB on 20). Unparsable text lands on a fixed value: 1.0
    // for ratio, 0.5 for low_mid_q and 0 for an empty trim.
    const Case cases[] = {
        { "high_mid_freq_hz", "2.5k", 2500.0f },
        { "high_mid_freq_hz", " 2.50 kHz ", 2500.0f },
        { "comp_release", "150 ms", 0.15f },
        { "comp_release", "1.20 s", 1.2f },
        { "comp_ratio", "6.0:1", 6.0f },
        { "comp_ratio", "limit", 1000.0f },
        { "comp_ratio", "Limiter", 1000.0f },
        { "comp_ratio", "limiter", 1000.0f },
        { "comp_ratio", "nonsense", 1.0f },
        { "lpf_hz", "off", 22000.0f },
        { "lpf_hz", "Off", 22000.0f },
        { "lpf_hz", "OFF", 22000.0f },
        { "hpf_hz", "Off", 0.0f },
        { "hpf_hz", "8 Hz", 8.0f },
        { "hpf_hz", "900", 500.0f },
        { "input_trim_db", "+3.5 dB", 3.5f },
        { "input_trim_db", "-8.0 dB", -8.0f },
        { "input_trim_db", "99", 20.0f },
        { "input_trim_db", "", 0.0f },
        { "low_mid_q", "abc", 0.5f },
        { "gate_threshold_db", "-60.0 dB", -60.0f },
        // Units in any case.
        { "high_mid_freq_hz", "2.5K", 2500.0f },
        { "high_freq_hz", "7.5 KHz", 7500.0f },
        { "high_freq_hz", "7.5 khz", 7500.0f },
        { "low_freq_hz", "150 HZ", 150.0f },
        { "comp_release", "150MS", 0.15f },
        { "comp_release", "150 Ms", 0.15f },
        { "gate_hold_s", "1.5 S", 1.5f },
        { "input_trim_db", "+3.5 DB", 3.5f },
        { "comp_threshold_db", "-12 db", -12.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (typed (c.id, c.input), c.plain, 1e-4f) << c.id << " '" << c.input << "'";
}

// Every float row: a shown text typed back shows the same text, over the whole range.
TEST (ValueText, ShownTextReadsBackToItself)
{
    // Only float rows have texts made by the bridge, so the other rows are skipped.
    for (const auto& entry : kParameterSchema)
    {
        if (! entry.isFloat())
            continue;
        auto owned = makeParameter (entry);
        const juce::AudioProcessorParameter* parameter = owned.get();
        for (int i = 0; i <= 4000; ++i)
        {
            const auto n = static_cast<float> (i) / 4000.0f;
            const auto shown = parameter->getText (n, 64);
            // The comparison is text to text, not value to value, since a shown text is rounded
            // and stands for a small span of positions.
            const auto again = parameter->getText (parameter->getValueForText (shown), 64);
            ASSERT_EQ (again, shown) << entry.id << " at " << n;
        }
    }
}
