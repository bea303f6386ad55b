#pragma once

#include <clap/plugin.h>

namespace quenfold::trell::host
{
// The plug-in's identity towards CLAP hosts.
const clap_plugin_descriptor_t& getClapDescriptor() noexcept;
} // namespace quenfold::trell::host
