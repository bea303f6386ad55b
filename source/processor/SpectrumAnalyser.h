#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace quenfold::trell::processor
{
/** One point of a spectrum frame handed to the editor. */
struct SpectrumPoint
{
    float frequencyHz = 0.0f;
    float level = 0.0f; // 0..1 for -90..0 dB
    float reserved = 0.0f;
};

/** Turns one lane's output into 128-point spectrum frames.

    The audio thread only copies samples into a lock-free FIFO (pushSamples); the message thread
    drains it, runs the transform and builds the frame (computeFrame). The two sides share nothing
    but the FIFO indices and the reset flag.
*/
class SpectrumAnalyser
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numLevels = fftSize / 2;
    static constexpr int hopSize = 1024;
    static constexpr int fifoCapacity = 8192;
    static constexpr int pointsPerFrame = 128;
    static constexpr float floorDb = -90.0f;

    SpectrumAnalyser();

    /** Audio set-up: stores the rate (48000 when unusable) and makes the next frame start from silence. */
    void setSampleRate (double rate) noexcept;

    /** Audio thread: queues the samples; what does not fit in the FIFO is dropped. */
    void pushSamples (const float* samples, int count) noexcept;

    /** Message thread: true when frame now holds a new 128-point frame, false when nothing changed. */
    bool computeFrame (std::vector<SpectrumPoint>& frame);

private:
    void appendToHistory (const float* samples, int count) noexcept;
    void transform() noexcept;
    bool decayLevels() noexcept;

    // One writer and one reader: each publishes its own index with a release store and reads the
    // other's with an acquire load, which is all the hand-over needs (no full fence per block).
    // As full as the framework's FIFO: one slot always stays empty.
    std::atomic<std::int32_t> fifoReadIndex { 0 };
    std::atomic<std::int32_t> fifoWriteIndex { 0 };
    std::array<float, fifoCapacity> fifoBuffer {};
    std::array<float, fftSize> history {};
    std::array<float, 2 * fftSize> fftData {};
    std::array<float, fftSize> window {};
    std::array<float, numLevels> levels {};
    juce::dsp::FFT fft { fftOrder };
    // Atomic only so that a host re-preparing while the editor reads stays well defined.
    std::atomic<float> sampleRate { 48000.0f };
    std::atomic<bool> resetPending { false };
    std::int32_t samplesSinceTransform = 0;
    bool frameActive = false;

    JUCE_DECLARE_NON_COPYABLE (SpectrumAnalyser)
};
} // namespace quenfold::trell::processor
