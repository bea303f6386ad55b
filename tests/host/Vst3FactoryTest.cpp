// The module's exports, factory information and class entries, read through the VST3 factory
// interfaces as a host's scanner reads them.
#include "host/Vst3Host.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

namespace
{
using namespace Steinberg;

// Turns a null-terminated UTF-16 string from the wide class info into a juce::String, so the
// unicode fields can be compared with plain literals.
juce::String fromWide (const char16* text)
{
    // The cast only relabels the pointer, since both sides are 16-bit code units; no length is
    // passed, so the text is read up to its terminator.
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

// The module stays loaded for the whole run, entered once, as a host keeps it.
struct Module
{
    // Opens the module with dlopen instead of through JUCE, so the raw exports themselves can be
    // checked; on any failure the members keep their null or false defaults, which the tests then
    // report.
    Module()
    {
        const auto path = velmora::test::builtVst3Bundle()
                              .getChildFile ("Contents/x86_64-linux/VelmoraChannelStrip.so")
                              .getFullPathName()
                              .toStdString();
        // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here rather
        // than in a later call; RTLD_LOCAL keeps the module's symbols out of the global namespace.
        handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // Returning here leaves factory null, so each later test stops at its factory assertion
        // instead of calling through a null pointer.
        if (handle == nullptr)
            return;
        using EntryFunction = bool (*) (void*);
        using FactoryFunction = IPluginFactory* (*) ();
        // ModuleEntry receives the handle and must return true before the factory is asked for; if
        // it is missing or fails, factory stays null while getFactory may still be set for the
        // export test.
        auto entry = reinterpret_cast<EntryFunction> (dlsym (handle, "ModuleEntry"));
        getFactory = reinterpret_cast<FactoryFunction> (dlsym (handle, "GetPluginFactory"));
        // ModuleExit is only looked up, never called, because the module is kept loaded until the
        // process ends.
        hasExit = dlsym (handle, "ModuleExit") != nullptr;
        if (entry != nullptr && entry (handle) && getFactory != nullptr)
            factory = getFactory();
    }

    // A function-local static builds the module once, on first use by any test, and its
    // initialisation is thread-safe.
    static Module& get()
    {
        static Module module;
        return module;
    }

    void* handle = nullptr;
    IPluginFactory* (*getFactory)() = nullptr;
    bool hasExit = false;
    IPluginFactory* factory = nullptr;
};

struct ExpectedClass
{
    FUID cid;
    const char* category;
};

// The order must match the factory's class indices, since the loop below reads entry i against
// class i.
const ExpectedClass expectedClasses[] {
    { FUID (0xABCDEF01, 0x9182FAEB, 'Qnfd', 'Vmcs'), "Audio Module Class" },
    { FUID (0xABCDEF01, 0x1234ABCD, 'Qnfd', 'Vmcs'), "Component Controller Class" },
};
} // namespace

TEST (Vst3Factory, ModuleExportsTheEntryPointsAHostLooksFor)
{
    auto& module = Module::get();
    ASSERT_NE (module.handle, nullptr) << dlerror();
    EXPECT_NE (module.getFactory, nullptr);
    EXPECT_TRUE (module.hasExit);
    ASSERT_NE (module.factory, nullptr);
}

TEST (Vst3Factory, FactoryInformationNamesTheMaker)
{
    auto* factory = Module::get().factory;
    ASSERT_NE (factory, nullptr);
    PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Quenfold");
    // Only the shape of the URL and address is checked, not their contents.
    EXPECT_TRUE (juce::URL::isProbablyAWebsiteURL (info.url)) << info.url;
    EXPECT_TRUE (juce::URL::isProbablyAnEmailAddress (info.email)) << info.email;
    // Exactly kUnicode: no other factory flag may be set.
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
}

TEST (Vst3Factory, ClassEntriesInAllThreeForms)
{
    auto* factory = Module::get().factory;
    ASSERT_NE (factory, nullptr);
    // At least two classes are required, but only the first two are compared.
    ASSERT_GE (factory->countClasses(), 2);

    IPluginFactory3* factory3 = nullptr;
    // On success queryInterface adds a reference, which the release after the loop gives back.
    ASSERT_EQ (factory->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&factory3)), kResultOk);
    ASSERT_NE (factory3, nullptr);

    // Each class is read through all three info forms, and every form must agree on id,
    // cardinality and category.
    for (int32 i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        const auto& expected = expectedClasses[i];

        PClassInfo basic {};
        ASSERT_EQ (factory->getClassInfo (i, &basic), kResultOk);
        // fromTUID wraps the raw 16-byte id in a FUID so it can be compared with ==.
        EXPECT_EQ (FUID::fromTUID (basic.cid), expected.cid);
        EXPECT_EQ (basic.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ (basic.category, expected.category);
        EXPECT_STREQ (basic.name, "VelmoraChannelStrip");

        PClassInfo2 info {};
        ASSERT_EQ (factory3->getClassInfo2 (i, &info), kResultOk);
        EXPECT_EQ (FUID::fromTUID (info.cid), expected.cid);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ (info.category, expected.category);
        EXPECT_STREQ (info.name, "VelmoraChannelStrip");
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_STREQ (info.subCategories, "Fx|Dynamics|EQ");
        EXPECT_STREQ (info.vendor, "Quenfold");
        EXPECT_STREQ (info.version, "1.1.0");
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.12");

        // In the wide form only name, vendor, version and sdkVersion are UTF-16; category and
        // subCategories stay 8-bit, hence fromWide on just those four.
        PClassInfoW wide {};
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &wide), kResultOk);
        EXPECT_EQ (FUID::fromTUID (wide.cid), expected.cid);
        EXPECT_EQ (wide.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ (wide.category, expected.category);
        EXPECT_EQ (fromWide (wide.name), "VelmoraChannelStrip");
        EXPECT_EQ (wide.classFlags, 0u);
        EXPECT_STREQ (wide.subCategories, "Fx|Dynamics|EQ");
        EXPECT_EQ (fromWide (wide.vendor), "Quenfold");
        EXPECT_EQ (fromWide (wide.version), "1.1.0");
        EXPECT_EQ (fromWide (wide.sdkVersion), "VST 3.7.12");
    }
    factory3->release();
}

// Reads the bundle the way JUCE's own scanner does, which must report exactly one description for
// it.
TEST (Vst3Factory, ScannerSeesOneEffect)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, velmora::test::builtVst3Bundle().getFullPathName());
    ASSERT_EQ (descriptions.size(), 1);
    const auto& description = *descriptions[0];
    EXPECT_EQ (description.name, "VelmoraChannelStrip");
    EXPECT_EQ (description.manufacturerName, "Quenfold");
    EXPECT_EQ (description.version, "1.1.0");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.category, "Fx|Dynamics|EQ");
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}
