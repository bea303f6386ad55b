#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quenfold::vantel::controls
{
// Linear peak to the meter's decibels: -48 at or below 0.000001, else 20 log10 clamped to -48..12.
float linearToMeterDb (float linear) noexcept;

// One horizontal footer meter from -48 to +12 dB: a falling level (36 dB per second, rising at once),
// a peak hold that stays for two seconds and then falls at 20 dB per second, and a marker with a clip
// state.
class SmallMeter : public juce::Component
{
public:
    enum ClipState
    {
        noClip = 0,
        clip = 1,
        clamp = 2
    };

    static constexpr float floorDb = -48.0f;
    static constexpr float ceilingDb = 12.0f;
    static constexpr float fallDbPerSecond = 36.0f;
    static constexpr double peakHoldMs = 2000.0;
    static constexpr float peakFallDbPerSecond = 20.0f;

    // Milliseconds of a monotonic clock; the high-resolution millisecond counter unless replaced.
    using Clock = std::function<double()>;

    SmallMeter();
    ~SmallMeter() override;

    void setClock (Clock newClock);

    void setLevel (float linear);
    void setMarker (float db, int state);
    void resetPeak();

    float getLevelDb() const noexcept { return levelDb; }
    float getMarkerDb() const noexcept { return markerDb; }
    float getPeakHoldDb() const noexcept { return peakHoldDb; }
    int getClipState() const noexcept { return clipState; }

    void paint (juce::Graphics& g) override;

private:
    Clock clock;
    float levelDb = floorDb;
    float markerDb = floorDb;
    float peakHoldDb = floorDb;
    int clipState = noClip;
    double lastUpdateMs = 0.0;
    double peakHeldSinceMs = 0.0;
    bool hasUpdated = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmallMeter)
};
} // namespace quenfold::vantel::controls
