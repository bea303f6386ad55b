// The module's exported entry: the plug-in factory and the JUCE runtime every instance lives in.

// The plug-in message thread below needs the X11 window system declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "host/clap/ClapDescriptor.h"
#include "host/clap/ClapPluginWrapper.h"
#include "host/clap/ScopedMessageThreadLock.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstdio>
#include <cstring>

#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>

namespace quenfold::trell::host
{
namespace
{
// Started before the processor is created and stopped after it is gone. As in JUCE's own Linux
// plug-in clients, the message loop runs on a thread of its own until a host drives it.
struct JuceRuntime
{
    juce::ScopedJuceInitialiser_GUI initialiser;
#if JUCE_LINUX || JUCE_BSD
    juce::SharedResourcePointer<juce::detail::MessageThread> messageThread;
#endif
};

// The processor starts timers in its constructor that JUCE's message thread runs at once; that
// thread waits until the processor is whole.
std::unique_ptr<juce::AudioProcessor> createProcessor()
{
    const ScopedMessageThreadLock lock;
    return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
}

class ModulePluginInstance final : private JuceRuntime, public ClapPluginWrapper
{
public:
    explicit ModulePluginInstance (const clap_host_t* host)
        : ClapPluginWrapper (host, getClapDescriptor(), createProcessor())
    {
    }
};

uint32_t getPluginCount (const clap_plugin_factory_t*)
{
    return 1;
}

const clap_plugin_descriptor_t* getPluginDescriptor (const clap_plugin_factory_t*, uint32_t)
{
    return &getClapDescriptor();
}

const clap_plugin_t* createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId)
{
    if (pluginId == nullptr || std::strcmp (pluginId, getClapDescriptor().id) != 0)
    {
        std::printf ("VelmoraChannelStrip: no plug-in with the id \"%s\" in this module\n",
                     pluginId != nullptr ? pluginId : "");
        std::fflush (stdout);
        return nullptr;
    }
    if (host == nullptr || ! clap_version_is_compatible (host->clap_version))
        return nullptr;

    auto* instance = new ModulePluginInstance (host);
    return instance->getClapPlugin();
}

const clap_plugin_factory_t pluginFactory { getPluginCount, getPluginDescriptor, createPlugin };

bool entryInit (const char*)
{
    return true;
}

void entryDeinit() {}

const void* entryGetFactory (const char* factoryId)
{
    if (factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0)
        return &pluginFactory;
    return nullptr;
}
} // namespace
} // namespace quenfold::trell::host

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    CLAP_VERSION_INIT,
    quenfold::trell::host::entryInit,
    quenfold::trell::host::entryDeinit,
    quenfold::trell::host::entryGetFactory,
};
