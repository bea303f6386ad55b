// The processor's state text, factory programs, preset name, undo and redo.
#include "processor/PluginProcessor.h"

#include "processor/FactoryPrograms.h"
#include "processor/StateText.h"

#include <bit>
#include <cmath>

namespace quenfold::trell::plugin
{
namespace
{
constexpr const char* kInitPresetName = "-- Init --";

// Set on the thread that loads a state the host gave.
thread_local bool loadingHostState = false;

void setPlainValue (juce::RangedAudioParameter& parameter, float plain)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
}

// A restore does not follow the links value by value: lane B's trim takes lane A's once, after.
void followGainLink (juce::RangedAudioParameter* link, juce::RangedAudioParameter* trimA,
                     juce::RangedAudioParameter* trimB)
{
    if (link != nullptr && trimA != nullptr && trimB != nullptr && link->getValue() >= 0.5f)
        trimB->setValueNotifyingHost (trimA->getValue());
}
} // namespace

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const processor::ScopedStateLock lock (stateMutex, threadMarkers);
    std::array<std::atomic<float>, parameters::kNumParameters> copies;
    std::array<const std::atomic<float>*, parameters::kNumParameters> pointers {};
    for (std::size_t i = 0; i < parameters::kNumParameters; ++i)
    {
        if (realtimeValues[i] == nullptr)
            continue;
        copies[i].store (realtimeValues[i]->load (std::memory_order_relaxed), std::memory_order_relaxed);
        pointers[i] = &copies[i];
    }

    stateTextFrom (pointers, destData);
}

void PluginProcessor::stateTextFrom (std::array<const std::atomic<float>*, parameters::kNumParameters> pointers,
                                     juce::MemoryBlock& destData) const
{
    // A linked lane B trim is saved as the lane A trim it follows.
    const auto follow = [&] (std::string_view link, std::string_view trimA, std::string_view trimB)
    {
        const auto linkIndex = parameters::findParameterIndex (link);
        const auto aIndex = parameters::findParameterIndex (trimA);
        const auto bIndex = parameters::findParameterIndex (trimB);
        if (linkIndex && aIndex && bIndex && pointers[*linkIndex] != nullptr
            && pointers[*linkIndex]->load (std::memory_order_relaxed) >= 0.5f)
            pointers[*bIndex] = pointers[*aIndex];
    };
    follow ("input_gain_link", "input_trim_db", "lane_b_input_trim_db");
    follow ("output_gain_link", "output_trim_db", "lane_b_output_trim_db");

    const auto snapshot = parameters::SettingsSnapshot::fromParameterValues (pointers);
    const auto text = processor::writeStateText (processor::stateDocumentFromSnapshot (snapshot));
    destData.reset();
    destData.append (text.data(), text.size());
}

juce::MemoryBlock PluginProcessor::getProgramState (int index)
{
    const auto* program = processor::findFactoryProgram (index);
    if (program == nullptr)
        return {};

    // Every value as the parameter would hold it: its default, or the program's value, each
    // through the parameter's range.
    const auto& all = getParameters();
    const auto plainOf = [] (const juce::RangedAudioParameter& parameter, float normalised)
    { return parameter.convertFrom0to1 (normalised); };
    std::array<std::atomic<float>, parameters::kNumParameters> values;
    std::array<const std::atomic<float>*, parameters::kNumParameters> pointers {};
    for (std::size_t i = 0; i < parameters::kNumParameters; ++i)
    {
        const auto* parameter = i < static_cast<std::size_t> (all.size())
                                    ? dynamic_cast<const juce::RangedAudioParameter*> (all[static_cast<int> (i)])
                                    : nullptr;
        if (realtimeValues[i] == nullptr || parameter == nullptr)
            continue;
        values[i].store (plainOf (*parameter, parameter->getDefaultValue()), std::memory_order_relaxed);
        pointers[i] = &values[i];
    }
    for (std::uint64_t v = 0; v < program->count; ++v)
    {
        const auto& value = program->values[v];
        const auto i = parameters::findParameterIndex (value.parameterId);
        if (! i || pointers[*i] == nullptr)
            continue;
        const auto& parameter = dynamic_cast<const juce::RangedAudioParameter&> (*all[static_cast<int> (*i)]);
        values[*i].store (plainOf (parameter, parameter.convertTo0to1 (value.value)), std::memory_order_relaxed);
    }

    juce::MemoryBlock state;
    stateTextFrom (pointers, state);
    return state;
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes, false, StateOrigin::host);
}

bool PluginProcessor::setStateInformationChecked (const void* data, int sizeInBytes)
{
    return restoreState (data, sizeInBytes, true, StateOrigin::host);
}

bool PluginProcessor::setHostStateInformation (const void* data, int sizeInBytes, int shownProgram)
{
    return restoreState (data, sizeInBytes, true, StateOrigin::host, shownProgram);
}

processor::StateParseResult PluginProcessor::parseState (std::string_view text) const
{
    return processor::parseStateText (text);
}

bool PluginProcessor::restoreState (const void* data, int sizeInBytes, bool checked, StateOrigin origin,
                                    int shownProgram)
{
    if (data == nullptr || sizeInBytes < 1)
        return false;

    const auto parsed =
        parseState (std::string_view (static_cast<const char*> (data), static_cast<std::size_t> (sizeInBytes)));
    // An unusable text resets to defaults where nobody can be told (VST3, editor); a checked
    // restore refuses it instead, as it does a text that gives no parameter a readable value (it
    // would only reset everything). A newer version is never read.
    if (! parsed.accepted || (checked && (parsed.defaulted || parsed.noKnownIds)))
        return false;

    const processor::ScopedStateLock lock (stateMutex, threadMarkers);
    const processor::ScopedThreadMarker restoring (threadMarkers.restoreThread);
    const processor::ScopedThreadMarker writing (threadMarkers.stateWriter);
    const juce::ScopedValueSetter<bool> fromHost (loadingHostState, origin == StateOrigin::host);
    {
        // The audio thread keeps its previous settings until every value is in.
        const processor::ScopedBulkWrite bulkWrite (snapshotGeneration);
        applySnapshotToParameters (valueTreeState, parsed.snapshot);

        // The links were not followed value by value: apply them once, now.
        followGainLink (inputGainLinkParameter, inputTrimParameter, laneBInputTrimParameter);
        followGainLink (outputGainLinkParameter, outputTrimParameter, laneBOutputTrimParameter);
    }
    settingsWritten.store (true);
    // Before the display update, so that the host's program parameter follows it.
    if (processor::findFactoryProgram (shownProgram) != nullptr)
        currentProgramIndex.store (shownProgram);

    updateHostDisplay (ChangeDetails().withProgramChanged (true));
    return true;
}

int PluginProcessor::getNumPrograms()
{
    return processor::kNumFactoryPrograms;
}

int PluginProcessor::getCurrentProgram()
{
    return currentProgramIndex.load();
}

const juce::String PluginProcessor::getProgramName (int index)
{
    if (const auto* program = processor::findFactoryProgram (index))
        return juce::String (program->name.data(), program->name.size());
    return {};
}

void PluginProcessor::changeProgramName (int, const juce::String&) {}

void PluginProcessor::setCurrentProgram (int index)
{
    if (processor::findFactoryProgram (index) == nullptr)
        return;

    loadProgram (index, StateOrigin::host);
    // An open editor's preset bar shows the host's choice: at once from the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        hostProgramChanges.sendSynchronousChangeMessage();
    else
        hostProgramChanges.sendChangeMessage();
}

bool PluginProcessor::isCurrentProgramInForce()
{
    if (settingsWritten.load())
        return true;
    for (const auto* parameter : getParameters())
        if (! juce::exactlyEqual (parameter->getValue(), parameter->getDefaultValue()))
            return true;
    return false;
}

void PluginProcessor::loadProgram (int index, StateOrigin origin)
{
    const auto* program = processor::findFactoryProgram (index);
    if (program == nullptr)
        return;

    const processor::ScopedStateLock lock (stateMutex, threadMarkers);
    // As a state writer, the return to "Stereo" copies nothing into lane B.
    const processor::ScopedThreadMarker writing (threadMarkers.stateWriter);
    const processor::ScopedBulkWrite bulkWrite (snapshotGeneration);

    const auto name = juce::String (program->name.data(), program->name.size());
    currentProgramIndex.store (index);
    currentPresetName = name.toStdString();

    const juce::ScopedValueSetter<bool> fromHost (loadingHostState, origin == StateOrigin::host);
    if (origin == StateOrigin::user)
        undoManager.beginNewTransaction ("Preset: " + name);
    for (auto* parameter : getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    for (std::uint64_t i = 0; i < program->count; ++i)
    {
        const auto& value = program->values[i];
        const auto id = juce::String (value.parameterId.data(), value.parameterId.size());
        if (auto* parameter = valueTreeState.getParameter (id))
            setPlainValue (*parameter, value.value);
    }

    // The value-tree state records parameter changes on its own timer; flush them now so that they
    // land in this transaction and not in whatever gesture comes next.
    if (juce::MessageManager::existsAndIsCurrentThread())
        valueTreeState.copyState();
    settingsWritten.store (true);

    // The host knows its own choice; the user's it is told, so that it shows that program and a
    // re-send of what it shows changes nothing.
    if (origin == StateOrigin::user)
        tellHostTheCurrentProgram();
}

juce::String PluginProcessor::getCurrentPresetName()
{
    const processor::ScopedStateLock lock (stateMutex, threadMarkers);
    if (currentPresetName.empty())
        return kInitPresetName;
    return juce::String (currentPresetName);
}

void PluginProcessor::setCurrentPresetName (const juce::String& name)
{
    const auto programBefore = currentProgramIndex.load();
    {
        const processor::ScopedStateLock lock (stateMutex, threadMarkers);
        settingsWritten.store (true);
        const auto trimmed = name.trim();
        if (trimmed.isEmpty() || trimmed.equalsIgnoreCase (kInitPresetName))
        {
            currentPresetName.clear();
            currentProgramIndex.store (0);
        }
        else
        {
            currentPresetName = trimmed.toStdString();
            for (int i = 0; i < processor::kNumFactoryPrograms; ++i)
                if (getProgramName (i) == trimmed)
                {
                    currentProgramIndex.store (i);
                    break;
                }
        }
    }
    // A preset named like a program, Init or an undone bar change moved the program the host
    // shows: it is told, or its re-send of the old one would apply that over these settings.
    if (currentProgramIndex.load() != programBefore)
        tellHostTheCurrentProgram();
}

void PluginProcessor::tellHostTheCurrentProgram()
{
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

// An undo step may write every parameter (Init, a program): like a program change it is one bulk
// write under the state lock, so the audio thread never runs a block on a half-undone setting. As
// a state writer, a processing mode it brings back copies nothing into lane B; lane B's own values
// come back with it. As in a restore, the links are not followed while the step is replayed: a link
// switch replayed before a trim would drag the other lane's trim along. They are applied once after.
bool PluginProcessor::replayUndoStep (bool forward)
{
    const processor::ScopedStateLock lock (stateMutex, threadMarkers);
    const processor::ScopedThreadMarker restoring (threadMarkers.restoreThread);
    const processor::ScopedThreadMarker writing (threadMarkers.stateWriter);
    const processor::ScopedBulkWrite bulkWrite (snapshotGeneration);

    const auto valueOf = [] (const juce::RangedAudioParameter* p) { return p != nullptr ? p->getValue() : 0.0f; };
    const std::array<float, 4> trimsBefore { valueOf (inputTrimParameter), valueOf (laneBInputTrimParameter),
                                             valueOf (outputTrimParameter), valueOf (laneBOutputTrimParameter) };

    const auto replayed = forward ? undoManager.redo() : undoManager.undo();
    if (replayed)
    {
        followReplayedGainLink (inputGainLinkParameter, inputTrimParameter, laneBInputTrimParameter, trimsBefore[0],
                                trimsBefore[1]);
        followReplayedGainLink (outputGainLinkParameter, outputTrimParameter, laneBOutputTrimParameter, trimsBefore[2],
                                trimsBefore[3]);
        settingsWritten.store (true);
    }
    return replayed;
}

// A step that wrote one trim of a linked pair alone (an edit recorded on one knob) brings its partner
// along; otherwise lane B's trim takes lane A's, as after a restore.
void PluginProcessor::followReplayedGainLink (juce::RangedAudioParameter* link, juce::RangedAudioParameter* trimA,
                                              juce::RangedAudioParameter* trimB, float trimABefore, float trimBBefore)
{
    if (link == nullptr || trimA == nullptr || trimB == nullptr || link->getValue() < 0.5f)
        return;

    const auto onlyLaneBMoved =
        juce::exactlyEqual (trimA->getValue(), trimABefore) && ! juce::exactlyEqual (trimB->getValue(), trimBBefore);
    auto& from = onlyLaneBMoved ? *trimB : *trimA;
    auto& to = onlyLaneBMoved ? *trimA : *trimB;
    if (juce::exactlyEqual (to.getValue(), from.getValue()))
        return;

    to.setValueNotifyingHost (from.getValue());
    // Into the tree outside the history, as the editor writes a linked partner: the value-tree
    // state's next flush then finds nothing to record, and the redo steps stay.
    auto child = valueTreeState.state.getChildWithProperty ("id", to.getParameterID());
    if (child.isValid())
        child.setProperty ("value", to.convertFrom0to1 (to.getValue()), nullptr);
}

bool PluginProcessor::undo()
{
    return replayUndoStep (false);
}

bool PluginProcessor::redo()
{
    return replayUndoStep (true);
}

//==============================================================================
PluginProcessor::HostChangeRecorder::HostChangeRecorder (PluginProcessor& ownerToUse)
    : owner (ownerToUse)
{
    const auto& all = owner.getParameters();
    for (int i = 0; i < all.size() && i < static_cast<int> (adapterValues.size()); ++i)
        if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (all[i]))
            if (const auto* value = owner.valueTreeState.getRawParameterValue (withId->paramID))
            {
                const auto index = static_cast<std::size_t> (i);
                adapterValues[index] = value;
                heardBits[index].store (std::bit_cast<std::uint32_t> (value->load()), std::memory_order_relaxed);
            }
    owner.addListener (this);
}

PluginProcessor::HostChangeRecorder::~HostChangeRecorder()
{
    owner.removeListener (this);
    cancelPendingUpdate();
}

// Runs before the tree's flush: written now, the flush later finds the value in place and records
// nothing.
void PluginProcessor::HostChangeRecorder::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    if (index < 0 || index >= static_cast<int> (adapterValues.size()))
        return;
    const auto i = static_cast<std::size_t> (index);
    const auto* adapterValue = adapterValues[i];
    if (adapterValue == nullptr)
        return;

    // Whether the tree's listeners heard this value: the adapter took it (it moved, or is NaN, which
    // never equals what it had), or it is the first the adapter heard.
    const auto value = adapterValue->load (std::memory_order_relaxed);
    const auto bits = std::bit_cast<std::uint32_t> (value);
    const auto moved = heardBits[i].load (std::memory_order_relaxed) != bits || std::isnan (value);
    heardBits[i].store (bits, std::memory_order_relaxed);
    const auto first = ! heard[i].load (std::memory_order_relaxed);
    if (first)
        heard[i].store (true, std::memory_order_relaxed);
    if (! moved && ! first)
        return;

    if (! juce::inHostParameterChange && ! loadingHostState
        && ! processor::RealtimeParameterState::isApplyingHostValue())
        return;

    pending[static_cast<std::size_t> (index)].store (true, std::memory_order_relaxed);
    anyPending.store (true, std::memory_order_release);

    // The tree belongs to the message thread; another thread leaves the write to it.
    if (juce::MessageManager::existsAndIsCurrentThread())
        writePending();
    else
        triggerAsyncUpdate();
}

void PluginProcessor::HostChangeRecorder::writePending()
{
    if (! anyPending.exchange (false, std::memory_order_acquire))
        return;

    // The tree hands a value written into it back to its parameter when they differ: a value read
    // here before a state load on another thread and written after it would undo the load for that
    // parameter. Under the state lock no load comes in between.
    const processor::ScopedStateLock lock (owner.stateMutex, owner.threadMarkers);
    const auto& all = owner.getParameters();
    for (std::size_t i = 0; i < pending.size() && i < static_cast<std::size_t> (all.size()); ++i)
    {
        if (! pending[i].exchange (false, std::memory_order_relaxed))
            continue;
        const auto* parameter = dynamic_cast<const juce::AudioProcessorParameterWithID*> (all[static_cast<int> (i)]);
        if (parameter == nullptr)
            continue;
        const auto* value = owner.valueTreeState.getRawParameterValue (parameter->paramID);
        auto child = owner.valueTreeState.state.getChildWithProperty ("id", parameter->paramID);
        if (value == nullptr || ! child.isValid())
            continue;
        const auto v = value->load (std::memory_order_relaxed);
        if (owner.betweenHostChangeReadAndWrite != nullptr)
            owner.betweenHostChangeReadAndWrite();
        child.setProperty ("value", v, nullptr);
    }
}

void PluginProcessor::HostChangeRecorder::handleAsyncUpdate()
{
    writePending();
}

void PluginProcessor::writeHostChangesToStateTree()
{
    if (hostChangeRecorder != nullptr)
        hostChangeRecorder->writePending();
}
} // namespace quenfold::trell::plugin
