/*
 * Runs the plugin's audio: two channel-strip lanes over a mono or stereo main bus with an optional
 * sidechain bus, driven by parameters held in a JUCE value tree state. wireParameters connects
 * each parameter's realtime state to change hooks, store marks and gain links once, at
 * construction. On the audio thread, refreshSettings turns the realtime values into a settings
 * snapshot, re-reading only marked values, and keeps a result only when the snapshot generation
 * shows that no bulk write ran meanwhile. processBlock splits the buffer into chunks of the
 * prepared size and routes each chunk by processing mode: linked stereo, mid/side, left/right
 * lanes, or one lane per channel. Meters, peaks, side level and CPU load go into relaxed atomics
 * for other threads to read, and a 20 ms timer flushes pending parameter notifications.
 */
#include "processor/PluginProcessor.h"
#include "processor/dsp/kernels/SampleLoops.h"

#include "processor/Tapers.h"
#include "processor/TrellApvtsParameterBridge.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace quenfold::trell::plugin
{
namespace
{
using parameters::SettingsSnapshot;

// Upper bound on the prepared block size, and so on the length of the sidechain scratch vectors.
constexpr int kMaxBlockSize = 8192;
// Floor for the side level in dB; it is also returned when there is no measurable level.
constexpr float kSilenceDb = -300.0f;

// An out-of-range choice reads as 0; e.g. a channel_listen of 5 counts as Off.
int choiceOrZero (std::int32_t value, std::int32_t maximum) noexcept
{
    return (value >= 0 && value <= maximum) ? value : 0;
}

// The channels of one bus inside the process buffer, without copying; empty when the bus is
// absent, disabled or not backed by the buffer.
template <typename Bus>
juce::AudioBuffer<float> busBuffer (const Bus& bus, juce::AudioBuffer<float>& buffer) noexcept
{
    // The offset and count come from processorLayoutsChanged; clamping the count to the buffer
    // keeps the view inside it. E.g. offset 2 and count 2 in a 3-channel buffer give 1 channel,
    // and an offset past the end gives an empty buffer.
    const auto offset = bus.first.load (std::memory_order_relaxed);
    const auto count = std::min (bus.count.load (std::memory_order_relaxed), buffer.getNumChannels() - offset);
    if (count <= 0)
        return {};
    // JUCE's pointer-array constructor refers to the given channels, so the lanes write straight
    // into the host buffer.
    return { buffer.getArrayOfWritePointers() + offset, count, buffer.getNumSamples() };
}

template <typename Sample>
void clearOutputsBeyondInputs (const juce::AudioProcessor& processor, juce::AudioBuffer<Sample>& buffer) noexcept
{
    // Example: mono input and stereo output clear channel 1; only channels the buffer really has
    // are touched.
    const auto last = std::min (processor.getTotalNumOutputChannels(), buffer.getNumChannels());
    for (auto ch = processor.getTotalNumInputChannels(); ch < last; ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());
}
} // namespace

// Main input and output are stereo and enabled by default; the sidechain input is stereo but
// disabled until the host enables it.
PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , valueTreeState (*this, &undoManager, "TrellState", processor::TrellApvtsParameterBridge::createParameterLayout())
{
    // Pointers are looked up by schema id; the cast gives null if bypass is not an
    // AudioParameterBool.
    bypassParameter = dynamic_cast<juce::AudioParameterBool*> (valueTreeState.getParameter ("bypass"));
    qualityModeParameter = valueTreeState.getParameter ("quality_mode");
    inputGainLinkParameter = valueTreeState.getParameter ("input_gain_link");
    outputGainLinkParameter = valueTreeState.getParameter ("output_gain_link");
    inputTrimParameter = valueTreeState.getParameter ("input_trim_db");
    laneBInputTrimParameter = valueTreeState.getParameter ("lane_b_input_trim_db");
    outputTrimParameter = valueTreeState.getParameter ("output_trim_db");
    laneBOutputTrimParameter = valueTreeState.getParameter ("lane_b_output_trim_db");

    processingModeParameter = valueTreeState.getParameter ("processing_mode");
    // Both lanes share the processor's single eqDesigns object.
    laneA.shareEqDesigns (&eqDesigns);
    laneB.shareEqDesigns (&eqDesigns);

    // wireParameters fills realtimeValues and the change hooks, which refreshSettingsSnapshot
    // below reads.
    wireParameters();
    hostChangeRecorder = std::make_unique<HostChangeRecorder> (*this);
    processorLayoutsChanged(); // the base class laid out the buses before this class existed

    refreshSettingsSnapshot();
    keepLatencyZero();
    // Every 20 ms, timerCallback flushes pending notifications.
    startTimer (20);
}

PluginProcessor::~PluginProcessor()
{
    // Stops the timer first, so no timer callback runs while members are being destroyed.
    stopTimer();
}

const juce::String PluginProcessor::getName() const
{
    return "VelmoraChannelStrip";
}

void PluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Example: a rate of 0 or NaN falls back to 48000.
    preparedSampleRate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : 48000.0;
    // Example: a host maximum of 16384 becomes 8192, and 0 becomes 1.
    preparedBlockSize = std::clamp (maximumExpectedSamplesPerBlock, 1, kMaxBlockSize);

    // Sized to the prepared block, the most samples processChunk receives in one call.
    sidechainMid.assign (static_cast<std::size_t> (preparedBlockSize), 0.0f);
    sidechainSide.assign (static_cast<std::size_t> (preparedBlockSize), 0.0f);

    // -1 matches no selection in 0..2, so applyChannelListen snaps to the new state instead of
    // fading.
    channelListenSelection = -1; // the next block takes the listen setting at once
    laneA.prepare (preparedSampleRate);
    laneB.prepare (preparedSampleRate);
    spectrumAnalyserA.setSampleRate (preparedSampleRate);
    spectrumAnalyserB.setSampleRate (preparedSampleRate);
    // The channel offsets may have moved with a new layout.
    processorLayoutsChanged();

    // The lanes are offered settings before prepared lets processBlock run.
    refreshSettingsSnapshot();
    prepared = true;
    keepLatencyZero();
}

void PluginProcessor::releaseResources()
{
    // With prepared cleared, processBlock returns before it touches the lanes or the cleared
    // scratch.
    prepared = false;
    preparedSampleRate = 0.0;
    preparedBlockSize = 0;
    sidechainMid.clear();
    sidechainSide.clear();
    laneA.reset();
    laneB.reset();
    setLatencySamples (0);
}

void PluginProcessor::processorLayoutsChanged()
{
    // Stores the bus's first channel in the process buffer and its channel count; a bus index past
    // getBusCount, or a null bus, stores 0 and 0, which busBuffer turns into an empty view.
    const auto locate = [this] (bool isInput, int busIndex, BusChannels& target)
    {
        auto first = 0;
        auto count = 0;
        if (busIndex < getBusCount (isInput))
            if (const auto* bus = getBus (isInput, busIndex))
            {
                first = getChannelIndexInProcessBlockBuffer (isInput, busIndex, 0);
                count = bus->getNumberOfChannels(); // none while disabled
            }
        target.first.store (first, std::memory_order_relaxed);
        target.count.store (count, std::memory_order_relaxed);
    };
    // The main channels are located through output bus 0; the sidechain is input bus 1.
    locate (false, 0, mainBusChannels);
    locate (true, 1, sidechainBusChannels);
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Only one or two inputs and exactly one output are accepted.
    if (layouts.inputBuses.isEmpty() || layouts.inputBuses.size() > 2 || layouts.outputBuses.size() != 1)
        return false;

    const auto& main = layouts.inputBuses.getReference (0);
    // The main input must match the main output, because the lanes process the main channels in
    // place.
    if (main != layouts.outputBuses.getReference (0))
        return false;
    if (main != juce::AudioChannelSet::mono() && main != juce::AudioChannelSet::stereo())
        return false;

    if (layouts.inputBuses.size() == 2)
    {
        const auto& side = layouts.inputBuses.getReference (1);
        // A mono sidechain is read through channel 0 for both lanes, and a disabled one gives no
        // key channels.
        return side.isDisabled() || side == juce::AudioChannelSet::mono() || side == juce::AudioChannelSet::stereo();
    }
    return true;
}

juce::AudioProcessorParameter* PluginProcessor::getBypassParameter() const
{
    return bypassParameter;
}

void PluginProcessor::timerCallback()
{
    flushPendingNotifications();
}

void PluginProcessor::flushPendingNotifications()
{
    // Holds the state lock while every realtime state flushes; null slots are skipped.
    const processor::ScopedStateLock lock (stateMutex, threadMarkers);
    for (auto* state : realtimeStates)
        if (state != nullptr)
            state->flushPendingNotification();
}

processor::RealtimeParameterState* PluginProcessor::getRealtimeState (int parameterIndex) const noexcept
{
    // Null for indices outside the wired range, so every caller checks the result.
    if (parameterIndex < 0 || parameterIndex >= static_cast<int> (realtimeStates.size()))
        return nullptr;
    return realtimeStates[static_cast<std::size_t> (parameterIndex)];
}

void PluginProcessor::wireParameters()
{
    // Only these move other values (the lane copy, the held quality mode, the gain links): the rest
    // need no change hook, which saves every automated value a call.
    const juce::AudioProcessorParameter* const coupled[] { processingModeParameter, qualityModeParameter,
                                                           inputGainLinkParameter,  outputGainLinkParameter,
                                                           inputTrimParameter,      laneBInputTrimParameter,
                                                           outputTrimParameter,     laneBOutputTrimParameter };
    // Only the first kNumParameters parameters are wired; a parameter that is not a
    // RealtimeParameterState keeps a null slot and gets no hooks.
    const auto& all = getParameters();
    for (int i = 0; i < all.size() && i < static_cast<int> (parameters::kNumParameters); ++i)
    {
        auto* state = dynamic_cast<processor::RealtimeParameterState*> (all[i]);
        const auto index = static_cast<std::size_t> (i);
        realtimeStates[index] = state;
        // The change context lives in the processor's array, so the pointer handed to the state
        // stays valid as long as the processor does.
        changeContexts[index] = { this, i };
        if (state == nullptr)
            continue;
        state->changeContext = &changeContexts[index];
        // Only the coupled parameters get changeTrampoline; all others keep no change callback.
        if (std::find (std::begin (coupled), std::end (coupled), all[i]) != std::end (coupled))
            state->changeCallback = &PluginProcessor::changeTrampoline;
        // Each state marks stores under its own index i, which refreshSettings turns back into
        // parameter i.
        state->threadMarkers = &threadMarkers;
        state->storeMarks = &storeMarks;
        state->storeIndex = index;
    }

    const auto stateOf = [] (juce::AudioProcessorParameter* parameter)
    { return dynamic_cast<processor::RealtimeParameterState*> (parameter); };

    // Both trims of a gain link follow lane A's trim while the link is on.
    const auto link = [&] (juce::RangedAudioParameter* laneATrim, juce::RangedAudioParameter* laneBTrim,
                           juce::RangedAudioParameter* linkSwitch)
    {
        // If either the trim or the switch is not a realtime state, that link is not wired.
        auto* source = stateOf (laneATrim);
        auto* flag = stateOf (linkSwitch);
        if (source == nullptr || flag == nullptr)
            return;
        for (auto* trim : { laneATrim, laneBTrim })
            if (auto* state = stateOf (trim))
            {
                // Both trims, lane A's own included, get lane A's realtime value as their source
                // and the switch's realtime value as their flag.
                state->linkSource = &source->realtimeValue;
                state->linkFlag = &flag->realtimeValue;
            }
    };
    link (inputTrimParameter, laneBInputTrimParameter, inputGainLinkParameter);
    link (outputTrimParameter, laneBOutputTrimParameter, outputGainLinkParameter);

    // The pairs are rebuilt from zero and capped at the capacity of lanePairs.
    numLanePairs = 0;
    for (const auto& row : parameters::kParameterGroups)
    {
        if (numLanePairs >= lanePairs.size())
            break;
        // An id of just "lane_b_" is skipped, since it would leave an empty lane A id.
        if (row.id.size() <= parameters::kLaneBPrefix.size() || ! row.id.starts_with (parameters::kLaneBPrefix))
            continue;
        const auto laneBId = juce::String (row.id.data(), row.id.size());
        const auto laneAId = laneBId.substring (static_cast<int> (parameters::kLaneBPrefix.size()));
        auto* laneAParameter = valueTreeState.getParameter (laneAId);
        auto* laneBParameter = valueTreeState.getParameter (laneBId);
        if (laneAParameter == nullptr || laneBParameter == nullptr)
            continue;
        // Switch pairs are copied as they are; every other pair gets the round-trip search in
        // copyLaneAToLaneB.
        lanePairIsSwitch[numLanePairs] = dynamic_cast<juce::AudioParameterBool*> (laneBParameter) != nullptr;
        lanePairs[numLanePairs++] = { laneAParameter, laneBParameter };
    }

    if (auto* modeState = stateOf (processingModeParameter))
    {
        // Seeds the current mode from the parameter's realtime value, so the first change is
        // compared against the real mode.
        currentProcessingMode.store (
            static_cast<std::int32_t> (std::lround (modeState->realtimeValue.load (std::memory_order_relaxed))));
        modeState->beforeChangeContext = this;
        modeState->beforeChangeCallback = &PluginProcessor::processingModeTrampoline;
    }

    // A slot stays null where the row makes no parameter or parameter i is not a realtime state;
    // slot i is filled from realtimeStates at the same index i.
    for (std::size_t i = 0; i < parameters::kNumParameters; ++i)
        realtimeValues[i] = (parameters::kParameterSchema[i].makesParameter() && realtimeStates[i] != nullptr)
                                ? &realtimeStates[i]->realtimeValue
                                : nullptr;
}

void PluginProcessor::changeTrampoline (void* context, float)
{
    // The value handed on is read fresh through getValue, not taken from the callback's float
    // argument.
    const auto* change = static_cast<const ChangeContext*> (context);
    if (change == nullptr || change->processor == nullptr)
        return;
    const auto& all = change->processor->getParameters();
    if (change->parameterIndex < 0 || change->parameterIndex >= all.size())
        return;
    change->processor->handleParameterChange (change->parameterIndex, all[change->parameterIndex]->getValue());
}

void PluginProcessor::processingModeTrampoline (void* context, float oldPlainValue, float newPlainValue)
{
    // The context is the processor pointer stored in wireParameters.
    static_cast<PluginProcessor*> (context)->onProcessingModeChanging (oldPlainValue, newPlainValue);
}

void PluginProcessor::handleParameterChange (int parameterIndex, float normalisedValue)
{
    const auto* changed = getParameters()[parameterIndex];
    if (changed == nullptr)
        return;

    if (changed == processingModeParameter)
    {
        // A processing-mode change runs the lane copy, which also records the new mode.
        copyLaneAToLaneB();
        return;
    }

    if (changed == qualityModeParameter)
    {
        // Held at its default: any other choice is set back at once.
        const auto defaultValue = qualityModeParameter->getDefaultValue();
        // Compares within a tolerance, so a float rounding of the default does not cause a write.
        // If the write comes back through the change hook, the default passes this check and
        // nothing more is written.
        if (! juce::approximatelyEqual (normalisedValue, defaultValue))
            qualityModeParameter->setValueNotifyingHost (defaultValue);
        return;
    }

    // A state restore applies the links once after writing every value.
    if (processor::ThreadMarkers::isCurrent (threadMarkers.restoreThread))
        return;

    const auto linkChanged = [&] (juce::RangedAudioParameter* link) { return changed == link; };
    const auto unlink = [&] (juce::RangedAudioParameter* laneATrim, juce::RangedAudioParameter* laneBTrim)
    {
        auto* laneAState = getRealtimeState (laneATrim->getParameterIndex());
        auto* laneBState = getRealtimeState (laneBTrim->getParameterIndex());
        if (laneAState == nullptr || laneBState == nullptr)
            return;
        // When a link is switched off, both trims take lane A's current plain value, normalised
        // with lane A's range; e.g. lane A at +3 dB leaves both trims at +3 dB.
        const auto v = laneATrim->convertTo0to1 (laneAState->realtimeValue.load (std::memory_order_relaxed));
        laneAState->applyLinkedValue (v);
        laneBState->applyLinkedValue (v);
    };

    if (linkChanged (inputGainLinkParameter) && normalisedValue < 0.5f)
        unlink (inputTrimParameter, laneBInputTrimParameter);
    if (linkChanged (outputGainLinkParameter) && normalisedValue < 0.5f)
        unlink (outputTrimParameter, laneBOutputTrimParameter);

    // Both links are checked on every coupled change; inside, a link that is off returns at once.
    applyGainLinkChange (inputGainLinkParameter->getValue() >= 0.5f, linkChanged (inputGainLinkParameter),
                         parameterIndex, inputTrimParameter, laneBInputTrimParameter, inputGainLinkParameter);
    applyGainLinkChange (outputGainLinkParameter->getValue() >= 0.5f, linkChanged (outputGainLinkParameter),
                         parameterIndex, outputTrimParameter, laneBOutputTrimParameter, outputGainLinkParameter);
}

void PluginProcessor::applyGainLinkChange (bool linkOn, bool linkChanged, int parameterIndex,
                                           juce::RangedAudioParameter* laneATrim, juce::RangedAudioParameter* laneBTrim,
                                           juce::RangedAudioParameter*)
{
    if (! linkOn)
        return;
    // Lane A wins when the link has just changed or lane A's trim moved: lane B takes lane A's
    // normalised value.
    if (linkChanged || parameterIndex == laneATrim->getParameterIndex())
    {
        if (auto* state = getRealtimeState (laneBTrim->getParameterIndex()))
            state->applyLinkedValue (laneATrim->getValue());
    }
    else if (parameterIndex == laneBTrim->getParameterIndex())
    {
        // Lane B's trim moved while linked, so lane A follows it.
        if (auto* state = getRealtimeState (laneATrim->getParameterIndex()))
            state->applyLinkedValue (laneBTrim->getValue());
    }
}

void PluginProcessor::onProcessingModeChanging (float, float newPlainValue)
{
    // Only a move away from Stereo (0) to L/R (1) or M/S (2) starts a copy; moves between 1 and 2,
    // or back to 0, do not.
    if (currentProcessingMode.load() != 0)
        return;
    const auto m = std::lround (newPlainValue);
    if (m != 1 && m != 2)
        return;
    // The state writer's own thread never starts a copy.
    if (processor::ThreadMarkers::isCurrent (threadMarkers.stateWriter))
        return;

    // One copy at a time: a second thread leaving "Stereo" meanwhile gets no copy of its own, so
    // every begin of the bulk write meets its end on the same thread.
    processor::ThreadId none = nullptr;
    if (! pendingCopyThread.compare_exchange_strong (none, processor::currentThreadId()))
        return;
    // Opens a bulk write on snapshotGeneration; copyLaneAToLaneB closes it with endWrite on this
    // same thread.
    snapshotGeneration.beginWrite();
}

void PluginProcessor::copyLaneAToLaneB()
{
    auto* modeState = getRealtimeState (processingModeParameter->getParameterIndex());
    const auto m =
        modeState != nullptr
            ? static_cast<std::int32_t> (std::lround (modeState->realtimeValue.load (std::memory_order_relaxed)))
            : 0;

    // A thread that made no claim only records the new mode; it makes no copy and calls no
    // endWrite.
    if (pendingCopyThread.load() != processor::currentThreadId())
    {
        currentProcessingMode.store (m);
        return;
    }

    for (std::size_t i = 0; i < numLanePairs; ++i)
    {
        auto* source = lanePairs[i].laneA;
        auto* target = lanePairs[i].laneB;
        // g is lane A's normalised position, and e is the position to write into lane B.
        const auto g = source->getValue();
        auto e = g;
        if (! lanePairIsSwitch[i])
        {
            // The normalised value lane B reports for g: search nearby for one that gives exactly g.
            const auto roundTrip = [target] (float x) { return target->convertTo0to1 (target->convertFrom0to1 (x)); };
            // If lane B's range does not map g back to exactly g, neighbouring floats are tried,
            // the upward one first at each step, up to 16 steps each way; if none gives g exactly,
            // e stays g.
            if (! juce::exactlyEqual (roundTrip (g), g))
            {
                auto up = g;
                auto down = g;
                for (int step = 0; step < 16; ++step)
                {
                    up = std::nextafter (up, 1.0f);
                    down = std::nextafter (down, 0.0f);
                    if (juce::exactlyEqual (roundTrip (up), g))
                    {
                        e = up;
                        break;
                    }
                    if (juce::exactlyEqual (roundTrip (down), g))
                    {
                        e = down;
                        break;
                    }
                }
            }
        }
        if (auto* state = getRealtimeState (target->getParameterIndex()))
            state->applyLinkedValue (e);
    }

    // Only the claiming thread reaches this point, so each beginWrite from
    // onProcessingModeChanging meets this endWrite.
    currentProcessingMode.store (m);
    pendingCopyThread.store (nullptr);
    snapshotGeneration.endWrite();
}

void PluginProcessor::applySnapshotToParameters (juce::AudioProcessorValueTreeState& state,
                                                 const SettingsSnapshot& snapshot)
{
    const auto apply = [&] (const parameters::ParameterSchemaEntry& entry)
    {
        // Parameters are looked up by schema id, and a row with no parameter is skipped.
        auto* parameter = state.getParameter (juce::String (entry.id.data(), entry.id.size()));
        if (parameter == nullptr)
            return;
        // The snapshot's value passes sanitisePlainValue first; e.g. an out-of-range choice
        // becomes its default before it is converted.
        const auto plain = static_cast<float> (parameters::sanitisePlainValue (entry, snapshot.getById (entry.id)));
        // The position that gives the stored value back exactly: the range's own inverse may be
        // a step off (0.05..4 is), and a state saved again would then differ.
        const auto position = parameters::positionGivingExactly (plain, parameter->convertTo0to1 (plain),
                                                                 [parameter] (float normalised)
                                                                 { return parameter->convertFrom0to1 (normalised); });
        parameter->setValueNotifyingHost (position);
    };

    // Both ids are gain-link rows, so these lookups find them. The links are written first, then
    // every other parameter row in schema order, so each row is written once.
    const auto* inputLink = parameters::findSchemaEntry ("input_gain_link");
    const auto* outputLink = parameters::findSchemaEntry ("output_gain_link");
    apply (*inputLink);
    apply (*outputLink);
    for (const auto& entry : parameters::kParameterSchema)
        if (entry.makesParameter() && &entry != inputLink && &entry != outputLink)
            apply (entry);
}

// The float and double overloads share one template.
void PluginProcessor::clearExtraOutputs (juce::AudioBuffer<float>& buffer) const noexcept
{
    clearOutputsBeyondInputs (*this, buffer);
}

void PluginProcessor::clearExtraOutputs (juce::AudioBuffer<double>& buffer) const noexcept
{
    clearOutputsBeyondInputs (*this, buffer);
}

void PluginProcessor::keepLatencyZero()
{
    // Calls setLatencySamples only when the latency is nonzero, so the per-block call is usually
    // just a read.
    if (getLatencySamples() != 0)
        setLatencySamples (0);
}

SettingsSnapshot PluginProcessor::refreshSettingsSnapshot() noexcept
{
    // Returns a copy of the cached snapshot to callers outside processBlock, such as the
    // constructor and prepareToPlay.
    return refreshSettings();
}

const SettingsSnapshot& PluginProcessor::refreshSettings() noexcept
{
    // The store marks must be able to hold every schema index.
    static_assert (parameters::kNumParameters <= processor::StoreMarks::kMaxIndex);
    std::uint64_t generation = 0;
    auto remade = false;
    // When readable fails, neither branch runs and the snapshot cached by an earlier call is used;
    // the gain links and offers below still apply.
    if (snapshotGeneration.readable (generation))
    {
        // Values stored after the marks were taken are marked again, and read with the next block.
        const auto marks = storeMarks.take();
        // On the first call, or after a torn read, every value is read and the result is kept only
        // if the generation did not move; the marks taken above are dropped, since the full read
        // covers them.
        if (! cachedRawValuesKnown)
        {
            const auto raw = SettingsSnapshot::readParameterValues (realtimeValues);
            const auto fresh = SettingsSnapshot::fromRawValues (raw);
            // If a bulk write began during the read, nothing is cached and cachedRawValuesKnown
            // stays false, so the next call reads again.
            if (snapshotGeneration.unchanged (generation))
            {
                rawSnapshot = fresh;
                cachedSnapshot = fresh;
                cachedRawValues = raw;
                cachedRawValuesKnown = true;
                remade = true;
            }
        }
        else if (marks[0] != 0 || marks[1] != 0)
        {
            // Only the marked values, set where they moved bit for bit (so that a NaN read twice
            // counts as unchanged). The values read go straight into the record of the last: a
            // torn read below makes the next block read them all again anyway.
            auto moved = false;
            // Each mark word covers 64 indices, e.g. word 1 holds indices 64 to 127.
            for (std::size_t w = 0; w < marks.size(); ++w)
                for (auto bits = marks[w]; bits != 0; bits &= bits - 1)
                {
                    // countr_zero gives the lowest set bit, and bits &= bits - 1 clears it; e.g. a
                    // word 1 of 0b101 visits indices 64 and 66.
                    const auto i = w * 64 + static_cast<std::size_t> (std::countr_zero (bits));
                    // A bit past the last schema index ends that word.
                    if (i >= parameters::kNumParameters)
                        break;
                    const auto raw = SettingsSnapshot::readParameterValue (i, realtimeValues[i]);
                    if (std::memcmp (&raw, &cachedRawValues[i], sizeof (double)) != 0)
                    {
                        cachedRawValues[i] = raw;
                        rawSnapshot.updateFromRawValue (i, raw);
                        moved = true;
                    }
                }
            if (! snapshotGeneration.unchanged (generation))
            {
                // A bulk write ran meanwhile: the record may hold a torn read, so the next block
                // makes it afresh.
                cachedRawValuesKnown = false;
            }
            else if (moved)
            {
                cachedSnapshot = rawSnapshot;
                remade = true;
            }
        }
    }

    // The links are applied on every call, new or cached, so while a link is on, lane B's trim
    // equals lane A's whatever value lane B holds.
    if (cachedSnapshot.input_gain_link)
        cachedSnapshot.lane_b_input_trim_db = cachedSnapshot.input_trim_db;
    if (cachedSnapshot.output_gain_link)
        cachedSnapshot.lane_b_output_trim_db = cachedSnapshot.output_trim_db;

    // A lane's serial moves when it takes new settings and falls back when it is reset.
    if (remade || ! offered || laneA.getSettingsSerial() != offeredSerialA
        || laneB.getSettingsSerial() != offeredSerialB)
    {
        laneA.offerSettings (cachedSnapshot);
        // In Stereo mode both lanes get the same snapshot; otherwise lane B gets makeLaneBView's
        // view of it.
        laneB.offerSettings (cachedSnapshot.processing_mode == 0 ? cachedSnapshot
                                                                 : parameters::makeLaneBView (cachedSnapshot));
        // The serials are recorded after the offer, so a serial that is still the same next call
        // means no new offer is needed.
        offeredSerialA = laneA.getSettingsSerial();
        offeredSerialB = laneB.getSettingsSerial();
        offered = true;
    }
    return cachedSnapshot;
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    // Extra outputs are cleared before the early return, so they stay silent even when nothing is
    // processed.
    clearExtraOutputs (buffer);

    const auto numSamples = buffer.getNumSamples();
    // When unprepared or empty, the main channels pass through untouched.
    if (! prepared || numSamples <= 0)
        return;

    const auto& snapshot = refreshSettings();

    auto main = busBuffer (mainBusChannels, buffer);
    const auto sidechain = busBuffer (sidechainBusChannels, buffer);
    // At most two main channels are processed; any further channels are left as they are.
    const auto numChannels = std::min (main.getNumChannels(), 2);

    ChannelPeaks peaks;
    const auto started = processingTimer.begin();
    // Chunks of at most the prepared size, the most the mid/side key's scratch holds.
    const auto chunk = preparedBlockSize > 0 ? preparedBlockSize : numSamples;
    // Example: 1000 samples with a prepared size of 512 run as chunks of 512 and 488.
    for (int start = 0; start < numSamples; start += chunk)
        processChunk (main, sidechain, numChannels, snapshot, start, std::min (chunk, numSamples - start), peaks);
    const auto elapsedSeconds = processingTimer.secondsSince (started);

    // In mono, both left and right meters show channel 0.
    const auto second = numChannels > 1 ? 1 : 0;
    inputPeakLeft.store (std::min (peaks.input[0], 1.0f), std::memory_order_relaxed);
    inputPeakRight.store (std::min (peaks.input[second], 1.0f), std::memory_order_relaxed);

    keepLatencyZero();

    publishLaneMeters (laneA, laneAMeters);
    if (numChannels > 1)
        publishLaneMeters (laneB, laneBMeters);

    const auto blockSeconds = static_cast<double> (numSamples) / preparedSampleRate;
    // Example: 1 ms of processing for 480 samples at 48 kHz (10 ms) gives 0.1, which smoothCpuLoad
    // then moves towards 10%.
    const auto load = (preparedSampleRate > 0.0 && blockSeconds > 0.0) ? elapsedSeconds / blockSeconds : 0.0;
    // Output peaks from the lanes are kept only when none were missed; otherwise
    // updateOutputMeters measures the final buffer.
    if (! peaks.outputMissed)
    {
        outputPeakLeft.store (std::min (peaks.output[0], 1.0f), std::memory_order_relaxed);
        outputPeakRight.store (std::min (peaks.output[second], 1.0f), std::memory_order_relaxed);
    }
    // peaks.outputMissed becomes measurePeaks, so the buffer is measured exactly when the lane
    // peaks were missed.
    updateOutputMeters (main, numChannels, static_cast<float> (load), peaks.outputMissed);
}

void PluginProcessor::processChunk (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>& sidechain,
                                    int numChannels, const SettingsSnapshot& snapshot, int start, int length,
                                    ChannelPeaks& peaks) noexcept
{
    // Where the lanes run on the channels as they are, their meters hold the channels' peaks.
    const auto takeLanePeaks = [this, &peaks] (bool outputs)
    {
        // Used only on the two-channel paths, so both lanes have run on this chunk.
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& metered = (ch == 0 ? laneA : laneB).getMeteredValues();
            peaks.input[ch] = std::max (peaks.input[ch], metered.inputPeak);
            if (outputs)
                peaks.output[ch] = std::max (peaks.output[ch], metered.outputPeak);
        }
        // Once missed in any chunk, output peaks stay missed for the whole block.
        peaks.outputMissed = peaks.outputMissed || ! outputs;
    };

    // A negative length is treated as 0.
    const auto count = std::max (length, 0);
    const auto sidechainChannels = sidechain.getNumChannels();
    const auto sidechainChannel = [&] (int ch) -> const float*
    {
        if (sidechainChannels == 0)
            return nullptr;
        // A mono sidechain feeds channel 0 to both lanes, and no sidechain gives null.
        return sidechain.getReadPointer (ch < sidechainChannels ? ch : 0, start);
    };

    // Stereo mode: the lanes run as a linked pair on left and right.
    if (numChannels == 2 && snapshot.processing_mode == 0)
    {
        auto* left = main.getWritePointer (0, start);
        auto* right = main.getWritePointer (1, start);
        laneA.beginBlock();
        laneB.beginBlock();
        processor::ChannelStripLane::processLinkedPair (laneA, laneB, left, right, sidechainChannel (0),
                                                        sidechainChannel (1), count);
        spectrumAnalyserA.pushSamples (left, count);
        spectrumAnalyserB.pushSamples (right, count);
        applyChannelListen (snapshot, left, right, count); // no listen in this mode; keeps its state
        takeLanePeaks (true);
        return;
    }

    if (numChannels == 2 && snapshot.processing_mode == 2)
    {
        auto* mid = main.getWritePointer (0, start);
        auto* side = main.getWritePointer (1, start);
        // Converts left/right to mid/side in place and records the input peaks here, so the lane
        // peaks are not taken on this path.
        processor::sampleloops::transformMidSide (mid, side, count, false, peaks.input[0], peaks.input[1]);

        // An external key goes through mid/side like the main signal. The key source is one setting
        // for both lanes: with the internal key neither lane reads a sidechain, so none is made.
        const float* midKey = nullptr;
        const float* sideKey = nullptr;
        const auto scratch = static_cast<std::size_t> (count);
        // The key is built only when the external source is selected, a sidechain is present and
        // the scratch holds count samples; otherwise both lanes get null keys.
        if (snapshot.sidechain_source == 1 && sidechainChannels > 0 && sidechainMid.size() >= scratch
            && sidechainSide.size() >= scratch)
        {
            const auto* l = sidechainChannel (0);
            const auto* r = sidechainChannel (1);
            for (int i = 0; i < count; ++i)
            {
                // Example: l = 0.6 and r = 0.2 give mid 0.4 and side 0.2; a mono sidechain gives l
                // equal to r, so the side key is 0.
                sidechainMid[static_cast<std::size_t> (i)] = (l[i] + r[i]) * 0.5f;
                sidechainSide[static_cast<std::size_t> (i)] = (l[i] - r[i]) * 0.5f;
            }
            midKey = sidechainMid.data();
            sideKey = sidechainSide.data();
        }

        processor::ChannelStripLane::processSideBySide (laneA, laneB, mid, side, midKey, sideKey, count);
        spectrumAnalyserA.pushSamples (mid, count);
        spectrumAnalyserB.pushSamples (side, count);
        applyChannelListen (snapshot, mid, side, count);

        // Converts back to left/right after the listen step and records the output peaks.
        processor::sampleloops::transformMidSide (mid, side, count, true, peaks.output[0], peaks.output[1]);
        return;
    }

    // With two channels, any mode other than 0 or 2 runs the lanes side by side on the two
    // channels.
    if (numChannels == 2)
    {
        auto* first = main.getWritePointer (0, start);
        auto* second = main.getWritePointer (1, start);
        processor::ChannelStripLane::processSideBySide (laneA, laneB, first, second, sidechainChannel (0),
                                                        sidechainChannel (1), count);
        spectrumAnalyserA.pushSamples (first, count);
        spectrumAnalyserB.pushSamples (second, count);
        applyChannelListen (snapshot, first, second, count);
        // A channel listen silences or fades a channel after its lane.
        takeLanePeaks (choiceOrZero (snapshot.channel_listen, 2) == 0);
        return;
    }

    // With fewer than two channels, each channel gets its own lane, so mono runs lane A alone.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = main.getWritePointer (ch, start);
        auto& lane = ch == 0 ? laneA : laneB;
        lane.process (samples, sidechainChannel (ch), count);
        (ch == 0 ? spectrumAnalyserA : spectrumAnalyserB).pushSamples (samples, count);
        const auto& metered = lane.getMeteredValues();
        peaks.input[ch] = std::max (peaks.input[ch], metered.inputPeak);
        peaks.output[ch] = std::max (peaks.output[ch], metered.outputPeak);
    }
}

void PluginProcessor::applyChannelListen (const SettingsSnapshot& snapshot, float* first, float* second,
                                          int length) noexcept
{
    // Invalid values read as 0.
    const auto mode = choiceOrZero (snapshot.processing_mode, 2);
    const auto listen = choiceOrZero (snapshot.channel_listen, 2);
    if (length <= 0)
        return;

    // Listen applies only outside Stereo mode, and bypass keeps both channels heard.
    const auto selection = mode == 0 ? 0 : listen;
    // Example: selection 1 (Lane A) keeps the first channel and silences the second; selection 2
    // silences the first.
    const auto firstHeard = snapshot.bypass || selection != 2;
    const auto secondHeard = snapshot.bypass || selection != 1;
    // A new selection snaps at once; the same selection with a new target, such as bypass being
    // toggled, fades.
    if (selection != channelListenSelection)
    {
        channelListenSelection = selection;
        firstChannelHeard.snapTo (firstHeard);
        secondChannelHeard.snapTo (secondHeard);
    }
    else
    {
        firstChannelHeard.setTarget (firstHeard);
        secondChannelHeard.setTarget (secondHeard);
    }

    const auto apply = [length] (processor::SwitchCrossfade& heard, float* samples)
    {
        // When not fading, a silenced channel is zero-filled and a heard channel is left
        // untouched.
        if (! heard.isFading())
        {
            if (! heard.getCurrent())
                std::fill_n (samples, length, 0.0f);
            return;
        }
        for (int i = 0; i < length; ++i)
            samples[i] = heard.process (samples[i], 0.0f);
    };
    apply (firstChannelHeard, first);
    apply (secondChannelHeard, second);
}

float PluginProcessor::channelPeak (const juce::AudioBuffer<float>& buffer, int channel) noexcept
{
    // An out-of-range channel reads as 0.
    if (channel < 0 || channel >= buffer.getNumChannels())
        return 0.0f;
    // A non-finite sample is not a level: it counts as silence.
    const auto peak =
        processor::sampleloops::finitePeak (buffer.getReadPointer (channel), buffer.getNumSamples(), 0.0f);
    return std::min (peak, 1.0f);
}

float PluginProcessor::smoothCpuLoad (float previousPercent, float blockLoad) noexcept
{
    // Example: a load of 0.25 gives a target of 25, and from a previous 10 the result is 13; a
    // non-finite load or previous value counts as 0.
    auto target = blockLoad * 100.0f;
    target = std::isfinite (target) ? std::clamp (target, 0.0f, 100.0f) : 0.0f;
    if (! std::isfinite (previousPercent))
        previousPercent = 0.0f;
    // Each block moves 20% of the way towards the target.
    return previousPercent + (target - previousPercent) * 0.2f;
}

void PluginProcessor::updateOutputMeters (const juce::AudioBuffer<float>& main, int numChannels, float load,
                                          bool measurePeaks) noexcept
{
    if (measurePeaks)
    {
        outputPeakLeft.store (channelPeak (main, 0), std::memory_order_relaxed);
        outputPeakRight.store (channelPeak (main, main.getNumChannels() > 1 ? 1 : 0), std::memory_order_relaxed);
    }
    outputChannelCount.store (main.getNumChannels(), std::memory_order_relaxed);

    auto side = 0.0;
    const auto numSamples = main.getNumSamples();
    // Side RMS is measured only with two channels and samples; otherwise 0 is stored.
    if (numChannels >= 2 && numSamples > 0)
    {
        const auto* left = main.getReadPointer (0);
        const auto* right = main.getReadPointer (1);
        // Four running sums, so that the additions do not wait on each other.
        double sums[4] {};
        int i = 0;
        // Example: 10 samples form two groups of four, and the last two samples go into sums[0].
        for (; i + 4 <= numSamples; i += 4)
            for (int k = 0; k < 4; ++k)
            {
                const auto d = static_cast<double> ((left[i + k] - right[i + k]) * 0.5f);
                sums[k] += d * d;
            }
        for (; i < numSamples; ++i)
        {
            const auto d = static_cast<double> ((left[i] - right[i]) * 0.5f);
            sums[0] += d * d;
        }
        // Square root of the mean of ((L - R) / 2) squared over the block.
        side = std::sqrt (((sums[0] + sums[1]) + (sums[2] + sums[3])) / numSamples);
    }
    sideRms.store (side, std::memory_order_relaxed);

    cpuLoadPercent.store (smoothCpuLoad (cpuLoadPercent.load (std::memory_order_relaxed), load),
                          std::memory_order_relaxed);
}

void PluginProcessor::publishLaneMeters (const processor::ChannelStripLane& lane, AtomicLaneMeters& target) noexcept
{
    const auto& metered = lane.getMeteredValues();
    target.inputPeak.store (metered.inputPeak, std::memory_order_relaxed);
    target.outputPeak.store (metered.outputPeak, std::memory_order_relaxed);
    target.compressorGainReductionDb.store (metered.compressorGainReductionDb, std::memory_order_relaxed);
    target.gateGainReductionDb.store (metered.gateGainReductionDb, std::memory_order_relaxed);
}

float PluginProcessor::getSideLevelDb() const noexcept
{
    const auto rms = sideRms.load (std::memory_order_relaxed);
    // Example: an RMS of 0.1 gives -20 dB; 0 or a non-finite value gives -300.
    if (rms > 0.0 && std::isfinite (rms))
        return std::max (static_cast<float> (20.0 * std::log10 (rms)), kSilenceDb);
    return kSilenceDb;
}

LaneMeterValues PluginProcessor::getLaneMeters (bool laneBWanted) const noexcept
{
    const auto& source = laneBWanted ? laneBMeters : laneAMeters;
    // Peaks are converted to dB by the lane's levelDb, while gain reductions are returned as
    // stored.
    const auto level = [] (const std::atomic<float>& peak)
    { return static_cast<float> (processor::ChannelStripLane::levelDb (peak.load (std::memory_order_relaxed))); };
    return { level (source.inputPeak), level (source.outputPeak),
             source.compressorGainReductionDb.load (std::memory_order_relaxed),
             source.gateGainReductionDb.load (std::memory_order_relaxed) };
}

IoPeakValues PluginProcessor::getInputOutputPeaks() const noexcept
{
    return { inputPeakLeft.load (std::memory_order_relaxed), inputPeakRight.load (std::memory_order_relaxed),
             outputPeakLeft.load (std::memory_order_relaxed), outputPeakRight.load (std::memory_order_relaxed) };
}

processor::SpectrumAnalyser& PluginProcessor::getSpectrumAnalyser (bool laneBWanted) noexcept
{
    return laneBWanted ? spectrumAnalyserB : spectrumAnalyserA;
}

void PluginProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    // Double precision is not declared, so hosts do not call this.
    clearExtraOutputs (buffer);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    // The main channels are left untouched, so bypassed audio passes through as it came in.
    clearExtraOutputs (buffer);
    keepLatencyZero();
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    clearExtraOutputs (buffer);
    keepLatencyZero();
}
} // namespace quenfold::trell::plugin

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Plugin entry point called by JUCE; the caller takes ownership of the new processor.
    return new quenfold::trell::plugin::PluginProcessor();
}
