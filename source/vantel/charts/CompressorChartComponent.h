#pragma once

#include "vantel/Theme.h"
#include "vantel/charts/MultibandChartOverlay.h"
#include "vantel/charts/SpectrumChart.h"
#include "vantel/primitives/LayerCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace quenfold::vantel::controls
{
// The transfer chart of one dynamics stage: input level across, output level up, a scrolling
// history of the last readings behind the curve, the current operating point and a threshold
// handle marked "KNEE". Every value is pushed by the owner; the chart never reads the processor.
class CompressorChartComponent : public juce::Component
{
public:
    struct Curve
    {
        float thresholdDb = -18.0f;
        float ratio = 4.0f;
        float makeupDb = 0.0f;
        bool enabled = true;
    };

    struct AxisRanges
    {
        // Input axis (across).
        float thresholdMinDb = -60.0f;
        float thresholdMaxDb = 0.0f;
        // Output axis (up).
        float levelMinDb = -30.0f;
        float levelMaxDb = 0.0f;
    };

    struct Layout
    {
        juce::int32 labelColumnWidth = 54;
        juce::int32 meterTop = 25;
        juce::int32 meterRightMargin = 1;
        juce::int32 meterBottomMargin = 0;
        juce::int32 meterPadding = 1;
        juce::int32 meterBarWidth = 12;
        juce::int32 meterBarGap = 4;
        juce::int32 meterGroupGap = 14;
        bool showMeters = true;
    };

    struct BandCurve
    {
        Curve curve;
        juce::Colour colour = bandShadeColour (0, 1);
        float gainReductionTargetDb = 0.0f;
        bool showGainReductionTarget = false;
        bool visible = false;
    };

    using BandCurves = std::array<BandCurve, 3>;
    // Positions 0..1: inputs on -48..+12 dB, gain reductions on 0..24 dB.
    using SideMeterLevels = SpectrumChart::SideMeterLevels;

    static constexpr int historySize = 240;
    static constexpr float levelFloorDb = -96.0f;
    static constexpr float levelCeilingDb = 24.0f;
    static constexpr float maxGainReductionDb = 48.0f;

    CompressorChartComponent();
    ~CompressorChartComponent() override;

    // Handle index at the press, at every drag event (with the new threshold in dB), at the release.
    std::function<void (int)> onThresholdDragStarted;
    std::function<void (int, float)> onThresholdDragged;
    std::function<void (int)> onThresholdDragEnded;

    void setLayoutMetrics (Layout newLayout);
    const Layout& getLayout() const noexcept { return layout; }

    // The side strip: positions, each made finite and clamped to 0..1.
    void setSideMeterLevels (const SideMeterLevels& levels);
    // Decibels; the peaks follow the levels.
    void setSideMeterLevels (float input1Db, float input2Db, float reduction1Db, float reduction2Db);
    // Eight decibel values in the record's order.
    void setSideMeterLevels (float input1Db, float input2Db, float inputPeak1Db, float inputPeak2Db, float reduction1Db,
                             float reduction2Db, float reductionPeak1Db, float reductionPeak2Db);
    const SideMeterLevels& getSideMeterLevels() const noexcept { return sideMeterLevels; }

    void setAxisRanges (AxisRanges newRanges);
    const AxisRanges& getAxisRanges() const noexcept { return axisRanges; }

    void setCurve (Curve newCurve);
    const Curve& getCurve() const noexcept { return curve; }

    // Maps input dB to output dB for the main curve in place of the ratio curve; may be empty. The
    // curve is drawn from it again only when a function is set again.
    void setCurveFunction (std::function<float (float)> function);
    bool hasCurveFunction() const noexcept { return static_cast<bool> (curveFunction); }

    void setAccentColour (juce::Colour colour);
    void setAccentFromBand (int band, int shade);
    void setAccentFromLaneBand (int band, int lane);
    juce::Colour getAccentColour() const noexcept { return accent; }

    // A colour laid over the whole chart through its rounded outline, after the chart and its
    // children; transparent for none.
    void setTint (juce::Colour colour);
    juce::Colour getTint() const noexcept { return tint; }

    void setCaptions (const juce::String& top, const juce::String& main, juce::Colour colour);
    void setCaptions (const juce::String& top, const juce::String& main);
    void clearCaptions();
    bool hasCaptions() const noexcept { return captionsSet; }
    const juce::String& getCaptionTop() const noexcept { return captionTop; }
    const juce::String& getCaptionMain() const noexcept { return captionMain; }
    juce::Colour getCaptionColour() const noexcept { return captionColour; }

    // One history frame from the two channels of a reading (dB; gain reduction as a positive depth).
    void pushLevels (float inputA, float inputB, float outputA, float outputB, float reductionA, float reductionB);
    void clearHistory();

    const std::array<float, historySize>& getInputHistory() const noexcept { return inputHistory; }
    const std::array<float, historySize>& getOutputHistory() const noexcept { return outputHistory; }
    const std::array<float, historySize>& getGainReductionHistory() const noexcept { return gainReductionHistory; }
    int getWriteIndex() const noexcept { return writeIndex; }
    bool isHistoryFull() const noexcept { return historyFull; }
    float getCurrentInputDb() const noexcept { return currentInputDb; }
    float getCurrentOutputDb() const noexcept { return currentOutputDb; }
    float getCurrentGainReductionDb() const noexcept { return currentGainReductionDb; }

    // 0: gain reduction hangs from the top; 1: it rises from the bottom.
    void setGainReductionOrientation (int orientation);
    int getGainReductionOrientation() const noexcept { return gainReductionOrientation; }

    void setGainReductionColour (juce::Colour colour);
    juce::Colour getGainReductionColour() const noexcept { return gainReductionColour; }

    // dB that span the chart height; accepted when finite, above 0 and at most 48.
    void setGainReductionRange (float rangeDb);
    float getGainReductionRange() const noexcept { return gainReductionRangeDb; }

    void setBandCurves (const BandCurves& curves);
    void clearBandCurves();
    const BandCurves& getBandCurves() const noexcept { return bandCurves; }
    bool isMultibandActive() const noexcept { return multibandActive; }

    void setMultibandOverlayVisible (bool visible);
    bool isMultibandOverlayVisible() const noexcept { return overlayVisible; }
    // Added hidden; its two crossovers split the band columns of the multiband mode.
    MultibandChartOverlay& getMultibandOverlay() noexcept { return overlay; }

    // The curve with its numbers made usable: threshold inside the input axis, ratio 1..500,
    // make-up -40..40 dB.
    Curve sanitiseCurve (Curve c) const noexcept;
    // The hard-knee ratio curve (make-up applies also when the curve is disabled).
    float outputLevelFor (float inputDb, const Curve& c) const noexcept;
    // The output level the main curve is drawn at: the curve function when set, else the ratio curve.
    float drawnOutputLevelFor (float inputDb) const { return outputAt (inputDb, sanitiseCurve (curve), true); }
    juce::Point<float> pointFor (float inputDb, float outputDb, juce::Rectangle<float> r) const noexcept;

    juce::Rectangle<int> sideMeterBounds() const noexcept;
    juce::Rectangle<int> chartArea() const noexcept;
    juce::Rectangle<int> labelColumnBounds() const noexcept;
    // One rectangle per threshold handle, in handle order.
    std::vector<juce::Rectangle<int>> thresholdHandleBounds() const;
    int getDragHandle() const noexcept { return dragHandle; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

private:
    struct Handle
    {
        int band = -1; // -1: the main curve
        juce::Point<float> point;
        juce::Rectangle<float> labelRange;
    };

    bool bandColumnsShown() const noexcept;
    std::array<juce::Rectangle<float>, 3> bandInnerColumns (juce::Rectangle<float> area) const noexcept;
    float outputAt (float inputDb, const Curve& c, bool useFunction) const;
    std::vector<Handle> handles() const;
    juce::Rectangle<float> kneeLabelBounds (juce::Point<float> point, juce::Rectangle<float> labelRange) const noexcept;
    float labelColumnWidthForLabels() const noexcept;

    bool tintFoldsIn (juce::Graphics& g) const;
    juce::Colour ink (juce::Colour colour) const noexcept;
    void paintBelowHistory (juce::Graphics& g, juce::Rectangle<float> area);
    void paintCurvesLayer (juce::Graphics& g, juce::Rectangle<float> area);
    primitives::LayerKey layoutKey() const;
    void paintGrid (juce::Graphics& g, juce::Rectangle<float> area) const;
    void paintCaptions (juce::Graphics& g, juce::Rectangle<float> area) const;
    void paintHistory (juce::Graphics& g, juce::Rectangle<float> area);
    // The three traces over the frames first..end-1 (counted from the last clear), frame k at xOf (k);
    // the fills close down to their base between fillLeft and fillRight.
    void paintTraces (juce::Graphics& g, juce::Rectangle<float> area, juce::int64 first, juce::int64 end,
                      const std::function<float (juce::int64)>& xOf, float fillLeft, float fillRight) const;
    void drawScrollingHistory (juce::Graphics& g, juce::Rectangle<float> area);
    void paintCurves (juce::Graphics& g, juce::Rectangle<float> area) const;
    void paintTransferCurve (juce::Graphics& g, juce::Rectangle<float> r, const Curve& c, juce::Colour colour,
                             bool withKneeMarker, bool withFunction) const;
    void paintKneeMarker (juce::Graphics& g, juce::Point<float> point, juce::Rectangle<float> labelRange,
                          juce::Colour colour, float alpha) const;
    void paintGainReductionTarget (juce::Graphics& g, juce::Rectangle<float> innerColumn, float targetDb,
                                   juce::Colour colour) const;
    void paintSideMeters (juce::Graphics& g) const;

    Layout layout;
    SideMeterLevels sideMeterLevels;
    AxisRanges axisRanges;
    Curve curve;
    std::function<float (float)> curveFunction;
    juce::uint32 curveFunctionGeneration = 0;
    juce::Colour accent = bandShadeColour (0, 1);
    juce::Colour tint;
    // The tint while it is folded into the colours of a paint, else transparent.
    juce::Colour inkTint;
    BandCurves bandCurves {};
    bool multibandActive = false;
    bool captionsSet = false;
    juce::String captionTop, captionMain;
    juce::Colour captionColour;
    MultibandChartOverlay overlay;
    bool overlayVisible = false;
    std::array<float, historySize> inputHistory {};
    std::array<float, historySize> outputHistory {};
    std::array<float, historySize> gainReductionHistory {};
    juce::int32 writeIndex = 0;
    bool historyFull = false;
    // Frames pushed since the last clear.
    juce::int64 framesPushed = 0;
    float currentInputDb = levelFloorDb;
    float currentOutputDb = levelFloorDb;
    float currentGainReductionDb = 0.0f;
    juce::int32 gainReductionOrientation = 0;
    juce::Colour gainReductionColour { 0xffff5451 };
    float gainReductionRangeDb = 30.0f;
    juce::int32 dragHandle = -1;
    // What lies below the history (background, frame, grid, captions) and the curves over it: both
    // change far less often than the history that is pushed every frame.
    primitives::LayerCache belowHistory, curvesLayer;

    // The full history drawn into a strip wider than the chart, in which frame k sits at x = k * step
    // less a whole number of pixels: each paint draws only the columns around the newest frames again
    // and copies the strip shifted by whole pixels. The history so shows as it would drawn anew,
    // moved sideways by at most half a pixel.
    struct HistoryStrip
    {
        juce::Image image, scratch;
        primitives::LayerKey key;
        double step = 0.0;
        double origin = 0.0; // whole pixels taken off k * step, so that strip x = k * step - origin + margin
        juce::int64 firstOfTurn = 0; // the first frame of the ring's turn the strip starts with
        juce::int64 drawnEnd = 0; // frames before this are in the strip
        juce::int64 clearsSeen = 0;
        bool valid = false;
    };
    HistoryStrip historyStrip;
    juce::int64 historyClears = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorChartComponent)
};
} // namespace quenfold::vantel::controls
