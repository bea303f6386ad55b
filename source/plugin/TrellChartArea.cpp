#include "plugin/TrellChartArea.h"

#include "vantel/controls/MeterPainters.h"

#include <cmath>

namespace quenfold::trell::plugin
{
namespace
{
constexpr int kMeterStripWidth = 44;

float clampedMeter (float value) noexcept
{
    if (! std::isfinite (value) || value < 0.0f)
        return 0.0f;
    return juce::jmin (value, 1.0f);
}

const vantel::controls::MeterBarStyle& laneMeterStyle()
{
    static const vantel::controls::MeterBarStyle style { vantel::controls::MeterBarStyle::levelColours,
                                                         juce::Colour (0xff151b21),
                                                         juce::Colour (0xff070b0f),
                                                         juce::Colour (0xff1e252c),
                                                         juce::Colour (0xffd9e0e6),
                                                         0.9f,
                                                         0.1f,
                                                         true,
                                                         true };
    return style;
}
} // namespace

TrellChartArea::TrellChartArea()
{
    updateLaneCaptions();
    laneMode = 0;
    updateLaneCaptions();
    resized();
    repaint();

    addMouseListener (&laneClickListener, true);
}

TrellChartArea::~TrellChartArea()
{
    removeMouseListener (&laneClickListener);
}

int TrellChartArea::laneColourIndex (int mode, int lane) noexcept
{
    if (lane == 1)
        return mode == 2 ? 4 : 2;
    return mode == 0 ? 0 : (mode == 2 ? 3 : 1);
}

void TrellChartArea::setLaneMeters (float laneA, float laneB)
{
    laneA = clampedMeter (laneA);
    laneB = clampedMeter (laneB);
    if (juce::exactlyEqual (laneA, laneMeter[0]) && juce::exactlyEqual (laneB, laneMeter[1]))
        return;

    laneMeter = { laneA, laneB };
    repaint (meterArea);
}

void TrellChartArea::setGateNoAttenuation (int lane, bool noAttenuationNow)
{
    auto& flag = noAttenuation[lane == 1 ? 1 : 0];
    if (flag == noAttenuationNow)
        return;

    flag = noAttenuationNow;
    repaint();
}

void TrellChartArea::setSignalOrder (bool laneADynamicsFirst, bool laneBDynamicsFirst)
{
    if (dynamicsFirst[0] == laneADynamicsFirst && dynamicsFirst[1] == laneBDynamicsFirst)
        return;

    dynamicsFirst = { laneADynamicsFirst, laneBDynamicsFirst };
    resized();
    repaint();
}

void TrellChartArea::setLaneMode (int mode)
{
    laneMode = mode;
    updateLaneCaptions();
    resized();
    repaint();
}

void TrellChartArea::setSelectedLane (int lane)
{
    lane = juce::jlimit (-1, 1, lane);
    if (lane == selectedLane)
        return;

    selectedLane = lane;
    repaint();
}

void TrellChartArea::updateLaneCaptions() {}

void TrellChartArea::resized()
{
    const auto b = getLocalBounds();
    const auto s = juce::jmin (b.getWidth(), kMeterStripWidth);
    meterArea = { b.getRight() - s, b.getY(), s, b.getHeight() };
}

void TrellChartArea::paint (juce::Graphics& g)
{
    paintLaneMeters (g);
}

void TrellChartArea::paintLaneMeters (juce::Graphics& g)
{
    const auto t = juce::jmin (meterArea.getHeight(), 25);
    const juce::Rectangle<int> meterA { meterArea.getX() + (meterArea.getWidth() - 28) / 2, meterArea.getY() + t, 12,
                                        meterArea.getHeight() - t };
    vantel::controls::paintVerticalMeterBar (g, meterA, laneMeter[0], 32, 0.0f, false, laneMeterStyle());
    vantel::controls::paintVerticalMeterBar (g, meterA.translated (16, 0), laneMeter[1], 32, 0.0f, false,
                                             laneMeterStyle());
}

void TrellChartArea::paintOverChildren (juce::Graphics&) {}

void TrellChartArea::LaneClickListener::mouseDown (const juce::MouseEvent& e)
{
    if (! owner->onLaneClicked)
        return;

    const auto p = e.getEventRelativeTo (owner).getPosition();
    if (owner->laneMode == 0 || p.x >= owner->meterArea.getX())
        return;
}
} // namespace quenfold::trell::plugin
