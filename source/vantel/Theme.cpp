/*
 * Builds the one shared Theme and answers colour and layout-scale questions from it.
 * makeDefaultTheme starts from the member initialisers in Theme.h, fills the 30-entry palette,
 * sets the three readout widths and multiplies the font heights by the text scale. theme() builds
 * that once and hands the same object to every accessor below. The colour helpers map band and
 * shade numbers to palette ids and fall back to the accent colour outside ids 1 to 30. A separate
 * writable design base size, changed only through setDesignBaseSize, drives layoutScaleFor and
 * fitDesignBounds.
 */
#include "vantel/Theme.h"

#include <cmath>

namespace quenfold::vantel
{
namespace
{
// Factor applied once to each stored font height by scaleFontHeights and returned by textScale();
// a design height of 11 is stored as 13.2.
constexpr float kTextScale = 1.2f;

// Multiplies each font height field of t in place, so each call scales again; makeDefaultTheme
// calls it once, after all other values are set.
void scaleFontHeights (Theme& t)
{
    const auto scale = [] (float& height) { height *= kTextScale; };

    for (auto& height : t.fonts.heights)
        scale (height);

    scale (t.knob.titleFontHeight);
    scale (t.knob.valueFontHeight);

    // The three readouts are separate ReadoutMetrics objects, so each one's heights are scaled on
    // its own.
    for (auto* readout : { &t.cpuUsage, &t.latency, &t.sampleRate })
    {
        scale (readout->captionFontHeight);
        scale (readout->valueFontHeight);
    }

    scale (t.outputMode.captionFontHeight);
    scale (t.outputMode.valueFontHeight);
    scale (t.oversampling.captionFontHeight);
    scale (t.oversampling.valueFontHeight);
    scale (t.oversampling.rowFontHeight);
    scale (t.menuControl.labelFontHeight);
    scale (t.menuControl.descriptionFontHeight);
    scale (t.menuControl.headerFontHeight);
}

// Function-local static, so the size exists on first use from any translation unit; designBaseSize
// reads it and setDesignBaseSize overwrites it.
DesignBaseSize& mutableDesignBaseSize() noexcept
{
    static DesignBaseSize size;
    return size;
}
} // namespace

// Maps an index to the member at the same position in the pointer-to-member table below, which
// follows the declaration order of the named colours in Theme: index 11 gives border, 18 gives
// textPrimary.
juce::Colour Theme::namedColour (int index) const noexcept
{
    static constexpr juce::Colour Theme::*entries[numNamedColours] = {
        &Theme::background, &Theme::colour1,         &Theme::colour2,         &Theme::colour3,
        &Theme::colour4,    &Theme::popupBackground, &Theme::insetBackground, &Theme::controlBackground,
        &Theme::colour8,    &Theme::colour9,         &Theme::colour10,        &Theme::border,
        &Theme::colour12,   &Theme::colour13,        &Theme::colour14,        &Theme::disabledOutline,
        &Theme::colour16,   &Theme::colour17,        &Theme::textPrimary,     &Theme::textSecondary,
        &Theme::textMuted,  &Theme::colour21,        &Theme::colour22,        &Theme::colour23,
        &Theme::highlight,  &Theme::colour25,        &Theme::colour26,        &Theme::colour27,
        &Theme::colour28,
    };

    // Out-of-range indices, negative ones included, return transparent black instead of reading
    // past the table.
    if (index < 0 || index >= numNamedColours)
        return juce::Colours::transparentBlack;

    return this->*entries[index];
}

Theme makeDefaultTheme()
{
    // The member initialisers hold the design values; what remains is the palette, the readout
    // widths and the text scale.
    Theme t;

    // The first 14 palette entries, ids 1 to 14.
    static constexpr juce::uint32 hueWheel[14] = { 0xffe8b51b, 0xffb8e620, 0xff4cd964, 0xff22d68a, 0xff20c7d8,
                                                   0xff3e87f5, 0xff7d82ff, 0xffb26dff, 0xffe674ff, 0xffff78c9,
                                                   0xffff858c, 0xffff7668, 0xffff704f, 0xff5a2a16 };

    for (size_t i = 0; i < 14; ++i)
        t.palette[i] = juce::Colour (hueWheel[i]);

    // Ids 15 and 16 take this Theme's accent colour.
    t.palette[14] = t.accent;
    t.palette[15] = t.accent;

    // Ids 17 to 28 repeat ids 1 to 12, so colourForId(17) and colourForId(1) give the same colour.
    for (size_t i = 0; i < 12; ++i)
        t.palette[16 + i] = t.palette[i];

    // Id 29 repeats id 1; id 30 has its own fixed value.
    t.palette[28] = t.palette[0];
    t.palette[29] = juce::Colour (0xffaab2ba);

    // These override the ReadoutMetrics default width of 72, one value per readout.
    t.cpuUsage.width = 72;
    t.latency.width = 86;
    t.sampleRate.width = 82;

    // Scaling comes last so the heights, all taken from initialisers, are multiplied exactly once.
    scaleFontHeights (t);
    return t;
}

// Built on first call (function-local static initialisation is thread-safe in C++11 and later) and
// never changed afterwards, so every reference handed out below stays valid for the rest of the
// program.
const Theme& theme()
{
    static const Theme instance = makeDefaultTheme();
    return instance;
}

float textScale() noexcept
{
    return kTextScale;
}

// Same object as theme().
const Theme& colours()
{
    return theme();
}

juce::Colour accentColour() noexcept
{
    // Fixed value, equal to the default of Theme::accent; it does not touch theme().
    return juce::Colour (0xfff67f2d);
}

juce::Colour colourForId (int id)
{
    // Ids are 1-based; 0, negatives and anything above 30 fall back to the accent colour.
    if (id < 1 || id > 30)
        return accentColour();

    return theme().palette[(size_t) id - 1];
}

int bandColourId (int band, int shade) noexcept
{
    // Shades other than 0 and 2 collapse to 1.
    const int s = (shade == 0 || shade == 2) ? shade : 1;

    // Bands 1 to 4 each own three consecutive ids: band 1 gives 2, 3, 4 for shades 0, 1, 2 and
    // band 4 gives 11, 12, 13.
    if (band >= 1 && band <= 4)
        return 2 + (band - 1) * 3 + s;

    // Any other band maps shade 0 to id 14 and shades 1 and 2 to ids 0 and 1; id 0 then resolves
    // to the accent colour in colourForId.
    static constexpr int otherBand[3] = { 14, 0, 1 };
    return otherBand[s];
}

juce::Colour bandColour (int band)
{
    if (band < 1 || band > 4)
        return accentColour();

    // band * 3 equals bandColourId(band, 1), the middle shade: band 2 gives id 6. Out-of-range
    // bands go straight to the accent, unlike bandShadeColour.
    return colourForId (band * 3);
}

juce::Colour bandShadeColour (int band, int shade)
{
    return colourForId (bandColourId (band, shade));
}

juce::Colour laneBandColour (int band, int lane)
{
    // Lane is clamped to 0..2 and used as the shade, so lane 5 picks shade 2.
    return bandShadeColour (band, juce::jlimit (0, 2, lane));
}

const DesignBaseSize& designBaseSize() noexcept
{
    return mutableDesignBaseSize();
}

void setDesignBaseSize (int width, int height, int smallWidth, int smallHeight) noexcept
{
    // Values below 2 are stored as 1, so zero or negative sizes never reach the divisions in
    // layoutScaleFor.
    const auto atLeastOne = [] (int v) { return v < 2 ? 1 : v; };
    mutableDesignBaseSize() = { atLeastOne (width), atLeastOne (height), atLeastOne (smallWidth),
                                atLeastOne (smallHeight) };
}

// Uniform scale that fits the base size inside area: the smaller of the two axis ratios, never
// below 0.01. An area of 836 by 951 against the default base of 1672 by 951 gives min(1.0, 0.5) =
// 0.5. A non-positive side gives 1.
float layoutScaleFor (juce::Rectangle<int> area) noexcept
{
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return 1.0f;

    const auto& base = designBaseSize();
    const auto scale =
        juce::jmin ((float) area.getHeight() / (float) base.height, (float) area.getWidth() / (float) base.width);
    return juce::jmax (scale, 0.01f);
}

// Centres the base size, scaled as in layoutScaleFor and rounded, inside area, splitting spare
// room evenly. An area of 1672 by 1200 keeps scale 1 and gets a 1672 by 951 rect moved down by
// 124. An empty area gets an unscaled base-size rect centred on its position.
juce::Rectangle<int> fitDesignBounds (juce::Rectangle<int> area) noexcept
{
    const auto& base = designBaseSize();
    const auto scale = layoutScaleFor (area);
    const auto w = (int) std::lround ((float) base.width * scale);
    const auto h = (int) std::lround ((float) base.height * scale);
    return { area.getX() + (area.getWidth() - w) / 2, area.getY() + (area.getHeight() - h) / 2, w, h };
}

// Each accessor returns a reference into the theme() singleton, so the first call to any of them
// builds the theme.
const EditorMasterMetrics& editorMasterMetrics()
{
    return theme().editorMaster;
}
const HeaderBarMetrics& headerBarMetrics()
{
    return theme().headerBar;
}
const PopupMenuMetrics& popupMenuMetrics()
{
    return theme().popupMenu;
}
const StrokeMetrics& strokeMetrics()
{
    return theme().strokes;
}
const FontMetrics& fontMetrics()
{
    return theme().fonts;
}
const KnobMetrics& knobMetrics()
{
    return theme().knob;
}
const HeaderMetrics& headerMetrics()
{
    return theme().header;
}
const FooterBarMetrics& footerBarMetrics()
{
    return theme().footerBar;
}
const FooterMetrics& footerMetrics()
{
    return theme().footer;
}
const ReadoutMetrics& cpuUsageMetrics()
{
    return theme().cpuUsage;
}
const ReadoutMetrics& latencyMetrics()
{
    return theme().latency;
}
const ReadoutMetrics& sampleRateMetrics()
{
    return theme().sampleRate;
}
const OutputModeMetrics& outputModeMetrics()
{
    return theme().outputMode;
}
const OversamplingMetrics& oversamplingMetrics()
{
    return theme().oversampling;
}
const IconButtonPairMetrics& iconButtonPairMetrics()
{
    return theme().iconButtonPair;
}
const AbControlMetrics& abControlMetrics()
{
    return theme().abControl;
}
const MenuControlMetrics& menuControlMetrics()
{
    return theme().menuControl;
}
const PresetSelectorMetrics& presetSelectorMetrics()
{
    return theme().presetSelector;
}
} // namespace quenfold::vantel
