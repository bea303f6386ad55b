/*
 * Builds spectrum frames for display from samples handed across threads. pushSamples, on the audio
 * thread, copies into a single-producer, single-consumer ring. computeFrame, on the message
 * thread, drains the ring into a sliding window of the latest 2048 samples and runs a
 * Hann-windowed transform once per 1024 new samples. It smooths each bin's dB level and samples
 * 128 log-spaced points from 20 Hz to 20 kHz. setSampleRate only raises a flag; the reset it asks
 * for happens at the next computeFrame, on the reader's side.
 */
#include "processor/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>

namespace quenfold::trell::processor
{
namespace
{
// Fraction of the gap to the target closed per update, so a rise is fast and a fall slow: from -90
// dB towards a -30 dB bin, -90 + 60 * 0.75 = -45 dB.
constexpr float decayFactor = 0.12f;
constexpr float riseFactor = 0.75f;
// Levels at or below this count as settled; the decay takes them to the floor.
constexpr float settledDb = -89.5f;
// A point whose 0..1 level stays at or below this (about -89.91 dB) does not keep a frame active.
constexpr float visiblePointLevel = 0.001f;
// A full-scale sine at a bin centre has a windowed magnitude of about fftSize / 4.
constexpr float fullScaleMagnitude = 512.0f;
constexpr float defaultSampleRate = 48000.0f;
} // namespace

SpectrumAnalyser::SpectrumAnalyser()
{
    // Hann window whose division by fftSize - 1 makes both end samples exactly 0.
    for (size_t i = 0; i < window.size(); ++i)
        window[i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) (fftSize - 1));

    levels.fill (floorDb);
}

void SpectrumAnalyser::setSampleRate (double rate) noexcept
{
    // NaN, infinite, zero or negative rates all fall back to 48000.
    const auto usable = std::isfinite (rate) && rate > 0.0;
    sampleRate.store (usable ? (float) rate : defaultSampleRate, std::memory_order_relaxed);
    // The rate is stored before the flag is released, so a reader that sees the flag also sees the
    // new rate.
    resetPending.store (true, std::memory_order_release);
}

void SpectrumAnalyser::pushSamples (const float* samples, int count) noexcept
{
    if (samples == nullptr || count <= 0)
        return;

    // Acquire on the reader's index, so slots it has drained are free before they are overwritten.
    const auto start = fifoReadIndex.load (std::memory_order_acquire);
    const auto end = fifoWriteIndex.load (std::memory_order_relaxed);
    // Equal indices mean empty. With start 100 and end 8000 the free space is 8192 - 7900 = 292,
    // of which 291 are written.
    const auto freeSpace = end >= start ? fifoCapacity - (end - start) : start - end;
    const auto numToWrite = std::min (count, freeSpace - 1);
    if (numToWrite <= 0)
        return;

    // With end 8100 and 200 samples, 92 go to the tail and 108 to the front; the second copy is
    // empty when nothing wraps.
    const auto first = std::min (fifoCapacity - end, numToWrite);
    std::copy (samples, samples + first, fifoBuffer.begin() + end);
    std::copy (samples + first, samples + numToWrite, fifoBuffer.begin());
    const auto newEnd = end + numToWrite;
    // Release, so the reader sees the samples before the index that covers them.
    fifoWriteIndex.store (newEnd >= fifoCapacity ? newEnd - fifoCapacity : newEnd, std::memory_order_release);
}

bool SpectrumAnalyser::computeFrame (std::vector<SpectrumPoint>& frame)
{
    // exchange clears the flag in the same step that reads it, so a reset asked for later is kept
    // for the next call.
    if (resetPending.exchange (false, std::memory_order_acq_rel))
    {
        history.fill (0.0f);
        levels.fill (floorDb);
        samplesSinceTransform = 0;
        frameActive = false;
    }

    const auto start = fifoReadIndex.load (std::memory_order_relaxed);
    const auto end = fifoWriteIndex.load (std::memory_order_acquire);
    const auto numReady = end >= start ? end - start : fifoCapacity - (start - end);
    const auto first = std::min (fifoCapacity - start, numReady);
    appendToHistory (fifoBuffer.data() + start, first);
    appendToHistory (fifoBuffer.data(), numReady - first);
    const auto newStart = start + numReady;
    fifoReadIndex.store (newStart >= fifoCapacity ? newStart - fifoCapacity : newStart, std::memory_order_release);
    samplesSinceTransform += numReady;

    // At most one transform per call: if 5000 samples arrived, the latest 2048 are analysed once
    // and the count restarts from 0.
    if (samplesSinceTransform >= hopSize)
    {
        transform();
        samplesSinceTransform = 0;
    }
    else if (! decayLevels() && ! frameActive)
    {
        // Reached only when every level already sits at the floor and the previous frame had no
        // visible point.
        return false;
    }

    frame.resize ((size_t) pointsPerFrame);

    // At 48000 Hz a bin is 48000 / 2048 = 23.4375 Hz wide.
    const auto binWidth = sampleRate.load (std::memory_order_relaxed) / (float) fftSize;
    // Capped at 1022 so that lower + 1 stays a valid index; at low sample rates the top points
    // clamp here.
    constexpr auto highestPosition = (float) (numLevels - 2);
    auto anyVisible = false;

    for (int i = 0; i < pointsPerFrame; ++i)
    {
        // Log spacing: i = 0 gives 20 Hz and i = 127 gives 20 * 1000 = 20000 Hz.
        const auto frequency = 20.0f * std::pow (1000.0f, (float) i / (float) (pointsPerFrame - 1));
        // 1000 Hz at 48000 Hz is position 42.67, so 67 % of the way from bin 42 to bin 43.
        const auto position = std::clamp (frequency / binWidth, 0.0f, highestPosition);
        const auto lower = (size_t) position;
        const auto fraction = position - (float) lower;
        const auto levelDb = levels[lower] + fraction * (levels[lower + 1] - levels[lower]);
        // -90..0 dB maps to 0..1: -45 dB gives 0.5, and levels above 0 dB clip to 1.
        const auto level = std::clamp ((levelDb - floorDb) / -floorDb, 0.0f, 1.0f);

        frame[(size_t) i] = { frequency, level, 0.0f };
        anyVisible = anyVisible || level > visiblePointLevel;
    }

    frameActive = anyVisible;
    return true;
}

void SpectrumAnalyser::appendToHistory (const float* samples, int count) noexcept
{
    if (count <= 0)
        return;

    // The history shifts left by the new count and the new samples fill its end; a block of 2048
    // or more replaces it with its own last 2048 samples.
    const auto taken = std::min (count, fftSize);
    std::copy (history.begin() + taken, history.end(), history.begin());
    std::copy (samples + (count - taken), samples + count, history.end() - taken);
}

void SpectrumAnalyser::transform() noexcept
{
    for (size_t i = 0; i < (size_t) fftSize; ++i)
        fftData[i] = history[i] * window[i];

    // The in-place transform works on a buffer twice fftSize long; only the first numLevels
    // magnitudes are read below.
    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform (fftData.data());

    for (size_t j = 0; j < levels.size(); ++j)
    {
        // A magnitude of 51.2 gives 0.1, which is -20 dB.
        const auto magnitude = fftData[j] / fullScaleMagnitude;
        // A non-finite magnitude counts as no signal, so one bad block cannot leave NaN levels behind.
        const auto binDb = (magnitude > 0.0f && std::isfinite (magnitude))
                               ? std::max (floorDb, 20.0f * std::log10 (magnitude))
                               : floorDb;
        auto& level = levels[j];
        level += (binDb - level) * (binDb > level ? riseFactor : decayFactor);
    }
}

bool SpectrumAnalyser::decayLevels() noexcept
{
    auto moved = false;

    for (auto& level : levels)
    {
        if (level > settledDb)
        {
            // Between transforms, levels fall towards the floor: -30 dB becomes -30 - 60 * 0.12 =
            // -37.2 dB.
            level += (floorDb - level) * decayFactor;
            moved = true;
        }
        else if (level > floorDb)
        {
            // The 12 % steps alone never reach the floor; without this the analyser would keep
            // reporting a faint, unchanging frame as new.
            level = floorDb;
            moved = true;
        }
    }

    // Tells computeFrame whether any level changed and a new frame is worth building.
    return moved;
}
} // namespace quenfold::trell::processor
