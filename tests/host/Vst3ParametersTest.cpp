// The parameters and buses a VST3 host sees in the built module.
#include "host/Vst3Host.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using velmora::test::loadVst3;

// A step count of 0 marks a continuous parameter; the discrete rows use 2 or more.
constexpr int continuous = 0;

struct ExpectedParameter
{
    juce::String id;
    juce::String name;
    juce::String defaultText;
    int steps; // the host's step count; continuous for a float
    // hasTwin is false for global parameters that have no "lane_b_" copy.
    bool hasTwin = true;
};

// Lane A and the global parameters in host order; the lane B twins follow with "lane_b_" and
// "Lane B " in front, then the two gain links.
std::vector<ExpectedParameter> expectedParameters()
{
    // 44 rows. Seven of them have no twin: bypass, sidechain source, sidechain listen, quality,
    // processing mode, edit target and channel listen.
    const std::vector<ExpectedParameter> laneA {
        { "bypass", "Bypass", "Off", 2, false },
        { "input_trim_db", "Input Trim", "0.0 dB", continuous },
        { "phase_invert", "Phase", "Normal", 2 },
        { "hpf_hz", "HPF Frequency", "Off", continuous },
        { "lpf_hz", "LPF Frequency", "Off", continuous },
        { "low_gain_db", "Low EQ Gain", "0.0 dB", continuous },
        { "low_freq_hz", "Low EQ Frequency", "185 Hz", continuous },
        { "low_bell", "Low EQ Bell", "Off", 2 },
        { "low_mid_gain_db", "Low-Mid EQ Gain", "0.0 dB", continuous },
        { "low_mid_freq_hz", "Low-Mid EQ Frequency", "800 Hz", continuous },
        { "low_mid_q", "Low-Mid EQ Q", "1.50", continuous },
        { "high_mid_gain_db", "High-Mid EQ Gain", "0.0 dB", continuous },
        { "high_mid_freq_hz", "High-Mid EQ Frequency", "2.50 kHz", continuous },
        { "high_mid_q", "High-Mid EQ Q", "1.50", continuous },
        { "high_gain_db", "High EQ Gain", "0.0 dB", continuous },
        { "high_freq_hz", "High EQ Frequency", "7.50 kHz", continuous },
        { "high_bell", "High EQ Bell", "Off", 2 },
        { "eq_in", "EQ In", "Off", 2 },
        { "eq_style", "EQ Style", "Broad", 2 },
        { "comp_threshold_db", "Compressor Threshold", "-8.0 dB", continuous },
        { "comp_ratio", "Compressor Ratio", "6.0:1", continuous },
        { "comp_release", "Compressor Release", "100 ms", continuous },
        { "comp_makeup_db", "Compressor Makeup", "0.0 dB", continuous },
        { "comp_fast_attack", "Compressor Fast Attack", "Off", 2 },
        { "comp_peak_mode", "Compressor Peak Mode", "Off", 2 },
        { "dynamics_in", "Dynamics In", "Off", 2 },
        { "dynamics_pre_eq", "Dynamics Pre-EQ", "Off", 2 },
        { "sidechain_source", "Sidechain Source", "Internal", 2, false },
        { "gate_threshold_db", "Gate Threshold", "+10.0 dB", continuous },
        { "gate_range_db", "Gate Range", "0.0 dB", continuous },
        { "gate_release_s", "Gate Release", "200 ms", continuous },
        { "gate_hold_s", "Gate Hold", "0 ms", continuous },
        { "gate_mode", "Expander/Gate", "Expander", 2 },
        { "gate_in", "Gate In", "Off", 2 },
        { "gate_fast_attack", "Gate Fast Attack", "Off", 2 },
        { "filters_to_input", "Filters To Input", "Off", 2 },
        { "filters_to_sidechain", "Filters To Sidechain", "Off", 2 },
        { "eq_to_sidechain", "EQ To Sidechain", "Off", 2 },
        { "sidechain_listen", "Sidechain Listen", "Off", 2, false },
        { "output_trim_db", "Output Trim", "0.0 dB", continuous },
        { "quality_mode", "Legacy Quality Mode", "Live (1x)", 4, false },
        { "processing_mode", "Processing Mode", "Stereo", 3, false },
        { "edit_target", "Edit Target", "Linked", 3, false },
        { "channel_listen", "Channel Listen", "Off", 3, false },
    };

    auto all = laneA;
    for (const auto& p : laneA)
        if (p.hasTwin)
            all.push_back ({ "lane_b_" + p.id, "Lane B " + p.name, p.defaultText, p.steps });
    // The two gain links come last and have no twins.
    all.push_back ({ "input_gain_link", "Input Gain Link", "On", 2, false });
    all.push_back ({ "output_gain_link", "Output Gain Link", "On", 2, false });
    return all;
}
} // namespace

TEST (Vst3Parameters, HostSeesEveryParameterWithItsIdNameStepsAndDefaultText)
{
    auto instance = loadVst3();
    ASSERT_NE (instance, nullptr);
    const auto expected = expectedParameters();
    // 44 lane A rows + 37 twins + 2 links = 83.
    ASSERT_EQ (expected.size(), 83u);

    // The 83 parameters, then the wrapper's own program selector (there is more than one program).
    const auto& parameters = instance->getParameters();
    // With 61 programs, the wrapper adds its program selector.
    const auto programs = instance->getNumPrograms();
    ASSERT_EQ (programs, 61);
    // 84 = the 83 listed parameters + that selector.
    ASSERT_EQ (parameters.size(), 84);
    std::set<juce::String> ids;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        // Parameters are compared by index, so the host's order must match the list exactly.
        auto* parameter = parameters[(int) i];
        SCOPED_TRACE (e.id.toStdString());
        EXPECT_EQ (parameter->getName (128), e.name);
        // Host automation data refers to these numbers: they follow from the identifiers alone.
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        ASSERT_NE (hosted, nullptr);
        // The host-side ID must be the number convertJuceParameterId derives from the string ID,
        // compared as text.
        EXPECT_EQ (hosted->getParameterID(), juce::String (juce::VST3ClientExtensions::convertJuceParameterId (e.id)));
        ids.insert (hosted->getParameterID());

        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 128), e.defaultText);
        // A freshly loaded instance must sit at each parameter's default.
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue());
        if (e.steps == continuous)
        {
            EXPECT_FALSE (parameter->isDiscrete());
        }
        else
        {
            EXPECT_TRUE (parameter->isDiscrete());
            EXPECT_EQ (parameter->getNumSteps(), e.steps);
        }
        // Only quality_mode is hidden from host automation.
        EXPECT_EQ (parameter->isAutomatable(), e.id != "quality_mode");
        EXPECT_FALSE (parameter->isMetaParameter());
    }
    // If two string IDs converted to the same number, the set would come out smaller than the
    // list.
    EXPECT_EQ (ids.size(), expected.size()) << "parameter ids must be unique";
    // The bypass row is first in the list, so index 0 must be the host's bypass parameter.
    EXPECT_EQ (instance->getBypassParameter(), parameters[0]);

    {
        // Index 83 is the first slot after the 83 listed parameters.
        auto* program = parameters[83];
        EXPECT_EQ (program->getName (128), "Program");
        EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter*> (program)->getParameterID(),
                   juce::String (0x70727374)); // 'prst'
        // One step per program.
        EXPECT_EQ (program->getNumSteps(), programs);
        EXPECT_TRUE (program->isAutomatable());
        // The default value selects program 0, so its text is that program's name.
        EXPECT_EQ (program->getText (program->getDefaultValue(), 128), instance->getProgramName (0));
    }
}

TEST (Vst3Parameters, HostTextRoundTripsThroughTheModule)
{
    auto instance = loadVst3();
    ASSERT_NE (instance, nullptr);
    struct Case
    {
        const char* name;
        const char* typed;
        const char* shown;
    };
    // Each row turns typed text into a normalised value and back to text. "-100" lies below the
    // threshold's range and comes back as its floor, "-20.0 dB". "3" gains a sign ("+3.0 dB"), and
    // "limit" reads as the ratio's "Limiter".
    const Case cases[] {
        { "High-Mid EQ Frequency", "2.5k", "2.50 kHz" },
        { "Compressor Release", "150 ms", "150 ms" },
        { "Compressor Ratio", "limit", "Limiter" },
        { "LPF Frequency", "off", "Off" },
        { "HPF Frequency", "80", "80 Hz" },
        { "Input Trim", "-6.5", "-6.5 dB" },
        { "Lane B Output Trim", "3", "+3.0 dB" },
        { "Gate Hold", "1.2", "1.20 s" },
        { "Lane B Low-Mid EQ Q", "0.7", "0.70" },
        { "Compressor Threshold", "-100", "-20.0 dB" },
    };
    for (const auto& c : cases)
    {
        // The parameter is found by display name, lane B names included.
        auto* parameter = velmora::test::findParameter (*instance, c.name);
        ASSERT_NE (parameter, nullptr) << c.name;
        EXPECT_EQ (parameter->getText (parameter->getValueForText (c.typed), 128), c.shown) << c.name;
    }
}

// Host text with an unpaired surrogate is refused by the module, which the framework's reading
// would pair with whatever unit follows; the host then reads the text itself ("6"). A paired
// surrogate is ordinary text.
TEST (Vst3Parameters, HostTextWithAnUnpairedSurrogateIsRefused)
{
    auto instance = loadVst3();
    ASSERT_NE (instance, nullptr);
    auto* trim = velmora::test::findParameter (*instance, "Input Trim");
    ASSERT_NE (trim, nullptr);

    // Input Trim spans -20 to +20 dB, so +6 dB normalises to (6 + 20) / 40 = 0.65.
    const auto plusSix = trim->getValueForText ("+6");
    EXPECT_FLOAT_EQ (plusSix, 0.65f);
    // A character outside the 16-bit range is sent as a valid surrogate pair, and the text still
    // reads as +6.
    EXPECT_FLOAT_EQ (trim->getValueForText ("+6" + juce::String::charToString (0x1F39B)), plusSix);

    // Builds a one-character string from a single code unit.
    const auto unit = [] (juce::juce_wchar c) { return juce::String::charToString (c); };
    // In turn: a lone high surrogate at the end, a high surrogate before an ordinary 'x', a lone
    // low surrogate, two low surrogates, and a low surrogate before U+FFFF.
    for (const auto& text : { "+6" + unit (0xD800), "+6" + unit (0xDBFF) + "x", "+6" + unit (0xDC00),
                              "+6" + unit (0xDC00) + unit (0xDC00), "+6" + unit (0xDFFF) + unit (0xFFFF) })
        EXPECT_NE (trim->getValueForText (text), plusSix) << "the module took the text";
}

TEST (Vst3Parameters, BusesAndLatency)
{
    auto instance = loadVst3();
    ASSERT_NE (instance, nullptr);
    // Two input buses, main and sidechain, and one output bus.
    ASSERT_EQ (instance->getBusCount (true), 2);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    // The sidechain starts disabled, so a default host feeds only the stereo main input.
    EXPECT_FALSE (instance->getBus (true, 1)->isEnabled());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());

    instance->prepareToPlay (48000.0, 512);
    // Latency is read after prepareToPlay, with the instance prepared at 48 kHz and 512 samples.
    EXPECT_EQ (instance->getLatencySamples(), 0);
    instance->releaseResources();
}

TEST (Vst3Parameters, HostAcceptsOnlyMatchingMonoOrStereoLayouts)
{
    auto instance = loadVst3();
    ASSERT_NE (instance, nullptr);
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, sidechain, out;
        bool accepted;
    };
    // In these cases a layout is accepted only when the main input and output match as mono or
    // stereo and the sidechain is disabled, mono or stereo. 5.1 is refused on any bus.
    const Case cases[] {
        { Set::stereo(), Set::disabled(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), Set::stereo(), true },
        { Set::mono(), Set::disabled(), Set::mono(), true },
        { Set::mono(), Set::stereo(), Set::mono(), true },
        { Set::mono(), Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), Set::mono(), false },
        { Set::create5point1(), Set::disabled(), Set::create5point1(), false },
        { Set::stereo(), Set::create5point1(), Set::stereo(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // The main input comes first and the sidechain second, matching the bus order checked in
        // BusesAndLatency.
        layout.inputBuses = { c.in, c.sidechain };
        layout.outputBuses = { c.out };
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " + " << c.sidechain.getDescription() << " -> " << c.out.getDescription();
    }
}
