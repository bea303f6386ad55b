/*
 * Paints the header: a dark vertical gradient with brushed texture, edge shading and hairline
 * edges; the logo at the left; the upper-cased brand with an optional "| " caption; and a centred
 * title over an upper-cased subtitle. Text setters repaint, and setTitle also re-runs resized().
 * resized() places the slot children, shifting those whose spec starts at or right of the header
 * anchor by however much the header is wider than the design width. The bar is buffered to an
 * image, so a repaint redraws that cached image.
 */
#include "vantel/layout/HeaderBar.h"

#include "vantel/EmbeddedResources.h"
#include "vantel/Theme.h"
#include "vantel/primitives/Primitives.h"

namespace quenfold::vantel::layout
{
namespace
{
// The brand text starts at x 68, right of the 30 px logo at x 29, and is clipped to 700 px. The
// caption follows it after a 10 px gap.
constexpr int brandLeft = 68;
constexpr int brandWidth = 700;
constexpr int brandGap = 10;
constexpr int titleWidth = 520;
constexpr float titleFontCap = 30.0f;

const juce::Colour headerBackground { 0xff07090b };

// Measures the rendered width from the glyph bounding box, whitespace included, so the caption
// starts where the drawn brand ends.
int textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return juce::roundToInt (glyphs.getBoundingBox (0, -1, true).getWidth());
}
} // namespace

// Delegates to the data constructor with the embedded logo.
HeaderBar::HeaderBar()
    : HeaderBar (embedded::logoSvg, embedded::logoSvgSize)
{
}

HeaderBar::HeaderBar (const void* logoData, size_t logoDataSize)
{
    // The bar fills its whole area; its textured background is drawn once and then copied.
    setOpaque (true);
    setBufferedToImage (true);
    // Null or empty data leaves logo null. If the data does not parse, createFromImageData yields
    // null and hasLogo() is false.
    if (logoData != nullptr && logoDataSize > 0)
        logo = juce::Drawable::createFromImageData (logoData, logoDataSize);
}

HeaderBar::~HeaderBar() = default;

void HeaderBar::setBrandText (const juce::String& text)
{
    brandText = text;
    repaint();
}

void HeaderBar::setBrandCaption (const juce::String& text)
{
    brandCaption = text;
    repaint();
}

void HeaderBar::setTitle (const juce::String& text)
{
    title = text;
    resized();
    repaint();
}

void HeaderBar::setSubtitle (const juce::String& text)
{
    subtitle = text;
    repaint();
}

void HeaderBar::setPresetText (const juce::String& text)
{
    presetText = text;
    repaint();
}

void HeaderBar::setSlot (juce::Component* component, juce::Rectangle<int> spec)
{
    slots.set (*this, component, spec);
    resized();
}

void HeaderBar::removeSlot (juce::Component* component)
{
    if (slots.remove (*this, component))
        resized();
}

void HeaderBar::clearSlots()
{
    slots.clear (*this);
    resized();
}

juce::Rectangle<int> HeaderBar::getContentArea() const
{
    const auto& m = headerBarMetrics();
    const auto b = getLocalBounds();
    return { b.getX() + m.contentInsetX, b.getY() + m.contentInsetY, juce::jmax (0, b.getWidth() - 2 * m.contentInsetX),
             juce::jmax (0, b.getHeight() - 2 * m.contentInsetY) };
}

void HeaderBar::resized()
{
    const int anchorX = headerMetrics().rightAnchor.getX();
    // Clamped at zero, so a narrower header never pulls slots left.
    const int extra = juce::jmax (0, getWidth() - designBaseSize().width);
    for (const auto& slot : slots.items())
        if (slot.component != nullptr)
            slot.component->setBounds (slot.spec.getX() >= anchorX ? slot.spec.translated (extra, 0) : slot.spec);
}

juce::Font HeaderBar::brandFont() const
{
    // Used both to draw and to measure the brand, so the two always agree.
    return juce::Font (juce::FontOptions (fontMetrics().headerLeftText(), juce::Font::bold));
}

juce::Rectangle<int> HeaderBar::getCaptionArea() const
{
    if (brandCaption.isEmpty())
        return {};
    // Measured upper-cased, as paint() draws it.
    const int brand = textWidth (brandFont(), brandText.toUpperCase());
    const int room = juce::jmax (0, brandWidth - brand - brandGap);
    // E.g. a 150 px brand leaves room 540 and the caption starts at x 228. When the gap is 12 px
    // or less, no caption is drawn.
    if (room <= 12)
        return {};
    return { brandLeft + brand + brandGap, 0, room, getHeight() };
}

void HeaderBar::paint (juce::Graphics& g)
{
    const auto& c = colours();
    const auto bounds = getLocalBounds();
    const auto area = bounds.toFloat();
    const int width = getWidth();
    const int height = getHeight();

    g.setColour (headerBackground);
    g.fillRect (bounds);

    // Brighter at the top, darker at the bottom, and the plain background at the midpoint.
    juce::ColourGradient gradient (headerBackground.brighter (0.05f), area.getCentreX(), area.getY(),
                                   headerBackground.darker (0.1f), area.getCentreX(), area.getBottom(), false);
    gradient.addColour (0.5, headerBackground);
    g.setGradientFill (gradient);
    g.fillRect (bounds);

    primitives::drawBrushedTexture (g, area, 0.0f, 0.022f);
    primitives::drawEdgeShade (g, area, 0.0f);

    // Skips the hairlines at zero size. The faint white line above the black bottom line needs at
    // least two rows.
    if (height > 0 && width > 0)
    {
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.fillRect (0, height - 1, width, 1);
        if (height > 1)
        {
            g.setColour (juce::Colours::white.withAlpha (0.04f));
            g.fillRect (0, height - 2, width, 1);
        }
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.fillRect (0, 0, width, 1);
    }

    // Centred in the 30 px square and only ever shrunk, never enlarged.
    if (logo != nullptr)
        logo->drawWithin (g, logoArea (height).toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);

    const auto font = brandFont();
    g.setFont (font);
    g.setColour (c.textPrimary);
    // Clipped to the brand box with an ellipsis when too long.
    g.drawText (brandText.toUpperCase(), juce::Rectangle<int> (brandLeft, 0, brandWidth, height),
                juce::Justification::centredLeft, true);
    if (const auto captionArea = getCaptionArea(); ! captionArea.isEmpty())
    {
        g.setColour (c.textSecondary);
        g.drawText ("| " + brandCaption, captionArea, juce::Justification::centredLeft, true);
    }

    // The title block is 520 px wide and centred, e.g. width 1000 gives left 240. The title sits
    // at y 8 and the subtitle at y 40.
    const int left = (width - titleWidth) / 2;
    g.setColour (c.textPrimary);
    g.setFont (
        juce::Font (juce::FontOptions (juce::jmin (fontMetrics().headerTitle(), titleFontCap), juce::Font::bold)));
    g.drawText (title, juce::Rectangle<int> (left, 8, titleWidth, 32), juce::Justification::centred, true);
    g.setColour (c.textSecondary);
    g.setFont (juce::Font (juce::FontOptions (fontMetrics().headerSubtitle())));
    g.drawText (subtitle.toUpperCase(), juce::Rectangle<int> (left, 40, titleWidth, 20), juce::Justification::centred,
                true);
}
} // namespace quenfold::vantel::layout
