#pragma once

#include "vantel/charts/MultibandChartOverlay.h"
#include "vantel/primitives/LayerCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace quenfold::vantel::controls
{
// One point of a spectrum frame as the chart reads it. The toolkit does not see the engine, so the
// editor copies the analyser's points (same three fields) into these.
struct SpectrumPoint
{
    float frequencyHz = 0.0f;
    float level = 0.0f; // position 0..1 on the spectrum range, 0 at its bottom
    float reserved = 0.0f; // correction depth in dB, 0 = none
};

// One lane's spectrum on a logarithmic 20 Hz..20 kHz axis with a dB grid, an optional correction
// area, a hover crosshair with a frequency/note readout and, on top, the equaliser response curve
// with its draggable nodes. Every value is pushed by the owner; gestures come back through the
// callbacks, and the chart moves its own copy of a dragged node at once.
class SpectrumChart : public juce::Component, public juce::TooltipClient
{
public:
    struct Layout
    {
        std::int32_t labelColumnWidth = 54;
        std::int32_t bottomBandHeight = 22;
        std::int32_t meterTop = 25;
        std::int32_t meterRightMargin = 1;
        std::int32_t meterBottomMargin = 0;
        std::int32_t meterPadding = 1;
        std::int32_t meterBarWidth = 12;
        std::int32_t meterBarGap = 4;
        std::int32_t meterGroupGap = 14;
        bool showGainReductionMeters = true;
        bool showInputMeters = true;
    };

    // Positions 0..1: inputs on -48..+12 dB, gain reductions on 0..24 dB.
    struct SideMeterLevels
    {
        float inputLevel1 = 0.0f;
        float inputLevel2 = 0.0f;
        float inputPeak1 = 0.0f;
        float inputPeak2 = 0.0f;
        float gainReduction1 = 0.0f;
        float gainReduction2 = 0.0f;
        float gainReductionPeak1 = 0.0f;
        float gainReductionPeak2 = 0.0f;
    };

    struct SideMeterBounds
    {
        juce::Rectangle<int> strip, input1, input2, gainReduction1, gainReduction2;
    };

    struct FrequencyMarker
    {
        float frequencyHz = 0.0f;
        juce::String name;
    };

    // One draggable equaliser node. Kind 0 is a band (round marker, with gain unless gainless),
    // 1 a low cut and 2 a high cut (square markers, always on the 0 dB line).
    struct EqNode
    {
        double frequencyHz = 1000.0;
        float gainDb = 0.0f;
        double minHz = 20.0;
        double maxHz = 20000.0;
        bool gainless = false;
        juce::Colour colour { 0xfff67f2d };
        juce::String calloutText;
        std::int32_t kind = 0;
        std::int32_t displayType = 0;
        juce::String name;
        juce::String hoverText;
        float minGainDb = -24.0f;
        float maxGainDb = 24.0f;
        bool hasQ = false;
        bool canSwitchOff = false;

        // Field by field; a value that is not a number never compares equal.
        bool operator== (const EqNode& other) const noexcept;
        bool operator!= (const EqNode& other) const noexcept { return ! (*this == other); }
    };

    struct NodeLabel
    {
        int nodeIndex = -1;
        juce::String text;
        juce::Rectangle<float> bounds;
        bool placed = false;
    };

    static constexpr int curvePointCount = 128;
    static constexpr float minFrequencyHz = 20.0f;
    static constexpr float maxFrequencyHz = 20000.0f;
    static constexpr float nodeHitRadius = 10.0f;

    SpectrumChart();
    ~SpectrumChart() override;

    std::function<void (int index)> onNodeSelected;
    std::function<void (int index)> onNodeDragStarted;
    std::function<void (int index, double frequencyHz, float gainDb)> onNodeDragged;
    std::function<void (int index)> onNodeDragEnded;
    std::function<void (int index, int steps)> onNodeWheel;
    std::function<void()> onWheelActivity;
    std::function<void (int index)> onNodeDoubleClicked;

    //==============================================================================
    void setLayoutMetrics (const Layout& newLayout);
    const Layout& getLayoutMetrics() const noexcept { return layout; }
    void setAccentColour (juce::Colour colour);
    juce::Colour getAccentColour() const noexcept { return accent; }
    void setLaneCaption (const juce::String& caption);
    const juce::String& getLaneCaption() const noexcept { return laneCaption; }
    void setCorrectionRangeDb (float rangeDb);
    float getCorrectionRangeDb() const noexcept { return correctionRangeDb; }
    void setCaptions (const juce::String& top, const juce::String& main, juce::Colour colour);
    // A colour laid over the whole chart through its rounded outline, after the chart and its
    // children; transparent for none.
    void setTint (juce::Colour colour);
    juce::Colour getTint() const noexcept { return tint; }

    void setSideMeterLevels (const SideMeterLevels& levels);
    void setSideMeterLevels (float input1Db, float input2Db, float gainReduction1Db, float gainReduction2Db);
    void setSideMeterLevels (float input1Db, float input2Db, float gainReduction1Db, float gainReduction2Db,
                             float gainReductionPeak1Db, float gainReductionPeak2Db);
    const SideMeterLevels& getSideMeterLevels() const noexcept { return sideMeterLevels; }

    void setSpectrumPoints (const SpectrumPoint* points, int count);
    void clearSpectrum();
    const std::vector<SpectrumPoint>& getSpectrum() const noexcept { return spectrum; }
    void setWaitingForAudio (bool waiting);
    bool isWaitingForAudio() const noexcept { return waitingForAudio; }
    void setLiveCorrectionVisible (bool visible);
    bool isLiveCorrectionVisible() const noexcept { return liveCorrectionVisible; }
    void setGridMode (int mode);
    int getGridMode() const noexcept { return gridMode; }
    void setFrequencyMarkers (std::vector<FrequencyMarker> newMarkers);
    void setHoverReadoutVisible (bool visible);
    void setHoverSnapping (bool snapping);
    // Only the first call after construction acts.
    void setEqRangeDb (float rangeDb);
    float getEqRangeDb() const noexcept { return eqRangeDb; }
    void setMultibandOverlayVisible (bool visible);
    MultibandChartOverlay& getMultibandOverlay() noexcept { return overlay; }

    //==============================================================================
    void setEqNodes (std::vector<EqNode> newNodes);
    const std::vector<EqNode>& getEqNodes() const noexcept { return nodes; }
    void setEqResponseCurve (const float* values, int count);
    void setEqResponseCurveEmphasised (const float* values, int count, bool emphasised);
    void clearEqResponseCurve();
    const std::vector<float>& getEqResponseCurve() const noexcept { return responseCurve; }
    bool isEqResponseEmphasised() const noexcept { return responseEmphasised; }
    void setEqGhostCurve (int index, const float* values, int count);
    void clearEqGhostCurve (int index);
    const std::vector<float>& eqGhostCurve (int index) const noexcept;
    bool hasEqGhostCurve (int index) const noexcept;

    int nodeIndexAt (juce::Point<int> position) const;
    void endNodeDrag();
    void resetWheelAccumulator() noexcept;

    bool nodeHasGain (int index) const noexcept;
    bool nodeIsFilled (int index) const noexcept;
    bool nodeShowsKeyBadge (int index) const noexcept;
    float nodeAlpha (int index) const noexcept;
    float nodeMarkerRadius (int index) const noexcept;
    juce::String nodeLabelText (int index) const;
    juce::String nodeCalloutText (int index) const;
    juce::Point<float> nodePosition (int index) const noexcept;
    float nodeY (const EqNode& node) const noexcept;

    // Kind-1 nodes, then kind-2, then kind-0, each in list order; other kinds are left out.
    std::vector<int> nodeIndicesByKind() const;
    // Kind order with the active node moved to the end, so it is drawn on top.
    std::vector<int> nodePaintOrder() const;
    std::vector<NodeLabel> layoutNodeLabels() const;
    int getActiveNode() const noexcept { return dragNode >= 0 ? dragNode : hoverNode; }
    int getDragNode() const noexcept { return dragNode; }
    int getHoverNode() const noexcept { return hoverNode; }
    bool isHoverInside() const noexcept { return hoverInside; }
    juce::Point<int> getHoverPoint() const noexcept { return hoverPoint; }
    float getWheelAccumulator() const noexcept { return wheelAccumulator; }
    int getWheelNode() const noexcept { return wheelNode; }

    static juce::Path buildSampledPath (const std::vector<float>& values, juce::Rectangle<float> area,
                                        const std::function<float (float)>& mapping);

    //==============================================================================
    SideMeterBounds sideMeterBounds() const noexcept;
    juce::Rectangle<int> plotBounds() const noexcept;
    float xForFrequency (double frequencyHz) const noexcept;
    float frequencyForX (float x) const noexcept;
    float yForDb (float db) const noexcept;
    float dbForY (float y) const noexcept;
    float yForCorrectionDb (float db) const noexcept;
    float yForSpectrumLevel (float level) const noexcept;

    // The scale labels down the right side, top to bottom: their y and text.
    std::vector<std::pair<float, juce::String>> scaleLabels() const;
    // The spectrum points as drawn: skipped points left out, close ones thinned, y on the level scale.
    std::vector<juce::Point<float>> spectrumLinePoints() const;
    // The hover readout's text as it would be drawn now; empty when no readout box is drawn.
    juce::String hoverReadoutText() const;

    static juce::String noteNameForFrequency (float frequencyHz);
    static juce::String readoutFrequencyText (float frequencyHz);

    // The side strip's caption with its value text, and one of its bars; the compressor chart
    // draws its strip with these too.
    static void paintSideMeterCaption (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& caption,
                                       const juce::String& valueText, juce::Colour colour);
    static void paintSideMeterBar (juce::Graphics& g, juce::Rectangle<int> bar, float level, float peak,
                                   bool gainReduction);
    // The colour to draw in, with colour's own alpha, for what drawing colour and then laying tint
    // over it gives: over a stack of colours a tint can be folded into each of them.
    static juce::Colour tintedColour (juce::Colour colour, juce::Colour tint) noexcept;

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    juce::String getTooltip() override;

private:
    struct SpectrumPaths
    {
        juce::Path line, correctionLine, correctionFill;
        std::vector<juce::Point<float>> points;
    };

    struct HoverReadout
    {
        bool visible = false;
        bool snapped = false;
        float x = 0.0f;
        float y = 0.0f;
        juce::String text;
    };

    void placeOverlay();
    bool plotIsPaintable() const noexcept;
    SpectrumPaths buildSpectrumPaths() const;
    HoverReadout computeHoverReadout() const;
    int findNodeAt (juce::Point<float> position) const;
    void updateHover (const juce::MouseEvent& e);
    void clearWheelIfNotOn (int node) noexcept;
    void finishDrag();

    bool tintFoldsIn (juce::Graphics& g) const;
    juce::Colour ink (juce::Colour colour) const noexcept;
    primitives::LayerKey layoutKey() const;
    void paintBelowSpectrum (juce::Graphics& g);
    void paintSpectrum (juce::Graphics& g);
    void paintScale (juce::Graphics& g) const;
    void paintEqLayer (juce::Graphics& g);
    void paintSideMeters (juce::Graphics& g) const;
    void paintEqGhosts (juce::Graphics& g) const;
    void paintEqResponse (juce::Graphics& g) const;
    void paintEqNodes (juce::Graphics& g) const;
    void paintNode (juce::Graphics& g, int index, bool active) const;
    void paintHoverReadout (juce::Graphics& g) const;

    Layout layout;
    juce::Colour accent;
    juce::String laneCaption { "STEREO" };
    juce::String captionTop, captionMain;
    juce::Colour captionColour;
    juce::Colour tint;
    // The tint while it is folded into the colours of a paint, else transparent.
    juce::Colour inkTint;
    float correctionRangeDb = 12.0f;
    bool waitingForAudio = true;
    bool hoverReadoutVisible = true;
    bool liveCorrectionVisible = true;
    std::int32_t gridMode = 0;
    bool hoverSnapping = false;
    bool hoverInside = false;
    juce::Point<int> hoverPoint;
    SideMeterLevels sideMeterLevels;
    std::vector<SpectrumPoint> spectrum;
    std::vector<FrequencyMarker> markers;
    std::vector<EqNode> nodes;
    std::vector<float> responseCurve;
    std::vector<float> ghostCurve0, ghostCurve1;
    bool responseEmphasised = true;
    float eqRangeDb = 24.0f;
    bool rangeLatched = false;
    std::int32_t dragNode = -1;
    std::int32_t hoverNode = -1;
    bool dragMoved = false;
    juce::Point<float> dragStartPoint;
    double dragStartFrequency = 0.0;
    float dragStartGain = 0.0f;
    double lastSentFrequency = 0.0;
    float lastSentGain = 0.0f;
    float wheelAccumulator = 0.0f;
    std::int32_t wheelNode = -1;
    MultibandChartOverlay overlay;
    // What lies below the spectrum (background, frame, grid, labels, captions) and the equaliser
    // curves and nodes over it: both change far less often than the spectrum.
    primitives::LayerCache belowSpectrum, eqLayer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SpectrumChart)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumChart)
};
} // namespace quenfold::vantel::controls
