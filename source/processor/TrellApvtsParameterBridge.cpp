/*
 * Builds the framework's parameter layout from the schema rows, and supplies each float row's
 * range and host texts. createParameterLayout makes a toggle, choice or float parameter for each
 * row that makes one. Float rows get makeRange, which routes the ratio and release rows through
 * their tapers, and attributes whose lambdas call valueToText and textToValue on the same row. The
 * text functions are written so that a shown text, typed back in, gives the value it shows,
 * including Off ends and the ratio's Limiter.
 */
#include "processor/TrellApvtsParameterBridge.h"

#include "processor/RealtimeParameter.h"
#include "processor/Tapers.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace quenfold::trell::processor
{
namespace
{
using parameters::ParameterKind;
using parameters::ParameterSchemaEntry;

// Codes matched against entry.textFormat; any other code falls to two plain decimals in
// valueToText.
enum TextFormat
{
    decibels = 1,
    decibelsThreshold = 2,
    frequency = 3,
    seconds = 5,
    ratio = 8
};

bool isRatioRow (std::string_view id)
{
    return id == "comp_ratio" || id == "lane_b_comp_ratio";
}

bool isReleaseRow (std::string_view id)
{
    return id == "comp_release" || id == "lane_b_comp_release";
}

// A row's tapered range, the one place that decides which rows map through a taper's functions;
// every other row's range is plain.
std::optional<juce::NormalisableRange<float>> taperedRange (const ParameterSchemaEntry& entry)
{
    // The lambdas hold a pointer to the taper, which getRatioTaper and getReleaseTaper return as
    // namespace-scope constants. Positions go out through toParameterPosition, so a stored plain
    // value comes back unmoved; the snap function only clamps into low..high.
    const auto makeTapered = [] (float low, float high, const parameters::Taper& taper)
    {
        return juce::NormalisableRange<float> (
            low, high, [t = &taper] (float, float, float n) { return t->toPlain (n); },
            [t = &taper] (float, float, float v) { return t->toParameterPosition (v); },
            [low, high] (float, float, float v) { return juce::jlimit (low, high, v); });
    };

    if (isRatioRow (entry.id))
        return makeTapered (1.0f, 1000.0f, parameters::getRatioTaper());
    if (isReleaseRow (entry.id))
        return makeTapered (0.1f, 4.0f, parameters::getReleaseTaper());
    return std::nullopt;
}

// The first number in a text ("6.0:1" reads 6, "-8.0 dB" reads -8); nothing readable gives 0.
double leadingNumber (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    // A '+' is accepted as a start but from_chars rejects it, so it is stepped over below. A lone
    // "-" or "." fails to parse and gives 0.
    const auto start = utf8.find_first_of ("0123456789.+-");
    if (start == std::string::npos)
        return 0.0;

    auto first = utf8.data() + start;
    const auto last = utf8.data() + utf8.size();
    if (*first == '+')
        ++first;
    double value = 0.0;
    const auto result = std::from_chars (first, last, value);
    if (result.ec != std::errc() || ! std::isfinite (value))
        return 0.0;
    return value;
}

double readBack (const juce::String& shown)
{
    return leadingNumber (shown);
}

juce::String fixed (double value, int decimals)
{
    auto text = juce::String (value, decimals);
    // A value that rounds to zero shows no sign.
    if (text.startsWithChar ('-') && juce::exactlyEqual (readBack (text), 0.0))
        text = text.substring (1);
    return text;
}

juce::String decibelText (float x)
{
    const auto number = fixed (x, 1);
    // The plus sign follows the rounded text: 0.04 shows "0.0 dB" with no sign, while 3 shows
    // "+3.0 dB".
    return (readBack (number) > 0.0 ? "+" : "") + number + " dB";
}

juce::String frequencyText (const ParameterSchemaEntry& entry, float x)
{
    const auto& off = entry.offEnd;
    // Off at the minimum means anything under 1 Hz, including the 0 that makeRange starts such a
    // range at.
    if (off.hasOffEnd && ! off.offAtMaximum && x < 1.0f)
        return "Off";
    if (off.hasOffEnd && off.offAtMaximum && x >= static_cast<float> (entry.maximum) - 0.5f)
        return "Off";

    // Unit and Off end follow the value as shown, so that the text reads back to itself.
    const auto wholeHz = std::round (static_cast<double> (x));
    // Decided on the rounded value, so 999.6 shows "1.00 kHz" rather than "1000 Hz".
    if (wholeHz >= 1000.0)
    {
        const auto kHz = fixed (static_cast<double> (x) / 1000.0, 2);
        // For example, with a maximum of 20000, a value of 19996 shows as "20.00 kHz", which reads
        // back as 20000, so it shows Off just as the value at the maximum would.
        if (off.hasOffEnd && off.offAtMaximum && readBack (kHz) * 1000.0 >= entry.maximum - 0.5)
            return "Off";
        return kHz + " kHz";
    }
    return juce::String (static_cast<int> (wholeHz)) + " Hz";
}

juce::String secondsText (float x)
{
    const auto ms = std::round (static_cast<double> (x) * 1000.0);
    // 0.9996 s rounds to 1000 ms, so it goes to the seconds branch and shows "1.00 s".
    if (x < 1.0f && ms < 1000.0)
        return juce::String (static_cast<int> (ms)) + " ms";
    return fixed (x, 2) + " s";
}

juce::String ratioText (float x)
{
    const auto number = fixed (x, 1);
    // 999.46 rounds to "999.5", so it shows Limiter too; textToValue turns "Limiter" back into
    // 1000.
    if (x >= 999.5f || readBack (number) >= 999.5)
        return "Limiter";
    return number + ":1";
}
} // namespace

juce::String TrellApvtsParameterBridge::valueToText (const ParameterSchemaEntry& entry, float value)
{
    switch (entry.textFormat)
    {
        case decibels:
        case decibelsThreshold:
            return decibelText (value);
        case frequency:
            return frequencyText (entry, value);
        case seconds:
            return secondsText (value);
        case ratio:
            return ratioText (value);
        default:
            return fixed (value, 2);
    }
}

float TrellApvtsParameterBridge::textToValue (const ParameterSchemaEntry& entry, const juce::String& input)
{
    const auto text = input.trim();
    // The word off anywhere in the text wins over any number in it. It gives the maximum or 0,
    // matching where frequencyText shows Off.
    if (entry.offEnd.hasOffEnd && text.containsIgnoreCase ("off"))
        return entry.offEnd.offAtMaximum ? static_cast<float> (entry.maximum) : 0.0f;
    if (entry.textFormat == ratio && text.containsIgnoreCase ("limit"))
        return 1000.0f;

    // Units are read in any case, as people type them ("2.5K", "150MS").
    auto value = leadingNumber (text);
    // Any k scales a frequency to hertz, so "2.5K" gives 2500. Any ms scales seconds, so "150MS"
    // gives 0.15; a plain "s" keeps the number.
    if (entry.textFormat == frequency && text.containsIgnoreCase ("k"))
        value *= 1000.0;
    if (entry.textFormat == seconds && text.containsIgnoreCase ("ms"))
        value *= 0.001;
    return static_cast<float> (value);
}

juce::NormalisableRange<float> TrellApvtsParameterBridge::makeRange (const ParameterSchemaEntry& entry)
{
    if (auto tapered = taperedRange (entry))
        return std::move (*tapered);

    // A range with Off at the minimum starts at 0 rather than the row's minimum, so the Off
    // position lies below the working values. Interval 0 and skew 1 give a continuous linear
    // range.
    const auto start = (entry.offEnd.hasOffEnd && ! entry.offEnd.offAtMaximum) ? 0.0 : entry.minimum;
    return juce::NormalisableRange<float> (static_cast<float> (start), static_cast<float> (entry.maximum), 0.0f, 1.0f);
}

juce::AudioParameterFloatAttributes TrellApvtsParameterBridge::makeFloatAttributes (const ParameterSchemaEntry& entry)
{
    // The lambdas keep the address of entry, so the row must outlive the parameter;
    // createParameterLayout passes rows of kParameterSchema by reference.
    const auto* row = &entry;
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction ([row] (float value, int) { return valueToText (*row, value); })
        .withValueFromStringFunction ([row] (const juce::String& text) { return textToValue (*row, text); });
}

juce::StringArray TrellApvtsParameterBridge::makeChoices (std::string_view choiceListKey)
{
    juce::StringArray choices;
    // Each choice is a view with a length, so each string is built from its data and size rather
    // than read up to a terminator.
    for (const auto choice : parameters::getChoiceList (choiceListKey))
        choices.add (juce::String (choice.data(), choice.size()));
    return choices;
}

juce::AudioProcessorValueTreeState::ParameterLayout TrellApvtsParameterBridge::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& entry : parameters::kParameterSchema)
    {
        if (! entry.makesParameter())
            continue;

        // Every parameter's ID carries version 1.
        const juce::ParameterID id { juce::String (entry.id.data(), entry.id.size()), 1 };
        const juce::String name (entry.name.data(), entry.name.size());
        switch (entry.kind)
        {
            case ParameterKind::toggle:
                // A toggle with a default of 0.5 or above starts on.
                layout.add (std::make_unique<RealtimeBoolParameter> (id, name, entry.defaultValue >= 0.5));
                break;
            case ParameterKind::choice:
                // The default is truncated to a choice index. Only quality_mode is made not
                // automatable.
                layout.add (std::make_unique<RealtimeChoiceParameter> (
                    id, name, makeChoices (entry.choiceList), static_cast<int> (entry.defaultValue),
                    juce::AudioParameterChoiceAttributes().withAutomatable (entry.id != "quality_mode")));
                break;
            case ParameterKind::continuous:
            case ParameterKind::continuousWithOffEnd:
            {
                auto parameter = std::make_unique<RealtimeFloatParameter> (
                    id, name, makeRange (entry), static_cast<float> (entry.defaultValue), makeFloatAttributes (entry));
                // taperedRange decides from the id alone, so this agrees with the range makeRange
                // just built: only untapered rows are marked.
                if (! taperedRange (entry).has_value())
                    parameter->markRangeWithoutFunctions();
                layout.add (std::move (parameter));
                break;
            }
        }
    }
    return layout;
}
} // namespace quenfold::trell::processor
