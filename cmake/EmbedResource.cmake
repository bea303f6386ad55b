# Turns a resource file into a C++ source holding its bytes, so the program carries it without
# files beside it. Run as a script:
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAMESPACE=<a::b> -DSYMBOL=<name> -P EmbedResource.cmake
# The source defines <NAMESPACE>::<SYMBOL> (const char[]) and <SYMBOL>Size (the byte count, without
# the terminating zero the array adds).
file(READ "${INPUT}" bytes HEX)
get_filename_component(input_name "${INPUT}" NAME)
string(LENGTH "${bytes}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${input_name}; do not edit.
#include <cstddef>

namespace ${NAMESPACE}
{
extern const char ${SYMBOL}[];
extern const std::size_t ${SYMBOL}Size;
const char ${SYMBOL}[] = {
    ${body}'\\0'
};
const std::size_t ${SYMBOL}Size = ${size};
}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
