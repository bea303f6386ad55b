#include <gtest/gtest.h>

#include "processor/WellFormedText.h"

#include <string>
#include <string_view>

using namespace quenfold::trell;

TEST (WellFormedText, Utf8)
{
    using namespace std::string_literals;
    struct Case
    {
        std::string bytes;
        bool wellFormed;
    };
    const Case cases[] = {
        { "", true },
        { "6.0:1", true },
        { std::string ("+3.5\xc2\xa0") + "dB", true }, // no-break space
        { "Caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x8e\x9b", true },
        { "\xed\x9f\xbf", true }, // U+D7FF, below the surrogates
        { "\xee\x80\x80", true }, // U+E000, above them
        { "\xf4\x8f\xbf\xbf", true }, // U+10FFFF
        { "a\0b"s, true },
        { "\xff", false },
        { "\xc3", false }, // a lead byte at the end
        { "\xe2\x82", false }, // a character cut short
        { "On\xc3", false }, // "On" cut inside a character
        { "\xdd\xdd", false }, // a lead byte where a continuation belongs
        { "\xdd\xdd\xdd", false },
        { std::string (26, '\xdd'), false },
        { "\xdd\x41", false },
        { "Caf\xe9 Bright", false }, // Latin-1
        { "6\x80", false }, // a continuation byte alone
        { "\xc0\xaf", false }, // overlong "/"
        { "\xc1\xbf", false },
        { "\xe0\x80\xaf", false },
        { "\xe0\x9f\xbf", false },
        { "\xf0\x80\x80\x80\x41", false },
        { "\xf0\x8f\xbf\xbf", false },
        { "\xed\xa0\x80", false }, // a surrogate, U+D800
        { "\xed\xbf\xbf", false },
        { "\xf4\x90\x80\x80", false }, // U+110000
        { "\xf5\x80\x80\x80", false },
        { "\xf8\x88\x80\x80\x80", false },
        { "\xe2\x82\x41", false },
        { "\xf0\x9f\x8e", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (text::isWellFormedUtf8 (c.bytes), c.wellFormed) << testing::PrintToString (c.bytes);

    // Only the bytes in view count: a character cut by the view's end is cut.
    const std::string whole = "ab\xc3\xa9";
    EXPECT_FALSE (text::isWellFormedUtf8 (std::string_view (whole).substr (0, 3)));
}

TEST (WellFormedText, Utf16)
{
    struct Case
    {
        std::u16string units;
        bool wellFormed;
    };
    const Case cases[] = {
        { u"", true },
        { u"Invert", true },
        { u"6.0:1 \u2713", true },
        { u"\U0001F39B", true }, // a surrogate pair
        { u"\uD7FF\uE000\uFFFF", true },
        { std::u16string { 0xD800 }, false }, // high surrogate at the end
        { std::u16string { u'O', u'n', 0xD83C }, false },
        { std::u16string { 0xDC00 }, false }, // low surrogate alone
        { std::u16string { 0xDC00, 0xDC00 }, false }, // what the framework reads as U+110000
        { std::u16string { 0xDFFF, 0xFFFF }, false },
        { std::u16string { 0xD800, 0xE000 }, false }, // what it reads as U+10400
        { std::u16string { 0xD800, u'x' }, false },
        { std::u16string { 0xD800, 0xD800, 0xDC00 }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (text::isWellFormedUtf16 (c.units.c_str()), c.wellFormed) << testing::PrintToString (c.units);
    EXPECT_FALSE (text::isWellFormedUtf16 (nullptr));
}
