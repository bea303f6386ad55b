/*
 * Returns the plug-in's CLAP descriptor, one static object built on first call, so every call
 * yields the same reference.
 */
#include "host/clap/ClapDescriptor.h"

namespace quenfold::trell::host
{
const clap_plugin_descriptor_t& getClapDescriptor() noexcept
{
    // The trailing null ends the feature list.
    static const char* const features[] = { "audio-effect", "equalizer", "compressor", nullptr };

    static const clap_plugin_descriptor_t descriptor {
        CLAP_VERSION_INIT,
        "com.quenfold.velmorachannelstrip",
        "VelmoraChannelStrip",
        "Quenfold",
        "https://www.quenfold.com",
        "",
        "",
        "1.1.0",
        "VelmoraChannelStrip",
        const_cast<const char**> (features),
    };
    return descriptor;
}
} // namespace quenfold::trell::host
