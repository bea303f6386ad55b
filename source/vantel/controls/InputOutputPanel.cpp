/*
 * Builds the input and output gain panel: a section background, two titled insets stacked
 * vertically, and one `GainGroup` of link button, two knobs and auto switch per inset. All group
 * widgets are children of the panel itself, not of the insets, so `layOutGroup` places them in
 * panel coordinates relative to each inset's title area. Each setter stores its flag and reruns
 * `resized` only when a flag actually changes. Linking stacks both knobs on the same bounds and
 * hides the second one. Automatic mode hides both knobs, while the link and auto buttons stay
 * visible.
 */
#include "vantel/controls/InputOutputPanel.h"

namespace quenfold::vantel::controls
{
namespace
{
// Both insets get identical padding and title metrics, so their title areas line up in
// `layOutGroup`.
void setUpInset (EffectInsetModulePanel& inset)
{
    inset.setHorizontalPadding (23);
    inset.setTopPadding (5);
    inset.setTitleHeight (30);
    inset.setTitleFontHeight (12.0f);
    inset.setTitleSeparatorVisible (true);
    inset.setContentPadding (18);
}

void setUpKnob (KnobControl& knob)
{
    knob.setTitle ("GAIN");
    knob.setKnobDiameter (60);
}
} // namespace

// The link and auto buttons toggle themselves on click; the knobs are titled "GAIN" with a 60 px
// diameter.
InputOutputPanel::GainGroup::GainGroup (juce::Colour accent)
    : linkButton (accent)
    , autoButton (accent)
{
    linkButton.setClickingTogglesState (true);
    setUpKnob (firstKnob);
    setUpKnob (secondKnob);
    autoButton.setText ("A");
    autoButton.setStyle (OnOffButton::boxStyle);
    autoButton.setClickingTogglesState (true);
}

InputOutputPanel::InputOutputPanel (juce::Colour accent)
    : inputInset ("INPUT", accent)
    , outputInset ("OUTPUT", accent)
    , input (accent)
    , output (accent)
{
    section.setPadding (10);
    setUpInset (inputInset);
    setUpInset (outputInset);

    addAndMakeVisible (section);
    addAndMakeVisible (inputInset);
    addAndMakeVisible (outputInset);
    // Added directly to the panel so they paint above the insets and can be positioned in panel
    // coordinates.
    for (auto* group : { &input, &output })
    {
        addAndMakeVisible (group->linkButton);
        addAndMakeVisible (group->firstKnob);
        addAndMakeVisible (group->secondKnob);
        addAndMakeVisible (group->autoButton);
    }
    // Leaving the initial 0x0 size makes JUCE call `resized`, which lays everything out.
    setSize (preferredWidth, preferredHeight);
}

InputOutputPanel::~InputOutputPanel() = default;

// Returns early only when both lanes already match; otherwise both are set and the layout is
// redone once.
void InputOutputPanel::setLinked (bool shouldBeLinked)
{
    if (inputLinked == shouldBeLinked && outputLinked == shouldBeLinked)
        return;
    inputLinked = outputLinked = shouldBeLinked;
    resized();
}

void InputOutputPanel::setInputLinked (bool shouldBeLinked)
{
    if (inputLinked == shouldBeLinked)
        return;
    inputLinked = shouldBeLinked;
    resized();
}

void InputOutputPanel::setOutputLinked (bool shouldBeLinked)
{
    if (outputLinked == shouldBeLinked)
        return;
    outputLinked = shouldBeLinked;
    resized();
}

void InputOutputPanel::setInputAuto (bool shouldBeAuto)
{
    if (inputAuto == shouldBeAuto)
        return;
    inputAuto = shouldBeAuto;
    resized();
}

void InputOutputPanel::setOutputAuto (bool shouldBeAuto)
{
    if (outputAuto == shouldBeAuto)
        return;
    outputAuto = shouldBeAuto;
    resized();
}

void InputOutputPanel::resized()
{
    section.setBounds (getLocalBounds());
    const auto inner = getLocalBounds().reduced (10);
    // Splits the height minus a 10 px gap in half. At the preferred 348 px, inner is 328, so the
    // first inset is 159, `rest` is 169 and the second gets 159. If inner height is under 10, the
    // first is 0 and the gap shrinks to `rest`.
    const int firstHeight = juce::jmin (inner.getHeight(), juce::jmax (0, (inner.getHeight() - 10) / 2));
    const int rest = inner.getHeight() - firstHeight;
    const int gap = juce::jmin (10, rest);
    inputInset.setBounds (inner.getX(), inner.getY(), inner.getWidth(), firstHeight);
    outputInset.setBounds (inner.getX(), inner.getY() + firstHeight + gap, inner.getWidth(), rest - gap);

    layOutGroup (input, inputInset, inputLinked, inputAuto);
    layOutGroup (output, outputInset, outputLinked, outputAuto);
}

void InputOutputPanel::layOutGroup (GainGroup& group, const EffectInsetModulePanel& inset, bool linked, bool automatic)
{
    const auto box = inset.getBounds();
    const auto localTitle = inset.getTitleArea();
    // `getTitleArea` is relative to the inset, so it is shifted by the inset's position into panel
    // coordinates.
    const auto t = localTitle + box.getPosition();

    // Both 22 px buttons are centred vertically on the title line.
    const int buttonY = t.getCentreY() - 11;
    group.autoButton.setBounds (t.getRight() - 58, buttonY, 58, 22);
    // The link button ends 64 px before the title's right edge, leaving 6 px before the 58 px auto
    // button.
    group.linkButton.setBounds (t.getRight() - 98, buttonY, 34, 22);

    // Knob height is what remains below the title, less 14 px above the knobs and 10 px below.
    const int knobHeight = juce::jmax (0, box.getHeight() - localTitle.getY() - localTitle.getHeight() - 24);
    const int knobTop = t.getBottom() + 14;
    if (linked)
    {
        // Both knobs share one centred 90 px slot; the visibility rules below hide the second one.
        group.firstKnob.setBounds (box.getCentreX() - 45, knobTop, 90, knobHeight);
        group.secondKnob.setBounds (box.getCentreX() - 45, knobTop, 90, knobHeight);
    }
    else
    {
        // A 14 px margin on each side plus a 4 px gap gives (width - 32) / 2. A 240 px inset gives
        // 104 px knobs at x+14 and x+122. Narrow insets get zero-width knobs.
        const int knobWidth = box.getWidth() < 29 ? 0 : juce::jmax (0, (box.getWidth() - 32) / 2);
        group.firstKnob.setBounds (box.getX() + 14, knobTop, knobWidth, knobHeight);
        group.secondKnob.setBounds (box.getX() + knobWidth + 18, knobTop, knobWidth, knobHeight);
    }

    group.linkButton.setVisible (true);
    group.autoButton.setVisible (true);
    group.firstKnob.setVisible (! automatic);
    // The second knob shows only when the lane is neither linked nor automatic; automatic hides
    // the first as well.
    group.secondKnob.setVisible (! linked && ! automatic);
}
} // namespace quenfold::vantel::controls
