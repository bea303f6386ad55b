#pragma once

#include "vantel/charts/CompressorChartComponent.h"
#include "vantel/charts/SpectrumChart.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace quenfold::trell::plugin
{
// The chart slot's content: one row of charts per lane (lane B's only in "L/R" and "M/S"), in the
// lane's signal order, and a strip of two lane output meters on the right. It holds no parameter
// state; the editor feeds it.
class TrellChartArea : public juce::Component
{
public:
    using SpectrumChart = vantel::controls::SpectrumChart;
    using CompressorChartComponent = vantel::controls::CompressorChartComponent;

    TrellChartArea();
    ~TrellChartArea() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // Output meter fractions 0..1 of both lanes.
    void setLaneMeters (float laneA, float laneB);
    void setGateNoAttenuation (int lane, bool noAttenuationNow);
    void setSignalOrder (bool laneADynamicsFirst, bool laneBDynamicsFirst);
    // 0 linked ("Stereo", lane A only), 1 "L/R", 2 "M/S".
    void setLaneMode (int mode);
    // -1 none, 0 lane A, 1 lane B.
    void setSelectedLane (int lane);
    void updateLaneCaptions();

    int getLaneMode() const noexcept { return laneMode; }
    bool isLaneBShown() const noexcept { return laneMode != 0; }
    int getSelectedLane() const noexcept { return selectedLane; }
    float getLaneMeter (int lane) const noexcept { return laneMeter[lane == 1 ? 1 : 0]; }
    bool isGateNoAttenuation (int lane) const noexcept { return noAttenuation[lane == 1 ? 1 : 0]; }
    bool isDynamicsFirst (int lane) const noexcept { return dynamicsFirst[lane == 1 ? 1 : 0]; }
    juce::Rectangle<int> getMeterArea() const noexcept { return meterArea; }

    // Lane colour index of a row for a lane mode: lane A 0 / 1 / 3, lane B 2 / 2 / 4.
    static int laneColourIndex (int mode, int lane) noexcept;

    // Called with 0 (lane A) or 1 (lane B) when a press lands on that lane's row.
    std::function<void (int)> onLaneClicked;

    class LaneClickListener;
    // The listener that sees every press in the area and its charts.
    juce::MouseListener& getLaneClickListener() noexcept;

    class LaneClickListener : public juce::MouseListener
    {
    public:
        explicit LaneClickListener (TrellChartArea& ownerToUse)
            : owner (&ownerToUse)
        {
        }
        void mouseDown (const juce::MouseEvent& e) override;

    private:
        TrellChartArea* owner;
    };

private:
    void paintLaneMeters (juce::Graphics& g);
    void paintGateRangeNotice (juce::Graphics& g, int lane);
    void setLaneBVisible (bool shouldBeVisible);
    void updateTints();
    void layoutLaneRow (juce::Rectangle<int> row, int spectrumWidth, int dynamicsWidth, bool laneDynamicsFirst,
                        SpectrumChart& spectrum, CompressorChartComponent& comp, CompressorChartComponent& gate);

    LaneClickListener laneClickListener { *this };
    std::array<bool, 2> dynamicsFirst { false, false };
    int laneMode = 0;
    int selectedLane = -1;
    std::array<float, 2> laneMeter { 0.0f, 0.0f };
    std::array<bool, 2> noAttenuation { false, false };

public:
    // The editor binds and feeds the charts directly.
    SpectrumChart spectrumA;
    CompressorChartComponent compA;
    CompressorChartComponent gateA;
    SpectrumChart spectrumB;
    CompressorChartComponent compB;
    CompressorChartComponent gateB;

    SpectrumChart& spectrumChart (bool laneB) noexcept { return laneB ? spectrumB : spectrumA; }
    CompressorChartComponent& compressorChart (bool laneB) noexcept { return laneB ? compB : compA; }
    CompressorChartComponent& gateChart (bool laneB) noexcept { return laneB ? gateB : gateA; }

private:
    juce::Rectangle<int> meterArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrellChartArea)
};
} // namespace quenfold::trell::plugin
