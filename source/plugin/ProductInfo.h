#pragma once

#include <juce_core/juce_core.h>

namespace quenfold::trell::plugin
{
// What the editor shows from the product information embedded in the plug-in. Every field keeps
// its built-in value when the text lacks it.
struct ProductInfo
{
    juce::String version { "1.0.0" };
    juce::String websiteUrl { "https://www.quenfold.com" };
    juce::String quickStartUrl { "https://www.quenfold.com/products/velmora-channel-strip/quick-start" };
    juce::String userManualUrl { "https://www.quenfold.com/products/velmora-channel-strip/user-manual" };
};

// The maker's licence agreement; not part of the product information.
extern const juce::String eulaUrl;

// Reads the four values from a product information text; anything that does not parse, is
// missing or is blank keeps its built-in value.
ProductInfo parseProductInfo (const juce::String& jsonText);

// parseProductInfo of the embedded text.
ProductInfo readProductInfo();

// The embedded product information, read once on first use.
const ProductInfo& productInfo();
} // namespace quenfold::trell::plugin
