/*
 * Checks the footer readouts and the EffectFooterControl through their public behaviour. It covers
 * the static text formatters for CPU, latency, sample rate and output mode, tooltips and preferred
 * sizes, where a readout paints its caption and value, and how the footer scales its eight slots
 * with its width. It also checks how meter levels become lit segments in a rendered image. Pixel
 * tests render through ts::snapshot on one background colour and count matching pixels in fixed
 * rectangles, so those rectangles depend on the layouts asserted elsewhere in the file. The last
 * test puts a readout in a desktop window and runs the message loop to count real paint calls per
 * value.
 */
#include <gtest/gtest.h>

#include "support/Snapshot.h"
#include "vantel/Theme.h"
#include "vantel/controls/EffectFooterControl.h"

#include <limits>

using namespace quenfold::vantel::controls;
namespace ts = quenfold::testsupport;

namespace
{
// NaN and infinity are fed to every formatter below to check that each falls back to a fixed text
// instead of printing them.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Lit segments of a horizontal 24-segment meter, probed at each segment's centre.
int litSegments (const juce::Image& image, juce::Rectangle<int> meter)
{
    // pitch is the width of one segment, so a 240-pixel meter gives 10.
    const float pitch = (float) meter.getWidth() / 24.0f;
    int lit = 0;
    for (int i = 0; i < 24; ++i)
    {
        // Samples 40% into each segment: with pitch 10, segment 0 is read at meter x + 4 and
        // segment 23 at x + 234.
        const auto x = meter.getX() + juce::roundToInt (pitch * ((float) i + 0.4f));
        const auto pixel = image.getPixelAt (x, meter.getCentreY());
        // A pixel counts as lit when any channel exceeds 120, so unlit segments and the background
        // must stay at or below 120 in all three channels.
        if (juce::jmax (pixel.getRed(), pixel.getGreen(), pixel.getBlue()) > 120)
            ++lit;
    }
    return lit;
}
} // namespace

// Both formatters share one table: one decimal place, 1000 held at 999.9, and 0.0 for negative,
// NaN and infinite input; 12.34 prints as 12.3.
TEST (FooterReadouts, CpuAndLatencyFormatting)
{
    const struct
    {
        float value;
        const char* cpu;
        const char* latency;
    } cases[] = {
        { 12.5f, "12.5%", "12.5 ms" },     { 12.34f, "12.3%", "12.3 ms" },   { 0.0f, "0.0%", "0.0 ms" },
        { 1000.0f, "999.9%", "999.9 ms" }, { kNaN, "0.0%", "0.0 ms" },       { kInf, "0.0%", "0.0 ms" },
        { -3.0f, "0.0%", "0.0 ms" },       { 999.9f, "999.9%", "999.9 ms" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (CpuUsageControl::formatCpuPercent (c.value), c.cpu) << c.value;
        EXPECT_EQ (LatencyControl::formatLatencyMs (c.value), c.latency) << c.value;
    }
}

// Non-positive, NaN and infinite rates read as the 48.0 kHz fallback, 500 Hz reads as 1.0 kHz and
// 1 MHz as 768.0 kHz, so finite positive rates are held between 1 and 768 kHz before printing one
// decimal (44100 gives 44.1).
TEST (FooterReadouts, SampleRateFormatting)
{
    const struct
    {
        double hertz;
        const char* text;
    } cases[] = { { 48000.0, "48.0 kHz" },   { 44100.0, "44.1 kHz" },       { 0.0, "48.0 kHz" },
                  { -1.0, "48.0 kHz" },      { 500.0, "1.0 kHz" },          { 768000.0, "768.0 kHz" },
                  { 96000.0, "96.0 kHz" },   { (double) kNaN, "48.0 kHz" }, { (double) kInf, "48.0 kHz" },
                  { 705600.0, "705.6 kHz" }, { 1.0e6, "768.0 kHz" } };
    for (const auto& c : cases)
        EXPECT_EQ (SampleRateControl::formatSampleRate (c.hertz), c.text) << c.hertz;
}

// Modes 0 to 2 have names; any other index, including -1, gives an empty string.
TEST (FooterReadouts, OutputModeFormatting)
{
    const struct
    {
        int mode;
        const char* text;
    } cases[] = { { 0, "Mono" }, { 1, "Stereo" }, { 2, "Multi" }, { 3, "" }, { -1, "" } };
    for (const auto& c : cases)
        EXPECT_EQ (OutputModeControl::formatMode (c.mode), c.text) << c.mode;
}

TEST (FooterReadouts, LabelsTooltipsAndPreferredSizes)
{
    CpuUsageControl cpu;
    LatencyControl latency;
    SampleRateControl sampleRate;
    OutputModeControl outputMode;

    // 7.25 is expected to read as 7.2% in the tooltip below.
    cpu.setCpuPercent (7.25f);
    latency.setLatencyMs (3.0f);
    sampleRate.setSampleRate (44100.0);
    outputMode.setMode (0);

    // Each tooltip is the caption, a newline, then the formatted value; only some captions end
    // with a colon.
    EXPECT_EQ (cpu.getTooltipText(), "CPU:\n7.2%");
    EXPECT_EQ (latency.getTooltipText(), "LATENCY\n3.0 ms");
    EXPECT_EQ (sampleRate.getTooltipText(), "SR\n44.1 kHz");
    EXPECT_EQ (outputMode.getTooltipText(), "OUT:\nMono");

    // All four readouts prefer a height of 44; only the widths differ.
    EXPECT_EQ (cpu.getPreferredBounds(), juce::Rectangle<int> (0, 0, 72, 44));
    EXPECT_EQ (latency.getPreferredBounds(), juce::Rectangle<int> (0, 0, 86, 44));
    EXPECT_EQ (sampleRate.getPreferredBounds(), juce::Rectangle<int> (0, 0, 82, 44));
    EXPECT_EQ (outputMode.getPreferredBounds(), juce::Rectangle<int> (0, 0, 174, 44));

    // At its 174-pixel preferred width, the mode readout puts its knob at x 76, 96 wide, leaving 2
    // pixels on the right, and uses the compact layout.
    outputMode.setSize (174, 44);
    EXPECT_EQ (outputMode.getKnob().getBounds(), juce::Rectangle<int> (76, 0, 96, 44));
    EXPECT_EQ (outputMode.getKnob().getLayoutMode(), KnobControl::compactLayout);
}

TEST (FooterReadouts, ReadoutPaintsCaptionAndValueInTheirRows)
{
    CpuUsageControl cpu;
    cpu.setCpuPercent (88.8f);
    // 84 by 44 is the size of the CPU slot in the footer design below.
    const auto image = ts::snapshot (cpu, 84, 44, "footer-readout-cpu", juce::Colour (0xff0a0d0f));
    // Caption in the secondary text grey in the caption row, value in the primary text in the value row.
    const auto isText = [] (juce::Colour c) { return c.getBrightness() > 0.45f; };
    // Rows 6 to 19 hold the caption and rows 20 to 37 the value, which needs more bright pixels;
    // the band from row 39 down must hold no text.
    EXPECT_GT (ts::countPixels (image, { 8, 6, 68, 14 }, isText), 10);
    EXPECT_GT (ts::countPixels (image, { 8, 20, 68, 18 }, isText), 20);
    EXPECT_EQ (ts::countPixels (image, { 8, 39, 68, 4 }, isText), 0);

    // Disabled, no pixel anywhere may pass the text-brightness test, so both caption and value are
    // drawn dimmed.
    cpu.setEnabled (false);
    const auto disabled = ts::snapshot (cpu, 84, 44, "footer-readout-cpu-disabled", juce::Colour (0xff0a0d0f));
    EXPECT_EQ (ts::countPixels (disabled, disabled.getBounds(), isText), 0);
}

TEST (EffectFooter, SlotsSpreadWithTheWidthAndKeepTheirSizes)
{
    // Each entry pairs a child with its rectangle in the 1648-pixel-wide design.
    EffectFooterControl footer;
    const struct
    {
        juce::Component* child;
        juce::Rectangle<int> design;
    } children[] = {
        { &footer.cpuReadout, { 12, 6, 84, 44 } },          { &footer.latencyReadout, { 104, 6, 100, 44 } },
        { &footer.sampleRateReadout, { 212, 6, 100, 44 } }, { &footer.inputMeters, { 366, 4, 459, 48 } },
        { &footer.outputMeters, { 845, 4, 432, 48 } },      { &footer.outputModeReadout, { 1290, 6, 162, 44 } },
        { &footer.oversampling, { 1464, 6, 72, 44 } },      { &footer.versionLabel, { 1536, 26, 100, 18 } },
    };
    EXPECT_EQ (footer.getSlotCount(), 8);

    for (const int width : { 1648, 3296, 824, 0 })
    {
        footer.setSize (width, 56);
        // Only x scales: width 3296 doubles every x (12 becomes 24) and 824 halves it (1290
        // becomes 645). Width 0 is expected to keep the design x, so the scale falls back to 1. y,
        // width and height never change.
        const double scale = width > 0 ? width / 1648.0 : 1.0;
        for (const auto& c : children)
        {
            const auto expectedX = (int) std::nearbyint (c.design.getX() * scale);
            EXPECT_EQ (c.child->getBounds(), c.design.withX (expectedX)) << "width " << width;
            // getSlotSpec keeps returning the design rectangle whatever the current size.
            EXPECT_EQ (footer.getSlotSpec (c.child), c.design);
        }
    }

    // Ties go to the even neighbour: 1290 * 0.5 = 645 exactly; 845 * 1.5 = 1267.5 -> 1268, 845 * 0.5 = 422.5 -> 422.
    footer.setSize (2472, 56);
    EXPECT_EQ (footer.outputMeters.getX(), 1268);
    footer.setSize (824, 56);
    EXPECT_EQ (footer.outputMeters.getX(), 422);
}

TEST (EffectFooter, ContentAreaVersionAndCaptions)
{
    EffectFooterControl footer;
    footer.setSize (1648, 56);
    // The content area is the footer inset by 12 horizontally and 6 vertically, so 1648 by 56
    // gives 1624 by 44. A footer smaller than the insets clamps to zero size at the same origin.
    EXPECT_EQ (footer.getContentArea(), juce::Rectangle<int> (12, 6, 1624, 44));
    footer.setSize (10, 8);
    EXPECT_EQ (footer.getContentArea(), juce::Rectangle<int> (12, 6, 0, 0));

    EXPECT_TRUE (footer.versionLabel.getText().isEmpty());
    // setVersionText prefixes a v; an empty string clears the label instead of showing a lone v.
    footer.setVersionText ("1.1.0");
    EXPECT_EQ (footer.versionLabel.getText(), "v1.1.0");
    footer.setVersionText ({});
    EXPECT_TRUE (footer.versionLabel.getText().isEmpty());

    // By default the mode knob is hidden, the mode is 1 (Stereo in the format table) and both
    // meter pairs report linked targets.
    EXPECT_FALSE (footer.outputModeReadout.getKnob().isVisible());
    EXPECT_EQ (footer.outputModeReadout.getMode(), 1);
    EXPECT_TRUE (footer.inputMeters.areTargetsLinked());
    EXPECT_TRUE (footer.outputMeters.areTargetsLinked());

    // Mid/side captions replace the L and R suffixes on both pairs, and switching back restores
    // them.
    footer.setMeterMidSideCaptions (true);
    EXPECT_EQ (footer.inputMeters.getCaption (0).getText(), "IN M");
    EXPECT_EQ (footer.inputMeters.getCaption (1).getText(), "IN S");
    EXPECT_EQ (footer.outputMeters.getCaption (0).getText(), "OUT M");
    EXPECT_EQ (footer.outputMeters.getCaption (1).getText(), "OUT S");
    footer.setMeterMidSideCaptions (false);
    EXPECT_EQ (footer.inputMeters.getCaption (1).getText(), "IN R");
    EXPECT_EQ (footer.outputMeters.getCaption (0).getText(), "OUT L");

    // The arguments go sample rate, latency, CPU. Each readout applies its own formatter, so 0 Hz
    // shows the 48.0 kHz fallback and 1000 is held at 999.9%.
    footer.setReadouts (0.0, 2.5, 1000.0f);
    EXPECT_EQ (footer.sampleRateReadout.getValueText(), "48.0 kHz");
    EXPECT_EQ (footer.latencyReadout.getValueText(), "2.5 ms");
    EXPECT_EQ (footer.cpuReadout.getValueText(), "999.9%");

    // This peak call makes the first output readout show CLIP instead of a number; resetMeterPeaks
    // returns that meter's clip state to 0.
    footer.setOutputMeterPeaks (1.0f, -3.0f, 1, 0);
    EXPECT_EQ (footer.outputMeters.getReadoutText (0), "CLIP");
    footer.resetMeterPeaks();
    EXPECT_EQ (footer.outputMeters.getMeter (0).getClipState(), 0);
}

TEST (EffectFooter, SnapshotWithMetersAtSeveralLevels)
{
    const struct
    {
        float inL, inR, outL, outR;
        int litInL, litInR, litOutL, litOutR;
        const char* name;
    } cases[] = {
        // 0 dB lights 19.2 -> 19 of 24 segments; -6 dB 16.8 -> 17; -20 dB 11.2 -> 11; silence none.
        { 1.0f, 0.5f, 0.1f, 0.0f, 19, 17, 11, 0, "footer-meters-mixed" },
        { 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0, "footer-meters-silent" },
        { 4.0f, 4.0f, 4.0f, 4.0f, 24, 24, 24, 24, "footer-meters-full" },
    };

    for (const auto& c : cases)
    {
        // A fresh footer per case, so nothing set by an earlier case can carry over.
        EffectFooterControl footer;
        footer.setReadouts (48000.0, 2.7, 12.5f);
        footer.setVersionText ("1.1.0");
        footer.setSize (1648, 56);
        footer.setMeterLevels (c.inL, c.inR, c.outL, c.outR);
        const auto image = ts::snapshot (footer, 1648, 56, c.name, juce::Colour (0xff0a0d0f));

        // Meter bounds are relative to their pair, so adding the pair's position gives footer
        // coordinates, which are the snapshot's pixel coordinates.
        const auto meterIn = [&] (MeterPair& pair, int index)
        { return pair.getMeter (index).getBounds() + pair.getPosition(); };
        EXPECT_EQ (litSegments (image, meterIn (footer.inputMeters, 0)), c.litInL) << c.name;
        EXPECT_EQ (litSegments (image, meterIn (footer.inputMeters, 1)), c.litInR) << c.name;
        EXPECT_EQ (litSegments (image, meterIn (footer.outputMeters, 0)), c.litOutL) << c.name;
        EXPECT_EQ (litSegments (image, meterIn (footer.outputMeters, 1)), c.litOutR) << c.name;
    }
}

namespace
{
// Wraps any readout to count paint calls, still painting through the base class so the window
// shows the real content.
template <typename Readout>
struct Counting : Readout
{
    int paints = 0;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        Readout::paint (g);
    }
};

// Lets the message loop run until no paint has come for a while.
template <typename Readout>
void settle (const Counting<Readout>& readout)
{
    // Runs at most 20 rounds of 150 ms (3 s in all). It returns after the first round in which the
    // count did not grow, so a readout that keeps repainting ends at the cap instead of hanging
    // the test.
    for (int i = 0; i < 20; ++i)
    {
        const auto before = readout.paints;
        ts::runMessageLoopFor (150);
        if (readout.paints == before)
            return;
    }
}

// Feeds the values one by one into a readout alone in a window; true where a value painted.
template <typename Readout, typename Setter>
std::vector<bool> paintsPerValue (Setter set, std::initializer_list<float> values)
{
    Counting<Readout> readout;
    // The window makes the readout visible on screen, so its repaint requests become paint calls.
    ts::ScopedDesktopWindow window (readout, 100, 44);
    // 12.3 is the baseline, and settling after it absorbs the first paint so only the later values
    // are counted.
    set (readout, 12.3f);
    settle (readout);
    std::vector<bool> painted;
    for (const auto value : values)
    {
        const auto before = readout.paints;
        set (readout, value);
        settle (readout);
        // True when at least one paint followed this value, however many.
        painted.push_back (readout.paints > before);
    }
    return painted;
}
} // namespace

TEST (FooterReadouts, RepaintOnlyWhenTheShownValueChangesInAWindow)
{
    // Braced auto deduces std::initializer_list<float>, the parameter type of paintsPerValue.
    // Against the 12.3 baseline, CPU 12.34 shows the same 12.3% and does not repaint, 12.4 and -5
    // (shown as 0.0%) do, and NaN shows 0.0% again.
    const auto values = { 12.34f, 12.34f, 12.4f, -5.0f, kNaN };
    // The CPU readout repaints when its text changes, the latency readout when its value does.
    EXPECT_EQ ((paintsPerValue<CpuUsageControl> ([] (auto& r, float v) { r.setCpuPercent (v); }, values)),
               (std::vector<bool> { false, false, true, true, false }));
    // Latency repaints for 12.34 against 12.3 though both show 12.3 ms, but not for NaN after -5,
    // which both read as 0.0 ms.
    EXPECT_EQ ((paintsPerValue<LatencyControl> ([] (auto& r, float v) { r.setLatencyMs (v); }, values)),
               (std::vector<bool> { true, false, true, true, false }));
}
