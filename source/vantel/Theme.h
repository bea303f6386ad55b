/*
 * Declares the design tokens as plain structs with default member values, one struct per control
 * family, plus the Theme that holds one of each and the free functions that read them. Nothing
 * here computes: Theme.cpp builds a Theme from these defaults, fills its palette, sets the readout
 * widths and scales its font heights, then serves that one instance through theme() and the
 * per-group accessors. DesignBaseSize is held apart from Theme and can be replaced at run time.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The toolkit's design tokens: colours, the palette, one metric group per control family and the
// design base size. Lengths are design pixels at the design base size; every font height is stored
// already multiplied by textScale(). Fields that no control reads keep their design values so the
// groups stay complete, and are named by their position in the group.
namespace quenfold::vantel
{
// Rectangles of the slot groups: {x, y, width, height} in design pixels.
using DesignRect = juce::Rectangle<int>;

// Spacing steps and the editor's header and footer heights, in design pixels.
struct EditorMasterMetrics
{
    std::array<int, 10> spacing { 4, 4, 8, 12, 16, 24, 3, 5, 7, 1 };
    int headerHeight = 68;
    int footerHeight = 56;
    int unused13 = 28;
    int unused14 = 54;
};

struct HeaderBarMetrics
{
    int bodyInset = 12;
    int contentInsetX = 30;
    int contentInsetY = 12;
    // Positions 4 to 29 of the group, 26 values, kept in order.
    std::array<int, 26> unused4To29 { 24, 8,  12, 12, 16, 13, 18, 10, 18, 18, 24, 16, 22,
                                      18, 14, 14, 12, 8,  6,  10, 6,  14, 12, 12, 14, 8 };
};

struct PopupMenuMetrics
{
    int unused1 = 12;
    int browserCorner = 8;
    int unused3 = 6;
    int popupCorner = 5;
    int unused5 = 4;
};

struct StrokeMetrics
{
    float outlineThickness = 1.0f;
    // Positions 2 to 6; position 7 follows as an int.
    std::array<float, 5> unused2To6 { 1.25f, 1.5f, 0.3f, 0.18f, 0.18f };
    int unused7 = 1;
};

struct FontMetrics
{
    // Readers name these heights by their ordinal (1-based) in the group.
    std::array<float, 22> heights { 22, 12, 10, 12, 9,  19, 38, 15, 15, 14, 18,
                                    15, 13, 20, 12, 14, 14, 14, 16, 12, 15, 14 };
    // Companion of each height from the sixth on; nothing reads them.
    std::array<float, 22> companions { 0,    0,    0, 0,    0, 1.8f, 1.2f, 5.0f, 0,    0, 0.8f,
                                       0.6f, 0.5f, 0, 0.4f, 0, 0,    0.4f, 0,    0.3f, 0, 0 };

    // The ordinal is clamped to 1..22 before the 1-based lookup, so height(0) returns the first
    // entry and height(30) the last rather than reading outside the array. Read from theme(),
    // values come back scaled: ordinal 7 holds 38 here and 45.6 there.
    float height (int ordinal) const noexcept { return heights[(size_t) juce::jlimit (1, 22, ordinal) - 1]; }

    // Named shortcuts to fixed ordinals; footerVersion reads the last one, 22.
    float headerLeftText() const noexcept { return height (6); }
    float headerTitle() const noexcept { return height (7); }
    float headerSubtitle() const noexcept { return height (8); }
    float presetSelectorText() const noexcept { return height (9); }
    float abLetter() const noexcept { return height (10); }
    float footerVersion() const noexcept { return height (22); }
};

struct KnobMetrics
{
    int defaultWidth = 86;
    int defaultHeight = 96;
    int sideInset = 2;
    int titleHeight = 16;
    int valueHeight = 18;
    int valueWidth = 42;
    int titleGap = 5;
    int valueGap = 1;
    int unused9 = 24;
    int knobSize = 54;
    int dragRange = 140;
    float fineFactor = 0.2f;
    float wheelFactor = 0.1f;
    float wheelStep = 0.1953125f;
    int wheelIdleMs = 300;
    // Both heights are among the fields scaleFontHeights multiplies, so theme() holds 13.2 and
    // 15.6.
    float titleFontHeight = 11;
    float valueFontHeight = 13;
    // Positions 18 to 29, twelve values.
    std::array<float, 12> unused18To29 { 3.0f, 2.5f, 6.0f, 1.25f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, -0.45f, 2.0f, 2.0f };
    juce::Colour titleColour { 0xfff2f4f6 };
    juce::Colour valueColour { 0xfff2f4f6 };
    juce::Colour disabledColour { 0xff4a535b };
    // Positions 33 to 47, fifteen colours.
    std::array<juce::Colour, 15> unused33To47 {
        juce::Colour (0xff20262b), juce::Colour (0xff151a1e), juce::Colour (0x10ffffff), juce::Colour (0x00ffffff),
        juce::Colour (0x08000000), juce::Colour (0xff3b444b), juce::Colour (0xff6a747b), juce::Colour (0x80515b62),
        juce::Colour (0xff050708), juce::Colour (0x8c606a72), juce::Colour (0xbffff1a8), juce::Colour (0x00fff1a8),
        juce::Colour (0xff090c0e), juce::Colour (0xff8f9aa3), juce::Colour (0xfff67f2d)
    };
    // Positions 48 to 50.
    std::array<float, 3> unused48To50 { 0.5f, 0.08f, 0.58f };
};

// Header slot rectangles in design pixels, with absolute x positions along the header.
struct HeaderMetrics
{
    DesignRect presetSelector { 1114, 18, 286, 32 };
    DesignRect undoRedo { 1408, 18, 78, 32 };
    DesignRect abControl { 1494, 18, 70, 32 };
    DesignRect copyPaste { 1572, 18, 40, 32 };
    DesignRect menu { 1620, 18, 38, 32 };
    DesignRect unused6 { 1034, 18, 72, 32 };
    // No slot; its x is where the header bar starts anchoring slots to the right edge.
    DesignRect rightAnchor { 945, 12, 56, 24 };
    // The power slot ends at 1074 + 32 = 1106, 8 pixels before the preset selector at 1114.
    DesignRect power { 1074, 18, 32, 32 };
};

struct FooterBarMetrics
{
    int unused1 = 12;
    int unused2 = 883;
    int designWidth = 1648;
    int unused4 = 56;
    int contentInsetX = 12;
    int contentInsetY = 6;
    int cornerRadius = 5;
    juce::Colour body { 0xff07090b };
    juce::Colour outline { 0xff252d34 };
    juce::Colour topLine { 0xff1b2228 };
};

// Footer slot rectangles; the first three leave 8-pixel gaps, as cpu ends at 96 and latency starts
// at 104.
struct FooterMetrics
{
    DesignRect cpu { 12, 6, 84, 44 };
    DesignRect latency { 104, 6, 100, 44 };
    DesignRect sampleRate { 212, 6, 100, 44 };
    DesignRect inputMeters { 366, 4, 459, 48 };
    DesignRect outputMeters { 845, 4, 432, 48 };
    DesignRect outputMode { 1290, 6, 162, 44 };
    DesignRect oversampling { 1464, 6, 72, 44 };
    DesignRect versionLabel { 1536, 26, 100, 18 };
};

// CPU, latency and sample-rate readouts share this shape.
struct ReadoutMetrics
{
    // Default shared by the three readouts; makeDefaultTheme sets 72, 86 and 82 for CPU, latency
    // and sample rate.
    int width = 72;
    int height = 44;
    int cornerRadius = 4;
    int insetX = 8;
    int captionTop = 6;
    int valueTop = 20;
    // Scaled by textScale() in theme(): 11 and 15 become 13.2 and 18.
    float captionFontHeight = 11;
    float valueFontHeight = 15;
    juce::Colour background { 0xff0b1013 };
    juce::Colour disabledBackground { 0xff090c0e };
    juce::Colour border { 0xff252d34 };
    juce::Colour caption { 0xffaab2ba };
    juce::Colour value { 0xfff2f4f6 };
    juce::Colour disabledText { 0xff4a535b };
};

struct OutputModeMetrics
{
    // knobBounds fits within the 174 by 44 box: 76 + 96 = 172.
    int width = 174;
    int height = 44;
    int cornerRadius = 4;
    int insetX = 8;
    int captionTop = 6;
    int valueTop = 20;
    int textWidth = 140;
    DesignRect knobBounds { 76, 0, 96, 44 };
    // Scaled as in ReadoutMetrics.
    float captionFontHeight = 11;
    float valueFontHeight = 15;
    juce::Colour background { 0xff0b1013 };
    juce::Colour disabledBackground { 0xff090c0e };
    juce::Colour border { 0xff252d34 };
    juce::Colour caption { 0xffaab2ba };
    juce::Colour value { 0xfff2f4f6 };
    juce::Colour disabledText { 0xff4a535b };
};

struct OversamplingMetrics
{
    int width = 72;
    int height = 44;
    int cornerRadius = 4;
    int insetX = 8;
    int captionTop = 6;
    int valueTop = 20;
    int chevronWidth = 14;
    int popupWidth = 180;
    int popupRowHeight = 38;
    int popupInset = 8;
    int popupGap = 8;
    int popupCornerRadius = 8;
    int popupMargin = 12;
    int rowCornerRadius = 5;
    // All three heights are scaled in theme(); rowFontHeight 14 becomes 16.8.
    float captionFontHeight = 11;
    float valueFontHeight = 15;
    float rowFontHeight = 14;
    float chevronThickness = 1.35f;
    juce::Colour background { 0xff0b1013 };
    juce::Colour hoverBackground { 0xff11181d };
    juce::Colour disabledBackground { 0xff090c0e };
    juce::Colour border { 0xff252d34 };
    juce::Colour openBorder { 0xbff67f2d };
    juce::Colour caption { 0xffaab2ba };
    juce::Colour value { 0xffffffff };
    juce::Colour disabledText { 0xff4a535b };
    juce::Colour chevron { 0xff8f9aa3 };
    juce::Colour accent { 0xfff67f2d };
    juce::Colour popupBody { 0xf80b1013 };
    juce::Colour popupBorder { 0xff2b343b };
    juce::Colour popupShadow { 0x66000000 };
    juce::Colour hoveredRow { 0x2011181d };
    juce::Colour selectedRow { 0x33181512 };
};

// Two 36-pixel buttons and a 6-pixel gap make up the pair: 36 + 6 + 36 = 78.
struct IconButtonPairMetrics
{
    int pairWidth = 78;
    int pairHeight = 32;
    int buttonWidth = 36;
    int buttonHeight = 32;
    int buttonGap = 6;
    int cornerRadius = 5;
    float arrowThickness = 1.6f;
    float arrowHeadLength = 4.5f;
    float arrowHeadHalfHeight = 3.5f;
    juce::Colour face { 0xff0b1013 };
    juce::Colour unused11 { 0xff11181d };
    juce::Colour unused12 { 0xff181512 };
    juce::Colour disabledFace { 0xff090c0e };
    juce::Colour border { 0xff252d34 };
    juce::Colour icon { 0xffaab2ba };
    juce::Colour hoveredIcon { 0xfff67f2d };
    juce::Colour disabledIcon { 0xff4a535b };
};

// Two 28-pixel parts and a 14-pixel slash make up the width: 28 + 14 + 28 = 70.
struct AbControlMetrics
{
    int width = 70;
    int height = 32;
    int partWidth = 28;
    int partHeight = 32;
    int slashWidth = 14;
    int cornerRadius = 5;
    int underlineHeight = 2;
    int underlineInset = 7;
    int underlineBottomMargin = 4;
    juce::Colour body { 0xff0b1013 };
    juce::Colour hoverFill { 0xff11181d };
    juce::Colour disabledBody { 0xff090c0e };
    juce::Colour inactiveLetter { 0xffaab2ba };
    juce::Colour activeLetter { 0xfff2f4f6 };
    juce::Colour slash { 0xff68727d };
    juce::Colour disabledText { 0xff4a535b };
    juce::Colour underline { 0xfff67f2d };
};

struct MenuControlMetrics
{
    int buttonWidth = 38;
    int buttonHeight = 32;
    int buttonCornerRadius = 5;
    int barLength = 16;
    int barThickness = 2;
    int barGap = 4;
    int panelWidth = 440;
    int panelMinHeight = 220;
    int panelMaxHeight = 620;
    int rowHeight = 42;
    int headerRowHeight = 34;
    int separatorRowHeight = 12;
    int panelCornerRadius = 8;
    int hostMargin = 12;
    int panelGap = 8;
    int panelInset = 8;
    int hoverCornerRadius = 5;
    // The three heights are scaled in theme(): 12.5 becomes 15.
    float labelFontHeight = 15;
    float descriptionFontHeight = 12.5f;
    float headerFontHeight = 12;
    juce::Colour buttonFill { 0xff0b1013 };
    juce::Colour buttonHoverFill { 0xff11181d };
    juce::Colour buttonDisabledFill { 0xff090c0e };
    juce::Colour buttonOutline { 0xff252d34 };
    juce::Colour buttonOpenOutline { 0xbff67f2d };
    juce::Colour panelFill { 0xf80b1013 };
    juce::Colour panelOutline { 0xff2b343b };
    juce::Colour panelShadow { 0x66000000 };
    juce::Colour rowHoverFill { 0x2011181d };
    juce::Colour divider { 0xff252d34 };
    juce::Colour label { 0xfff2f4f6 };
    juce::Colour description { 0xff8f9aa3 };
    juce::Colour header { 0xfff67f2d };
    juce::Colour bars { 0xffaab2ba };
    juce::Colour openBars { 0xfff67f2d };
    juce::Colour destructiveLabel { 0xffff4d4f };
    juce::Colour disabled { 0xff4a535b };
};

// Browser rectangles in design pixels; the three columns leave 8-pixel gaps (230 to 238, 808 to
// 816), and the status bar sits under the centre column at 70 + 548 = 618.
struct PresetSelectorMetrics
{
    int browserWidth = 1052;
    int browserHeight = 660;
    int unused3 = 8;
    int unused4 = 12;
    int browserRowHeight = 34;
    DesignRect topBar { 16, 18, 984, 38 };
    DesignRect leftColumn { 0, 70, 230, 548 };
    DesignRect centreColumn { 238, 70, 570, 548 };
    DesignRect rightColumn { 816, 70, 220, 548 };
    DesignRect statusBar { 238, 618, 570, 28 };
    DesignRect previewBox { 834, 154, 186, 74 };
    juce::Colour previewFill { 0xff07090b };
    juce::Colour previewLine { 0x243d4850 };
    juce::Colour previewCurve { 0xfff67f2d };
};

// The order of the 29 named colours must match the table in Theme::namedColour, which looks them
// up by position.
struct Theme
{
    // Named colour block, indices 0 to 28; the unnamed entries are kept by index.
    juce::Colour background { 0xff0a0d0f };
    juce::Colour colour1 { 0xff10161a };
    juce::Colour colour2 { 0xff050708 };
    juce::Colour colour3 { 0x0f50788c };
    juce::Colour colour4 { 0xff101418 };
    juce::Colour popupBackground { 0xff151b20 };
    juce::Colour insetBackground { 0xff07090b };
    juce::Colour controlBackground { 0xeb0c1114 };
    juce::Colour colour8 { 0xf20e1418 };
    juce::Colour colour9 { 0xf5121414 };
    juce::Colour colour10 { 0x09ffffff };
    juce::Colour border { 0xff252d34 };
    juce::Colour colour12 { 0xff3a4650 };
    juce::Colour colour13 { 0x40b4c8d2 };
    juce::Colour colour14 { 0xbff67f2d };
    juce::Colour disabledOutline { 0x1a646e73 };
    juce::Colour colour16 { 0x73000000 };
    juce::Colour colour17 { 0x4d000000 };
    juce::Colour textPrimary { 0xfff2f4f6 };
    juce::Colour textSecondary { 0xffaab2ba };
    juce::Colour textMuted { 0xff68727d };
    juce::Colour colour21 { 0xff4a535b };
    juce::Colour colour22 { 0xffd9e0e6 };
    juce::Colour colour23 { 0xfff67f2d };
    juce::Colour highlight { 0xfff67f2d };
    juce::Colour colour25 { 0x33f67f2d };
    juce::Colour colour26 { 0xffffc857 };
    juce::Colour colour27 { 0xffff4d4f };
    juce::Colour colour28 { 0xff5bd78f };

    // Source of palette ids 15 and 16; it is outside the named block, so namedColour cannot reach
    // it.
    juce::Colour accent { 0xfff67f2d };

    // Palette ids 1 to 30 at indices 0 to 29.
    std::array<juce::Colour, 30> palette {};

    // One group per control family; cpuUsage, latency and sampleRate share a type but hold
    // separate values.
    EditorMasterMetrics editorMaster;
    HeaderBarMetrics headerBar;
    PopupMenuMetrics popupMenu;
    StrokeMetrics strokes;
    FontMetrics fonts;
    KnobMetrics knob;
    HeaderMetrics header;
    FooterBarMetrics footerBar;
    FooterMetrics footer;
    ReadoutMetrics cpuUsage;
    ReadoutMetrics latency;
    ReadoutMetrics sampleRate;
    OutputModeMetrics outputMode;
    OversamplingMetrics oversampling;
    IconButtonPairMetrics iconButtonPair;
    AbControlMetrics abControl;
    MenuControlMetrics menuControl;
    PresetSelectorMetrics presetSelector;

    // Must equal the number of entries in the table in Theme::namedColour.
    static constexpr int numNamedColours = 29;

    // The named colour at index 0 to 28; transparent black outside that range.
    juce::Colour namedColour (int index) const noexcept;
};

// The size the layout scale is measured against; setDesignBaseSize replaces all four values, but
// layoutScaleFor and fitDesignBounds read only width and height.
struct DesignBaseSize
{
    int width = 1672;
    int height = 951;
    int smallWidth = 1338;
    int smallHeight = 761;
};

// theme() is built once and shared; makeDefaultTheme returns a fresh copy with the same values on
// each call.
const Theme& theme();
Theme makeDefaultTheme();
float textScale() noexcept;
// Another name for theme().
const Theme& colours();

// accentColour is also the fallback for out-of-range ids and bands.
juce::Colour accentColour() noexcept;
juce::Colour colourForId (int id);
// Returns a palette id, which may be 0; colourForId turns 0 into the accent colour.
int bandColourId (int band, int shade) noexcept;
juce::Colour bandColour (int band);
juce::Colour bandShadeColour (int band, int shade);
juce::Colour laneBandColour (int band, int lane);

const DesignBaseSize& designBaseSize() noexcept;
// Values below 2 are stored as 1.
void setDesignBaseSize (int width, int height, int smallWidth, int smallHeight) noexcept;
float layoutScaleFor (juce::Rectangle<int> area) noexcept;
juce::Rectangle<int> fitDesignBounds (juce::Rectangle<int> area) noexcept;

// Each returns a reference into theme().
const EditorMasterMetrics& editorMasterMetrics();
const HeaderBarMetrics& headerBarMetrics();
const PopupMenuMetrics& popupMenuMetrics();
const StrokeMetrics& strokeMetrics();
const FontMetrics& fontMetrics();
const KnobMetrics& knobMetrics();
const HeaderMetrics& headerMetrics();
const FooterBarMetrics& footerBarMetrics();
const FooterMetrics& footerMetrics();
const ReadoutMetrics& cpuUsageMetrics();
const ReadoutMetrics& latencyMetrics();
const ReadoutMetrics& sampleRateMetrics();
const OutputModeMetrics& outputModeMetrics();
const OversamplingMetrics& oversamplingMetrics();
const IconButtonPairMetrics& iconButtonPairMetrics();
const AbControlMetrics& abControlMetrics();
const MenuControlMetrics& menuControlMetrics();
const PresetSelectorMetrics& presetSelectorMetrics();
} // namespace quenfold::vantel
