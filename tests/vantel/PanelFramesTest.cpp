/*
 * Checks the geometry, defaults and rendered pixels of several vantel components: the inset module
 * panel, the section panel, the side panel's divider, and the power and link toggle buttons.
 * Layout is checked by comparing the rectangles returned by the components' own area getters with
 * expected values. Drawing is checked by rendering each component to an image with the
 * test-support helpers and counting the pixels that pass a colour predicate. The file-local accent
 * colour and the isAccent predicate let tests pick out accent-coloured strokes without matching
 * exact anti-aliased values.
 */
#include <gtest/gtest.h>

#include "support/Snapshot.h"
#include "vantel/Theme.h"
#include "vantel/controls/EffectInsetModulePanel.h"
#include "vantel/controls/EffectSectionPanel.h"
#include "vantel/controls/LinkIconButton.h"
#include "vantel/controls/PowerButton.h"
#include "vantel/primitives/SidePanel.h"

using namespace quenfold::vantel::controls;
using quenfold::vantel::primitives::SidePanel;
namespace ts = quenfold::testsupport;

namespace
{
// The inset panel's expected default accent (see the first test); it is also passed to both
// buttons so that isAccent can recognise their drawing in the on state.
const juce::Colour accent { 0xfff67f2d };

// Loose test for accent-tinted pixels: fairly opaque, strongly red, and much redder than blue, so
// that blended stroke edges still count while neutral greys fail the red-minus-blue check.
bool isAccent (juce::Colour c)
{
    return c.getAlpha() > 120 && c.getRed() > 150 && c.getRed() - c.getBlue() > 70;
}

// Only a's width and height are walked, so b must be at least as large as a.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;
    return count;
}
} // namespace

TEST (EffectInsetModulePanel, SettersKeepTheirLimits)
{
    EffectInsetModulePanel panel;
    EXPECT_TRUE (panel.getTitle().isEmpty());
    EXPECT_EQ (panel.getAccentColour(), accent);
    EXPECT_TRUE (panel.isFrameVisible());
    EXPECT_TRUE (panel.isTitleSeparatorVisible());

    // The setters clamp bad values instead of storing them: a title font height below 1 becomes 1,
    // and negative paddings and a negative title height become 0.
    panel.setTitleFontHeight (0.5f);
    EXPECT_FLOAT_EQ (panel.getTitleFontHeight(), 1.0f);
    panel.setHorizontalPadding (-4);
    EXPECT_EQ (panel.getHorizontalPadding(), 0);
    panel.setTopPadding (-1);
    EXPECT_EQ (panel.getTopPadding(), 0);
    panel.setTitleHeight (-3);
    EXPECT_EQ (panel.getTitleHeight(), 0);
    panel.setContentPadding (-2);
    EXPECT_EQ (panel.getContentPadding(), 0);

    EffectInsetModulePanel titled ("INPUT", juce::Colours::cyan);
    EXPECT_EQ (titled.getTitle(), "INPUT");
    EXPECT_EQ (titled.getAccentColour(), juce::Colours::cyan);
    // self starts as true, so the check can only pass if getInterceptsMouseClicks writes false;
    // the children flag is not checked.
    bool self = true, children = false;
    titled.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
}

TEST (EffectInsetModulePanel, TitleAndContentAreas)
{
    // The title sits 5 px from the top, is inset by the horizontal padding on both sides and is 30
    // high when there is room. The content is inset by 18 on every side, whatever the padding. For
    // 200 x 100 with padding 23, the title width is 200 - 46 = 154 and the content is 164 x 64.
    // Areas that would be negative clip to zero, as in the 40 x 4 case.
    const struct
    {
        int width, height, horizontalPadding;
        juce::Rectangle<int> title, content;
    } cases[] = {
        { 200, 100, 23, { 23, 5, 154, 30 }, { 18, 18, 164, 64 } },
        { 200, 20, 23, { 23, 5, 154, 15 }, { 18, 18, 164, 0 } }, // 20 high: the title gets 15
        { 40, 4, 23, { 23, 5, 0, 0 }, { 18, 18, 4, 0 } },
        { 120, 60, 0, { 0, 5, 120, 30 }, { 18, 18, 84, 24 } },
    };
    for (const auto& c : cases)
    {
        EffectInsetModulePanel panel;
        panel.setHorizontalPadding (c.horizontalPadding);
        panel.setSize (c.width, c.height);
        EXPECT_EQ (panel.getTitleArea(), c.title) << c.width << "x" << c.height;
        EXPECT_EQ (panel.getContentArea(), c.content) << c.width << "x" << c.height;
    }
}

TEST (EffectInsetModulePanel, FrameAndTitleDrawing)
{
    EffectInsetModulePanel panel;
    // With no title, the default panel still draws more than 100 visible frame pixels, and none of
    // them are accent-coloured.
    const auto frameOnly = ts::snapshot (panel, 160, 80, "inset-panel-frame-only");
    EXPECT_GT (ts::countPixels (frameOnly, frameOnly.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; }),
               100);
    EXPECT_EQ (ts::countPixels (frameOnly, frameOnly.getBounds(), isAccent), 0);

    panel.setFrameVisible (false);
    const auto nothing = ts::renderComponent (panel, 160, 80);
    // With the frame hidden and the title empty, every pixel stays fully transparent.
    EXPECT_TRUE (ts::areaIsUniform (nothing, nothing.getBounds(), juce::Colours::transparentBlack));

    panel.setFrameVisible (true);
    panel.setTitle ("OUTPUT");
    const auto titled = ts::snapshot (panel, 160, 80, "inset-panel-titled", juce::Colour (0xff181c21));
    EXPECT_GT (ts::countPixels (titled, panel.getTitleArea(), isAccent), 20);
    // The content area starts at y 18, so trimming 30 starts this check at y 48, which is below
    // the title band's bottom at 5 + 30 = 35. The accent drawing therefore stays inside the title
    // band.
    EXPECT_EQ (ts::countPixels (titled, panel.getContentArea().withTrimmedTop (30), isAccent), 0);
}

TEST (EffectSectionPanel, PaddingAndContentArea)
{
    EffectSectionPanel section;
    // The default padding is 10, and the content area is the bounds inset by it on all sides: 100
    // x 60 gives (10, 10, 80, 40).
    EXPECT_EQ (section.getPadding(), 10);
    section.setSize (100, 60);
    EXPECT_EQ (section.getContentArea(), juce::Rectangle<int> (10, 10, 80, 40));
    section.setPadding (-5);
    EXPECT_EQ (section.getPadding(), 0);
    EXPECT_EQ (section.getContentArea(), juce::Rectangle<int> (0, 0, 100, 60));
    // A padding of 40 leaves a width of 100 - 80 = 20, and the height of 60 - 80 clips to 0
    // instead of going negative.
    section.setPadding (40);
    EXPECT_EQ (section.getContentArea(), juce::Rectangle<int> (40, 40, 20, 0));

    const auto image = ts::snapshot (section, 100, 60, "section-panel");
    // The pixel one row from the top lies in the padding band and must be within a coloursNear
    // tolerance of 40 of the given dark colour.
    EXPECT_TRUE (ts::coloursNear (image.getPixelAt (50, 1), juce::Colour (0xff0c0d0e), 40));
}

TEST (SidePanel, DividerOnlyWhenItHasLength)
{
    SidePanel plain;
    // This reference render has no divider, and the later panels are compared with it pixel for
    // pixel.
    const auto without = ts::snapshot (plain, 200, 120, "side-panel");

    SidePanel empty;
    // A divider whose two ends are both 40 has no length, so hasDivider is false and the render
    // does not change.
    empty.setDivider (100, 40, 40);
    EXPECT_FALSE (empty.hasDivider());
    EXPECT_EQ (differingPixels (ts::renderComponent (empty, 200, 120), without), 0);

    SidePanel negative;
    // A negative first argument also draws nothing, even though the span from 0 to 100 has length.
    negative.setDivider (-1, 0, 100);
    EXPECT_EQ (differingPixels (ts::renderComponent (negative, 200, 120), without), 0);

    SidePanel divided;
    divided.setDivider (100, 10, 110);
    const auto with = ts::snapshot (divided, 200, 120, "side-panel-divider");
    // A divider from 10 to 110 at x 100 brightens the pixel at y 60 by more than 0.05. Pixels in
    // that column above 10 and below 110 match the plain render exactly.
    EXPECT_GT (with.getPixelAt (100, 60).getBrightness(), without.getPixelAt (100, 60).getBrightness() + 0.05f);
    EXPECT_EQ (with.getPixelAt (100, 5), without.getPixelAt (100, 5));
    EXPECT_EQ (with.getPixelAt (100, 115), without.getPixelAt (100, 115));
}

TEST (PowerButton, IconTogglingAndLook)
{
    // The constructor sets the name "Power", makes clicks toggle the state and sets a
    // pointing-hand cursor.
    PowerButton button (accent);
    EXPECT_EQ (button.getName(), "Power");
    EXPECT_TRUE (button.getClickingTogglesState());
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // An arc of radius 9.6 around (12, 12) open at the top, and a stem up to y -1.2.
    const auto bounds = PowerButton::makeDefaultIcon().getBounds();
    EXPECT_NEAR (bounds.getX(), 2.4f, 0.05f);
    EXPECT_NEAR (bounds.getRight(), 21.6f, 0.05f);
    EXPECT_NEAR (bounds.getY(), -1.2f, 0.05f);
    EXPECT_NEAR (bounds.getBottom(), 21.6f, 0.05f);

    button.setToggleState (false, juce::dontSendNotification);
    const auto off = ts::snapshot (button, 32, 32, "power-button-off", juce::Colour (0xff0a0d0f));
    EXPECT_EQ (ts::countPixels (off, off.getBounds(), isAccent), 0);

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = ts::snapshot (button, 32, 32, "power-button-on", juce::Colour (0xff0a0d0f));
    // In the on state, more than 20 accent pixels must appear inside the area inset by 7 on each
    // side.
    EXPECT_GT (ts::countPixels (on, on.getBounds().reduced (7), isAccent), 20);
    // The symbol's gap at the top: no stroke beside the stem just under the top of the icon area.
    EXPECT_FALSE (isAccent (on.getPixelAt (10, 9)));

    // In JUCE, triggerClick posts an asynchronous message, so the dispatch loop runs for 20 ms
    // before the toggle from on to off can be seen.
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (button.getToggleState());
}

TEST (LinkIconButton, RingsAndLook)
{
    // For a 34 x 22 area, each ring is 10.88 wide and 10 high. The second ring starts 0.65 x 10.88
    // = 7.072 further right, so the rings overlap by 0.35 of their width. The pair spans 1.65 x
    // 10.88 = 17.952 centred on x 17, which puts the first x near 8.024. A y of 6 centres the
    // 10-high rings in 22.
    const auto [first, second] = LinkIconButton::ringBounds ({ 0.0f, 0.0f, 34.0f, 22.0f });
    EXPECT_NEAR (first.getWidth(), 10.88f, 1.0e-4f);
    EXPECT_NEAR (first.getHeight(), 10.0f, 1.0e-4f);
    EXPECT_NEAR (first.getX(), 17.0f - (2.0f * 10.88f - 0.35f * 10.88f) / 2.0f, 1.0e-4f);
    EXPECT_NEAR (second.getX() - first.getX(), 0.65f * 10.88f, 1.0e-4f);
    EXPECT_NEAR (first.getY(), 6.0f, 1.0e-4f);

    // Large buttons cap the rings at 16 x 10.
    const auto [big, bigSecond] = LinkIconButton::ringBounds ({ 0.0f, 0.0f, 100.0f, 100.0f });
    EXPECT_FLOAT_EQ (big.getWidth(), 16.0f);
    EXPECT_FLOAT_EQ (bigSecond.getHeight(), 10.0f);

    LinkIconButton button (accent);
    EXPECT_EQ (button.getName(), "Link");
    EXPECT_TRUE (button.getClickingTogglesState());

    button.setToggleState (false, juce::dontSendNotification);
    const auto off = ts::snapshot (button, 34, 22, "link-button-off", juce::Colour (0xff0a0d0f));
    // In the off state there is no accent, but more than 10 pixels with brightness above 0.7
    // appear in the inner area, so the rings are drawn bright without using the accent.
    EXPECT_EQ (ts::countPixels (off, off.getBounds(), isAccent), 0);
    EXPECT_GT (
        ts::countPixels (off, off.getBounds().reduced (6, 4), [] (juce::Colour c) { return c.getBrightness() > 0.7f; }),
        10);

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = ts::snapshot (button, 34, 22, "link-button-on", juce::Colour (0xff0a0d0f));
    EXPECT_GT (ts::countPixels (on, { 0, 0, 34, 1 }, isAccent), 20); // the outline
    // In the on state, the rings turn accent-coloured in the same inner area.
    EXPECT_GT (ts::countPixels (on, on.getBounds().reduced (6, 4), isAccent), 10);
}
