/*
 * Lays two crossover handles, their frequency tags and per-band buttons (mute, solo, HR, clip)
 * over a chart. The width splits into the bands left of, between and right of the two crossover
 * lines. A drag on a handle or on a tag ends in crossoverMoved, which moves the handle, re-couples
 * the pair so that the high crossover stays at least minimumCrossoverRatio times the low one,
 * re-places tags and buttons, and reports the held value. setCrossovers moves the crossovers from
 * the owner without callbacks. Button clicks flip the overlay's own per-band arrays and report the
 * new state, while the setters change the same arrays without the callbacks, unless
 * setBandClipMode is asked to notify. Each band also has a mix percentage, drawn as a dashed line
 * with a label that can be dragged up and down.
 */
#include "vantel/charts/MultibandChartOverlay.h"

#include "vantel/Theme.h"

#include <cmath>

namespace quenfold::vantel::controls
{
namespace
{
const juce::Colour labelFill { 0xff0a0d11 };
const juce::Colour labelText { 0xffe6e8ec };
const juce::Colour idleText { 0xff8a92a0 };
const juce::Colour mixLineColour { 0xff4d535b };
const juce::Colour tagOutline { 0xff8a92a0 };

constexpr int tagWidth = 22;
constexpr int tagHeight = 74;
constexpr int buttonTop = 15;
constexpr int buttonHeight = 15;
constexpr int mixLabelWidth = 64;
constexpr int mixLabelHeight = 18;

juce::Font overlayFont()
{
    // The font is bold, at the knob title height but never below 12.
    return juce::Font (juce::FontOptions (juce::jmax (12.0f, knobMetrics().titleFontHeight), juce::Font::bold));
}

// An "on" button is filled with the band colour and gets dark text. An "off" button has a dark
// fill, an outline in the band colour at 0.85 alpha and grey text.
void paintSmallButton (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool on,
                       const juce::String& text)
{
    if (on)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (area, 3.0f);
        g.setColour (labelFill);
    }
    else
    {
        g.setColour (labelFill);
        g.fillRoundedRectangle (area, 3.0f);
        g.setColour (colour.withAlpha (0.85f));
        g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, 1.0f);
        g.setColour (idleText);
    }
    g.setFont (overlayFont());
    g.drawText (text, area, juce::Justification::centred, false);
}
} // namespace

//==============================================================================
bool MultibandChartOverlay::HitForwardingHandle::hitTest (int x, int y)
{
    // Only the grip column around the line takes the mouse. A press elsewhere on the handle's
    // full-width bounds falls through to the overlay, where it selects a band.
    return getGripBounds().contains (x, y);
}

//==============================================================================
MultibandChartOverlay::FrequencyTag::FrequencyTag()
{
    setPaintingIsUnclipped (true);
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

MultibandChartOverlay::FrequencyTag::~FrequencyTag() = default;

void MultibandChartOverlay::FrequencyTag::setFrequency (float hz)
{
    if (juce::exactlyEqual (hz, frequency))
        return;
    frequency = hz;
    repaint();
}

void MultibandChartOverlay::FrequencyTag::mouseDown (const juce::MouseEvent& e)
{
    // The x of the press inside the tag is kept, so the drag can hold the same point of the tag
    // under the mouse.
    pressX = e.getPosition().x;
    if (onPress)
        onPress();
}

void MultibandChartOverlay::FrequencyTag::mouseDrag (const juce::MouseEvent& e)
{
    if (onDrag)
        onDrag (getX() + e.getPosition().x);
}

void MultibandChartOverlay::FrequencyTag::mouseUp (const juce::MouseEvent&)
{
    if (onRelease)
        onRelease();
}

void MultibandChartOverlay::FrequencyTag::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (labelFill);
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (tagOutline.withAlpha (0.85f));
    g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);

    // The text runs bottom to top along the tag.
    const auto centre = area.getCentre();
    const juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
    // Width and height are swapped, so the rotated text box fills the tall tag lengthwise.
    const auto textArea = juce::Rectangle<float> (area.getHeight(), area.getWidth()).withCentre (centre);
    g.setColour (labelText);
    g.setFont (overlayFont());
    g.drawText (frequencyTagText (frequency), textArea, juce::Justification::centred, false);
}

//==============================================================================
MultibandChartOverlay::BandToggleButton::BandToggleButton (juce::String buttonText)
    : text (std::move (buttonText))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

MultibandChartOverlay::BandToggleButton::~BandToggleButton() = default;

void MultibandChartOverlay::BandToggleButton::setColour (juce::Colour newColour)
{
    if (newColour == colour)
        return;
    colour = newColour;
    repaint();
}

void MultibandChartOverlay::BandToggleButton::setOn (bool shouldBeOn)
{
    if (shouldBeOn == on)
        return;
    on = shouldBeOn;
    repaint();
}

void MultibandChartOverlay::BandToggleButton::mouseDown (const juce::MouseEvent&)
{
    pressedInside = true;
}

void MultibandChartOverlay::BandToggleButton::mouseUp (const juce::MouseEvent& e)
{
    // A click counts only when the press started on the button and the release is still inside it.
    // Dragging off the button cancels the click.
    const auto clicked = pressedInside && getLocalBounds().contains (e.getPosition());
    pressedInside = false;
    if (clicked && onClick)
        onClick();
}

void MultibandChartOverlay::BandToggleButton::paint (juce::Graphics& g)
{
    paintSmallButton (g, getLocalBounds().toFloat(), colour, on, text);
}

//==============================================================================
MultibandChartOverlay::BandClipButton::BandClipButton()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

MultibandChartOverlay::BandClipButton::~BandClipButton() = default;

void MultibandChartOverlay::BandClipButton::setColour (juce::Colour newColour)
{
    if (newColour == colour)
        return;
    colour = newColour;
    repaint();
}

void MultibandChartOverlay::BandClipButton::setMode (int newMode)
{
    if (newMode == mode)
        return;
    mode = newMode;
    repaint();
}

void MultibandChartOverlay::BandClipButton::mouseDown (const juce::MouseEvent&)
{
    pressedInside = true;
}

void MultibandChartOverlay::BandClipButton::mouseUp (const juce::MouseEvent& e)
{
    const auto clicked = pressedInside && getLocalBounds().contains (e.getPosition());
    pressedInside = false;
    if (clicked && onClick)
        onClick();
}

void MultibandChartOverlay::BandClipButton::paint (juce::Graphics& g)
{
    // The clip button draws as "on" for any mode other than 0.
    paintSmallButton (g, getLocalBounds().toFloat(), colour, mode != 0, clipModeText (mode));
}

//==============================================================================
MultibandChartOverlay::MultibandChartOverlay()
{
    setPaintingIsUnclipped (true);

    // setKind sets its own default frequency. The handles are then moved to the two range ends,
    // which the tags show as "Create band".
    lowHandle.setKind (0);
    lowHandle.setValue (20.0f);
    highHandle.setKind (1);
    highHandle.setValue (20000.0f);
    // The limits are coupled before the tags read the values, so the tags show the clamped
    // frequencies.
    applyCouplingLimits();
    lowTag.setFrequency (lowHandle.getValue());
    highTag.setFrequency (highHandle.getValue());

    for (auto* handle : { &lowHandle, &highHandle })
    {
        // A drag on either handle is reported through the overlay's shared start and end
        // callbacks.
        handle->onDragStarted = [this]
        {
            if (onCrossoverDragStarted)
                onCrossoverDragStarted();
        };
        handle->onDragEnded = [this]
        {
            if (onCrossoverDragEnded)
                onCrossoverDragEnded();
        };
    }
    // Every value change from a handle drag goes through crossoverMoved, which applies the
    // coupling and reports the value.
    lowHandle.onValueChanged = [this] (float hz) { crossoverMoved (lowHandle, lowTag, hz, true); };
    highHandle.onValueChanged = [this] (float hz) { crossoverMoved (highHandle, highTag, hz, false); };

    for (auto [handle, tag] : { std::pair { &lowHandle, &lowTag }, std::pair { &highHandle, &highTag } })
    {
        // A tag press and release reuse the handle's start and end callbacks, so a tag drag
        // reports exactly as a line drag does.
        tag->onPress = [handle]
        {
            if (handle->onDragStarted)
                handle->onDragStarted();
        };
        tag->onRelease = [handle]
        {
            if (handle->onDragEnded)
                handle->onDragEnded();
        };
        tag->onDrag = [this, handle, tag] (int overlayX) { dragTag (*handle, *tag, overlayX); };
    }

    addAndMakeVisible (lowHandle);
    addAndMakeVisible (highHandle);
    addAndMakeVisible (lowTag);
    addAndMakeVisible (highTag);

    // Buttons are added hidden. placeTagsAndButtons decides from the band widths which ones show.
    for (int band = 0; band < numBands; ++band)
    {
        const auto b = static_cast<size_t> (band);
        muteButtons[b].onClick = [this, band]
        {
            const auto b2 = static_cast<size_t> (band);
            // The click flips the stored state, mirrors it on the button and reports the new
            // value. The setters below change the same state without the callback.
            muted[b2] = ! muted[b2];
            muteButtons[b2].setOn (muted[b2]);
            repaint();
            if (onBandMuteChanged)
                onBandMuteChanged (band, muted[b2]);
        };
        soloButtons[b].onClick = [this, band]
        {
            const auto b2 = static_cast<size_t> (band);
            soloed[b2] = ! soloed[b2];
            soloButtons[b2].setOn (soloed[b2]);
            repaint();
            if (onBandSoloChanged)
                onBandSoloChanged (band, soloed[b2]);
        };
        hrButtons[b].onClick = [this, band]
        {
            const auto b2 = static_cast<size_t> (band);
            hr[b2] = ! hr[b2];
            hrButtons[b2].setOn (hr[b2]);
            repaint();
            // onBandHrChanged may delete the overlay. The weak reference is checked before
            // anyBandHr reads members for the second callback.
            const juce::WeakReference<MultibandChartOverlay> self (this);
            if (onBandHrChanged)
                onBandHrChanged (band, hr[b2]);
            if (self != nullptr && onAnyBandHrChanged)
                onAnyBandHrChanged (anyBandHr());
        };
        clipButtons[b].onClick = [this, band] { showClipMenu (band); };

        for (auto* button : { &muteButtons[b], &soloButtons[b], &hrButtons[b] })
        {
            button->setColour (bandColours[b]);
            addChildComponent (*button);
        }
        clipButtons[b].setColour (bandColours[b]);
        addChildComponent (clipButtons[b]);
    }
}

MultibandChartOverlay::~MultibandChartOverlay()
{
    // The master is cleared, so every WeakReference to this overlay reads null from now on. This
    // includes the one held by a pending clip-menu callback.
    masterReference.clear();
}

//==============================================================================
juce::String MultibandChartOverlay::frequencyTagText (float hz)
{
    // A value within half a hertz of either range end, or a value that is not finite, shows
    // "Create band" instead of a frequency.
    if (! std::isfinite (hz) || hz <= 20.5f || hz >= 19999.5f)
        return "Create band";
    // Below 10 kHz two decimals are shown, above it one. 1500 Hz reads "1.50 kHz", 12000 Hz reads
    // "12.0 kHz" and 440 Hz reads "440 Hz".
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, hz < 10000.0f ? 2 : 1) + " kHz";
    return juce::String (juce::roundToInt (hz)) + " Hz";
}

juce::String MultibandChartOverlay::clipModeText (int mode)
{
    switch (mode)
    {
        case 1:
            return "SOFT";
        case 2:
            return "HARD";
        default:
            return "CLIP";
    }
}

//==============================================================================
int MultibandChartOverlay::lowLineX() const noexcept
{
    // The handle spans the overlay from x 0, so adding its x turns the handle-local line position
    // into overlay coordinates.
    return lowHandle.getX() + lowHandle.xForValue (lowHandle.getValue());
}

int MultibandChartOverlay::highLineX() const noexcept
{
    return highHandle.getX() + highHandle.xForValue (highHandle.getValue());
}

juce::Rectangle<int> MultibandChartOverlay::getBandRange (int band) const noexcept
{
    if (! validBand (band))
        return {};
    const auto low = lowLineX();
    const auto high = highLineX();
    // Band 0 runs from the left edge to the low line, band 1 between the lines, and band 2 from
    // the high line to the right edge. A negative width is clamped to zero.
    const auto left = band == 0 ? 0 : (band == 1 ? low : high);
    const auto right = band == 0 ? low : (band == 1 ? high : getWidth());
    return { left, 0, juce::jmax (0, right - left), getHeight() };
}

bool MultibandChartOverlay::bandCounts (int band) const noexcept
{
    // A band counts only when it is wider than 3 px. With the low line at x 2, band 0 is 2 px wide
    // and does not count.
    return getBandRange (band).getWidth() > 3;
}

int MultibandChartOverlay::countingBands() const noexcept
{
    auto count = 0;
    for (int band = 0; band < numBands; ++band)
        count += bandCounts (band) ? 1 : 0;
    return count;
}

bool MultibandChartOverlay::isBandSilent (int band) const noexcept
{
    if (! validBand (band))
        return false;
    // Only solos on counting bands take effect. With band 1 soloed and band 0 muted, bands 0 and 2
    // are silent and band 1 sounds. A band that is both soloed and muted stays silent.
    auto anySolo = false;
    for (int b = 0; b < numBands; ++b)
        anySolo = anySolo || (soloed[(size_t) b] && bandCounts (b));
    const auto b = static_cast<size_t> (band);
    if (anySolo)
        return ! (soloed[b] && ! muted[b]);
    return muted[b];
}

//==============================================================================
bool MultibandChartOverlay::isMuteSoloShown (int band) const noexcept
{
    if (! validBand (band) || getHeight() <= 38)
        return false;
    // Mute and solo need a height above 38 px, a band wider than 54 px, and at least two counting
    // bands, or one when single-band buttons are allowed.
    const auto enoughBands = countingBands() >= (singleBandButtonsAllowed ? 1 : 2);
    return enoughBands && getBandRange (band).getWidth() > 54;
}

juce::Rectangle<int> MultibandChartOverlay::getMuteButtonBounds (int band) const noexcept
{
    if (! validBand (band))
        return {};
    // The mute button covers right-53..right-35 and the solo button right-32..right-14, with a 3
    // px gap between them.
    return { getBandRange (band).getRight() - 53, buttonTop, 18, buttonHeight };
}

juce::Rectangle<int> MultibandChartOverlay::getSoloButtonBounds (int band) const noexcept
{
    if (! validBand (band))
        return {};
    return { getBandRange (band).getRight() - 32, buttonTop, 18, buttonHeight };
}

bool MultibandChartOverlay::isHrButtonShown (int band) const noexcept
{
    if (! validBand (band) || getHeight() <= 38 || ! hrButtonsVisible)
        return false;
    // HR sits left of mute and solo when those show, so it then needs more than 96 px. Its 39 px
    // at right-95 end 3 px before the mute button.
    return getBandRange (band).getWidth() > (isMuteSoloShown (band) ? 96 : 54);
}

juce::Rectangle<int> MultibandChartOverlay::getHrButtonBounds (int band) const noexcept
{
    if (! validBand (band))
        return {};
    const auto right = getBandRange (band).getRight();
    return { right - (isMuteSoloShown (band) ? 95 : 53), buttonTop, 39, buttonHeight };
}

bool MultibandChartOverlay::isClipButtonShown (int band) const noexcept
{
    if (! validBand (band) || getHeight() <= 38 || ! clipButtonsVisible)
        return false;
    return getBandRange (band).getWidth() > (isMuteSoloShown (band) ? 91 : 49);
}

juce::Rectangle<int> MultibandChartOverlay::getClipButtonBounds (int band) const noexcept
{
    if (! validBand (band))
        return {};
    const auto right = getBandRange (band).getRight();
    // Clip goes 3 px left of the HR button when that shows, otherwise at the offsets that HR
    // itself would take.
    const auto x =
        isHrButtonShown (band) ? getHrButtonBounds (band).getX() - 37 : right - (isMuteSoloShown (band) ? 90 : 48);
    return { x, buttonTop, 34, buttonHeight };
}

juce::String MultibandChartOverlay::getClipButtonText (int band) const
{
    return validBand (band) ? clipModeText (clipButtons[(size_t) band].getMode()) : juce::String();
}

//==============================================================================
float MultibandChartOverlay::mixLineY (int band) const noexcept
{
    if (! validBand (band))
        return 0.0f;
    const auto span = static_cast<float> (juce::jmax (getHeight() - 2 * edgeMargin, 1));
    // 100% lies at the top margin and 0% at the bottom margin. A mix of 25% sits three quarters of
    // the span below the top margin.
    return (1.0f - bandMixes[(size_t) band] / 100.0f) * span + (float) edgeMargin;
}

juce::Rectangle<int> MultibandChartOverlay::getMixLabelBounds (int band) const noexcept
{
    if (! validBand (band))
        return {};
    const auto range = getBandRange (band);
    // The label stays inside its band when the band fits the 64 px label. Otherwise it only has to
    // stay inside the whole overlay.
    const auto container = range.getWidth() >= mixLabelWidth ? range : getLocalBounds();
    auto x = range.getCentreX() - mixLabelWidth / 2;
    x = juce::jlimit (container.getX(), juce::jmax (container.getX(), container.getRight() - mixLabelWidth), x);

    const auto lineY = juce::roundToInt (mixLineY (band));
    auto y = lineY - mixLabelHeight / 2;
    // The label is centred on the line. If that would cross the top margin, it moves 3 px below
    // the line; if it would cross the bottom margin, 3 px above. The final clamp covers overlays
    // too short for either.
    if (y < edgeMargin)
        y = lineY + 3;
    else if (y + mixLabelHeight > getHeight() - edgeMargin)
        y = lineY - mixLabelHeight - 3;
    const auto lowest = getHeight() - edgeMargin - mixLabelHeight;
    y = juce::jlimit (edgeMargin, juce::jmax (edgeMargin, lowest), y);
    return { x, y, mixLabelWidth, mixLabelHeight };
}

int MultibandChartOverlay::mixLabelAt (juce::Point<float> position) const noexcept
{
    if (! mixVisible)
        return -1;
    for (int band = 0; band < numBands; ++band)
        if (getBandRange (band).getWidth() >= 4 && getMixLabelBounds (band).toFloat().contains (position))
            return band;
    return -1;
}

juce::Rectangle<int> MultibandChartOverlay::getTagBounds (int crossover) const noexcept
{
    if (crossover != 0 && crossover != 1)
        return {};
    return (crossover == 0 ? lowTag : highTag).getBounds();
}

juce::String MultibandChartOverlay::getTagText (int crossover) const
{
    if (crossover != 0 && crossover != 1)
        return {};
    return frequencyTagText ((crossover == 0 ? lowTag : highTag).getFrequency());
}

//==============================================================================
void MultibandChartOverlay::applyCouplingLimits()
{
    // The low handle is limited by the high one's current value first. The high handle's lower
    // limit is then taken from the low value as it may just have been clamped. Each setLimits
    // re-clamps that handle's value.
    lowHandle.setLimits (20.0f, highHandle.getValue() / minimumCrossoverRatio);
    highHandle.setLimits (lowHandle.getValue() * minimumCrossoverRatio, 20000.0f);
}

void MultibandChartOverlay::placeTagsAndButtons()
{
    const auto width = getWidth();
    const auto placeTag = [width] (FrequencyTag& tag, int lineX)
    {
        // The tag is centred on the line. Near the left edge it starts at the line and near the
        // right edge it ends there. In a 600 px overlay, a line at x 5 gives 5 - 11 = -6, so the
        // tag starts at x 5.
        auto x = lineX - tagWidth / 2;
        if (x < 0)
            x = lineX;
        else if (x + tagWidth > width)
            x = lineX - tagWidth;
        x = juce::jlimit (0, juce::jmax (0, width - tagWidth), x);
        tag.setBounds (x, buttonTop, tagWidth, tagHeight);
    };
    placeTag (lowTag, lowLineX());
    placeTag (highTag, highLineX());

    for (int band = 0; band < numBands; ++band)
    {
        const auto b = static_cast<size_t> (band);
        const auto muteSolo = isMuteSoloShown (band);
        muteButtons[b].setBounds (getMuteButtonBounds (band));
        soloButtons[b].setBounds (getSoloButtonBounds (band));
        muteButtons[b].setVisible (muteSolo);
        soloButtons[b].setVisible (muteSolo);
        hrButtons[b].setBounds (getHrButtonBounds (band));
        hrButtons[b].setVisible (isHrButtonShown (band));
        clipButtons[b].setBounds (getClipButtonBounds (band));
        clipButtons[b].setVisible (isClipButtonShown (band));
    }
}

void MultibandChartOverlay::crossoverMoved (HitForwardingHandle& handle, FrequencyTag& tag, float hz, bool low)
{
    // When this comes from a tag drag, this call is what moves the handle. From a line drag, the
    // value is already applied and the call changes nothing.
    handle.setValue (hz);
    applyCouplingLimits();
    tag.setFrequency (handle.getValue());
    placeTagsAndButtons();
    repaint();
    // Report the value the handle holds, which the coupling may have clamped.
    const auto& callback = low ? onLowCrossoverChanged : onHighCrossoverChanged;
    if (callback)
        callback (handle.getValue());
}

void MultibandChartOverlay::dragTag (HitForwardingHandle& handle, FrequencyTag& tag, int overlayX)
{
    // With the press offset taken off and half the tag width added, the mouse x becomes the centre
    // the tag would have. That centre is mapped on the same 20..20000 Hz log axis the handles use
    // across this width. A centre at half the span gives 20 * sqrt (1000) ≈ 632 Hz.
    const auto centre = static_cast<float> (overlayX - tag.getPressOffset() + tagWidth / 2);
    const auto span = static_cast<float> (juce::jmax (getWidth() - 1, 1));
    const auto t = juce::jlimit (0.0f, 1.0f, centre / span);
    const auto hz = handle.clampToInterval (20.0f * std::pow (1000.0f, t));
    // The result goes through the handle's onValueChanged, so a tag drag follows the same
    // crossoverMoved path as a line drag.
    if (handle.onValueChanged)
        handle.onValueChanged (hz);
}

void MultibandChartOverlay::setCrossovers (float lowHz, float highHz)
{
    // A repeat of the last request is skipped only while the handles still hold the values it
    // produced. After a user drag moved them, the same request applies again.
    if (crossoversRemembered && juce::exactlyEqual (lowHz, rememberedLowHz)
        && juce::exactlyEqual (highHz, rememberedHighHz) && juce::exactlyEqual (lowHandle.getValue(), resultingLowHz)
        && juce::exactlyEqual (highHandle.getValue(), resultingHighHz))
        return;

    // Each value is clamped against the limits from before. The coupling that follows can move
    // them again, so the remembered results are read afterwards.
    lowHandle.setValue (lowHz);
    highHandle.setValue (highHz);
    applyCouplingLimits();
    lowTag.setFrequency (lowHandle.getValue());
    highTag.setFrequency (highHandle.getValue());
    placeTagsAndButtons();
    rememberedLowHz = lowHz;
    rememberedHighHz = highHz;
    resultingLowHz = lowHandle.getValue();
    resultingHighHz = highHandle.getValue();
    crossoversRemembered = true;
    repaint();
}

//==============================================================================
void MultibandChartOverlay::setBandMix (int band, float percent)
{
    // A NaN mix is ignored. Other values are clamped to 0..100.
    if (! validBand (band) || std::isnan (percent))
        return;
    const auto value = juce::jlimit (0.0f, 100.0f, percent);
    if (juce::exactlyEqual (value, bandMixes[(size_t) band]))
        return;
    bandMixes[(size_t) band] = value;
    repaint();
}

float MultibandChartOverlay::getBandMix (int band) const noexcept
{
    return validBand (band) ? bandMixes[(size_t) band] : 0.0f;
}

void MultibandChartOverlay::setMixVisible (bool visible)
{
    // Hiding the mix cancels any mix drag in progress, even when it is already hidden.
    if (! visible)
        mixDragBand = -1;
    if (visible == mixVisible)
        return;
    mixVisible = visible;
    repaint();
}

void MultibandChartOverlay::setBandMuted (int band, bool shouldBeMuted)
{
    if (! validBand (band) || muted[(size_t) band] == shouldBeMuted)
        return;
    muted[(size_t) band] = shouldBeMuted;
    muteButtons[(size_t) band].setOn (shouldBeMuted);
    repaint();
}

bool MultibandChartOverlay::isBandMuted (int band) const noexcept
{
    return validBand (band) && muted[(size_t) band];
}

void MultibandChartOverlay::setBandSoloed (int band, bool shouldBeSoloed)
{
    if (! validBand (band) || soloed[(size_t) band] == shouldBeSoloed)
        return;
    soloed[(size_t) band] = shouldBeSoloed;
    soloButtons[(size_t) band].setOn (shouldBeSoloed);
    repaint();
}

bool MultibandChartOverlay::isBandSoloed (int band) const noexcept
{
    return validBand (band) && soloed[(size_t) band];
}

void MultibandChartOverlay::setSingleBandButtonsAllowed (bool allowed)
{
    if (allowed == singleBandButtonsAllowed)
        return;
    singleBandButtonsAllowed = allowed;
    placeTagsAndButtons();
    repaint();
}

void MultibandChartOverlay::setClipButtonsVisible (bool visible)
{
    if (visible == clipButtonsVisible)
        return;
    clipButtonsVisible = visible;
    placeTagsAndButtons();
    repaint();
}

void MultibandChartOverlay::setBandClipMode (int band, int mode)
{
    setBandClipMode (band, mode, false);
}

void MultibandChartOverlay::setBandClipMode (int band, int mode, bool notify)
{
    // Modes outside 0..2 and unchanged modes are ignored. The two-argument overload never
    // notifies.
    if (! validBand (band) || mode < 0 || mode > 2 || clipModes[(size_t) band] == mode)
        return;
    clipModes[(size_t) band] = mode;
    clipButtons[(size_t) band].setMode (mode);
    repaint();
    if (notify && onBandClipModeChanged)
        onBandClipModeChanged (band, mode);
}

int MultibandChartOverlay::getBandClipMode (int band) const noexcept
{
    return validBand (band) ? clipModes[(size_t) band] : 0;
}

void MultibandChartOverlay::setHrButtonsVisible (bool visible)
{
    if (visible == hrButtonsVisible)
        return;
    hrButtonsVisible = visible;
    placeTagsAndButtons();
    repaint();
}

void MultibandChartOverlay::setBandHr (int band, bool on)
{
    if (! validBand (band) || hr[(size_t) band] == on)
        return;
    hr[(size_t) band] = on;
    hrButtons[(size_t) band].setOn (on);
    repaint();
}

bool MultibandChartOverlay::getBandHr (int band) const noexcept
{
    return validBand (band) && hr[(size_t) band];
}

void MultibandChartOverlay::setAllBandsHr (bool on)
{
    // This goes through setBandHr, so no HR callback fires.
    for (int band = 0; band < numBands; ++band)
        setBandHr (band, on);
}

bool MultibandChartOverlay::anyBandHr() const noexcept
{
    return hr[0] || hr[1] || hr[2];
}

void MultibandChartOverlay::setSelectedBand (int band)
{
    // Unlike a click on the chart, this fires no onBandSelected.
    if (! validBand (band) || band == selectedBand)
        return;
    selectedBand = band;
    repaint();
}

void MultibandChartOverlay::setBandHighlightVisible (bool visible)
{
    if (visible == bandHighlightVisible)
        return;
    bandHighlightVisible = visible;
    repaint();
}

void MultibandChartOverlay::setSingleBandHighlight (bool single)
{
    if (single == singleBandHighlight)
        return;
    singleBandHighlight = single;
    repaint();
}

void MultibandChartOverlay::setBandColours (juce::Colour low, juce::Colour mid, juce::Colour high)
{
    const std::array<juce::Colour, numBands> colours { low, mid, high };
    // Comparing the whole array skips the button updates and the repaint when nothing changed.
    if (colours == bandColours)
        return;
    bandColours = colours;
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        muteButtons[b].setColour (colours[b]);
        soloButtons[b].setColour (colours[b]);
        hrButtons[b].setColour (colours[b]);
        clipButtons[b].setColour (colours[b]);
    }
    repaint();
}

juce::Colour MultibandChartOverlay::getBandColour (int band) const noexcept
{
    return validBand (band) ? bandColours[(size_t) band] : juce::Colour();
}

//==============================================================================
void MultibandChartOverlay::showClipMenu (int band)
{
    if (! validBand (band))
        return;
    const auto mode = clipModes[(size_t) band];
    juce::PopupMenu menu;
    menu.setLookAndFeel (&clipMenuLookAndFeel);
    // Item ids are the mode plus one, since a PopupMenu returns 0 when it is dismissed.
    menu.addItem (1, "Clean", true, mode == 0);
    menu.addItem (2, "Soft", true, mode == 1);
    menu.addItem (3, "Hard", true, mode == 2);

    const juce::WeakReference<MultibandChartOverlay> self (this);
    // The menu is async. The callback holds only a weak reference, so it does nothing once the
    // overlay is gone.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&clipButtons[(size_t) band]),
                        [self, band] (int result)
                        {
                            if (auto* overlay = self.get())
                                overlay->applyClipMenuResult (band, result);
                        });
}

void MultibandChartOverlay::applyClipMenuResult (int band, int itemId)
{
    // A dismissed menu returns 0 and changes nothing. Unlike setBandClipMode, a chosen item
    // reports even when it picks the mode already set.
    if (itemId < 1 || itemId > 3)
        return;
    const auto mode = itemId - 1;
    if (! validBand (band))
        return;
    clipModes[(size_t) band] = mode;
    clipButtons[(size_t) band].setMode (mode);
    repaint();
    if (onBandClipModeChanged)
        onBandClipModeChanged (band, mode);
}

//==============================================================================
void MultibandChartOverlay::mouseDown (const juce::MouseEvent& e)
{
    // A press on a mix label starts a mix drag and selects no band.
    const auto label = mixLabelAt (e.position);
    if (label >= 0)
    {
        mixDragBand = label;
        return;
    }

    if (! getLocalBounds().toFloat().contains (e.position))
        return;
    const auto x = e.position.x;
    // A press exactly on a line selects the middle band. onBandSelected fires even when the band
    // was already selected.
    const auto band = x < (float) lowLineX() ? 0 : (x > (float) highLineX() ? 2 : 1);
    if (band != selectedBand)
    {
        selectedBand = band;
        repaint();
    }
    if (onBandSelected)
        onBandSelected (band);
}

void MultibandChartOverlay::mouseDrag (const juce::MouseEvent& e)
{
    if (! validBand (mixDragBand) || ! mixVisible)
        return;
    const auto span = static_cast<float> (juce::jmax (getHeight() - 2 * edgeMargin, 1));
    // This inverts mixLineY. A mouse at the top margin gives 100%, one at the bottom margin 0%,
    // and one a quarter span below the top margin 75%.
    const auto mix = juce::jlimit (0.0f, 100.0f, (span - (e.position.y - (float) edgeMargin)) * 100.0f / span);
    const auto b = static_cast<size_t> (mixDragBand);
    if (juce::exactlyEqual (mix, bandMixes[b]))
        return;
    bandMixes[b] = mix;
    repaint();
    if (onBandMixChanged)
        onBandMixChanged (mixDragBand, mix);
}

void MultibandChartOverlay::mouseUp (const juce::MouseEvent&)
{
    // Every release ends a mix drag.
    mixDragBand = -1;
}

bool MultibandChartOverlay::hitTest (int x, int y)
{
    // The overlay takes the mouse only between y 8 and the bottom margin, and over mix labels.
    // Presses elsewhere go to the components behind it.
    if (y > 8 && y < getHeight() - edgeMargin)
        return true;
    return mixLabelAt ({ (float) x, (float) y }) >= 0;
}

juce::MouseCursor MultibandChartOverlay::getMouseCursor()
{
    const auto position = getMouseXYRelative().toFloat();
    return mixLabelAt (position) >= 0 ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor;
}

void MultibandChartOverlay::resized()
{
    // The handles fill the width between the margins. Below twice the margin, their height is
    // zero.
    const auto height = getHeight() > 2 * edgeMargin ? getHeight() - 2 * edgeMargin : 0;
    for (auto* handle : { &lowHandle, &highHandle })
    {
        handle->setBounds (0, edgeMargin, getWidth(), height);
        // setRange resets both handles' limits to the full range, so the coupling is applied again
        // right after. The values themselves are kept.
        handle->setRange (20.0f, 20000.0f, 20.0f, 20000.0f);
    }
    applyCouplingLimits();
    lowTag.setFrequency (lowHandle.getValue());
    highTag.setFrequency (highHandle.getValue());
    placeTagsAndButtons();
}

void MultibandChartOverlay::paint (juce::Graphics& g)
{
    const auto height = getHeight();
    const auto counting = countingBands();

    // The selected band is tinted at 0.12 alpha only when enough bands count: one with single-band
    // highlight, otherwise two.
    if (bandHighlightVisible && counting >= (singleBandHighlight ? 1 : 2))
    {
        const auto range = getBandRange (selectedBand);
        g.setColour (bandColours[(size_t) selectedBand].withAlpha (0.12f));
        g.fillRect (range.getX(), edgeMargin, range.getWidth(), juce::jmax (0, height - 2 * edgeMargin));
    }

    if (! mixVisible)
        return;

    const float dashes[] = { 5.0f, 4.0f };
    g.setFont (overlayFont());
    for (int band = 0; band < numBands; ++band)
    {
        const auto range = getBandRange (band);
        // Bands narrower than 4 px get no mix line or label, matching mixLabelAt.
        if (range.getWidth() < 4)
            continue;
        const auto y = mixLineY (band);
        g.setColour (mixLineColour);
        g.drawDashedLine (juce::Line<float> ((float) range.getX(), y, (float) range.getRight(), y), dashes, 2, 1.5f);

        const auto label = getMixLabelBounds (band).toFloat();
        g.setColour (labelFill);
        g.fillRoundedRectangle (label, 3.0f);
        g.setColour (bandColours[(size_t) band].withAlpha (0.85f));
        g.drawRoundedRectangle (label.reduced (0.5f), 3.0f, 1.0f);
        g.setColour (labelText);
        g.drawText ("Mix: " + juce::String (juce::roundToInt (bandMixes[(size_t) band])) + "%", label,
                    juce::Justification::centred, false);
    }
}
} // namespace quenfold::vantel::controls
