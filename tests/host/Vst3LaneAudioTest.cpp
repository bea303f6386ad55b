// Audio through the built VST3 module's lanes, as a host hears it.
#include <gtest/gtest.h>

#include "host/Vst3Host.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadModule()
{
    return velmora::test::loadVst3 (48000.0, 512);
}

// Looks the parameter up by its display name, up to 128 characters, and sets the first match
// through setValueNotifyingHost. A missing name is a non-fatal failure, so the test goes on and
// its later expectations still run.
void setNormalised (juce::AudioPluginInstance& instance, const juce::String& name, float value)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (128) == name)
        {
            parameter->setValueNotifyingHost (value);
            return;
        }
    ADD_FAILURE() << "no parameter " << name;
}

constexpr int kBlock = 512;
constexpr double kRate = 48000.0;

juce::AudioBuffer<float> toneBlocks (int channels, int blocks, float amplitude)
{
    // The length is blocks × kBlock; for 100 blocks that is 51200 samples, about 1.07 s at 48 kHz.
    juce::AudioBuffer<float> buffer (channels, blocks * kBlock);
    buffer.clear();
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // The phase comes from the index within the whole buffer, so the tone runs on without a
        // break from one block into the next. At 1000 Hz and 48 kHz one cycle takes 48 samples.
        const auto x =
            amplitude * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / kRate));
        // Only channels 0 and 1 get the tone, so callers must ask for at least two channels. Any
        // further channels stay silent.
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }
    return buffer;
}

// Runs the tone block by block and compares the last half second's level and samples.
void expectTransparent (juce::AudioPluginInstance& instance, const juce::String& what, float sign = 1.0f)
{
    // At least two channels, because the tone and the checks use channels 0 and 1. If the module
    // reports more input channels, the buffer carries them too.
    const auto channels = std::max (2, instance.getTotalNumInputChannels());
    const auto input = toneBlocks (channels, 100, 0.25f);
    // The output starts as a copy of the input and is processed in place, so the untouched input
    // stays as the reference.
    auto output = input;
    juce::MidiBuffer midi;
    for (int b = 0; b < 100; ++b)
    {
        // The block points into output's own memory at b × kBlock, so processBlock writes its
        // result straight into output.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), channels, b * kBlock, kBlock);
        instance.processBlock (block, midi);
    }
    // Only blocks 50 to 99 are measured: samples 25600 to 51200, 25600 samples or about 0.53 s.
    // The first half is left for the plug-in to settle.
    const auto from = 50 * kBlock;
    const auto length = output.getNumSamples() - from;
    for (int ch = 0; ch < 2; ++ch)
    {
        // The RMS level must agree within 0.01 dB.
        const auto in = juce::Decibels::gainToDecibels (input.getRMSLevel (ch, from, length));
        const auto out = juce::Decibels::gainToDecibels (output.getRMSLevel (ch, from, length));
        EXPECT_NEAR (out, in, 0.01) << what << " channel " << ch;
        // The sample check also catches a delay or phase shift that leaves the RMS level
        // unchanged.
        auto largestDifference = 0.0f;
        for (int i = from; i < output.getNumSamples(); ++i)
            largestDifference =
                std::max (largestDifference, std::abs (output.getSample (ch, i) - sign * input.getSample (ch, i)));
        EXPECT_LT (largestDifference, 1e-4f) << what << " channel " << ch;
    }
}
} // namespace

TEST (Vst3LaneAudio, DefaultSettingPassesAOneKilohertzToneUnchanged)
{
    auto instance = loadModule();
    ASSERT_NE (instance, nullptr);
    instance->setRateAndBufferSizeDetails (kRate, kBlock);
    instance->prepareToPlay (kRate, kBlock);
    expectTransparent (*instance, "default");
    instance->releaseResources();
}

TEST (Vst3LaneAudio, NeutralConsoleSettingIsTransparentInEveryMode)
{
    for (const auto mode : { 0.0f, 0.5f, 1.0f }) // "Stereo", "L/R", "M/S"
    {
        // Each mode gets a fresh instance, so the polarity switched on in the previous round does
        // not carry over.
        auto instance = loadModule();
        ASSERT_NE (instance, nullptr);
        instance->setRateAndBufferSizeDetails (kRate, kBlock);
        instance->prepareToPlay (kRate, kBlock);

        // Everything switched in but set flat: equaliser in, compressor and gate in with the
        // threshold at the top, gate mode, filters to the input (both filters off).
        setNormalised (*instance, "EQ In", 1.0f);
        setNormalised (*instance, "Dynamics In", 1.0f);
        setNormalised (*instance, "Compressor Threshold", 1.0f);
        setNormalised (*instance, "Gate In", 1.0f);
        setNormalised (*instance, "Expander/Gate", 1.0f);
        setNormalised (*instance, "Filters To Input", 1.0f);
        setNormalised (*instance, "Processing Mode", mode);
        expectTransparent (*instance, "mode " + juce::String (mode));

        // The settings did reach the lanes: the polarity switch is heard.
        setNormalised (*instance, "Phase", 1.0f);
        setNormalised (*instance, "Lane B Phase", 1.0f);
        expectTransparent (*instance, "inverted, mode " + juce::String (mode), -1.0f);
        instance->releaseResources();
    }
}
