#pragma once

#include <juce_graphics/juce_graphics.h>

// Free painters that give the toolkit its look. They keep no state apart from the two cached
// texture tiles, and draw nothing for an empty rectangle (width or height of 0 or less).
namespace quenfold::vantel::primitives
{
void drawRaisedPanel (juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour base, float cornerRadius);
void drawInsetPanel (juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour base, float cornerRadius);
void drawEdgeShade (juce::Graphics& g, juce::Rectangle<float> rect, float cornerRadius);
void drawTopLeftHighlight (juce::Graphics& g, juce::Rectangle<float> rect, float cornerRadius, float alpha);
void drawInnerShadow (juce::Graphics& g, juce::Rectangle<float> rect, float cornerRadius, float strength);
void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour colour, float cornerRadius,
                    float intensity);
void drawRadialGlow (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float intensity);
void drawGlossyOrb (juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour top, juce::Colour bottom);
void drawChipBackground (juce::Graphics& g, juce::Rectangle<float> rect, bool active, juce::Colour accent,
                         float cornerRadius);
void drawMeterWell (juce::Graphics& g, juce::Rectangle<float> rect, float cornerRadius);
void drawNoiseTexture (juce::Graphics& g, juce::Rectangle<float> rect, float cornerRadius, float opacity);
void drawBrushedTexture (juce::Graphics& g, juce::Rectangle<float> rect, float cornerRadius, float opacity);
void clipToRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> rect, float cornerRadius);
void drawRaisedFrame (juce::Graphics& g, juce::Rectangle<float> rect, float cornerRadius);
void drawInsetFrame (juce::Graphics& g, juce::Rectangle<float> rect, float cornerRadius);
void drawPanelTitle (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour accent,
                     float fontHeight, bool separator);
void drawVerticalGroove (juce::Graphics& g, float x, float top, float bottom);

// The texture tiles (opaque greys): made once and kept in the framework's image cache, made again
// when the cache has let them go. The make functions always generate a fresh tile.
juce::Image brushedTextureTile();
juce::Image noiseTextureTile();
juce::Image makeBrushedTextureTile();
juce::Image makeNoiseTextureTile();
} // namespace quenfold::vantel::primitives
