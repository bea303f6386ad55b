#pragma once

#include <cstddef>
#include <string_view>

// Checks for text from outside (a host, a file) before any JUCE string is made of it. JUCE's own
// check lets a lead byte take any bytes after it, and its strings then step over their terminator;
// its UTF-16 reading pairs a lone surrogate with whatever unit follows. Header-only, so that the
// framework's VST3 wrapper can use it too.
namespace quenfold::trell::text
{
// Whether bytes are well-formed UTF-8: each lead byte followed by as many 10xxxxxx bytes as it
// announces, no overlong form, no surrogate, nothing above U+10FFFF. Nothing past the view is read.
constexpr bool isWellFormedUtf8 (std::string_view bytes) noexcept
{
    std::size_t i = 0;
    while (i < bytes.size())
    {
        const auto lead = static_cast<unsigned char> (bytes[i]);
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The length a lead byte announces, and the range its second byte must lie in (narrower
        // than 80..bf where the shortest form, the surrogates or U+10FFFF would be passed).
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
            length = 3;
        else if (lead >= 0xf0 && lead <= 0xf4)
            length = 4;
        else
            return false;
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
        else if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;

        if (bytes.size() - i < length)
            return false;
        const auto second = static_cast<unsigned char> (bytes[i + 1]);
        if (second < low || second > high)
            return false;
        for (std::size_t k = 2; k < length; ++k)
            if ((static_cast<unsigned char> (bytes[i + k]) & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// Whether zero-terminated UTF-16 pairs every surrogate: a high one (d800..dbff) directly followed
// by a low one (dc00..dfff), and no low one alone. Nothing past the terminator is read.
constexpr bool isWellFormedUtf16 (const char16_t* units) noexcept
{
    if (units == nullptr)
        return false;
    for (; *units != 0; ++units)
    {
        const auto unit = static_cast<unsigned> (*units);
        if (unit >= 0xdc00 && unit <= 0xdfff)
            return false;
        if (unit >= 0xd800 && unit <= 0xdbff)
        {
            const auto next = static_cast<unsigned> (units[1]);
            if (next < 0xdc00 || next > 0xdfff)
                return false;
            ++units;
        }
    }
    return true;
}
} // namespace quenfold::trell::text
