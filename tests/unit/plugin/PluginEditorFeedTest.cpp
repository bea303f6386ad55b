// The editor's 30 Hz feed from a real processor fed with audio: footer readouts and output mode,
// dynamics histories with their repeat and silence rules, gate curves, spectrum frames, and the
// equaliser curves and nodes drawn from the lane's own filter code.
#include <gtest/gtest.h>

#include "plugin/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using quenfold::trell::plugin::PluginEditor;
using quenfold::trell::plugin::PluginProcessor;
namespace ts = quenfold::testsupport;

namespace
{
// Every block is generated and processed at this rate; the constructor prepares the processor with
// it, and the latency readout is checked in milliseconds against it.
constexpr double kRate = 48000.0;
// Samples per processed block. One block at kRate is about 10.7 ms, so a 30 Hz tick covers roughly
// three blocks of real audio.
constexpr int kBlock = 512;

// Holds a real processor and its editor. The processor is prepared before the editor is created,
// and the editor is detached from the processor before it is freed. It has no timer of its own:
// each tick() stands for one editor timer callback, and nothing moves between calls unless
// process() feeds blocks.
struct FedEditor
{
    PluginProcessor processor;
    std::unique_ptr<PluginEditor> editor;

    // With mono set, both main buses are switched to mono before preparing. EXPECT_TRUE reports it
    // if the processor refuses that layout, and the test then goes on with the default layout.
    explicit FedEditor (bool mono = false)
    {
        if (mono)
        {
            auto layout = processor.getBusesLayout();
            layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
            EXPECT_TRUE (processor.setBusesLayout (layout));
        }
        // The rate is set before prepareToPlay and before createEditor, so the editor's first
        // readouts and equaliser model already see 48 kHz.
        processor.setRateAndBufferSizeDetails (kRate, kBlock);
        processor.prepareToPlay (kRate, kBlock);
        // dynamic_cast gives null if createEditor returns some other editor type; the destructor
        // checks for that.
        editor.reset (dynamic_cast<PluginEditor*> (processor.createEditor()));
    }

    ~FedEditor()
    {
        // Tells the processor its editor is going away before the unique_ptr frees it, so the
        // processor does not keep a pointer to a deleted editor.
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Takes the parameter's plain value, for example -18 dB or a 6:1 ratio, and converts it to
    // 0..1 with the parameter's own range before notifying the host. ASSERT_NE ends only this
    // helper on an unknown id and prints the id.
    void setParameter (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Blocks of a sine on the left (scaled by leftGain) and on the right (scaled by rightGain).
    void process (int blocks, float frequency, float gain, float rightGain = 1.0f, float leftGain = 1.0f)
    {
        // The buffer has as many channels as the processor takes in, so a mono layout gets a
        // single channel and the right-channel write below is skipped.
        juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), kBlock);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            for (int i = 0; i < kBlock; ++i)
            {
                // phase is a member, so a sine continues across process() calls without a jump. At
                // 1 kHz and 48 kHz each sample advances by 2π/48, which gives 48 samples per
                // cycle.
                const auto v = gain * std::sin (phase);
                phase += juce::MathConstants<float>::twoPi * frequency / static_cast<float> (kRate);
                // Wrapping after each step keeps phase small, so float precision does not degrade
                // over thousands of blocks.
                if (phase > juce::MathConstants<float>::twoPi)
                    phase -= juce::MathConstants<float>::twoPi;
                buffer.setSample (0, i, v * leftGain);
                if (processor.getMainBusNumInputChannels() > 1)
                    buffer.setSample (1, i, v * rightGain);
            }
            // processBlock writes its output into the same buffer. The buffer is cleared again at
            // the top of the next block before new input goes in.
            processor.processBlock (buffer, midi);
        }
    }

    // Gain 0 gives all-zero samples, but the phase still advances, so a later tone does not start
    // at a fixed phase.
    void processSilence (int blocks) { process (blocks, 1000.0f, 0.0f); }

    // Calls timerCallback directly, in place of the editor's running timer, so each call is
    // exactly one poll of the processor.
    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            editor->timerCallback();
    }

    // "L/R" with lane B's row shown.
    void showLaneB()
    {
        // processing_mode 1 is "L/R". The chart area's lane mode is set by hand as well, so lane
        // B's row is shown in the same poll.
        setParameter ("processing_mode", 1.0f);
        editor->getChartArea().setLaneMode (1);
    }

    float phase = 0.0f;
};

// toDb(0) is minus infinity. Callers pass ratios of a nonzero output to a nonzero input.
float toDb (float gain)
{
    return 20.0f * std::log10 (gain);
}
} // namespace

//==============================================================================
TEST (PluginEditorFeed, FooterReadoutsFollowTheProcessor)
{
    FedEditor fed;
    fed.process (20, 1000.0f, 0.5f);
    fed.tick();

    auto& footer = fed.editor->getMaster().footer;
    // The footer readouts come straight from the processor's own figures after a single tick. For
    // example, 480 latency samples would read as 10 ms.
    EXPECT_DOUBLE_EQ (footer.sampleRateReadout.getSampleRate(), kRate);
    EXPECT_FLOAT_EQ (footer.latencyReadout.getLatencyMs(),
                     static_cast<float> (fed.processor.getLatencySamples() * 1000.0 / kRate));
    EXPECT_FLOAT_EQ (footer.cpuReadout.getCpuPercent(), fed.processor.getCpuLoadPercent());
    // The lane meter strip shows lane A's output level on its -48..12 dB scale.
    const auto laneA = fed.processor.getLaneMeters (false);
    EXPECT_GT (laneA.outputLevelDb, -48.0f);
    // The meter position is normalised to 0..1 over 60 dB. For example, -6 dB maps to (−6 + 48) /
    // 60 = 0.7.
    EXPECT_FLOAT_EQ (fed.editor->getChartArea().getLaneMeter (0), (laneA.outputLevelDb + 48.0f) / 60.0f);
}

TEST (PluginEditorFeed, AClickOnAFooterMeterPairResetsItsPeakHolds)
{
    FedEditor fed;
    fed.process (8, 1000.0f, 0.5f);
    fed.tick();

    auto& footer = fed.editor->getMaster().footer;
    fed.editor->setVisible (true); // as a host shows it; hidden components take no clicks
    for (auto* pair : { &footer.inputMeters, &footer.outputMeters })
    {
        // A 0.5 sine peaks at about -6 dB, so both holds must sit above -12 dB before the click.
        // This shows the reset below is not the meters' starting state.
        ASSERT_GT (pair->getMeter (0).getPeakHoldDb(), -12.0f);
        ASSERT_GT (pair->getMeter (1).getPeakHoldDb(), -12.0f);
        // Both target callbacks count into one variable, so a click that also moved or started
        // dragging a target would show up as a nonzero count.
        auto targetCalls = 0;
        pair->onTargetDragStart = [&targetCalls] (int) { ++targetCalls; };
        pair->onTargetChanged = [&targetCalls] (int, float) { ++targetCalls; };

        // The click lands on the pair itself, through the editor's own hit test.
        const auto centre = pair->getLocalBounds().getCentre();
        const auto inEditor = fed.editor->getLocalPoint (pair, centre);
        // Checks that the editor's hit test finds this pair at that point, so the click does not
        // land on something covering the pair.
        ASSERT_EQ (fed.editor->getComponentAt (inEditor), pair);
        pair->mouseDown (ts::mouseEventAt (*pair, centre.toFloat()));
        pair->mouseUp (ts::mouseEventAt (*pair, centre.toFloat()));

        // The click drops both holds to -48 dB, the bottom of the meter scale. The target stays at
        // 0.5 and no target callback runs.
        EXPECT_FLOAT_EQ (pair->getMeter (0).getPeakHoldDb(), -48.0f);
        EXPECT_FLOAT_EQ (pair->getMeter (1).getPeakHoldDb(), -48.0f);
        EXPECT_EQ (targetCalls, 0);
        EXPECT_FLOAT_EQ (pair->getTarget (0), 0.5f);
        // The callbacks capture a local variable, so they are cleared before it goes out of scope.
        pair->onTargetDragStart = nullptr;
        pair->onTargetChanged = nullptr;
    }
}

TEST (PluginEditorFeed, OutputModeCountsPollsWithASilentSide)
{
    FedEditor fed;
    auto& readout = fed.editor->getMaster().footer.outputModeReadout;

    // rightGain 0 leaves the right channel silent, so left minus right is the full left signal and
    // the readout shows mode 1.
    fed.process (2, 1000.0f, 0.5f, 0.0f); // a loud side signal
    fed.tick();
    EXPECT_EQ (readout.getMode(), 1);

    // Equal channels: the side is silent. "Stereo" for four polls, "Mono" from the fifth.
    fed.process (2, 1000.0f, 0.5f);
    // Each poll with a silent side counts towards "Mono": polls 1 to 4 still read 1, and polls 5
    // to 7 read 0.
    for (int poll = 1; poll <= 7; ++poll)
    {
        fed.tick();
        EXPECT_EQ (readout.getMode(), poll >= 5 ? 0 : 1) << "poll " << poll;
    }

    // A side about 90 dB down is a side signal again.
    const auto rightGain = 1.0f - 2.0f * std::pow (10.0f, -90.0f / 20.0f) / 0.5f * std::sqrt (2.0f);
    fed.process (2, 1000.0f, 0.5f, rightGain);
    ASSERT_GT (fed.processor.getSideLevelDb(), -96.0f);
    fed.tick();
    // One poll with a side present is enough to go back to mode 1. There is no counting in that
    // direction.
    EXPECT_EQ (readout.getMode(), 1);
}

TEST (PluginEditorFeed, MonoOutputShowsMono)
{
    FedEditor fed (true);
    fed.process (2, 1000.0f, 0.5f);
    fed.tick();
    EXPECT_EQ (fed.processor.getOutputChannelCount(), 1);
    // A single output channel shows mode 0 on the first poll, without the five-poll count.
    EXPECT_EQ (fed.editor->getMaster().footer.outputModeReadout.getMode(), 0);
}

//==============================================================================
TEST (PluginEditorFeed, SilenceBeforeTheFirstSoundIsNotPushed)
{
    FedEditor fed;
    auto& area = fed.editor->getChartArea();

    // Ten silent blocks and twenty polls leave both lane A histories at index 0 and not full,
    // because nothing has sounded yet.
    fed.processSilence (10);
    fed.tick (20);
    EXPECT_EQ (area.compA.getWriteIndex(), 0);
    EXPECT_FALSE (area.compA.isHistoryFull());
    EXPECT_EQ (area.gateA.getWriteIndex(), 0);

    // Sound enters both lane A charts; silence after it does too.
    fed.process (4, 1000.0f, 0.5f);
    fed.tick();
    // The first poll after sound pushes one entry into each of the compressor and gate charts.
    EXPECT_EQ (area.compA.getWriteIndex(), 1);
    EXPECT_EQ (area.gateA.getWriteIndex(), 1);
    EXPECT_GT (area.compA.getCurrentInputDb(), -20.0f);

    // After sound has been heard, a long silence is pushed like any other reading.
    fed.processSilence (400);
    fed.tick();
    EXPECT_EQ (area.compA.getWriteIndex(), 2);
}

TEST (PluginEditorFeed, AnUnchangedReadingIsPushedAtMost240Times)
{
    FedEditor fed;
    auto& chart = fed.editor->getChartArea().compA;

    // No block in between: the processor's reading stays as it is.
    fed.process (4, 1000.0f, 0.5f);
    // With no blocks between polls, the reading never changes, yet each of these polls pushes it
    // once: 239 polls leave the index at 239.
    fed.tick (239);
    EXPECT_EQ (chart.getWriteIndex(), 239);
    fed.tick();
    // The 240th push wraps the index to 0 and fills the history. So an unchanged reading is pushed
    // at most as many times as the history holds.
    EXPECT_EQ (chart.getWriteIndex(), 0);
    EXPECT_TRUE (chart.isHistoryFull());

    // A second tick with nothing new hands nothing over.
    fed.tick (30);
    EXPECT_EQ (chart.getWriteIndex(), 0);

    // A new reading is pushed again.
    fed.process (1, 1000.0f, 0.25f);
    fed.tick();
    EXPECT_EQ (chart.getWriteIndex(), 1);
}

TEST (PluginEditorFeed, GateModeFlipClearsTheGateHistoryAndHoldsBackSilence)
{
    FedEditor fed;
    auto& area = fed.editor->getChartArea();
    auto& gate = area.gateA;

    // Default "Expander": bars from the bottom in amber over 20 dB.
    EXPECT_EQ (gate.getGainReductionOrientation(), 1);
    EXPECT_EQ (gate.getGainReductionColour(), juce::Colour (0xffffb84d));
    EXPECT_FLOAT_EQ (gate.getGainReductionRange(), 20.0f);

    fed.process (4, 1000.0f, 0.5f);
    fed.tick (3);
    fed.processSilence (400);
    fed.tick();
    // Four entries: the first poll after sound, two repeats of that unchanged reading, then one
    // silent reading.
    ASSERT_EQ (gate.getWriteIndex(), 4);

    // gate_mode 1 is the gate. The chart switches to orientation 0, a red colour and a 40 dB
    // range.
    fed.setParameter ("gate_mode", 1.0f);
    fed.tick();
    EXPECT_EQ (gate.getGainReductionOrientation(), 0);
    EXPECT_EQ (gate.getGainReductionColour(), juce::Colour (0xffff5451));
    EXPECT_FLOAT_EQ (gate.getGainReductionRange(), 40.0f);
    // Cleared, and the silent reading is held back until sound comes.
    EXPECT_EQ (gate.getWriteIndex(), 0);
    EXPECT_FALSE (gate.isHistoryFull());
    // The compressor chart keeps its history.
    EXPECT_EQ (area.compA.getWriteIndex(), 5);

    fed.process (4, 1000.0f, 0.5f);
    fed.tick();
    EXPECT_EQ (gate.getWriteIndex(), 1);

    // Flipping back to the expander clears the gate history again and restores the bars from the
    // bottom.
    fed.setParameter ("gate_mode", 0.0f);
    fed.tick();
    EXPECT_EQ (gate.getGainReductionOrientation(), 1);
    EXPECT_EQ (gate.getWriteIndex(), 0);
}

TEST (PluginEditorFeed, GateWithoutRangeShowsTheNoAttenuationNotice)
{
    FedEditor fed;
    auto& area = fed.editor->getChartArea();

    // With the gate in and a 0 dB range, the gate cannot attenuate. The area flags lane 0 for its
    // notice while the curve stays enabled.
    fed.setParameter ("gate_in", 1.0f);
    fed.setParameter ("gate_range_db", 0.0f);
    fed.tick();
    EXPECT_TRUE (area.isGateNoAttenuation (0));
    EXPECT_TRUE (area.gateA.getCurve().enabled);

    // Any nonzero range, here 0.5 dB, clears the notice.
    fed.setParameter ("gate_range_db", 0.5f);
    fed.tick();
    EXPECT_FALSE (area.isGateNoAttenuation (0));

    fed.setParameter ("gate_range_db", 0.0f);
    // With the gate out, the notice is off even at a 0 dB range.
    fed.setParameter ("gate_in", 0.0f);
    fed.tick();
    EXPECT_FALSE (area.isGateNoAttenuation (0));
}

TEST (PluginEditorFeed, DynamicsCurvesAreWhereASteadySineSettles)
{
    using Settings = std::vector<std::pair<const char*, float>>;
    // Each case names its settings, chooses the gate chart or the compressor chart, and lists the
    // input peaks to test.
    struct Case
    {
        const char* name;
        Settings settings;
        bool gateChart;
        std::vector<float> inputPeaksDb;
    };
    const Case cases[] = {
        { "compressor -18 dB 6:1",
          { { "dynamics_in", 1.0f }, { "comp_threshold_db", -18.0f }, { "comp_ratio", 6.0f } },
          false,
          { -20.0f, -14.0f, -9.4f, -3.0f, 4.0f } },
        { "compressor -8 dB 2:1, release 0.4 s, make-up +4 dB",
          { { "dynamics_in", 1.0f },
            { "comp_threshold_db", -8.0f },
            { "comp_ratio", 1.9f },
            { "comp_release", 0.4f },
            { "comp_makeup_db", 4.0f } },
          false,
          { -16.0f, -6.0f, 0.0f, 8.0f } },
        { "compressor -14 dB 10:1, release 4 s, make-up -3 dB",
          { { "dynamics_in", 1.0f },
            { "comp_threshold_db", -14.0f },
            { "comp_ratio", 23.7f },
            { "comp_release", 4.0f },
            { "comp_makeup_db", -3.0f } },
          false,
          { -18.0f, -10.0f, -2.0f, 6.0f } },
        { "compressor in peak mode -20 dB 7.4, fast attack",
          { { "dynamics_in", 1.0f },
            { "comp_threshold_db", -20.0f },
            { "comp_ratio", 7.4f },
            { "comp_peak_mode", 1.0f },
            { "comp_fast_attack", 1.0f },
            { "comp_release", 1.0f } },
          false,
          { -19.0f, -12.0f, -4.0f, 2.0f } },
        { "compressor -4 dB 4:1, release 1 s",
          { { "dynamics_in", 1.0f }, { "comp_threshold_db", -4.0f }, { "comp_ratio", 4.0f }, { "comp_release", 1.0f } },
          false,
          { -10.0f, -4.0f, 0.0f, 6.0f } },
        { "gate -30 dB, range 20 dB",
          { { "gate_in", 1.0f }, { "gate_mode", 1.0f }, { "gate_threshold_db", -30.0f }, { "gate_range_db", 20.0f } },
          true,
          { -58.0f, -50.0f, -46.0f, -40.0f, -30.0f, -10.0f, 6.0f } },
        { "gate -12 dB, range 40 dB, hold 1 s, fast attack",
          { { "gate_in", 1.0f },
            { "gate_mode", 1.0f },
            { "gate_threshold_db", -12.0f },
            { "gate_range_db", 40.0f },
            { "gate_hold_s", 1.0f },
            { "gate_fast_attack", 1.0f } },
          true,
          { -40.0f, -30.0f, -26.0f, -20.0f, 0.0f } },
        { "expander -20 dB, range 12 dB, release 0.3 s",
          { { "gate_in", 1.0f },
            { "gate_mode", 0.0f },
            { "gate_threshold_db", -20.0f },
            { "gate_range_db", 12.0f },
            { "gate_release_s", 0.3f } },
          true,
          { -60.0f, -56.0f, -52.0f, -48.0f, -44.0f, -40.0f, -30.0f } },
    };

    for (const auto& c : cases)
    {
        for (const auto peakDb : c.inputPeaksDb)
        {
            // A fresh processor and editor for every level, so no envelope or history carries from
            // one level to the next.
            FedEditor fed;
            for (const auto& [id, value] : c.settings)
                fed.setParameter (id, value);
            // One poll hands the new settings to the chart, so drawnOutputLevelFor reads the curve
            // for these settings before any audio runs.
            fed.tick();
            auto& area = fed.editor->getChartArea();
            const auto& chart = c.gateChart ? area.gateA : area.compA;
            const auto drawnDb = chart.drawnOutputLevelFor (peakDb);

            // More than four seconds of a steady 1 kHz sine; the last block shows where it settled.
            fed.process (static_cast<int> (4.5 * kRate / kBlock), 1000.0f, std::pow (10.0f, peakDb / 20.0f));
            const auto meters = fed.processor.getLaneMeters (false);
            // The input meter must read the sine's peak level within 0.05 dB, so input and drawn
            // output are compared on the same peak scale.
            EXPECT_NEAR (meters.inputLevelDb, peakDb, 0.05f) << c.name << " at " << peakDb << " dB";
            // The settled output meter must lie within 0.5 dB of the level the chart draws for
            // that input.
            EXPECT_NEAR (meters.outputLevelDb, drawnDb, 0.5f) << c.name << " at " << peakDb << " dB";
        }
    }
}

TEST (PluginEditorFeed, DynamicsCurvesFollowTheLaneParameters)
{
    FedEditor fed;
    auto& area = fed.editor->getChartArea();

    fed.setParameter ("comp_threshold_db", -12.0f);
    fed.setParameter ("comp_ratio", 4.0f);
    fed.setParameter ("dynamics_in", 1.0f);
    fed.setParameter ("gate_threshold_db", -40.0f);
    fed.tick();
    EXPECT_NEAR (area.compA.getCurve().thresholdDb, -12.0f, 1.0e-4f);
    EXPECT_NEAR (area.compA.getCurve().ratio, 4.0f, 1.0e-4f);
    EXPECT_TRUE (area.compA.getCurve().enabled);
    EXPECT_NEAR (area.gateA.getCurve().thresholdDb, -40.0f, 1.0e-4f);
    // The gate curve is handed over with a ratio of 1, whatever the compressor's ratio is.
    EXPECT_FLOAT_EQ (area.gateA.getCurve().ratio, 1.0f);
    EXPECT_TRUE (area.gateA.hasCurveFunction());

    // The gate curve goes over again only when it moved by more than a ten-thousandth of a dB.
    area.gateA.setCurveFunction ({});
    fed.tick();
    EXPECT_FALSE (area.gateA.hasCurveFunction());
    // A 1 dB threshold move is far above the 1e-4 dB limit, so the next poll hands a new curve
    // over.
    fed.setParameter ("gate_threshold_db", -39.0f);
    fed.tick();
    EXPECT_TRUE (area.gateA.hasCurveFunction());
    EXPECT_NEAR (area.gateA.getCurve().thresholdDb, -39.0f, 1.0e-4f);
}

//==============================================================================
TEST (PluginEditorFeed, StereoFeedsLaneAOnly)
{
    FedEditor fed;
    auto& area = fed.editor->getChartArea();
    // Kept from before any audio, to show that lane B's compressor curve is not touched in
    // "Stereo".
    const auto untouchedCurve = area.compB.getCurve();

    fed.process (8, 1000.0f, 0.5f);
    fed.tick (3);
    // A spectrum frame has 128 points.
    EXPECT_EQ (area.spectrumA.getSpectrum().size(), 128u);
    EXPECT_FALSE (area.spectrumA.getEqNodes().empty());
    EXPECT_GT (area.compA.getWriteIndex(), 0);

    // In "Stereo" lane B's analyser, equaliser nodes, response curve and both histories all stay
    // empty.
    EXPECT_TRUE (area.spectrumB.getSpectrum().empty());
    EXPECT_TRUE (area.spectrumB.getEqNodes().empty());
    EXPECT_TRUE (area.spectrumB.getEqResponseCurve().empty());
    EXPECT_EQ (area.compB.getWriteIndex(), 0);
    EXPECT_EQ (area.gateB.getWriteIndex(), 0);
    EXPECT_FLOAT_EQ (area.compB.getCurve().thresholdDb, untouchedCurve.thresholdDb);

    // "L/R": lane B's analyser, meters, curves and nodes come in, in lane B's colour.
    fed.showLaneB();
    fed.process (8, 1000.0f, 0.5f);
    fed.tick();
    EXPECT_EQ (area.spectrumB.getSpectrum().size(), 128u);
    // One poll after lane B is shown pushes exactly one entry into its compressor history.
    EXPECT_EQ (area.compB.getWriteIndex(), 1);
    ASSERT_EQ (area.spectrumB.getEqNodes().size(), 6u);
    // In "L/R" lane A's nodes take bandColour(1) and lane B's take bandColour(2). In "Stereo" lane
    // A uses bandColour(0).
    EXPECT_EQ (area.spectrumB.getEqNodes()[0].colour, quenfold::vantel::bandColour (2));
    EXPECT_EQ (area.spectrumA.getEqNodes()[0].colour, quenfold::vantel::bandColour (1));
    EXPECT_EQ (area.spectrumB.getEqResponseCurve().size(), 128u);
}

TEST (PluginEditorFeed, StereoChartsShowTheRightChannelToo)
{
    FedEditor fed;
    auto& area = fed.editor->getChartArea();
    auto& chart = area.spectrumA;
    ASSERT_FALSE (area.isLaneBShown());

    // A source on the right channel only.
    for (int i = 0; i < 6; ++i)
    {
        // leftGain 0 and rightGain 1: the source is on the right channel only, which lane A must
        // still show in "Stereo".
        fed.process (4, 1000.0f, 0.5f, 1.0f, 0.0f);
        fed.tick();
    }
    ASSERT_EQ (chart.getSpectrum().size(), 128u);
    auto loudest = 0.0f;
    for (const auto& point : chart.getSpectrum())
        loudest = std::max (loudest, point.level);
    // Spectrum levels are compared against 0.5, so a loud right-only tone must drive a bin above
    // the middle of the level scale.
    EXPECT_GT (loudest, 0.5f);
    EXPECT_GT (area.compA.getCurrentInputDb(), -20.0f);
    EXPECT_GT (area.gateA.getCurrentOutputDb(), -20.0f);

    // The drawn spectrum region differs from the same chart with the spectrum at its floor.
    const auto render = [&chart]
    {
        return ts::renderPainting (chart.getWidth(), chart.getHeight(),
                                   [&chart] (juce::Graphics& g) { chart.paintEntireComponent (g, true); });
    };
    const auto shown = render();
    // A copy of the current frame with every level at 0, the floor, gives a reference image
    // without the spectrum.
    auto floor = chart.getSpectrum();
    for (auto& point : floor)
        point.level = 0.0f;
    chart.setSpectrumPoints (floor.data(), static_cast<int> (floor.size()));
    const auto background = render();
    const auto plot = chart.plotBounds();
    auto differing = 0;
    // Only pixels inside the plot are compared, so labels and borders that are the same in both
    // images do not count.
    for (int y = plot.getY(); y < plot.getBottom(); ++y)
        for (int x = plot.getX(); x < plot.getRight(); ++x)
            if (! ts::coloursNear (ts::pixelAt (shown, x, y), ts::pixelAt (background, x, y)))
                ++differing;
    // More than 100 differing pixels means the drawn spectrum region is really visible.
    EXPECT_GT (differing, 100);
    ts::savePng (shown, "plugin_editor_stereo_right_only_spectrum");
}

TEST (PluginEditorFeed, AnEqualSpectrumFrameIsNotHandedOverAgain)
{
    FedEditor fed;
    auto& chart = fed.editor->getChartArea().spectrumA;

    // Silence makes frames at the floor, each equal to the last.
    fed.processSilence (4);
    fed.tick();
    ASSERT_EQ (chart.getSpectrum().size(), 128u);
    // Clearing the chart by hand shows whether the next poll hands a frame over. An equal silent
    // frame leaves the chart empty.
    chart.clearSpectrum();
    fed.processSilence (4);
    fed.tick();
    EXPECT_TRUE (chart.getSpectrum().empty());

    fed.process (8, 1000.0f, 0.5f);
    fed.tick();
    // A tone makes a different frame, so the chart is filled again.
    ASSERT_EQ (chart.getSpectrum().size(), 128u);
    auto loudest = 0.0f;
    for (const auto& point : chart.getSpectrum())
        loudest = std::max (loudest, point.level);
    EXPECT_GT (loudest, 0.5f);
}

//==============================================================================
TEST (PluginEditorFeed, EqCurvesAreRecomputedOnlyOnAChange)
{
    FedEditor fed;
    auto& chart = fed.editor->getChartArea().spectrumA;
    const auto& model = fed.editor->getEqDisplayModel (false);
    ASSERT_TRUE (model.configured);
    // The model was configured when the editor opened. Later counts are measured from this value.
    const auto configuredAtOpening = model.changeCount;

    // Nothing changed: nothing is recomputed or handed over again.
    chart.clearEqResponseCurve();
    chart.setEqNodes ({});
    fed.process (4, 1000.0f, 0.5f);
    fed.tick (5);
    EXPECT_EQ (model.changeCount, configuredAtOpening);
    EXPECT_TRUE (chart.getEqResponseCurve().empty());
    EXPECT_TRUE (chart.getEqNodes().empty());

    // A parameter change.
    fed.setParameter ("eq_in", 1.0f);
    fed.setParameter ("filters_to_input", 1.0f);
    fed.setParameter ("high_mid_gain_db", 12.0f);
    // Three parameter changes before one poll count as a single recomputation.
    fed.tick();
    EXPECT_EQ (model.changeCount, configuredAtOpening + 1);
    ASSERT_EQ (chart.getEqResponseCurve().size(), 128u);
    ASSERT_EQ (chart.getEqNodes().size(), 6u);
    // Node 3 carries the high-mid gain that was just set.
    EXPECT_NEAR (chart.getEqNodes()[3].gainDb, 12.0f, 1.0e-4f);
    const auto at48k = chart.getEqResponseCurve();
    fed.tick (3);
    EXPECT_EQ (model.changeCount, configuredAtOpening + 1);

    // A sample-rate change re-prepares the model in the same tick.
    fed.processor.setRateAndBufferSizeDetails (96000.0, kBlock);
    fed.processor.prepareToPlay (96000.0, kBlock);
    fed.tick();
    EXPECT_EQ (model.changeCount, configuredAtOpening + 2);
    EXPECT_FLOAT_EQ (model.sampleRate, 96000.0f);
    EXPECT_TRUE (model.sampleRateChanged);
    EXPECT_NE (chart.getEqResponseCurve(), at48k);

    // A lane layout change recomputes the curves and nodes in the lane's new colour.
    chart.setEqNodes ({});
    fed.showLaneB();
    fed.tick();
    ASSERT_EQ (chart.getEqNodes().size(), 6u);
    EXPECT_EQ (chart.getEqNodes()[0].colour, quenfold::vantel::bandColour (1));
    // Lane B's model reaches change count 1 on the poll that first shows the lane.
    EXPECT_EQ (fed.editor->getEqDisplayModel (true).changeCount, 1u);
}

TEST (PluginEditorFeed, TheDrawnCurveIsTheProcessedResponse)
{
    FedEditor fed;
    fed.setParameter ("eq_in", 1.0f);
    fed.setParameter ("filters_to_input", 1.0f);
    fed.setParameter ("hpf_hz", 120.0f);
    fed.setParameter ("low_mid_gain_db", -9.0f);
    fed.setParameter ("low_mid_freq_hz", 400.0f);
    fed.setParameter ("high_mid_gain_db", 10.0f);
    fed.setParameter ("high_mid_freq_hz", 3000.0f);
    fed.setParameter ("high_gain_db", 6.0f);
    fed.tick();

    const auto curve = fed.editor->getChartArea().spectrumA.getEqResponseCurve();
    ASSERT_EQ (curve.size(), 128u);

    // A sine at a grid frequency through the processor comes out by the curve's value.
    for (const int index : { 12, 40, 55, 75, 95, 112 })
    {
        // curveFrequency gives the frequency of a point on the 128-point curve grid, so the
        // measured gain can be set beside curve[index].
        const auto frequency = PluginEditor::curveFrequency (index);
        const auto input = 0.1f;
        // Sixty blocks, about 0.64 s, let the filters settle at the new frequency before the peak
        // is measured.
        fed.process (60, frequency, input);

        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        auto peak = 0.0f;
        // This loop drives both channels equally and continues fed.phase, so the tone is unbroken
        // from the warm-up. processBlock leaves the output in the buffer, and its left-channel
        // peak is taken.
        for (int b = 0; b < 20; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                const auto v = input * std::sin (fed.phase);
                fed.phase += juce::MathConstants<float>::twoPi * frequency / static_cast<float> (kRate);
                if (fed.phase > juce::MathConstants<float>::twoPi)
                    fed.phase -= juce::MathConstants<float>::twoPi;
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            fed.processor.processBlock (buffer, midi);
            peak = std::max (peak, buffer.getMagnitude (0, 0, kBlock));
        }
        // The measured gain in dB must match the curve within 0.25 dB. For example, a peak of 0.2
        // from 0.1 gives +6.02 dB.
        EXPECT_NEAR (toDb (peak / input), curve[static_cast<size_t> (index)], 0.25f) << "at " << frequency << " Hz";
    }
}

TEST (PluginEditorFeed, NodesAtTheirDefaultsAndHoverTexts)
{
    FedEditor fed;
    const auto& nodes = fed.editor->getChartArea().spectrumA.getEqNodes();
    ASSERT_EQ (nodes.size(), 6u);

    // Cut filters at their Off ends.
    EXPECT_DOUBLE_EQ (nodes[0].frequencyHz, 20.0);
    EXPECT_EQ (nodes[0].displayType, 4);
    EXPECT_EQ (nodes[0].kind, 1);
    EXPECT_TRUE (nodes[0].canSwitchOff);
    EXPECT_TRUE (nodes[0].hoverText.startsWith ("LO CUT, "));
    EXPECT_TRUE (nodes[0].hoverText.endsWith ("\nOff. Drag to switch on."));
    EXPECT_DOUBLE_EQ (nodes[5].frequencyHz, 20000.0);
    EXPECT_EQ (nodes[5].displayType, 4);
    EXPECT_FALSE (nodes[5].canSwitchOff);

    // Bands with the equaliser out.
    EXPECT_EQ (nodes[2].name, "LO MID");
    EXPECT_TRUE (nodes[2].hasQ);
    // Only some bands have a Q: "LO MID" (node 2) does and node 1 does not. The gain limits differ
    // too, 16.5 dB on node 1 against 20 dB on node 2.
    EXPECT_FALSE (nodes[1].hasQ);
    EXPECT_DOUBLE_EQ (nodes[1].minHz, 40.0);
    EXPECT_DOUBLE_EQ (nodes[1].maxHz, 600.0);
    EXPECT_FLOAT_EQ (nodes[1].maxGainDb, 16.5f);
    EXPECT_FLOAT_EQ (nodes[2].maxGainDb, 20.0f);
    // With the equaliser out, bands show display type 1, and the hover text explains the dashed
    // would-be curve.
    EXPECT_EQ (nodes[2].displayType, 1);
    EXPECT_TRUE (nodes[2].hoverText.contains (", Q "));
    EXPECT_TRUE (nodes[2].hoverText.endsWith ("\nEQ is OFF - dashed curve shows the would-be response."));
    EXPECT_EQ (nodes[0].colour, quenfold::vantel::bandColour (0));
    // Nodes after the first take shades of lane 0's colour, indexed from 0: node 1 takes shade 0
    // and node 4 takes shade 2.
    EXPECT_EQ (nodes[1].colour, quenfold::vantel::bandShadeColour (0, 0));
    EXPECT_EQ (nodes[4].colour, quenfold::vantel::bandShadeColour (0, 2));

    fed.setParameter ("eq_in", 1.0f);
    fed.setParameter ("hpf_hz", 80.0f);
    fed.tick();
    // Moving hpf_hz off 20 Hz switches the low cut on. With filters_to_input off, it is type 3:
    // not in the audio path.
    EXPECT_EQ (nodes[0].displayType, 3); // filters in neither path
    EXPECT_TRUE (nodes[0].hoverText.endsWith ("\nFILTERS > INPUT is off - not in the audio path."));
    // With the equaliser in, bands are type 0. The hover text lists the wheel for Q only on bands
    // that have a Q.
    EXPECT_EQ (nodes[2].displayType, 0);
    EXPECT_TRUE (nodes[2].hoverText.endsWith ("\nDrag: frequency and gain. Wheel: Q. Double-click: reset."));
    EXPECT_TRUE (nodes[1].hoverText.endsWith ("\nDrag: frequency and gain. Double-click: reset."));

    fed.setParameter ("filters_to_sidechain", 1.0f);
    fed.setParameter ("eq_to_sidechain", 1.0f);
    fed.tick();
    // When filters and equaliser are routed to the sidechain, both show type 2, and the hover text
    // says they shape the dynamics key.
    EXPECT_EQ (nodes[0].displayType, 2);
    EXPECT_EQ (nodes[2].displayType, 2);
    EXPECT_TRUE (nodes[2].hoverText.endsWith ("\nEQ > SC - shapes the dynamics key, not the audio."));
}

TEST (PluginEditorFeed, GhostCurvesFollowTheRouting)
{
    FedEditor fed;
    auto& chart = fed.editor->getChartArea().spectrumA;
    fed.setParameter ("high_mid_gain_db", 10.0f);
    fed.tick();

    // Equaliser out, filters not on the input: a flat main curve and the would-be response as ghost 0.
    for (const auto v : chart.getEqResponseCurve())
        ASSERT_FLOAT_EQ (v, 0.0f);
    ASSERT_TRUE (chart.hasEqGhostCurve (0));
    EXPECT_GT (chart.eqGhostCurve (0)[95], 5.0f);
    EXPECT_FALSE (chart.hasEqGhostCurve (1));

    // A tick with nothing new does not hand the ghost over again.
    chart.clearEqGhostCurve (0);
    fed.tick();
    EXPECT_FALSE (chart.hasEqGhostCurve (0));
    // A flat curve is put into ghost 0 by hand, so its removal on the next poll can be seen.
    chart.setEqGhostCurve (0, chart.getEqResponseCurve().data(), 128);

    // With the equaliser in, ghost 0 is removed and the boost moves to the main curve.
    fed.setParameter ("eq_in", 1.0f);
    fed.tick();
    EXPECT_FALSE (chart.hasEqGhostCurve (0));
    EXPECT_GT (chart.getEqResponseCurve()[95], 5.0f);

    // The equaliser on the key: shown as ghost 1 while the key is internal, and not on the audio.
    fed.setParameter ("eq_to_sidechain", 1.0f);
    // With sidechain_source 1 the key is not internal, so there is no ghost 1. The main curve is
    // flat because the equaliser acts on the key, not the audio.
    fed.setParameter ("sidechain_source", 1.0f);
    fed.tick();
    EXPECT_FALSE (chart.hasEqGhostCurve (1));
    EXPECT_FLOAT_EQ (chart.getEqResponseCurve()[95], 0.0f);

    fed.setParameter ("sidechain_source", 0.0f);
    fed.tick();
    // An internal key, source 0, shows the equaliser's response as ghost 1.
    ASSERT_TRUE (chart.hasEqGhostCurve (1));
    EXPECT_GT (chart.eqGhostCurve (1)[95], 5.0f);
}

TEST (PluginEditorFeed, ALaneChangingItsMeaningEndsANodeDragOnIt)
{
    FedEditor fed;
    auto& chart = fed.editor->getChartArea().spectrumA;
    auto& undo = *fed.processor.getValueTreeState().undoManager;
    fed.setParameter ("eq_in", 1.0f);
    fed.tick();
    // copyState and then clearUndoHistory leave the undo history empty, so only the drag and the
    // wheel run below record steps.
    fed.processor.getValueTreeState().copyState(); // as the state tree's timer would
    undo.clearUndoHistory();

    // The host changes the mode while the mouse is busy; the host's change is no undo step.
    auto& mode = *fed.processor.getValueTreeState().getParameter ("processing_mode");

    const auto node = chart.nodePosition (2);
    // The drag starts on node 2's own position and moves 30 px right and 20 px up, so the chart is
    // mid-drag on node 2.
    chart.mouseDown (ts::mouseEventAt (chart, node, {}, 1, node));
    chart.mouseDrag (ts::mouseEventAt (chart, node.translated (30.0f, -20.0f), {}, 1, node));
    ASSERT_EQ (chart.getDragNode(), 2);

    // "Stereo" to "L/R": lane A's nodes now stand for the left channel only.
    mode.setValueFromHost (mode.convertTo0to1 (1.0f), false);
    fed.tick();
    // The next poll ends the drag and records it as one "Move LO MID node" step.
    EXPECT_EQ (chart.getDragNode(), -1);
    EXPECT_EQ (undo.getUndoDescriptions(), juce::StringArray ("Move LO MID node"));

    // A wheel run on a node of that lane is closed the same way, back to "Stereo".
    undo.clearUndoHistory();
    // Three wheel steps on node 3 form one open run, and nothing is recorded until the run is
    // closed.
    for (int i = 0; i < 3; ++i)
    {
        chart.onNodeWheel (3, 1);
        chart.onWheelActivity();
    }
    ASSERT_FALSE (undo.canUndo());
    mode.setValueFromHost (mode.convertTo0to1 (0.0f), false);
    // Switching back to "Stereo" closes the run as one step beginning with "Adjust ".
    fed.tick();
    EXPECT_EQ (undo.getUndoDescriptions().size(), 1);
    EXPECT_TRUE (undo.getUndoDescriptions()[0].startsWith ("Adjust "));
}

//==============================================================================
TEST (PluginEditorFeed, SnapshotAfterAudio)
{
    FedEditor fed;
    fed.showLaneB();
    fed.setParameter ("eq_in", 1.0f);
    fed.setParameter ("filters_to_input", 1.0f);
    fed.setParameter ("hpf_hz", 60.0f);
    fed.setParameter ("high_mid_gain_db", 6.0f);
    fed.setParameter ("lane_b_low_gain_db", -8.0f);
    fed.setParameter ("dynamics_in", 1.0f);
    fed.setParameter ("comp_threshold_db", -18.0f);
    fed.setParameter ("gate_in", 1.0f);
    fed.setParameter ("gate_range_db", 0.0f);
    for (int i = 0; i < 60; ++i)
    {
        // The frequency steps through 220 to 460 Hz in 40 Hz steps and the level through 0.05 to
        // 0.34, so the histories and spectrum vary. rightGain 0.7 makes the two channels differ.
        fed.process (3, 220.0f + 40.0f * static_cast<float> (i % 7), 0.05f + 0.01f * static_cast<float> (i % 30), 0.7f);
        fed.tick();
    }
    const auto image = ts::snapshot (*fed.editor, 1672, 951, "plugin_editor_fed");
    // Checks that the rendered editor is not one flat colour, by comparing the whole image with
    // its top-left pixel.
    EXPECT_FALSE (ts::areaIsUniform (image, fed.editor->getLocalBounds(), ts::pixelAt (image, 0, 0)));
}
