/*
 * Tests for the product information and the editor menu. Product information is read once from the
 * shipped JSON, and each field falls back to its default when it is missing, blank or unreadable.
 * The menu items are built from that information, and the handler for a chosen item resets or
 * opens links and reports that the menu should close.
 */
#include <gtest/gtest.h>

#include "plugin/EditorMenu.h"

using namespace quenfold::trell::plugin;
using quenfold::vantel::controls::MenuItem;

TEST (ProductInformation, ShippedTextGivesTheReleaseVersionAndItsLinks)
{
    // The shipped text must give the release version and three https links, and the quick-start
    // and manual links must differ.
    const auto info = readProductInfo();
    EXPECT_EQ (info.version, "1.1.0");
    EXPECT_TRUE (info.websiteUrl.startsWith ("https://"));
    EXPECT_TRUE (info.quickStartUrl.startsWith ("https://"));
    EXPECT_TRUE (info.userManualUrl.startsWith ("https://"));
    EXPECT_NE (info.quickStartUrl, info.userManualUrl);

    // productInfo returns the same object on every call, so the text is parsed only once.
    EXPECT_EQ (&productInfo(), &productInfo()) << "read once";
    EXPECT_EQ (productInfo().version, "1.1.0");
}

TEST (ProductInformation, MissingBlankOrUnreadableValuesKeepTheirDefaults)
{
    const ProductInfo defaults;
    EXPECT_EQ (defaults.version, "1.0.0");

    struct Case
    {
        const char* what;
        const char* json;
        const char* version;
        const char* manual;
    };

    // A null manual means the default manual URL is expected. The first case also shows that the
    // version is trimmed of surrounding spaces.
    const Case cases[] = {
        { "all present", R"({"plugin":{"version":" 2.0.1 "},"resources":{"userManualUrl":"https://m"}})", "2.0.1",
          "https://m" },
        { "version missing", R"({"plugin":{"name":"X"},"resources":{}})", "1.0.0", nullptr },
        { "version blank", R"({"plugin":{"version":"   "}})", "1.0.0", nullptr },
        { "plugin not an object", R"({"plugin":"1.1.0","resources":[1,2]})", "1.0.0", nullptr },
        { "not JSON", "this is not JSON", "1.0.0", nullptr },
        { "empty", "", "1.0.0", nullptr },
        { "truncated", R"({"plugin":{"version":"1.)", "1.0.0", nullptr },
    };

    for (const auto& c : cases)
    {
        const auto info = parseProductInfo (c.json);
        EXPECT_EQ (info.version, c.version) << c.what;
        // Every field falls back on its own: a valid manual URL still counts when the version is
        // missing, and the other links stay at their defaults in every case.
        EXPECT_EQ (info.userManualUrl, c.manual != nullptr ? juce::String (c.manual) : defaults.userManualUrl)
            << c.what;
        EXPECT_EQ (info.websiteUrl, defaults.websiteUrl) << c.what;
        EXPECT_EQ (info.quickStartUrl, defaults.quickStartUrl) << c.what;
    }
}

TEST (EditorMenu, ListsProductResetLinksAndVersion)
{
    ProductInfo info;
    info.version = "1.1.0";
    info.userManualUrl = "https://manual";
    info.quickStartUrl = "https://quick";
    info.websiteUrl = "https://site";

    const auto items = makeEditorMenuItems (info);

    struct Expected
    {
        const char* id;
        int kind;
        const char* label;
        const char* description;
        const char* url;
    };

    // The expected rows appear in menu order. A null description or URL means that field is not
    // compared here; the website description and the EULA link are checked separately below.
    const Expected expected[] = {
        { "product", MenuItem::header, "VelmoraChannelStrip", "", "" },
        { "reset", MenuItem::action, "Reset to Init", "Restore all parameters to defaults.", "" },
        { "sep", MenuItem::separator, "", "", "" },
        { "manual", MenuItem::link, "User Manual", "Open the manual.", "https://manual" },
        { "quickstart", MenuItem::link, "Quick Start", "Open the quick start guide.", "https://quick" },
        { "website", MenuItem::link, "Quenfold Website", nullptr, "https://site" },
        { "eula", MenuItem::link, "EULA", "View the End User License Agreement", nullptr },
        { "about", MenuItem::infoRow, "VelmoraChannelStrip v1.1.0", "Version 1.1.0", "" },
    };

    ASSERT_EQ (items.size(), std::size (expected));

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        const auto& e = expected[i];
        EXPECT_EQ (item.id, e.id) << i;
        EXPECT_EQ (item.kind, e.kind) << i;
        EXPECT_EQ (item.label, e.label) << i;
        if (e.description != nullptr)
        {
            EXPECT_EQ (item.description, e.description) << i;
        }
        if (e.url != nullptr)
        {
            EXPECT_EQ (item.url, e.url) << i;
        }
        EXPECT_TRUE (item.enabled) << i;
        EXPECT_FALSE (item.checked || item.destructive) << i;
        // The EULA row is the only one in the "Legal" group. Every other row has an empty group.
        EXPECT_EQ (item.group, item.id == "eula" ? "Legal" : "") << i;
    }

    EXPECT_TRUE (items[5].description.isNotEmpty());
    EXPECT_EQ (items[6].url, eulaUrl);
    EXPECT_TRUE (eulaUrl.startsWith ("https://"));

    // An empty JSON object keeps the default version, so the last row's label ends with the
    // default version.
    EXPECT_TRUE (makeEditorMenuItems (parseProductInfo ("{}")).back().label.endsWith (" v1.0.0"));
}

TEST (EditorMenu, ChoosingAnItemResetsOrOpensItsLinkAndAlwaysCloses)
{
    const auto items = makeEditorMenuItems (ProductInfo {});
    int resets = 0;
    juce::StringArray opened;
    const auto reset = [&] { ++resets; };
    const auto open = [&] (const juce::String& url) { opened.add (url); };

    // Every item, including the header, separator and info rows, returns false so that the menu
    // closes.
    for (const auto& item : items)
        EXPECT_FALSE (handleEditorMenuItem (item, reset, open)) << item.id;

    // Reset fires once, for the reset row only. Links open in menu order: manual, quick start,
    // website, then the EULA.
    EXPECT_EQ (resets, 1);
    const juce::StringArray links { items[3].url, items[4].url, items[5].url, eulaUrl };
    EXPECT_EQ (opened, links);

    MenuItem emptyLink;
    emptyLink.id = "x";
    emptyLink.kind = MenuItem::link;
    // A link row with an empty URL opens nothing, so the count stays at four.
    EXPECT_FALSE (handleEditorMenuItem (emptyLink, reset, open));
    EXPECT_EQ (opened.size(), 4);

    // Without effects nothing happens and nothing breaks.
    EXPECT_FALSE (handleEditorMenuItem (items[1], {}, {}));
    EXPECT_FALSE (handleEditorMenuItem (items[3], {}, {}));
}
