/*
 * Lays out the chart's top bar. When lane controls are hidden, only the lane band selector is
 * shown, centred. When they are shown, the bar holds a centred row of the link button, an optional
 * M/S button, the selector and an optional listen control. The visibility setters change child
 * visibility and call resized, which reads that visibility back to build the row. paint draws a
 * groove only when the lane controls are hidden; ChartPlaceholderPanel paints a framed, labelled
 * box that passes clicks through.
 */
#include "vantel/effect_editor_master/ChartActiveBar.h"

#include "vantel/Theme.h"
#include "vantel/primitives/Primitives.h"

namespace quenfold::vantel::effect_editor_master
{
namespace
{
// Each step is a control's width plus an 8 px gap: the buttons are 54 px wide and the listen
// control 142.
constexpr int linkStep = 62;
constexpr int midSideStep = 62;
constexpr int listenStep = 150;
} // namespace

ChartActiveBar::ChartActiveBar()
    : linkButton (colourForId (16))
    , midSideButton (colourForId (16))
{
    laneBandSelector.setBandVisible (true);
    linkButton.setClickingTogglesState (true);
    midSideButton.setText ("M/S");
    midSideButton.setClickingTogglesState (true);

    addAndMakeVisible (laneBandSelector);
    addChildComponent (linkButton);
    addChildComponent (midSideButton);
    addChildComponent (listenControl);
}

ChartActiveBar::~ChartActiveBar() = default;

void ChartActiveBar::setLaneControlsVisible (bool shouldBeVisible)
{
    if (laneControlsShown == shouldBeVisible)
        return;
    laneControlsShown = shouldBeVisible;
    linkButton.setVisible (laneControlsShown);
    midSideButton.setVisible (laneControlsShown);
    // The listen control needs both flags, so it stays hidden until the lane controls are shown.
    listenControl.setVisible (laneControlsShown && listenShown);
    resized();
}

void ChartActiveBar::setMidSideHidden (bool shouldBeHidden)
{
    // The hidden flag is not stored: while lane controls are off nothing changes, and showing them
    // later makes the M/S button visible.
    if (laneControlsShown)
        midSideButton.setVisible (! shouldBeHidden);
    resized();
}

void ChartActiveBar::setListenVisible (bool shouldBeVisible)
{
    listenShown = shouldBeVisible;
    listenControl.setVisible (laneControlsShown && listenShown);
    resized();
}

void ChartActiveBar::resized()
{
    const auto bounds = getLocalBounds();
    if (bounds.isEmpty())
    {
        for (auto* child : getChildren())
            child->setBounds ({});
        return;
    }

    const auto preferred = laneBandSelector.getPreferredBounds();
    if (! laneControlsShown)
    {
        laneBandSelector.setBounds (bounds.getX() + (bounds.getWidth() - preferred.getWidth()) / 2,
                                    24 - preferred.getHeight() / 2, preferred.getWidth(), preferred.getHeight());
        return;
    }

    const int y = bounds.getY();
    const int height = bounds.getHeight();
    const int usable = juce::jmax (0, bounds.getWidth() - 8);
    const int row = juce::jmax (24, height - 6);
    const int low = y + row / 2;
    const int high = y + height - row / 2;
    // With height 36: row 30, the centre range is y+15..y+21, and the candidate y+13 is clamped to
    // y+15; below a height of 24 the range inverts and the plain middle is used.
    const int centre = low > high ? y + height / 2 : juce::jlimit (low, high, y - 2 + (height - 6) / 2);

    const bool midSide = midSideButton.isVisible();
    const bool listen = listenControl.isVisible();
    const int fixed = linkStep + (midSide ? midSideStep : 0) + (listen ? listenStep : 0);
    // The selector shrinks to what the fixed steps leave: at width 400 with M/S and listen shown,
    // 392 - 274 caps it at 118.
    const int selectorWidth = juce::jmin (preferred.getWidth(), juce::jmax (0, usable - fixed));
    const int selectorHeight = juce::jmin (row, preferred.getHeight());
    const int total = fixed + selectorWidth;
    // The whole row is centred within 4 px margins.
    int x = bounds.getX() + 4 + usable / 2 - total / 2;

    linkButton.setBounds (x, centre - 12, 54, 24);
    x += linkStep;
    if (midSide)
    {
        midSideButton.setBounds (x, centre - 12, 54, 24);
        x += midSideStep;
    }
    else
    {
        midSideButton.setBounds ({});
    }
    laneBandSelector.setBounds (x, centre - selectorHeight / 2, selectorWidth, selectorHeight);
    listenControl.setBounds (listen ? juce::Rectangle<int> (x + selectorWidth + 8, centre - 12, 142, 24)
                                    : juce::Rectangle<int>());
}

void ChartActiveBar::paint (juce::Graphics& g)
{
    // The groove is drawn only without lane controls and at widths of at least 109, inset 54 px on
    // each side.
    if (laneControlsShown || getWidth() < 109)
        return;
    g.setColour (juce::Colour (0xff0c0d0e));
    g.fillRect (54, 4, getWidth() - 108, 2);
    g.setColour (juce::Colour (0xff333639));
    g.fillRect (54, 6, getWidth() - 108, 2);
}

ChartPlaceholderPanel::ChartPlaceholderPanel()
{
    // The placeholder only paints; clicks pass through to whatever lies beneath it.
    setInterceptsMouseClicks (false, false);
}

ChartPlaceholderPanel::~ChartPlaceholderPanel() = default;

void ChartPlaceholderPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    if (bounds.isEmpty())
        return;
    g.setColour (juce::Colour (0xff0d1115));
    g.fillRoundedRectangle (bounds.toFloat(), 4.0f);
    primitives::drawRaisedFrame (g, bounds.toFloat(), 4.0f);
    g.setColour (colours().textSecondary.withAlpha (0.34f));
    g.setFont (juce::Font (juce::FontOptions (13.0f * textScale(), juce::Font::bold)));
    g.drawText ("CHART(S) SLOT", bounds, juce::Justification::centred, false);
}
} // namespace quenfold::vantel::effect_editor_master
