/*
 * Builds and lays out the effect editor frame. The constructor adds the children in an order that
 * sets their first stacking, normalises the config and fills the header slots; from then on
 * resized() splits the body into chart, control and optional right-column panels, and
 * layOutSlots() places the lane bar, the placeholders and the two caller-owned slot components
 * inside them. The stored config is shared state: the setters update it and then call resized()
 * and repaint(), so layout always reads the current values. The background (gradients, rules and
 * the side panels, which the frame draws instead of the panels themselves) is rendered into a
 * layer cache. refreshBackgroundLayout() invalidates that cache only when the body or a panel's
 * bounds or divider change, and at that moment it also repaints the children cached over the
 * background.
 */
#include "vantel/effect_editor_master/EffectEditorMaster.h"

#include "vantel/Theme.h"
#include "vantel/layout/PopupHost.h"

#include <cmath>

namespace quenfold::vantel::effect_editor_master
{
namespace
{
// Compared after trimming and ignoring case in setPresetName; it matches the Config default for
// initialPresetName.
const juce::String kInitMarker { "-- init --" };
// Fallback for a NaN or infinite split ratio; it lies inside the 0.25 to 0.82 clamp range.
constexpr float kDefaultSplitRatio = 0.618f;
// Used as the gap between the body edge and the panels, as the gap between panels, and as the
// inset inside each panel.
constexpr int kPanelGap = 10;
// Upper limit for the right column; the column is narrower when the usable width is smaller than
// this.
constexpr int kRightColumnWidth = 260;

// Clamps the split ratio and turns widths below 1 into 0. With ioPanelMaxWidth at 0,
// sidePanelWidthFor always yields 0, so the input and output panels stay hidden.
EffectEditorMaster::Config normalised (EffectEditorMaster::Config c)
{
    c.splitRatio = EffectEditorMaster::normaliseSplitRatio (c.splitRatio);
    if (c.reservedWidth < 1)
        c.reservedWidth = 0;
    if (c.ioPanelMaxWidth < 1)
        c.ioPanelMaxWidth = 0;
    return c;
}

// Two open subpaths crossing corner to corner in a 24 by 24 box; used as the close button's icon.
juce::Path crossIcon()
{
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);
    p.lineTo (24.0f, 24.0f);
    p.startNewSubPath (24.0f, 0.0f);
    p.lineTo (0.0f, 24.0f);
    return p;
}

// Takes up to `amount` from the left and from the right of r.
juce::Rectangle<int> trimSides (juce::Rectangle<int> r, int amount)
{
    // Each trim is clamped to the current width, so a large amount empties the rectangle. For
    // example, width 100 and amount 70 leave 30 after the left trim, and the right trim then takes
    // min(70, 30), leaving width 0.
    r = r.withTrimmedLeft (juce::jmin (amount, r.getWidth()));
    return r.withTrimmedRight (juce::jmin (amount, r.getWidth()));
}
} // namespace

EffectEditorMaster::EffectEditorMaster()
    : EffectEditorMaster (Config {})
{
}

// Delegated to by the default constructor with a default Config.
EffectEditorMaster::EffectEditorMaster (Config configToUse)
    : config (std::move (configToUse))
    , inputPanel ("INPUT", colourForId (16))
    , outputPanel ("OUTPUT", colourForId (16))
    , globalPanel (colourForId (16))
    , ioPanel (colourForId (16))
    , closeButton (colourForId (16))
    , bypassButton (colourForId (16))
{
    // Popups open inside the frame, so they take on whatever scale the frame is drawn at.
    layout::markAsPopupHost (*this);

    // The three side panels are only shapes: clicks pass through them to the children above.
    for (auto* panel : { &chartPanel, &controlPanel, &rightPanel })
    {
        panel->setInterceptsMouseClicks (false, false);
        // Part of the cached background, so that a full repaint copies one opaque image.
        panel->setDrawnByParent (true);
    }
    chartPlaceholder.setInterceptsMouseClicks (false, false);
    // paint covers every pixel with the cached background, which starts with a black fill, so
    // nothing behind the frame needs drawing.
    setOpaque (true);

    // Normalised before any field is read below, so the band flag, the lane flags and the later
    // layout all see clamped values.
    config = normalised (config);
    globalPanel.setBandVisible (config.bandControlsVisible);
    laneBar.laneBandSelector.setBandVisible (config.bandControlsVisible);
    applyLaneBarFlags();

    // Adding the side panels first puts them below everything added later; layOutSlots later
    // raises the children that must stay on top.
    addAndMakeVisible (headerBar);
    addAndMakeVisible (chartPanel);
    addAndMakeVisible (controlPanel);
    addAndMakeVisible (rightPanel);

    controlSlotLabel.setText ("CONTROL SLOT", juce::dontSendNotification);
    controlSlotLabel.setJustificationType (juce::Justification::centred);
    controlSlotLabel.setColour (juce::Label::textColourId, colours().textSecondary.withAlpha (0.34f));
    controlSlotLabel.setFont (juce::Font (juce::FontOptions (13.0f * textScale(), juce::Font::bold)));
    controlSlotLabel.setInterceptsMouseClicks (false, false);
    controlSlotLabel.setBorderSize ({});

    addAndMakeVisible (chartPlaceholder);
    addAndMakeVisible (controlSlotLabel);
    // Added hidden; layOutSlots shows the bar only when lane controls are on and the strip has
    // room.
    addChildComponent (laneBar);
    addAndMakeVisible (inputPanel);
    addAndMakeVisible (outputPanel);
    // The side columns change only when a control in them does.
    cacheOverBackground (inputPanel);
    cacheOverBackground (outputPanel);
    addAndMakeVisible (globalPanel);
    addAndMakeVisible (ioPanel);
    addAndMakeVisible (footer);
    // Only the meters and readouts in the footer change from frame to frame.
    cacheOverBackground (footer);

    // The size changes from zero here, so resized() runs once and every panel has bounds before
    // the header slots are filled.
    setSize (designBaseSize().width, designBaseSize().height);
    buildHeaderFooterContent();

    headerBar.setBrandText (config.brandText);
    headerBar.setTitle (config.productName);
    headerBar.setSubtitle (config.subtitle);
    // Also stores the name as config.initialPresetName.
    setPresetName (config.initialPresetName);
    footer.setVersionText (config.versionText);
}

EffectEditorMaster::~EffectEditorMaster()
{
    // The children go in reverse order; the header must let go of the slotted ones first.
    headerBar.clearSlots();
}

float EffectEditorMaster::normaliseSplitRatio (float ratio) noexcept
{
    // For example, 0.9 becomes 0.82, 0.1 becomes 0.25, and NaN becomes the default.
    return std::isfinite (ratio) ? juce::jlimit (0.25f, 0.82f, ratio) : kDefaultSplitRatio;
}

void EffectEditorMaster::applyLaneBarFlags()
{
    // Only passes the two flags to the bar; whether the bar itself is visible is decided in
    // layOutSlots.
    laneBar.setLaneControlsVisible (config.laneControlsVisible);
    laneBar.setListenVisible (config.listenVisible);
}

void EffectEditorMaster::buildHeaderFooterContent()
{
    const auto& h = headerMetrics();

    // Bypass latches on click, unlike the close button below.
    bypassButton.setClickingTogglesState (true);
    headerBar.setSlot (&bypassButton, h.power);
    headerBar.setSlot (&presetSelector, h.presetSelector);
    headerBar.setSlot (&undoRedo, h.undoRedo);

    if (config.showAbControl)
    {
        // On a second call the old A/B control leaves its slot before the unique_ptr is
        // reassigned, so the header never holds a destroyed component. With showAbControl false,
        // abControl stays null, and setPageMode skips it.
        if (abControl != nullptr)
            headerBar.removeSlot (abControl.get());
        abControl = std::make_unique<controls::ABControl>();
        headerBar.setSlot (abControl.get(), h.abControl);
    }

    // The copy/paste pair is 44 wide while its slot is 40: widen the slot to the right, into the
    // gap before the menu, so both buttons stay whole and clickable and nothing else moves.
    headerBar.setSlot (&copyPaste, h.copyPaste.withWidth (juce::jmax (h.copyPaste.getWidth(), copyPaste.getWidth())));
    headerBar.setSlot (&menu, h.menu);

    // A square as wide as the power button, right-aligned inside the menu's slot, so in page mode
    // it takes the menu's place. For example, a 30 wide power slot and a menu slot ending at x 900
    // put it at x 870.
    const auto closeSize = h.power.getWidth();
    headerBar.setSlot (&closeButton, { h.menu.getRight() - closeSize, h.menu.getY(), closeSize, closeSize });
    closeButton.setIconPath (crossIcon());
    closeButton.setClickingTogglesState (false);
    // Only forwards the request; the frame does not close or hide anything itself.
    closeButton.onClick = [this]
    {
        if (onCloseRequested)
            onCloseRequested();
    };
    // Follows the current page mode, so a rebuild keeps the button matching it.
    closeButton.setVisible (pageMode);

    // Goes through triggerResetToInit, so the callback can be set or replaced after the header is
    // built.
    presetSelector.onInitClicked = [this] { triggerResetToInit(); };
}

//==============================================================================
void EffectEditorMaster::setProductTexts (const juce::String& title, const juce::String& subtitle)
{
    // Kept in config so that leaving page mode can restore them.
    config.productName = title;
    config.subtitle = subtitle;
    headerBar.setTitle (title);
    headerBar.setSubtitle (subtitle);
}

void EffectEditorMaster::setPresetName (const juce::String& name)
{
    config.initialPresetName = name;
    // The marker gives index -1 of a count of 0; any other name gives index 0 of a count of 1. For
    // example, " -- INIT -- " matches the marker, while "init" does not.
    if (name.trim().equalsIgnoreCase (kInitMarker))
        presetSelector.setCurrentPreset (-1, 0, name);
    else
        presetSelector.setCurrentPreset (0, 1, name);
    headerBar.setPresetText (name);
}

void EffectEditorMaster::setVersionText (const juce::String& text)
{
    config.versionText = text;
    footer.setVersionText (text);
}

void EffectEditorMaster::setBrandText (const juce::String& text)
{
    config.brandText = text;
    headerBar.setBrandText (text);
}

void EffectEditorMaster::setBrandCaption (const juce::String& text)
{
    // Not stored in config; setPageMode overwrites the caption with its own argument when turned
    // on and with an empty string when turned off.
    headerBar.setBrandCaption (text);
}

void EffectEditorMaster::setPageMode (bool on, const juce::String& caption)
{
    pageMode = on;
    headerBar.setBrandCaption (on ? caption : juce::String());
    // Title and subtitle are cleared in page mode and restored from config when it ends.
    headerBar.setTitle (on ? juce::String() : config.productName);
    headerBar.setSubtitle (on ? juce::String() : config.subtitle);

    // abControl is null when showAbControl was false, hence the check.
    for (auto* c : std::initializer_list<juce::Component*> { &presetSelector, &undoRedo, abControl.get(), &copyPaste,
                                                             &bypassButton, &menu })
        if (c != nullptr)
            c->setVisible (! on);

    closeButton.setVisible (on);
}

void EffectEditorMaster::setSplitRatio (float ratio)
{
    // Normalising before the comparison means a request of 0.9 while 0.82 is stored ends here
    // without a relayout.
    ratio = normaliseSplitRatio (ratio);
    if (juce::exactlyEqual (ratio, config.splitRatio))
        return;
    config.splitRatio = ratio;
    resized();
    repaint();
}

void EffectEditorMaster::setRightColumnVisible (bool shouldBeVisible)
{
    // Unchanged values return early, so repeated calls cost no relayout.
    if (shouldBeVisible == config.rightColumnVisible)
        return;
    config.rightColumnVisible = shouldBeVisible;
    resized();
    repaint();
}

void EffectEditorMaster::setBandControlsVisible (bool shouldBeVisible)
{
    // The band flag goes to both the global panel and the lane bar's selector before the relayout.
    if (shouldBeVisible == config.bandControlsVisible)
        return;
    config.bandControlsVisible = shouldBeVisible;
    globalPanel.setBandVisible (shouldBeVisible);
    laneBar.laneBandSelector.setBandVisible (shouldBeVisible);
    resized();
    repaint();
}

//==============================================================================
void EffectEditorMaster::setFooterReadouts (double sampleRateHz, double latencyMs, float cpuPercent)
{
    // This and the following footer setters pass straight through; the frame keeps no copy, so
    // neither layout nor page mode depends on them.
    footer.setReadouts (sampleRateHz, latencyMs, cpuPercent);
}

void EffectEditorMaster::setOversamplingFactor (int factor)
{
    footer.oversampling.setFactor (factor);
}

void EffectEditorMaster::setOversamplingBindings (controls::OversamplingControl::Bindings bindings)
{
    footer.setOversamplingBindings (std::move (bindings));
}

void EffectEditorMaster::clearOversamplingBindings()
{
    footer.clearOversamplingBindings();
}

void EffectEditorMaster::setOutputMode (int mode)
{
    footer.outputModeReadout.setMode (mode);
}

void EffectEditorMaster::setOutputModeKnobVisible (bool shouldBeVisible)
{
    footer.setOutputModeKnobVisible (shouldBeVisible);
}

void EffectEditorMaster::setMeterLevels (float inL, float inR, float outL, float outR)
{
    footer.setMeterLevels (inL, inR, outL, outR);
}

void EffectEditorMaster::setOutputMeterPeaks (float firstDb, float secondDb, int firstState, int secondState)
{
    footer.setOutputMeterPeaks (firstDb, secondDb, firstState, secondState);
}

void EffectEditorMaster::setInputMeterTargets (float first, float second)
{
    footer.setInputMeterTargets (first, second);
}

void EffectEditorMaster::setOutputMeterTargets (float first, float second)
{
    footer.setOutputMeterTargets (first, second);
}

void EffectEditorMaster::setInputMeterTargetNames (const juce::String& first, const juce::String& second)
{
    footer.setInputMeterTargetNames (first, second);
}

void EffectEditorMaster::setOutputMeterTargetNames (const juce::String& first, const juce::String& second)
{
    footer.setOutputMeterTargetNames (first, second);
}

void EffectEditorMaster::resetMeterPeaks()
{
    footer.resetMeterPeaks();
}

void EffectEditorMaster::setMeterTargetsLinked (bool shouldBeLinked)
{
    footer.setMeterTargetsLinked (shouldBeLinked);
}

void EffectEditorMaster::setInputMeterTargetsLinked (bool shouldBeLinked)
{
    footer.setInputMeterTargetsLinked (shouldBeLinked);
}

void EffectEditorMaster::setOutputMeterTargetsLinked (bool shouldBeLinked)
{
    footer.setOutputMeterTargetsLinked (shouldBeLinked);
}

void EffectEditorMaster::setMeterMidSideCaptions (bool midSide)
{
    footer.setMeterMidSideCaptions (midSide);
}

//==============================================================================
void EffectEditorMaster::setInputGainLinked (bool shouldBeLinked)
{
    // The link state is set on the side panel and on the right-column I/O panel, so the two views
    // agree whichever is shown.
    inputPanel.setLinked (shouldBeLinked);
    ioPanel.setInputLinked (shouldBeLinked);
}

void EffectEditorMaster::setOutputGainLinked (bool shouldBeLinked)
{
    outputPanel.setLinked (shouldBeLinked);
    ioPanel.setOutputLinked (shouldBeLinked);
}

void EffectEditorMaster::setGainLinked (bool shouldBeLinked)
{
    // Sets both directions at once; ioPanel gets its combined setter rather than the per-side
    // ones.
    inputPanel.setLinked (shouldBeLinked);
    outputPanel.setLinked (shouldBeLinked);
    ioPanel.setLinked (shouldBeLinked);
}

void EffectEditorMaster::setInputAutoGain (bool shouldBeAuto)
{
    // As with linking, auto gain is mirrored into the right-column panel.
    inputPanel.setAutoGain (shouldBeAuto);
    ioPanel.setInputAuto (shouldBeAuto);
}

void EffectEditorMaster::setOutputAutoGain (bool shouldBeAuto)
{
    outputPanel.setAutoGain (shouldBeAuto);
    ioPanel.setOutputAuto (shouldBeAuto);
}

void EffectEditorMaster::setIoGainLaneMode (int laneMode)
{
    // Mode 0 keeps one "GAIN" caption and an empty second one. A mode outside 0 to 6, such as 7 or
    // -1, also keeps these captions but still shows the link buttons, because only 0 hides them.
    juce::String first { "GAIN" }, second;
    if (laneMode >= 1 && laneMode <= 3)
    {
        first = "GAIN L";
        second = "GAIN R";
    }
    else if (laneMode >= 4 && laneMode <= 6)
    {
        first = "GAIN M";
        second = "GAIN S";
    }

    for (auto* panel : { &inputPanel, &outputPanel })
    {
        panel->setLinkVisible (laneMode != 0);
        panel->setLaneKnobTitles (first, second);
    }
}

void EffectEditorMaster::setIoAccentColour (juce::Colour colour)
{
    // Only the two side panels take the accent; the right-column panels are left as they are.
    inputPanel.setAccentColour (colour);
    outputPanel.setAccentColour (colour);
}

//==============================================================================
void EffectEditorMaster::setSlotComponent (juce::Component*& slot, juce::Component* component)
{
    // The same pointer is a no-op. Otherwise the old component is only detached, never deleted,
    // and the new one is added visible and given its bounds and z-order by layOutSlots. The frame
    // keeps a raw pointer, so the caller must clear the slot before the component is destroyed.
    if (component == slot)
        return;

    if (slot != nullptr)
        removeChildComponent (slot);
    slot = component;
    if (slot != nullptr)
        addAndMakeVisible (slot);
    layOutSlots();
}

void EffectEditorMaster::setChartSlotComponent (juce::Component* component)
{
    setSlotComponent (chartSlotComponent, component);
}

void EffectEditorMaster::clearChartSlotComponent()
{
    if (chartSlotComponent != nullptr)
        setSlotComponent (chartSlotComponent, nullptr);
}

void EffectEditorMaster::setControlSlotComponent (juce::Component* component)
{
    setSlotComponent (controlSlotComponent, component);
}

void EffectEditorMaster::clearControlSlotComponent()
{
    if (controlSlotComponent != nullptr)
        setSlotComponent (controlSlotComponent, nullptr);
}

void EffectEditorMaster::setResetToInitCallback (std::function<void()> callback)
{
    // Stored for triggerResetToInit, which does nothing while no callback is set.
    resetToInitCallback = std::move (callback);
}

void EffectEditorMaster::triggerResetToInit()
{
    if (resetToInitCallback)
        resetToInitCallback();
}

//==============================================================================
juce::Rectangle<int> EffectEditorMaster::getBodyArea() const
{
    // Full width from the header's bottom to the footer's top. The height is clamped to 0 when
    // they overlap; for example, a header bottom of 60 and a footer top of 40 give height 0.
    const auto top = headerBar.getBottom();
    return { 0, top, getWidth(), juce::jmax (0, footer.getY() - top) };
}

juce::Rectangle<int> EffectEditorMaster::getRightPanelBounds() const
{
    // A hidden column reports an empty rectangle, whatever bounds it may still hold.
    return rightPanel.isVisible() ? rightPanel.getBounds() : juce::Rectangle<int>();
}

juce::Rectangle<int> EffectEditorMaster::getLeftColumnArea() const
{
    const auto chart = chartPanel.getBounds();
    const auto control = controlPanel.getBounds();
    // Once the panels are laid out, this returns the union of chart and control, or whichever of
    // the two is non-empty.
    if (! chart.isEmpty() && ! control.isEmpty())
        return chart.getUnion (control);
    if (! chart.isEmpty())
        return chart;
    if (! control.isEmpty())
        return control;

    const auto body = getBodyArea();
    const auto right = getRightPanelBounds();
    // With neither panel laid out, this gives an estimate 10 in from the body's left and top
    // edges, ending 20 before the right column or the frame edge. For example, a frame 800 wide
    // with no column and a body 500 high gives x 10, width 780 and height 480.
    auto width = ! right.isEmpty() ? right.getX() - 20 : getWidth() - 20;
    if (width <= 0)
        width = 0;
    return { 10, body.getY() + 10, width, juce::jmax (0, body.getHeight() - 20) };
}

int EffectEditorMaster::sidePanelWidthFor (juce::Rectangle<int> controlPanelBounds) const
{
    const auto inner = controlPanelBounds.reduced (kPanelGap);
    // A third of the inner width less 20, capped by ioPanelMaxWidth. For example, a 700 wide
    // control panel has 680 inside, (680 - 20) / 3 = 220, and the default cap brings that to 190.
    return juce::jmin (juce::jmax (0, (inner.getWidth() - 20) / 3), config.ioPanelMaxWidth);
}

juce::Rectangle<int> EffectEditorMaster::controlAreaFor (juce::Rectangle<int> controlPanelBounds) const
{
    auto area = controlPanelBounds.reduced (kPanelGap);
    const auto side = sidePanelWidthFor (controlPanelBounds);
    // With side panels, the slot sits between them with a gap on each side: 680 inside minus 2 *
    // (190 + 10) leaves 280. With side 0 the whole inner area is used.
    if (side > 0)
        area = trimSides (area, side + kPanelGap);
    return area;
}

juce::Rectangle<int> EffectEditorMaster::getControlArea() const
{
    return controlAreaFor (controlPanel.getBounds());
}

juce::Rectangle<int> EffectEditorMaster::getLaneBarArea() const
{
    const auto inner = controlPanel.getBounds().reduced (kPanelGap);
    // Empty for the default laneBarHeight of 0. The bar area spans the full inner width, while
    // layOutSlots narrows the bar itself to the control area.
    if (config.laneBarHeight <= 0 || inner.isEmpty())
        return {};
    return inner.withHeight (juce::jmin (inner.getHeight(), config.laneBarHeight));
}

//==============================================================================
void EffectEditorMaster::resized()
{
    const auto& em = editorMasterMetrics();
    const auto width = getWidth();

    // The header takes the top, clamped so it never exceeds the frame's height.
    headerBar.setBounds (getLocalBounds().withHeight (juce::jmin (getHeight(), em.headerHeight)));

    const auto inset = headerBarMetrics().bodyInset;
    auto rest = getLocalBounds().withTrimmedTop (headerBar.getHeight());
    // The footer sits inside the left, right and bottom body insets, and its height is clamped to
    // what remains.
    rest = rest.withTrimmedLeft (inset).withTrimmedRight (inset).withTrimmedBottom (inset);
    footer.setBounds (rest.removeFromBottom (juce::jmin (rest.getHeight(), em.footerHeight)));

    const auto bodyTop = headerBar.getBottom();
    const auto bodyHeight = juce::jmax (0, footer.getY() - bodyTop);

    // Empties and hides the right column together with the two panels placed in it.
    const auto hideColumn = [this]
    {
        rightPanel.setBounds ({});
        for (auto* c : std::initializer_list<juce::Component*> { &rightPanel, &globalPanel, &ioPanel })
            c->setVisible (false);
    };

    // No room for a gap on both sides, so every panel is emptied and layOutSlots gives the slots
    // and placeholders empty areas. The column is hidden only afterwards; paint calls
    // refreshBackgroundLayout again, which catches that change in visibility.
    if (width <= 2 * kPanelGap || bodyHeight <= 2 * kPanelGap)
    {
        for (auto* c : std::initializer_list<juce::Component*> { &chartPanel, &controlPanel, &rightPanel, &inputPanel,
                                                                 &outputPanel })
            c->setBounds ({});
        layOutSlots();
        hideColumn();
        inputPanel.setVisible (false);
        outputPanel.setVisible (false);
        return;
    }

    const auto innerHeight = bodyHeight - 2 * kPanelGap;
    const auto usableWidth = width - 2 * kPanelGap;
    const auto top = bodyTop + kPanelGap;
    // For example, width 1000 gives 980 usable, a 260 column and a left column of 980 - 260 - 10 =
    // 710.
    const auto columnWidth = config.rightColumnVisible ? juce::jmin (usableWidth, kRightColumnWidth) : 0;
    const auto leftWidth = config.rightColumnVisible ? usableWidth - columnWidth - kPanelGap : usableWidth;

    if (leftWidth > 0)
    {
        // Nearest integer, ties to even (the default rounding mode).
        const auto share = static_cast<int> (
            std::nearbyint ((double) juce::jmax (0, innerHeight - kPanelGap) * (double) config.splitRatio));
        chartPanel.setBounds (kPanelGap, top, leftWidth, juce::jmax (0, share - config.chartHeightReduction));
        const auto controlTop = chartPanel.getBottom() + kPanelGap;
        controlPanel.setBounds (kPanelGap, controlTop, leftWidth, juce::jmax (0, top + innerHeight - controlTop));
    }
    else
    {
        chartPanel.setBounds ({});
        controlPanel.setBounds ({});
    }

    const auto inner = controlPanel.getBounds().reduced (kPanelGap);
    const auto strip = juce::jmax (0, juce::jmin (inner.getHeight(), config.laneBarHeight));
    const auto side = sidePanelWidthFor (controlPanel.getBounds());
    // The side panels sit at the control panel's inner left and right edges, under the lane strip.
    // They need some height left below the strip and room for both with 20 between them. With the
    // 710 column above, the inner width is 690, side is 190, and 690 is at least 400, so they
    // show.
    if (inner.getWidth() > 0 && inner.getHeight() > 0 && inner.getHeight() > strip && side > 0
        && inner.getWidth() >= 2 * side + 20)
    {
        const auto panelHeight = inner.getHeight() - strip;
        inputPanel.setBounds (inner.getX(), inner.getY() + strip, side, panelHeight);
        outputPanel.setBounds (inner.getRight() - side, inner.getY() + strip, side, panelHeight);
        inputPanel.setVisible (true);
        outputPanel.setVisible (true);
    }
    else
    {
        inputPanel.setBounds ({});
        outputPanel.setBounds ({});
        inputPanel.setVisible (false);
        outputPanel.setVisible (false);
    }

    // Run again after the column is placed and shown, so the background record and the z-order
    // include it.
    layOutSlots();

    if (config.rightColumnVisible && columnWidth > 0)
    {
        rightPanel.setBounds (width - kPanelGap - columnWidth, top, columnWidth, innerHeight);
        const auto column = rightPanel.getBounds();
        // Two equal halves of the column, each inside the column's edge gap and separated by one
        // gap. For example, a column 510 high gives (510 - 30) / 2 = 240 for the global panel, and
        // the I/O panel takes the remaining 240.
        const juce::Rectangle<int> global (column.getX() + kPanelGap, column.getY() + kPanelGap,
                                           column.getWidth() - 2 * kPanelGap,
                                           juce::jmax (0, column.getHeight() - 2 * kPanelGap - kPanelGap) / 2);
        globalPanel.setBounds (global);
        const auto ioTop = global.getBottom() + kPanelGap;
        ioPanel.setBounds (global.getX(), ioTop, global.getWidth(),
                           juce::jmax (0, column.getBottom() - kPanelGap - ioTop));
        for (auto* c : std::initializer_list<juce::Component*> { &rightPanel, &globalPanel, &ioPanel })
            c->setVisible (true);
        layOutSlots();
    }
    else
    {
        hideColumn();
    }
}

void EffectEditorMaster::layOutSlots()
{
    const auto chartArea = chartPanel.getBounds();
    const auto controlArea = controlAreaFor (controlPanel.getBounds());
    const auto inner = controlPanel.getBounds().reduced (kPanelGap);
    const auto strip = juce::jmax (0, juce::jmin (inner.getHeight(), config.laneBarHeight));

    // The bar spans the control area, between the side panels, at the inner top. The control slot
    // area is not shortened by the strip, so the bar overlaps the slot's top edge and is raised
    // above it further down.
    if (config.laneControlsVisible && strip > 0 && inner.getWidth() > 0 && ! controlArea.isEmpty())
    {
        laneBar.setBounds (controlArea.getX(), inner.getY(), controlArea.getWidth(), strip);
        laneBar.setVisible (true);
    }
    else
    {
        laneBar.setBounds ({});
        laneBar.setVisible (false);
    }

    chartPlaceholder.setBounds (chartArea);
    // Each placeholder shows only while its slot is empty and its area has size.
    chartPlaceholder.setVisible (chartSlotComponent == nullptr && ! chartArea.isEmpty());
    controlSlotLabel.setBounds (controlArea);
    controlSlotLabel.setVisible (controlSlotComponent == nullptr && ! controlArea.isEmpty());

    for (auto [component, area] :
         { std::pair { chartSlotComponent, chartArea }, std::pair { controlSlotComponent, controlArea } })
    {
        if (component == nullptr)
            continue;
        component->setBounds (area);
        // A slot component with an empty area is hidden instead of being left visible at zero
        // size.
        component->setVisible (! area.isEmpty());
        component->toFront (false);
    }

    // Raising order: slot components first, then the lane bar, the side and column panels and the
    // footer, and the header last, so the header ends up topmost.
    if (laneBar.isVisible())
        laneBar.toFront (false);
    for (auto* c : std::initializer_list<juce::Component*> { &inputPanel, &outputPanel, &globalPanel, &ioPanel, &footer,
                                                             &headerBar })
        c->toFront (false);

    refreshBackgroundLayout();
}

void EffectEditorMaster::paint (juce::Graphics& g)
{
    // Refreshing first invalidates a stale cache before drawing; the lambda renders
    // paintBackground into the layer only when the layer needs it.
    refreshBackgroundLayout();
    background.draw (g, getLocalBounds(), true, [this] (juce::Graphics& layer) { paintBackground (layer); });
}

void EffectEditorMaster::cacheOverBackground (juce::Component& child)
{
    jassert (child.getParentComponent() == this);
    primitives::BackdropCachedImage::install (child,
                                              [this, &child] (juce::Graphics& g)
                                              {
                                                  // The origin shift makes the frame's own paint land
                                                  // in the child's coordinates, so the child's cache
                                                  // holds exactly the part of the background behind
                                                  // it.
                                                  g.setOrigin (-child.getPosition());
                                                  paint (g);
                                              });
    // Held as a SafePointer, so a child that has been deleted reads as null and is skipped in
    // refreshBackgroundLayout.
    backgroundCachedChildren.emplace_back (&child);
}

void EffectEditorMaster::refreshBackgroundLayout()
{
    // The background follows the header, the footer and the side panels, which may change without a
    // resize of the frame.
    BackgroundLayout layout { getBodyArea(), {} };
    const SidePanelPtrs panels { &chartPanel, &controlPanel, &rightPanel };
    for (size_t i = 0; i < panels.size(); ++i)
    {
        const auto& panel = *panels[i];
        // A hidden panel is recorded with empty bounds, so hiding or showing a panel counts as a
        // change even when its bounds stay the same.
        layout.panels[i] = { panel.isVisible() ? panel.getBounds() : juce::Rectangle<int>(), panel.getDividerX(),
                             panel.getDividerTop(), panel.getDividerBottom() };
    }
    // No change means no invalidation, so the frequent calls from layOutSlots and paint cost only
    // this comparison.
    if (layout == backgroundLayout)
        return;

    backgroundLayout = layout;
    background.invalidate();
    // The children cached over the background hold a copy of it.
    for (auto& child : backgroundCachedChildren)
        if (child != nullptr)
            child->repaint();
}

void EffectEditorMaster::paintBackground (juce::Graphics& g) const
{
    // Black underlies everything outside the body, and everything inside it before the gradients
    // are drawn.
    g.fillAll (juce::Colours::black);

    const auto width = (float) getWidth();
    const auto body = getBodyArea().toFloat();
    const auto top = body.getY(), height = body.getHeight(), bottom = body.getBottom();

    // A vertical gradient down the middle of the body, with one extra stop just past halfway.
    juce::ColourGradient base (juce::Colour (0xff171c22), width / 2.0f, top, juce::Colour (0xff090c10), width / 2.0f,
                               bottom, false);
    base.addColour (0.52, juce::Colour (0xff11161c));
    g.setGradientFill (base);
    g.fillRect (body);

    // Darkens the top third of the body, fading out 32% of the way down.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.06f), 0.0f, top,
                                             juce::Colours::transparentBlack, 0.0f, top + 0.32f * height, false));
    g.fillRect (body);

    // Darkens the bottom third, starting 34% above the body's end.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, top + height - 0.34f * height,
                                             juce::Colours::black.withAlpha (0.2f), 0.0f, bottom, false));
    g.fillRect (body);

    if (getWidth() > 0 && body.getHeight() > 0)
    {
        // A rule at the header's bottom edge, a faint highlight just below it, and a rule on the
        // body's last row.
        const auto headerBottom = headerBar.getBottom();
        g.setColour (juce::Colour (0xcc2d3540));
        g.fillRect (0, headerBottom, getWidth(), 1);
        g.setColour (juce::Colours::white.withAlpha (0.03f));
        g.fillRect (0, headerBottom + 1, getWidth(), 1);
        g.setColour (juce::Colour (0x9905070a));
        g.fillRect (0, (int) bottom - 1, getWidth(), 1);
    }

    // The side panels lie below every other child.
    for (const auto* panel : SidePanelPtrs { &chartPanel, &controlPanel, &rightPanel })
    {
        if (! panel->isVisible() || panel->getBounds().isEmpty())
            continue;
        // Each panel gets a fresh origin and clip, so it paints in its own coordinates and cannot
        // spill outside its bounds.
        const juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (panel->getPosition());
        g.reduceClipRegion (panel->getLocalBounds());
        panel->paintPanel (g);
    }
}
} // namespace quenfold::vantel::effect_editor_master
