#pragma once

#include <cstddef>

// Resources compiled into the toolkit from resources/ (see source/vantel/CMakeLists.txt).
namespace quenfold::vantel::embedded
{
// The brand logo as SVG text.
extern const char logoSvg[];
extern const std::size_t logoSvgSize;
} // namespace quenfold::vantel::embedded
