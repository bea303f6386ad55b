/*
 * Builds one side column: a section panel holding an inset with a title row, one or two gain knobs
 * below it, link and auto-gain buttons in the title row, and an optional phase label and button
 * under the knobs. Each setter stores a flag, returns early when it is unchanged, and calls
 * resized(). resized() recomputes every child's bounds and visibility from those flags, so the
 * flags are what decide the layout. Button states are pushed with dontSendNotification, so a
 * setter does not fire the button callbacks the editor binds to the public controls.
 */
#include "vantel/effect_editor_master/EffectSideIoPanel.h"

#include "vantel/Theme.h"

namespace quenfold::vantel::effect_editor_master
{
namespace
{
// Both knobs share this height. A lone knob is this width, centred by half of it (59) in
// resized().
constexpr int knobHeight = 130;
constexpr int singleKnobWidth = 118;
constexpr int buttonHeight = 22;

// Gives both knobs the same default look. The "GAIN" title stays until setLaneKnobTitles replaces
// it.
void setUpGainKnob (controls::KnobControl& knob, const juce::String& panelTitle)
{
    knob.setTitle ("GAIN");
    knob.setKnobDiameter (90);
    knob.setAccentColourId (16);
    knob.setTooltip (panelTitle + " gain");
}
} // namespace

EffectSideIoPanel::EffectSideIoPanel (const juce::String& panelTitle, juce::Colour accent)
    : title (panelTitle)
    , inset (panelTitle, accent)
    , linkButton (accent)
    , autoButton (accent)
    , phaseButton (accent)
{
    // Used in tooltips, so a title "INPUT" gives e.g. "Link input gain lanes".
    const auto lowerTitle = title.toLowerCase();

    section.setPadding (10);
    inset.setHorizontalPadding (23);
    inset.setTopPadding (5);
    inset.setTitleHeight (30);
    inset.setTitleFontHeight (12.0f);
    inset.setTitleSeparatorVisible (true);
    inset.setContentPadding (18);

    setUpGainKnob (firstGainKnob, title);
    setUpGainKnob (secondGainKnob, title);

    linkButton.setClickingTogglesState (true);
    // The button starts from the member default of linked, which is true.
    linkButton.setToggleState (linked, juce::dontSendNotification);
    linkButton.setTooltip ("Link " + lowerTitle + " gain lanes");

    autoButton.setText ("AUTO");
    autoButton.setStyle (controls::OnOffButton::boxStyle);
    autoButton.setClickingTogglesState (true);
    autoButton.setToggleState (autoGain, juce::dontSendNotification);
    autoButton.setTooltip ("Automatic " + lowerTitle + " gain");

    const auto& knobLook = knobMetrics();
    phaseLabel.setText ("PHASE", juce::dontSendNotification);
    phaseLabel.setJustificationType (juce::Justification::centred);
    phaseLabel.setColour (juce::Label::textColourId, knobLook.titleColour);
    phaseLabel.setFont (juce::Font (juce::FontOptions (knobLook.titleFontHeight)));
    phaseLabel.setInterceptsMouseClicks (false, false);
    phaseLabel.setBorderSize ({});

    phaseButton.setClickingTogglesState (true);
    phaseButton.setToggleState (false, juce::dontSendNotification);
    phaseButton.setTooltip ("Invert " + lowerTitle + " polarity");

    addAndMakeVisible (section);
    addAndMakeVisible (inset);
    addAndMakeVisible (firstGainKnob);
    addAndMakeVisible (secondGainKnob);
    addAndMakeVisible (linkButton);
    addAndMakeVisible (autoButton);
    // The phase controls start hidden; resized() shows them only when phaseVisible is set.
    addChildComponent (phaseLabel);
    addChildComponent (phaseButton);
}

EffectSideIoPanel::~EffectSideIoPanel() = default;

void EffectSideIoPanel::setLinked (bool shouldBeLinked)
{
    if (linked == shouldBeLinked)
        return;
    linked = shouldBeLinked;
    linkButton.setToggleState (linked, juce::dontSendNotification);
    // Re-runs the layout, which also reapplies visibility from the flags.
    resized();
}

void EffectSideIoPanel::setAutoGain (bool shouldBeAuto)
{
    if (autoGain == shouldBeAuto)
        return;
    autoGain = shouldBeAuto;
    autoButton.setToggleState (autoGain, juce::dontSendNotification);
    // autoGain feeds the knob visibility in resized(), so the layout must be redone.
    resized();
}

void EffectSideIoPanel::setLinkVisible (bool shouldBeVisible)
{
    if (linkVisible == shouldBeVisible)
        return;
    linkVisible = shouldBeVisible;
    // linkVisible is read only by the visibility step at the end of resized().
    resized();
}

void EffectSideIoPanel::setAutoGainVisible (bool shouldBeVisible)
{
    if (autoVisible == shouldBeVisible)
        return;
    autoVisible = shouldBeVisible;
    // autoVisible moves the link button and, together with autoGain, decides whether the knobs
    // show.
    resized();
}

void EffectSideIoPanel::setPhaseVisible (bool shouldBeVisible)
{
    if (phaseVisible == shouldBeVisible)
        return;
    phaseVisible = shouldBeVisible;
    resized();
}

void EffectSideIoPanel::setKnobRowAtTop (bool shouldBeAtTop)
{
    if (knobRowAtTop == shouldBeAtTop)
        return;
    knobRowAtTop = shouldBeAtTop;
    resized();
}

void EffectSideIoPanel::setLaneKnobTitles (const juce::String& first, const juce::String& second)
{
    // An empty second title hides the second knob. Tooltips use the panel title as given and the
    // lane title lower-cased, e.g. "INPUT l".
    secondKnobVisible = second.isNotEmpty();
    firstGainKnob.setTitle (first);
    secondGainKnob.setTitle (second);
    firstGainKnob.setTooltip (title + " " + first.toLowerCase());
    secondGainKnob.setTooltip (title + " " + second.toLowerCase());
    resized();
}

void EffectSideIoPanel::setAccentColour (juce::Colour colour)
{
    // accentOverride starts empty, so the first call always applies even a colour equal to the
    // constructor accent.
    if (accentOverride.has_value() && *accentOverride == colour)
        return;
    accentOverride = colour;
    inset.setAccentColour (colour);
    firstGainKnob.setAccentColour (colour);
    secondGainKnob.setAccentColour (colour);
    linkButton.setAccentColour (colour);
    autoButton.setAccentColour (colour);
    phaseButton.setAccentColour (colour);
    // Each child is repainted explicitly so its new accent shows at once, and then the panel
    // itself.
    for (auto* child : { static_cast<juce::Component*> (&inset), static_cast<juce::Component*> (&firstGainKnob),
                         static_cast<juce::Component*> (&secondGainKnob), static_cast<juce::Component*> (&linkButton),
                         static_cast<juce::Component*> (&autoButton), static_cast<juce::Component*> (&phaseButton) })
        child->repaint();
    repaint();
}

void EffectSideIoPanel::resized()
{
    section.setBounds (getLocalBounds());
    // The content area is relative to the section, so it is shifted by the section's position into
    // panel coordinates.
    const auto insetBounds = section.getContentArea() + section.getPosition();
    inset.setBounds (insetBounds);
    // The title area is relative to the inset and is shifted the same way.
    const auto t = inset.getTitleArea() + insetBounds.getPosition();

    // Buttons are centred vertically on the title row, e.g. a title centre at y 40 gives buttonY
    // 29.
    const int buttonY = t.getCentreY() - buttonHeight / 2;
    autoButton.setBounds (t.getRight() - 52, buttonY, 52, buttonHeight);
    // The link button sits 6 px left of the auto button (from right-92 to right-58) or takes the
    // right edge when the auto button is hidden.
    linkButton.setBounds (autoVisible ? t.getRight() - 92 : t.getRight() - 34, buttonY, 34, buttonHeight);

    // By default the knob row starts 24 px below the title row.
    int top = t.getBottom() + 24;
    if (! knobRowAtTop)
    {
        const int titleTopOffset = t.getY() - insetBounds.getY();
        // Half of the height left after the title, the 154 px knob block and, when shown, 56 px
        // for phase. E.g. height 400, offset 5, title 30: free = (400-5-30-154)/2 = 105.
        const int free = (insetBounds.getHeight() - titleTopOffset - t.getHeight() - 154 - (phaseVisible ? 56 : 0)) / 2;
        // Moves the row down by free-10 (95 in the example) but never above the default top, even
        // when free is under 10.
        top = juce::jmax (top, top + juce::jmax (0, free) - 10);
    }

    const int centreX = insetBounds.getCentreX();
    if (secondKnobVisible)
    {
        // Two knobs split the width less 12 and sit 2 px either side of centre, e.g. width 212
        // gives v 100: first from centreX-102, second from centreX+2.
        const int v = juce::jmax (0, insetBounds.getWidth() - 12) / 2;
        firstGainKnob.setBounds (centreX - 2 - v, top, v, knobHeight);
        secondGainKnob.setBounds (centreX + 2, top, v, knobHeight);
    }
    else
    {
        firstGainKnob.setBounds (centreX - 59, top, singleKnobWidth, knobHeight);
        // The second knob gets the same bounds but stays hidden because secondKnobVisible is
        // false.
        secondGainKnob.setBounds (centreX - 59, top, singleKnobWidth, knobHeight);
    }

    if (phaseVisible)
    {
        // The label starts 12 px below the 130 px knob, and the 54 px button is centred 4 px under
        // the label.
        phaseLabel.setBounds (centreX - 59, top + 142, 118, 16);
        phaseButton.setBounds (centreX - 27, top + 162, 54, 24);
    }

    // The knobs hide only while auto gain is on and its button is visible.
    const bool knobsHidden = autoGain && autoVisible;
    firstGainKnob.setVisible (! knobsHidden);
    secondGainKnob.setVisible (! knobsHidden && secondKnobVisible);
    linkButton.setVisible (linkVisible);
    autoButton.setVisible (autoVisible);
    phaseLabel.setVisible (phaseVisible);
    phaseButton.setVisible (phaseVisible);
}
} // namespace quenfold::vantel::effect_editor_master
