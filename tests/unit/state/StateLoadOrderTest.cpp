// Two state loads in quick succession from a host thread, while the message thread writes the host's
// changes into the state tree: the last load wins on every parameter.
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <thread>
#include <utility>

using quenfold::trell::plugin::PluginProcessor;

namespace
{
std::string saveText (PluginProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block.toString().toStdString();
}

void load (PluginProcessor& processor, const std::string& text)
{
    processor.setStateInformation (text.data(), static_cast<int> (text.size()));
}

// The defaults, and a program that moves most values away from them (bypass among them): each
// value the first load moved, the second moves back.
std::pair<std::string, std::string> twoStates()
{
    PluginProcessor reference;
    const auto defaults = saveText (reference);
    reference.setCurrentProgram (44);
    reference.getValueTreeState().getParameter ("bypass")->setValueNotifyingHost (1.0f);
    return { saveText (reference), defaults };
}
} // namespace

// The message thread reads a value the first load left and, before it writes it into the tree, the
// second load runs on another thread. Either the second load waits for the write, or the write
// must not bring the first load's value back.
TEST (StateLoadOrder, AHostChangeWrittenIntoTheTreeNeverUndoesALaterLoad)
{
    const auto [first, second] = twoStates();
    ASSERT_NE (first, second);

    PluginProcessor processor;
    std::thread ([&] { load (processor, first); }).join();
    ASSERT_EQ (saveText (processor), first);

    std::thread secondLoad;
    std::promise<bool> outcome; // true: loaded while the write was open; false: had to wait
    processor.betweenHostChangeReadAndWrite = [&, started = false]() mutable
    {
        if (std::exchange (started, true))
            return;
        secondLoad = std::thread (
            [&]
            {
                auto& mutex = processor.getStateMutex();
                if (mutex.try_lock())
                {
                    load (processor, second);
                    mutex.unlock();
                    outcome.set_value (true);
                    return;
                }
                outcome.set_value (false);
                load (processor, second);
            });
        outcome.get_future().wait();
    };

    processor.writeHostChangesToStateTree();
    processor.betweenHostChangeReadAndWrite = nullptr;
    secondLoad.join();
    processor.writeHostChangesToStateTree();

    EXPECT_EQ (saveText (processor), second);
}

// The same race left to chance: loads 0 to 200 us apart on a host thread while the message thread
// keeps writing host changes into the tree.
TEST (StateLoadOrder, BackToBackLoadsFromAHostThreadEndOnTheLastOne)
{
    const auto [first, second] = twoStates();
    PluginProcessor processor;
    std::mt19937 random (34);
    int mixed = 0;
    constexpr int rounds = 1000;
    for (int round = 0; round < rounds; ++round)
    {
        load (processor, second);
        processor.writeHostChangesToStateTree();
        const auto gap = std::chrono::microseconds (random() % 201);
        std::atomic<bool> done { false };
        std::thread host (
            [&]
            {
                load (processor, first);
                const auto until = std::chrono::steady_clock::now() + gap;
                while (std::chrono::steady_clock::now() < until)
                {
                }
                load (processor, second);
                done = true;
            });
        while (! done.load())
            processor.writeHostChangesToStateTree();
        host.join();
        processor.writeHostChangesToStateTree();
        mixed += saveText (processor) == second ? 0 : 1;
    }
    EXPECT_EQ (mixed, 0) << "of " << rounds << " rounds";
}
