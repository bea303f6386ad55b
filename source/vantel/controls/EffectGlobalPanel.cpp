/*
 * Builds the GLOBAL panel. A raised section frame fills the panel, and a titled inset frame fills
 * the section's content area. resized splits the inset's width at about 61.8%: the mix knob sits
 * in the left part, and a vertically centred column of captions, toggle buttons and the target
 * readout sits in the right. The sidechain button sits near the right end of the inset's title
 * row. getGrooveArea repeats resized's arithmetic from the inset's current bounds, and
 * paintOverChildren draws the dividing groove there, above the children.
 */
#include "vantel/controls/EffectGlobalPanel.h"

#include "vantel/Theme.h"
#include "vantel/primitives/Primitives.h"

#include <cmath>

namespace quenfold::vantel::controls
{
namespace
{
// Captions use a bold font scaled by textScale and let clicks through to the buttons below them.
void setUpCaption (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, colours().textSecondary);
    label.setFont (juce::Font (juce::FontOptions (10.5f * textScale(), juce::Font::bold)));
    label.setInterceptsMouseClicks (false, false);
    label.setBorderSize ({});
}
} // namespace

EffectGlobalPanel::EffectGlobalPanel (juce::Colour accent)
    : inset ("GLOBAL", accent)
    , linkButton (accent)
    , midSideButton (accent)
    , sidechainButton (accent)
{
    // The section padding sets how far the inset lies inside the raised frame. The inset values
    // shape its title strip and content area.
    section.setPadding (10);
    inset.setHorizontalPadding (23);
    inset.setTopPadding (5);
    inset.setTitleHeight (30);
    inset.setTitleFontHeight (12.0f);
    inset.setTitleSeparatorVisible (true);
    inset.setContentPadding (18);
    inset.setFrameVisible (true);

    mixKnob.setTitle ("MIX");
    mixKnob.setKnobDiameter (90);
    mixKnob.setAccentColourId (16);

    setUpCaption (linkCaption, "LINK L/R");
    setUpCaption (midSideCaption, "M/S MODE");

    linkButton.setClickingTogglesState (true);
    midSideButton.setText ("M/S");
    midSideButton.setClickingTogglesState (true);
    sidechainButton.setText ("SC");
    sidechainButton.setStyle (OnOffButton::boxStyle);
    sidechainButton.setClickingTogglesState (true);

    // Each call adds the child in front of the previous ones, so the section frame stays behind
    // the inset, and both stay behind the controls.
    for (auto* child :
         std::initializer_list<juce::Component*> { &section, &inset, &mixKnob, &linkCaption, &midSideCaption,
                                                   &linkButton, &midSideButton, &targetReadout, &sidechainButton })
        addAndMakeVisible (child);
}

EffectGlobalPanel::~EffectGlobalPanel() = default;

void EffectGlobalPanel::setBandVisible (bool shouldBeVisible)
{
    targetReadout.setBandVisible (shouldBeVisible);
    // The readout height switches between 42 and 84 with the band line, so the column is laid out
    // again.
    resized();
}

void EffectGlobalPanel::setTargetChannelText (const juce::String& text)
{
    targetReadout.setChannelText (text);
}

void EffectGlobalPanel::setTargetBandText (const juce::String& text)
{
    targetReadout.setBandText (text);
}

void EffectGlobalPanel::resized()
{
    section.setBounds (getLocalBounds());
    // The content area is local to the section; adding the section's position gives panel
    // coordinates for the inset.
    const auto i = section.getContentArea() + section.getPosition();
    inset.setBounds (i);
    const auto t = inset.getTitleArea();

    // The title area is local to the inset, so i's origin is added. The 58 x 22 button ends 8 px
    // before the title's right edge and is centred on the title row.
    sidechainButton.setBounds (i.getX() + t.getRight() - 66, i.getY() + t.getY() + t.getHeight() / 2 - 11, 58, 22);

    // g is the panel y where the columns start. For example, with i.y = 10, a title at y 5 and
    // height 30, g = 5 + 30 + 20 + 8 = 63.
    const int g = t.getY() + t.getHeight() + 2 * i.getY() + 8;
    // The height from g down to 12 px above the inset's bottom, never negative.
    const int available = juce::jmax (0, i.getHeight() - g + i.getY() - 12);
    const int contentWidth = juce::jmax (0, i.getWidth() - 28);
    // The columns sit inside 14 px margins on both sides. An inset 300 wide gives contentWidth
    // 272, left = floor(168.1) = 168, and 104 for the right column.
    const int left = static_cast<int> (std::floor (0.618 * contentWidth));
    const int rightX = i.getX() + 14 + left;
    const int rightWidth = contentWidth - left;

    const int readoutHeight = targetReadout.isBandVisible() ? 84 : 42;
    // The fixed column stack is 14+4+32+24+14+4+32+24 = 148 px plus the readout. It is centred in
    // the available height, or starts at g when it does not fit.
    int y = g + juce::jmax (0, (available - readoutHeight - 148) / 2);
    // The 70-wide buttons are centred in the right column.
    const int buttonX = rightX + rightWidth / 2 - 35;

    linkCaption.setBounds (rightX, y, rightWidth, 14);
    y += 14 + 4;
    linkButton.setBounds (buttonX, y, 70, 32);
    y += 32 + 24;
    midSideCaption.setBounds (rightX, y, rightWidth, 14);
    y += 14 + 4;
    midSideButton.setBounds (buttonX, y, 70, 32);
    y += 32 + 24;
    targetReadout.setBounds (rightX, y, rightWidth, readoutHeight);

    // The 118 x 138 knob's centre x is i.x + 14 + left / 2, the middle of the left column. It is
    // centred vertically in the available height.
    mixKnob.setBounds (i.getX() - 45 + left / 2, g + juce::jmax (0, (available - 138) / 2), 118, 138);
}

juce::Rectangle<int> EffectGlobalPanel::getGrooveArea() const
{
    const auto i = inset.getBounds();
    const auto t = inset.getTitleArea();
    // This uses the inset's current bounds, so it matches resized only after a layout has run.
    const int g = t.getY() + t.getHeight() + 2 * i.getY() + 8;
    const int contentWidth = juce::jmax (0, i.getWidth() - 28);
    const int left = static_cast<int> (std::floor (0.618 * contentWidth));
    // The same height as resized's available, without the clamp, so the check below can reject it.
    const int height = i.getBottom() - 12 - g;
    if (i.getWidth() == 28 || contentWidth <= 0 || height <= 0)
        return {};
    // A 4 px wide strip spanning the content height.
    return { i.getX() + left + 4, g, 4, height };
}

void EffectGlobalPanel::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the children so the section and inset frames do not cover it.
    if (const auto groove = getGrooveArea(); ! groove.isEmpty())
        primitives::drawVerticalGroove (g, static_cast<float> (groove.getX()), static_cast<float> (groove.getY()),
                                        static_cast<float> (groove.getBottom()));
}
} // namespace quenfold::vantel::controls
