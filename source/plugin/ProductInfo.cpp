/*
 * Reads four product values from the JSON text compiled into the binary, each one from a fixed
 * path of nested objects. Any value that is missing, blank or unreadable keeps the default that
 * ProductInfo already holds. productInfo keeps the parsed result in a function-local static, so
 * the embedded text is parsed at most once.
 */
#include "plugin/ProductInfo.h"

#include <initializer_list>

namespace quenfold::trell::plugin::embedded
{
// resources/manifest.json, compiled in by the build.
extern const char manifest_json[];
extern const std::size_t manifest_jsonSize;
} // namespace quenfold::trell::plugin::embedded

namespace quenfold::trell::plugin
{
const juce::String eulaUrl { "https://www.quenfold.com/legal/eula" };

namespace
{
// Walks path one key at a time and gives an empty string as soon as a step lands on something that
// is not an object. For example, with {"plugin":"x"} the path plugin, version stops at "x"; a
// missing key gives a void var, and its text is empty.
juce::String textAt (const juce::var& root, std::initializer_list<const char*> path)
{
    auto value = root;

    for (const auto* step : path)
    {
        if (! value.isObject())
            return {};

        value = value.getProperty (juce::Identifier (step), juce::var());
    }

    return value.toString().trim();
}

// Leaves the default in place for an empty value, so a blank or absent entry never clears a field.
void takeIfNotEmpty (juce::String& field, const juce::String& value)
{
    if (value.isNotEmpty())
        field = value;
}
} // namespace

ProductInfo parseProductInfo (const juce::String& jsonText)
{
    ProductInfo info;
    // Text that does not parse gives a void var, so every lookup below is empty and all four
    // defaults stay.
    const auto root = juce::JSON::parse (jsonText);

    takeIfNotEmpty (info.version, textAt (root, { "plugin", "version" }));
    takeIfNotEmpty (info.websiteUrl, textAt (root, { "resources", "websiteUrl" }));
    takeIfNotEmpty (info.quickStartUrl, textAt (root, { "resources", "quickStartUrl" }));
    takeIfNotEmpty (info.userManualUrl, textAt (root, { "resources", "userManualUrl" }));
    return info;
}

ProductInfo readProductInfo()
{
    // The byte count is passed explicitly, so the embedded array does not have to end in a zero
    // byte.
    return parseProductInfo (
        juce::String::fromUTF8 (embedded::manifest_json, static_cast<int> (embedded::manifest_jsonSize)));
}

const ProductInfo& productInfo()
{
    // A function-local static is initialised once, even when it is first reached from several
    // threads.
    static const ProductInfo info = readProductInfo();
    return info;
}
} // namespace quenfold::trell::plugin
