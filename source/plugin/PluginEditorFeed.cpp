// The 30 Hz readout poll and the chart feed. Every hand-over is compared with what was handed over
// last, so a tick with nothing new costs no repaint.
#include "plugin/PluginEditor.h"

#include "processor/ParameterSchema.h"
#include "processor/dsp/ChannelDynamics.h"
#include "vantel/Theme.h"
#include "vantel/controls/MeterPainters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quenfold::trell::plugin
{
namespace
{
using vantel::controls::CompressorChartComponent;
using vantel::controls::SpectrumChart;

static_assert (sizeof (processor::SpectrumPoint) == 3 * sizeof (float));

// Level readings are held between this floor and the ceiling below. Anything exactly at the floor
// counts toward silence in the level cache and in the side-channel test.
constexpr float kSilentDb = -96.0f;
constexpr float kLevelCeilingDb = 24.0f;
constexpr float kMaxGainReductionDb = 48.0f;
// An unchanged reading fills the chart's whole history after this many pushes.
constexpr int kMaxRepeatedPushes = 240;
constexpr float kGateCurveTolerance = 0.0001f;
constexpr float kGateRangeScale = 0.9839f;
constexpr float kCurveFloorDb = -60.0f;

// A rate of zero, a negative rate or NaN fails the comparison and gives 48000. Latency, curve
// sampling and filter preparation therefore never divide by zero or prepare at zero.
double usableSampleRate (double rate) noexcept
{
    return rate > 0.0 ? rate : 48000.0;
}

// Infinities and NaN fall to the floor along with anything below it. For example, -inf and -200
// both give -96, and 30 gives 24. Even +inf gives -96, because it is not finite.
float clampedLevel (float db) noexcept
{
    if (! std::isfinite (db) || db < kSilentDb)
        return kSilentDb;
    return std::min (db, kLevelCeilingDb);
}

// Non-finite or negative reduction becomes 0, and large reduction is capped. For example, -3 gives
// 0 and 60 gives 48.
float clampedGainReduction (float db) noexcept
{
    if (! std::isfinite (db) || db < 0.0f)
        return 0.0f;
    return std::min (db, kMaxGainReductionDb);
}

// The negated comparison also catches NaN, so zero, negative and NaN magnitudes all give the
// floor. For example, 0.5 gives about -6.02 dB, and 0.0005 gives about -66 dB, which is raised to
// -60.
float magnitudeToDb (float magnitude) noexcept
{
    if (! (magnitude > 0.0f))
        return kCurveFloorDb;
    const auto db = 20.0f * std::log10 (magnitude);
    if (std::isnan (db))
        return kCurveFloorDb;
    return std::max (db, kCurveFloorDb);
}

// Compares bytes rather than floats. An identical NaN therefore counts as unchanged, while -0 and
// +0 count as a change. It reads a.size() floats from both curves.
bool sameBytes (const PluginEditor::Curve& a, const PluginEditor::Curve& b) noexcept
{
    return std::memcmp (a.data(), b.data(), sizeof (float) * a.size()) == 0;
}

// Hands a curve over when it was not shown or differs from the one shown.
template <typename HandOver>
void sendCurve (const PluginEditor::Curve& values, PluginEditor::Curve& sent, bool& sentFlag, HandOver&& handOver)
{
    // The first call always hands over, because the flag starts false. After that, only a byte
    // change does.
    if (sentFlag && sameBytes (values, sent))
        return;
    // The stored copy is what gets handed over, so the chart receives exactly what the next
    // comparison will test against.
    sent = values;
    sentFlag = true;
    handOver (sent);
}

juce::String toString (std::string_view text)
{
    // Passes the length explicitly, so the view need not be null-terminated.
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

juce::String eqNodeHint (std::int32_t kind, int displayType, bool hasQ)
{
    // Kinds 1 and 2 are the frequency-only nodes. Their display types come from buildEqNodes: 0 in
    // the audio path, 2 key only, 3 not in the path, 4 switched off.
    if (kind == 1 || kind == 2)
    {
        switch (displayType)
        {
            case 0:
                return "Drag: frequency. Double-click: off.";
            case 2:
                return "FILTERS > SC only - shapes the dynamics key, not the audio.";
            case 3:
                return "FILTERS > INPUT is off - not in the audio path.";
            case 4:
                return "Off. Drag to switch on.";
            default:
                return {};
        }
    }

    // Band display types are 0 active, 1 EQ switched out and 2 EQ on the key. Any code without
    // text gives an empty hint, leaving only the name line.
    switch (displayType)
    {
        case 0:
            return hasQ ? "Drag: frequency and gain. Wheel: Q. Double-click: reset."
                        : "Drag: frequency and gain. Double-click: reset.";
        case 1:
            return "EQ is OFF - dashed curve shows the would-be response.";
        case 2:
            return "EQ > SC - shapes the dynamics key, not the audio.";
        default:
            return {};
    }
}

// The larger of two levels; a reading that is not a number gives way to the other.
float louder (float a, float b) noexcept
{
    // Only NaN is set aside; infinities compare normally. If both are NaN, the result is NaN.
    if (std::isnan (a))
        return b;
    if (std::isnan (b))
        return a;
    return std::max (a, b);
}

LaneMeterValues louderLane (const LaneMeterValues& a, const LaneMeterValues& b) noexcept
{
    // Each field is chosen on its own, so the result can mix lane A's input with lane B's
    // reduction.
    return { louder (a.inputLevelDb, b.inputLevelDb), louder (a.outputLevelDb, b.outputLevelDb),
             louder (a.compressorGainReductionDb, b.compressorGainReductionDb),
             louder (a.gateGainReductionDb, b.gateGainReductionDb) };
}

// Point by point the louder of two frames; a frame not yet received gives way to the other.
void louderFrame (const std::vector<processor::SpectrumPoint>& a, const std::vector<processor::SpectrumPoint>& b,
                  std::vector<processor::SpectrumPoint>& result)
{
    if (a.size() != b.size())
    {
        // Sizes differ, for example 0 points against 256. The longer frame is then copied whole
        // with no per-point mixing.
        result = a.size() > b.size() ? a : b;
        return;
    }
    result.resize (a.size());
    // Frequency and the reserved field come from the first frame. Only the level is mixed, which
    // assumes both frames share the same bins.
    for (size_t i = 0; i < a.size(); ++i)
        result[i] = { a[i].frequencyHz, louder (a[i].level, b[i].level), a[i].reserved };
}

// A routing switch as the lanes read it: anything but 0 or 1 is 0.
bool switchOn (std::int32_t value) noexcept
{
    // Strict equality, so 2 or -1 reads as off rather than as truthy.
    return value == 1;
}
} // namespace

//==============================================================================
float PluginEditor::curveFrequency (int index) noexcept
{
    // Log spacing over indices 0 to 127. Index 0 gives 20 Hz, index 127 gives 20 × 1000 = 20 kHz,
    // and index 64 gives about 650 Hz. The step is computed once, on first use.
    static const float step = std::log (1000.0f) / 127.0f;
    return 20.0f * std::exp (static_cast<float> (index) * step);
}

float PluginEditor::lanePlainValue (std::string_view id, bool laneB, float fallback) const
{
    // The parameter's normalised value is mapped back to its plain range. Without the parameter,
    // the caller's fallback is used.
    if (auto* parameter = findLaneParameter (id, laneB))
        return parameter->convertFrom0to1 (parameter->getValue());
    return fallback;
}

//==============================================================================
void PluginEditor::pollProcessorReadouts()
{
    const auto rate = usableSampleRate (processor.getSampleRate());
    // For example, 480 samples of latency at 48000 Hz gives 10 ms.
    const auto latencyMs = processor.getLatencySamples() * 1000.0 / rate;
    master.setFooterReadouts (rate, latencyMs, processor.getCpuLoadPercent());

    const auto peaks = processor.getInputOutputPeaks();
    master.setMeterLevels (peaks.inputPeakLeft, peaks.inputPeakRight, peaks.outputPeakLeft, peaks.outputPeakRight);

    const auto channels = processor.getOutputChannelCount();
    int outputMode = 1;
    // Output mode is 0 mono, 1 stereo and 2 for three or more channels.
    if (channels <= 1)
    {
        // A silent stereo block right after a mono one is shown as mono at once.
        sideSilenceCount = 5;
        outputMode = 0;
    }
    else if (channels >= 3)
    {
        // Wide layouts never use the side test, and the counter restarts from zero if the output
        // drops back to two channels.
        sideSilenceCount = 0;
        outputMode = 2;
    }
    else
    {
        const auto side = processor.getSideLevelDb();
        // Consecutive silent-side ticks count up and saturate at 6. At 30 Hz, five ticks (about
        // 167 ms) of a silent side switch a stereo output to mono. A single audible or NaN side
        // reading resets the count to 0, giving stereo at once.
        sideSilenceCount = std::isfinite (side) && side <= kSilentDb ? std::min (sideSilenceCount + 1, 6) : 0;
        outputMode = sideSilenceCount >= 5 ? 0 : 1;
    }
    master.setOutputMode (outputMode);

    const auto laneA = processor.getLaneMeters (false);
    const auto laneB = processor.getLaneMeters (true);
    // The lane strip meters get each lane's output level mapped from a -48 to 12 dB range.
    chartArea.setLaneMeters (vantel::controls::normalisedInRange (laneA.outputLevelDb, -48.0f, 12.0f),
                             vantel::controls::normalisedInRange (laneB.outputLevelDb, -48.0f, 12.0f));

    const auto laneBShown = chartArea.isLaneBShown();
    // In "Stereo" lane A runs the left channel and lane B the right, yet only lane A's charts are
    // shown: they stand for both channels.
    const auto bothChannels = ! laneBShown && channels >= 2;
    // Slots 0 to 3 select the level caches: 0 and 2 are the compressors, 1 and 3 the gates.
    // pushGateCurve clears the gate slots when the gate mode flips.
    const auto shownA = bothChannels ? louderLane (laneA, laneB) : laneA;
    pushDynamicsLevels (chartArea.compressorChart (false), 0, shownA.inputLevelDb, shownA.outputLevelDb,
                        shownA.compressorGainReductionDb);
    pushDynamicsLevels (chartArea.gateChart (false), 1, shownA.inputLevelDb, shownA.outputLevelDb,
                        shownA.gateGainReductionDb);
    if (laneBShown)
    {
        pushDynamicsLevels (chartArea.compressorChart (true), 2, laneB.inputLevelDb, laneB.outputLevelDb,
                            laneB.compressorGainReductionDb);
        pushDynamicsLevels (chartArea.gateChart (true), 3, laneB.inputLevelDb, laneB.outputLevelDb,
                            laneB.gateGainReductionDb);
    }

    auto& frameA = analyserFrames[0];
    auto& frameB = analyserFrames[1];
    // The boolean result decides whether a frame is pushed. frameA is the lane's reused buffer.
    const auto newA = processor.getSpectrumAnalyser (false).computeFrame (frameA);
    if (bothChannels)
    {
        // In combined mode both analysers are polled, although only chart 0 is fed.
        const auto newB = processor.getSpectrumAnalyser (true).computeFrame (frameB);
        if (newA || newB)
        {
            // combinedFrame is a member reused from tick to tick. pushSpectrum still drops it if
            // its bytes match the last frame sent.
            louderFrame (frameA, frameB, combinedFrame);
            pushSpectrum (0, combinedFrame);
        }
        // Returning here keeps lane B's chart untouched while it is hidden.
        return;
    }

    if (newA)
        pushSpectrum (0, frameA);
    // Lane B's analyser is left alone while its chart is hidden and lane A's stands for one channel.
    if (laneBShown && processor.getSpectrumAnalyser (true).computeFrame (frameB))
        pushSpectrum (1, frameB);
}

void PluginEditor::pushDynamicsLevels (vantel::controls::CompressorChartComponent& chart, int slot, float inputDb,
                                       float outputDb, float gainReductionDb)
{
    // The slot is clamped to 0 to 3, so an out-of-range slot lands on an end cache instead of
    // indexing past the array.
    auto& cache = dynamicsLevelCaches[static_cast<size_t> (juce::jlimit (0, 3, slot))];
    const auto in = clampedLevel (inputDb);
    const auto out = clampedLevel (outputDb);
    const auto gr = clampedGainReduction (gainReductionDb);

    // The test runs on the clamped values, so a NaN input or a -200 dB output counts as exactly
    // silent.
    const auto silent =
        juce::exactlyEqual (in, kSilentDb) && juce::exactlyEqual (out, kSilentDb) && juce::exactlyEqual (gr, 0.0f);
    // Silence goes only into a history that has seen something else.
    if (silent && cache.historySilent)
        return;

    // Any change restarts the repeat count at 1, so a new value always gets its full run of
    // pushes.
    if (! cache.valid || ! juce::exactlyEqual (in, cache.inputDb) || ! juce::exactlyEqual (out, cache.outputDb)
        || ! juce::exactlyEqual (gr, cache.gainReductionDb))
    {
        cache.inputDb = in;
        cache.outputDb = out;
        cache.gainReductionDb = gr;
        cache.valid = true;
        cache.repeatCount = 1;
    }
    else
    {
        // Once the history holds nothing but this reading, more of it changes nothing.
        if (cache.repeatCount >= kMaxRepeatedPushes)
            return;
        ++cache.repeatCount;
    }

    // historySilent can only go from true to false here. It becomes true again only when the cache
    // is reset.
    cache.historySilent = cache.historySilent && silent;
    // The chart receives the raw, unclamped values, each passed twice. The clamped copies serve
    // only for change detection.
    chart.pushLevels (inputDb, inputDb, outputDb, outputDb, gainReductionDb, gainReductionDb);
}

void PluginEditor::pushSpectrum (int lane, const std::vector<processor::SpectrumPoint>& frame)
{
    // Any lane other than 1 feeds chart 0.
    const auto index = static_cast<size_t> (lane == 1 ? 1 : 0);
    auto& stored = lastSpectrum[index];
    // The empty check keeps memcmp away from the data pointers of empty vectors. A frame resized
    // to zero is still sent once, because the sizes differ.
    if (frameSent[index] && stored.size() == frame.size()
        && (frame.empty()
            || std::memcmp (stored.data(), frame.data(), frame.size() * sizeof (processor::SpectrumPoint)) == 0))
        return;

    stored = frame;
    frameSent[index] = true;

    // The chart's own point type is filled through a member buffer. The chart is given a pointer
    // into that buffer, not a copy.
    chartSpectrumPoints.resize (stored.size());
    std::transform (stored.begin(), stored.end(), chartSpectrumPoints.begin(),
                    [] (const processor::SpectrumPoint& p) {
                        return vantel::controls::SpectrumPoint { p.frequencyHz, p.level, p.reserved };
                    });
    chartArea.spectrumChart (index == 1)
        .setSpectrumPoints (chartSpectrumPoints.data(), static_cast<int> (chartSpectrumPoints.size()));
}

//==============================================================================
void PluginEditor::refreshCharts()
{
    pushCompressorCurve (chartArea.compressorChart (false), false);
    pushGateCurve (chartArea.gateChart (false), false, gateCacheA);
    pushDynamicsCurveFunctions (false);
    // Lane B's three curve pushes run only while its charts are shown. A hidden lane keeps its
    // last curves and caches.
    if (chartArea.isLaneBShown())
    {
        pushCompressorCurve (chartArea.compressorChart (true), true);
        pushGateCurve (chartArea.gateChart (true), true, gateCacheB);
        pushDynamicsCurveFunctions (true);
    }
    refreshEqDisplay();
}

void PluginEditor::pushCompressorCurve (vantel::controls::CompressorChartComponent& chart, bool laneB)
{
    CompressorChartComponent::Curve curve;
    curve.thresholdDb = lanePlainValue ("comp_threshold_db", laneB);
    // The ratio is kept between 1 and 100. A missing ratio parameter gives 1, a flat unity line.
    curve.ratio = juce::jlimit (1.0f, 100.0f, lanePlainValue ("comp_ratio", laneB, 1.0f));
    curve.makeupDb = lanePlainValue ("comp_makeup_db", laneB);
    // Switch parameters read as on from 0.5 upward.
    curve.enabled = lanePlainValue ("dynamics_in", laneB) >= 0.5f;
    chart.setCurve (curve);
}

void PluginEditor::pushGateCurve (vantel::controls::CompressorChartComponent& chart, bool laneB, GateCurveCache& cache)
{
    const auto threshold = lanePlainValue ("gate_threshold_db", laneB);
    const auto range = lanePlainValue ("gate_range_db", laneB);
    const auto scaledRange = range * kGateRangeScale;
    // The mode is rounded to the nearest integer. Only 1 is gate mode; every other value is the
    // expander.
    const auto gateMode = static_cast<int> (std::nearbyint (lanePlainValue ("gate_mode", laneB))) == 1;
    const auto on = lanePlainValue ("gate_in", laneB) >= 0.5f;

    const auto expander = ! gateMode;
    const auto orientation = expander ? 1 : 0;
    // Orientation 1 is used for the expander and 0 for the gate.
    if (chart.getGainReductionOrientation() != orientation)
    {
        // The history of the other mode would read upside down.
        chart.clearHistory();
        // Slot 1 is lane A's gate and slot 3 is lane B's, matching pushDynamicsLevels. Resetting
        // the slot lets silence and repeats be pushed into the cleared history again.
        dynamicsLevelCaches[laneB ? 3 : 1] = DynamicsLevelCache {};
    }

    chart.setGainReductionOrientation (orientation);
    chart.setGainReductionColour (juce::Colour (gateMode ? 0xffff5451u : 0xffffb84du));
    chart.setGainReductionRange (gateMode ? 40.0f : 20.0f);
    // The style setters and the no-attenuation flag run on every call. The flag is set when the
    // gate is on and its range is at most 0.0001 dB. Only the curve below is gated by the cache.
    chartArea.setGateNoAttenuation (laneB ? 1 : 0, on && range <= 0.0001f);

    // The cache matches within 0.0001 on threshold and scaled range, and exactly on mode and
    // on/off. The scaled range is only compared and stored here, never drawn.
    if (std::abs (threshold - cache.thresholdDb) <= kGateCurveTolerance
        && std::abs (scaledRange - cache.scaledRangeDb) <= kGateCurveTolerance && gateMode == cache.gateMode
        && on == cache.enabled)
        return;

    cache.thresholdDb = threshold;
    cache.scaledRangeDb = scaledRange;
    cache.gateMode = gateMode;
    cache.enabled = on;

    CompressorChartComponent::Curve curve;
    curve.thresholdDb = threshold;
    // A unity line carries the threshold and on/off. The gate's actual shape comes from the curve
    // function set in pushDynamicsCurveFunctions.
    curve.ratio = 1.0f;
    curve.makeupDb = 0.0f;
    curve.enabled = on;
    chart.setCurve (curve);
}

void PluginEditor::pushDynamicsCurveFunctions (bool laneB)
{
    auto& cache = dynamicsCurveCaches[laneB ? 1 : 0];
    const auto snapshot = laneSnapshot (laneB);
    const auto rate = usableSampleRate (processor.getSampleRate());
    // The per-lane model is rebuilt only when the lane's settings snapshot or the sample rate
    // changes.
    if (cache.valid && cache.snapshot == snapshot && juce::exactlyEqual (cache.sampleRate, rate))
        return;
    cache.valid = true;
    cache.snapshot = snapshot;
    cache.sampleRate = rate;

    // The lane's own dynamics, set up as the audio thread sets them up, draw both curves.
    processor::ChannelDynamics model;
    // The model is local. The output lambdas capture it by reference, but they run only inside
    // sampled. The stored curve function keeps only its copy of the values.
    model.mapDynamicsSettings (snapshot);
    model.prepareDynamics (rate);

    // Sampled where the chart draws its curve; in between the chart's points it interpolates.
    const auto sampled = [] (CompressorChartComponent& chart, auto&& outputFor)
    {
        const auto ranges = chart.getAxisRanges();
        // There are 91 samples across the chart's threshold axis. For example, a -90 to 0 dB axis
        // is sampled in 1 dB steps.
        constexpr int kPoints = 91;
        std::vector<float> values (kPoints);
        for (int i = 0; i < kPoints; ++i)
            values[static_cast<size_t> (i)] =
                outputFor (ranges.thresholdMinDb
                           + (ranges.thresholdMaxDb - ranges.thresholdMinDb) * static_cast<float> (i) / (kPoints - 1));
        chart.setCurveFunction (
            [ranges, values = std::move (values)] (float inputDb)
            {
                const auto span = ranges.thresholdMaxDb - ranges.thresholdMinDb;
                // The position is clamped to 0 to 90. The index is capped at 89, so index + 1
                // stays valid at the right edge.
                const auto position = juce::jlimit (0.0f, static_cast<float> (kPoints - 1),
                                                    (inputDb - ranges.thresholdMinDb) / span * (kPoints - 1));
                const auto index = std::min (static_cast<int> (position), kPoints - 2);
                const auto fraction = position - static_cast<float> (index);
                const auto a = values[static_cast<size_t> (index)];
                const auto b = values[static_cast<size_t> (index + 1)];
                // Inside the axis the last term is zero. Outside it, the excess is added at slope
                // 1. For example, input 10 dB above the axis maximum gives position 90, index 89,
                // fraction 1, and values[90] + 10.
                return a + fraction * (b - a) + (inputDb - (ranges.thresholdMinDb + span * position / (kPoints - 1)));
            });
    };
    sampled (chartArea.compressorChart (laneB),
             [&model] (float inputDb) { return model.getCompressor().steadySineOutputDb (inputDb); });
    sampled (chartArea.gateChart (laneB),
             [&model] (float inputDb) { return model.getGate().steadySineOutputDb (inputDb); });
}

parameters::SettingsSnapshot PluginEditor::laneSnapshot (bool laneB) const
{
    const auto snapshot = parameters::SettingsSnapshot::fromParameterValues (realtimeValues);
    // Lane B reads the same parameter values through makeLaneBView.
    return laneB ? parameters::makeLaneBView (snapshot) : snapshot;
}

//==============================================================================
void PluginEditor::refreshEqDisplay()
{
    const auto rate = usableSampleRate (processor.getSampleRate());
    // On a rate change, both EQ models are re-prepared and marked unconfigured, even while lane B
    // is hidden.
    if (! juce::exactlyEqual (rate, lastDisplaySampleRate))
    {
        for (auto* model : { &eqModelA, &eqModelB })
        {
            model->sampleRate = static_cast<float> (rate);
            model->section.prepare (rate);
            model->configured = false;
            model->sampleRateChanged = true;
        }
        lastDisplaySampleRate = rate;
    }

    const auto snapshot = parameters::SettingsSnapshot::fromParameterValues (realtimeValues);
    eqModelA.update (snapshot);
    refreshEqChart (false, snapshot);

    if (chartArea.isLaneBShown())
    {
        const auto laneBSnapshot = parameters::makeLaneBView (snapshot);
        eqModelB.update (laneBSnapshot);
        refreshEqChart (true, laneBSnapshot);
    }
}

void PluginEditor::refreshEqChart (bool laneB, const parameters::SettingsSnapshot& snapshot)
{
    const auto& model = laneB ? eqModelB : eqModelA;
    auto& chart = chartArea.spectrumChart (laneB);
    auto& cache = laneB ? eqChartCacheB : eqChartCacheA;

    // The colour index depends on the processing mode and the lane, so a mode switch changes it
    // without any parameter changing.
    const auto colourIndex = TrellChartArea::laneColourIndex (currentProcessingMode(), laneB ? 1 : 0);

    // This is skipped on the first build, since there is no earlier colour to compare.
    if (cache.valid && colourIndex != cache.laneColourIndex)
    {
        // The lane changed its meaning: a drag or wheel gesture on it would now move another lane.
        if (selectedNode >= 0 && selectedNodeLaneB == laneB)
            chart.endNodeDrag();
        if (wheelGrouper.getActiveId() >= 0 && wheelLaneB == laneB)
            wheelGrouper.endGesture();
    }

    // The early return needs the same colour, the same display rate and an equal snapshot.
    // Otherwise all curves are recomputed, and sendCurve still drops unchanged ones.
    if (cache.valid && colourIndex == cache.laneColourIndex
        && juce::exactlyEqual (cache.sampleRate, lastDisplaySampleRate) && snapshot == cache.lastSnapshot)
        return;

    cache.valid = true;
    cache.lastSnapshot = snapshot;
    cache.sampleRate = lastDisplaySampleRate;
    cache.laneColourIndex = colourIndex;

    const auto& section = model.section;
    const auto eqIn = section.isEqIn();
    Curve values {};

    for (int i = 0; i < kCurvePoints; ++i)
        values[static_cast<size_t> (i)] = magnitudeToDb (
            section.getMagnitude (curveFrequency (i), model.filtersToInput, eqIn && ! model.eqToSidechain));
    sendCurve (values, cache.response, cache.responseSent,
               [&chart] (const Curve& c) { chart.setEqResponseCurve (c.data(), kCurvePoints); });

    // What the equaliser would do while it is switched out.
    if (! eqIn && ! model.eqToSidechain)
    {
        for (int i = 0; i < kCurvePoints; ++i)
        {
            const auto f = curveFrequency (i);
            auto magnitude = section.getEqMagnitude (f);
            if (model.filtersToInput)
                magnitude *= section.getFilterMagnitude (f);
            values[static_cast<size_t> (i)] = magnitudeToDb (magnitude);
        }
        sendCurve (values, cache.eqOutGhost, cache.eqOutGhostSent,
                   [&chart] (const Curve& c) { chart.setEqGhostCurve (0, c.data(), kCurvePoints); });
    }
    else if (cache.eqOutGhostSent)
    {
        // The flag is reset on clearing, so the ghost is sent again in full when it next applies.
        cache.eqOutGhostSent = false;
        chart.clearEqGhostCurve (0);
    }

    // The detection key's response, while the key is the lane's own signal.
    const auto eqOnKey = model.eqToSidechain && eqIn;
    // The key ghost needs an internal key and either filters on the key or an active EQ routed to
    // it.
    if (model.internalKey && (model.filtersToSidechain || eqOnKey))
    {
        for (int i = 0; i < kCurvePoints; ++i)
            values[static_cast<size_t> (i)] =
                magnitudeToDb (section.getMagnitude (curveFrequency (i), model.filtersToSidechain, eqOnKey));
        sendCurve (values, cache.keyGhost, cache.keyGhostSent,
                   [&chart] (const Curve& c) { chart.setEqGhostCurve (1, c.data(), kCurvePoints); });
    }
    else if (cache.keyGhostSent)
    {
        cache.keyGhostSent = false;
        chart.clearEqGhostCurve (1);
    }

    auto nodes = buildEqNodes (laneB, snapshot);
    // The nodes are compared as a whole, so any changed field in any node resends the full set.
    if (! cache.nodesSent || nodes != cache.lastNodes)
    {
        cache.lastNodes = nodes;
        cache.nodesSent = true;
        chart.setEqNodes (std::move (nodes));
    }
}

std::vector<vantel::controls::SpectrumChart::EqNode>
    PluginEditor::buildEqNodes (bool laneB, const parameters::SettingsSnapshot& snapshot)
{
    const auto colourIndex = TrellChartArea::laneColourIndex (currentProcessingMode(), laneB ? 1 : 0);
    const auto c0 = vantel::bandColour (colourIndex);
    const auto c1 = vantel::bandShadeColour (colourIndex, 0);
    const auto c2 = vantel::bandShadeColour (colourIndex, 2);
    // Entries here are indexed by row position, as are the three arrays below: 0 and 5 are the
    // filters, 1 to 4 the bands.
    const std::array<juce::Colour, 6> colours { c0, c1, c1, c0, c2, c0 };

    const auto toInput = switchOn (snapshot.filters_to_input);
    const auto toKey = switchOn (snapshot.filters_to_sidechain);
    const auto eqToKey = switchOn (snapshot.eq_to_sidechain);

    const std::array<float, 6> frequencies {
        static_cast<float> (snapshot.hpf_hz),          static_cast<float> (snapshot.low_freq_hz),
        static_cast<float> (snapshot.low_mid_freq_hz), static_cast<float> (snapshot.high_mid_freq_hz),
        static_cast<float> (snapshot.high_freq_hz),    static_cast<float> (snapshot.lpf_hz),
    };
    // The filter rows have no gain, and only the two middle bands carry a Q.
    const std::array<float, 6> gains {
        0.0f,
        static_cast<float> (snapshot.low_gain_db),
        static_cast<float> (snapshot.low_mid_gain_db),
        static_cast<float> (snapshot.high_mid_gain_db),
        static_cast<float> (snapshot.high_gain_db),
        0.0f,
    };
    const std::array<float, 6> qs {
        0.0f, 0.0f, static_cast<float> (snapshot.low_mid_q), static_cast<float> (snapshot.high_mid_q), 0.0f, 0.0f,
    };

    std::vector<SpectrumChart::EqNode> nodes;
    nodes.reserve (eqNodeTable.size());

    for (size_t i = 0; i < eqNodeTable.size(); ++i)
    {
        const auto& row = eqNodeTable[i];
        SpectrumChart::EqNode node;
        node.kind = row.kind;
        node.name = toString (row.bandName);
        node.colour = colours[i];

        if (const auto* entry = parameters::findSchemaEntry (row.frequencyId))
        {
            node.minHz = entry->minimum;
            node.maxHz = entry->maximum;
            // A node can be switched off only if its schema entry has an off end that is not at
            // the maximum.
            node.canSwitchOff = entry->offEnd.hasOffEnd && ! entry->offEnd.offAtMaximum;
        }
        node.hasQ = ! row.qId.empty();

        const auto frequency = frequencies[i];
        if (row.kind == 1 || row.kind == 2)
        {
            node.gainDb = 0.0f;
            node.minGainDb = 0.0f;
            node.maxGainDb = 0.0f;
            // Kind 1 is off below 1 Hz. Kind 2 is also off at 21999.5 Hz and above. The negated
            // comparisons make NaN count as off too.
            const auto off =
                row.kind == 1 ? ! (frequency >= 1.0f) : (! (frequency >= 1.0f) || ! (frequency < 21999.5f));
            if (off)
            {
                // An off node is parked at the edge of the chart, 20 Hz or 20 kHz.
                node.frequencyHz = row.kind == 1 ? 20.0 : 20000.0;
                node.displayType = 4;
            }
            else
            {
                node.frequencyHz = frequency;
                // 0 means the filters feed the input, 2 means they feed only the key, and 3 means
                // neither.
                node.displayType = toInput ? 0 : (toKey ? 2 : 3);
            }
        }
        else
        {
            if (const auto* entry = parameters::findSchemaEntry (row.gainId))
            {
                node.minGainDb = static_cast<float> (entry->minimum);
                node.maxGainDb = static_cast<float> (entry->maximum);
            }
            node.frequencyHz = frequency;
            node.gainDb = gains[i];
            // eq_in is tested as truthy, so any nonzero value counts as in. The routing uses
            // switchOn, so only 1 counts.
            node.displayType = ! snapshot.eq_in ? 1 : (eqToKey ? 2 : 0);
        }

        // Missing gain or Q ids pass null, and eqNodeHoverText leaves those parts out.
        node.hoverText = eqNodeHoverText (row, node.displayType, findLaneParameter (row.frequencyId, laneB),
                                          row.gainId.empty() ? nullptr : findLaneParameter (row.gainId, laneB),
                                          row.qId.empty() ? nullptr : findLaneParameter (row.qId, laneB), frequency,
                                          gains[i], qs[i]);
        nodes.push_back (std::move (node));
    }
    return nodes;
}

juce::String PluginEditor::eqNodeHoverText (const EqNodeRow& row, int displayType,
                                            juce::RangedAudioParameter* frequency, juce::RangedAudioParameter* gain,
                                            juce::RangedAudioParameter* q, float frequencyHz, float gainDb,
                                            float qValue)
{
    // Text comes from each parameter's own formatter. For example: name, frequency, gain, then "Q"
    // and the value, with the hint on a second line. Gain and Q are added only for kind 0.
    auto line = toString (row.bandName);
    if (frequency != nullptr)
        line << ", " << frequency->getText (frequency->convertTo0to1 (frequencyHz), 0);

    if (row.kind == 0)
    {
        if (gain != nullptr)
            line << ", " << gain->getText (gain->convertTo0to1 (gainDb), 0);
        if (q != nullptr)
            line << ", Q " << q->getText (q->convertTo0to1 (qValue), 0);
    }

    return line + "\n" + eqNodeHint (row.kind, displayType, ! row.qId.empty());
}
} // namespace quenfold::trell::plugin
