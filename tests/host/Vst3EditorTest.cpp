// The module's own editor, opened and closed through the VST3 view the way a host does.
#include <gtest/gtest.h>

#include "host/Vst3Host.h"

TEST (Vst3Editor, OpensAtItsMinimumSizeAndCloses)
{
    auto instance = velmora::test::loadVst3();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1254);
        EXPECT_EQ (editor->getHeight(), 713);

        instance->editorBeingDeleted (editor.get());
        editor.reset();
    }

    // The instance still processes after its editor has closed.
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    instance->prepareToPlay (48000.0, 256);
    instance->processBlock (buffer, midi);
    instance->releaseResources();
}
