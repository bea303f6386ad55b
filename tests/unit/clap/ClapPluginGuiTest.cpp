// The CLAP wrapper's editor window in-process, around a small processor whose editor has known
// limits: creation and release of the editor, sizes towards the host, embedding and the host's
// resize requests.

#include "host/clap/ClapPluginGui.h"
#include "host/clap/ClapDescriptor.h"
#include "host/clap/ClapPluginWrapper.h"
#include "plugin/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/ClapTestHost.h"
#include "support/MessagePump.h"
#include "vantel/Theme.h"
#include "vantel/controls/PresetBrowserPopup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velmora::test
{
// HostWindow calls this before putting its component on the desktop.
void tolerateXErrors();
}

namespace
{
using quenfold::trell::host::ClapPluginGui;
using quenfold::trell::host::ClapPluginWrapper;
using quenfold::trell::host::getClapDescriptor;
using namespace velmora::test;

using Size = std::pair<uint32_t, uint32_t>;

// 800 x 500, resizable between 400 x 250 and 1600 x 1000 at 8:5, or fixed.
class SizedEditor final : public juce::AudioProcessorEditor
{
public:
    // The limits and the 1.6 ratio are set before setSize, so the 800 x 500 start is taken under
    // them. The alive counter goes up here and down in the destructor, so tests can check that the
    // wrapper released every editor it made.
    SizedEditor (juce::AudioProcessor& p, bool resizable)
        : juce::AudioProcessorEditor (p)
    {
        ++alive;
        if (resizable)
        {
            setResizeLimits (400, 250, 1600, 1000);
            getConstrainer()->setFixedAspectRatio (1.6);
        }
        else
        {
            setResizable (false, false);
        }
        setSize (800, 500);
    }

    ~SizedEditor() override { --alive; }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

    static inline int alive = 0;
};

// A processor with a stereo input and output that does no processing. Whether it has an editor,
// and whether that editor is resizable, comes from Options, so the wrapper can be driven with
// editors of known sizes.
class EditorProcessor final : public juce::AudioProcessor
{
public:
    struct Options
    {
        bool hasEditor = true;
        bool resizable = true;
        // Set on destruction: whether the destroying thread held JUCE's message thread off.
        std::atomic<bool>* destroyedUnderLock = nullptr;
    };

    explicit EditorProcessor (Options optionsToUse)
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        , options (optionsToUse)
    {
    }

    // The check is made in the destructor, so it reports on the very thread that destroys the
    // processor.
    ~EditorProcessor() override
    {
        if (options.destroyedUnderLock != nullptr)
            *options.destroyedUnderLock = juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();
    }

    const juce::String getName() const override { return "Editor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return new SizedEditor (*this, options.resizable); }
    // With hasEditor false, the first test expects the wrapper to offer no GUI extension at all.
    bool hasEditor() const override { return options.hasEditor; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    Options options;
};

// Each test starts with a default-options plug-in that is already initialised and has its GUI
// extension fetched. TearDown destroys the wrapper and requires that no SizedEditor outlives it.
struct ClapGui : ::testing::Test
{
    void SetUp() override { makePlugin ({}); }

    void TearDown() override
    {
        wrapper.reset();
        EXPECT_EQ (SizedEditor::alive, 0);
    }

    // The old wrapper goes first, so the previous processor and editor are gone before new ones
    // are made. processor is a raw pointer to the object now owned by wrapper and is valid only
    // while wrapper lives. gui is null when the processor has no editor.
    void makePlugin (EditorProcessor::Options options)
    {
        wrapper.reset();
        auto owned = std::make_unique<EditorProcessor> (options);
        processor = owned.get();
        wrapper = std::make_unique<ClapPluginWrapper> (host.get(), getClapDescriptor(), std::move (owned));
        plugin = wrapper->getClapPlugin();
        ASSERT_TRUE (plugin->init (plugin));
        gui = static_cast<const clap_plugin_gui_t*> (plugin->get_extension (plugin, CLAP_EXT_GUI));
    }

    // A false result from get_size fails the test, and 0 x 0 is returned then.
    Size size() const
    {
        Size result { 0, 0 };
        EXPECT_TRUE (gui->get_size (plugin, &result.first, &result.second));
        return result;
    }

    // adjust_size writes into the copy it is given, and the copy is returned.
    Size adjusted (Size wanted) const
    {
        EXPECT_TRUE (gui->adjust_size (plugin, &wanted.first, &wanted.second));
        return wanted;
    }

    // A top-level window of the host's, as the window system knows it.
    struct HostWindow
    {
        // The 1800 x 1200 area is larger than the largest host-side size used at scale 1. Adding
        // the component to the desktop gives it a native peer whose handle can be embedded into.
        HostWindow()
        {
            velmora::test::tolerateXErrors();
            component.setSize (1800, 1200);
            component.addToDesktop (0);
            component.setVisible (true);
        }

        clap_window_t window() const
        {
            clap_window_t w {};
            w.api = CLAP_WINDOW_API_X11;
            // On X11 the peer's native handle is the window id, cast through uintptr_t to CLAP's
            // window type.
            w.x11 = (clap_xwnd) reinterpret_cast<uintptr_t> (component.getWindowHandle());
            return w;
        }

        juce::Component component;
    };

    // Null whenever no GUI has been created or after it was destroyed.
    juce::AudioProcessorEditor* editor() const { return processor->getActiveEditor(); }

    // Members are destroyed in reverse order, so wrapper goes before the host it was given.
    TestHost host;
    EditorProcessor* processor = nullptr;
    std::unique_ptr<ClapPluginWrapper> wrapper;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
};

// Only an embedded X11 window is offered. Floating X11, Wayland, Win32, and empty or null API
// strings are refused by both is_api_supported and create, and a refused create leaves no editor.
// destroy runs every round, including after a refused create.
TEST_F (ClapGui, OffersEmbeddingIntoAnX11WindowOnly)
{
    ASSERT_NE (gui, nullptr);
    struct Case
    {
        const char* api;
        bool floating;
        bool supported;
    };
    for (const auto& c : { Case { CLAP_WINDOW_API_X11, false, true }, Case { CLAP_WINDOW_API_X11, true, false },
                           Case { CLAP_WINDOW_API_WAYLAND, false, false }, Case { CLAP_WINDOW_API_WIN32, false, false },
                           Case { "", false, false }, Case { nullptr, false, false } })
    {
        SCOPED_TRACE (juce::String (c.api != nullptr ? c.api : "null") + (c.floating ? " floating" : " embedded"));
        EXPECT_EQ (gui->is_api_supported (plugin, c.api, c.floating), c.supported);
        EXPECT_EQ (gui->create (plugin, c.api, c.floating), c.supported);
        EXPECT_EQ (editor() != nullptr, c.supported);
        gui->destroy (plugin);
    }

    // Both outputs start at values the call must overwrite: floating is true here and must come
    // back false.
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (plugin, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);

    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    // set_transient is meant for floating windows, which are never offered here, so it returns
    // false.
    EXPECT_FALSE (gui->set_transient (plugin, &window));

    // Only hasEditor is set; resizable keeps its default of true.
    makePlugin ({ .hasEditor = false });
    EXPECT_EQ (plugin->get_extension (plugin, CLAP_EXT_GUI), nullptr);
}

// Two rounds show that create works again after destroy. Before create, get_size fails even with
// null pointers. After destroy, get_size and set_size both fail. The final destroy runs with no
// editor left.
TEST_F (ClapGui, CreateMakesTheProcessorsEditorAndDestroyReleasesIt)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        EXPECT_FALSE (gui->get_size (plugin, nullptr, nullptr));
        ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_NE (editor(), nullptr);
        EXPECT_EQ (SizedEditor::alive, 1);
        EXPECT_EQ (size(), Size (800, 500));

        // One editor at a time.
        EXPECT_FALSE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_EQ (SizedEditor::alive, 1);

        // Never embedded: nothing to show, and it goes all the same.
        EXPECT_FALSE (gui->show (plugin));
        gui->destroy (plugin);
        EXPECT_EQ (editor(), nullptr);
        EXPECT_EQ (SizedEditor::alive, 0);
        Size none;
        EXPECT_FALSE (gui->get_size (plugin, &none.first, &none.second));
        EXPECT_FALSE (gui->set_size (plugin, 800, 500));
    }
    gui->destroy (plugin);
}

TEST_F (ClapGui, HostSizesFollowTheEditorsLimitsAndAspectRatio)
{
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_TRUE (gui->can_resize (plugin));

    // The 1.6 ratio is reported to the host reduced to whole numbers, 8:5.
    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui->get_resize_hints (plugin, &hints));
    EXPECT_TRUE (hints.can_resize_horizontally);
    EXPECT_TRUE (hints.can_resize_vertically);
    EXPECT_TRUE (hints.preserve_aspect_ratio);
    EXPECT_EQ (hints.aspect_ratio_width, 8u);
    EXPECT_EQ (hints.aspect_ratio_height, 5u);

    struct Case
    {
        Size wanted, expected;
    };
    for (const auto& c : {
             // At 1.6, a width of 1000 needs a height of 625, and a height of 500 needs a width of
             // 800. 0 x 0 and 100 x 100 both rise to the minimum, and the largest requests fall to
             // the maximum. 1006 x 629 is 8:5 to within a pixel, since 1006 / 1.6 = 628.75.
             Case { { 1000, 1000 }, { 1000, 625 } }, // too tall: the height gives way
             Case { { 2000, 500 }, { 800, 500 } }, // too wide: the width gives way
             Case { { 100, 100 }, { 400, 250 } }, // below the minimum
             Case { { 0, 0 }, { 400, 250 } }, Case { { 5000, 4000 }, { 1600, 1000 } }, // above the maximum
             Case { { UINT32_MAX, UINT32_MAX }, { 1600, 1000 } },
             Case { { 1200, 750 }, { 1200, 750 } }, // already right
             Case { { 1007, 700 }, { 1006, 629 } }, // rounded, and the same when asked again
         })
    {
        SCOPED_TRACE (juce::String (c.wanted.first) + " x " + juce::String (c.wanted.second));
        EXPECT_EQ (adjusted (c.wanted), c.expected);
        // An already adjusted size must come back unchanged, so host and plug-in do not keep
        // correcting each other.
        EXPECT_EQ (adjusted (c.expected), c.expected);

        // The host's size is applied as the nearest allowed one; true only when it is the one asked for.
        EXPECT_EQ (gui->set_size (plugin, c.wanted.first, c.wanted.second), c.wanted == c.expected);
        // Even when set_size returns false, get_size and the editor's own bounds both show the
        // adjusted size.
        EXPECT_EQ (size(), c.expected);
        EXPECT_EQ (editor()->getWidth(), (int) c.expected.first);
        EXPECT_EQ (editor()->getHeight(), (int) c.expected.second);
    }
    // A size the host set itself is not asked for again.
    EXPECT_TRUE (host.takeResizeRequests().empty());
}

// For a fixed editor, can_resize and every hint are false, and adjust_size fails. set_size
// succeeds only for the current 800 x 500.
TEST_F (ClapGui, FixedSizeEditorKeepsItsSize)
{
    makePlugin ({ .resizable = false });
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->can_resize (plugin));

    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui->get_resize_hints (plugin, &hints));
    EXPECT_FALSE (hints.can_resize_horizontally);
    EXPECT_FALSE (hints.can_resize_vertically);
    EXPECT_FALSE (hints.preserve_aspect_ratio);

    Size wanted { 1000, 1000 };
    EXPECT_FALSE (gui->adjust_size (plugin, &wanted.first, &wanted.second));
    EXPECT_FALSE (gui->set_size (plugin, 1000, 1000));
    EXPECT_TRUE (gui->set_size (plugin, 800, 500));
    EXPECT_EQ (size(), Size (800, 500));
}

TEST_F (ClapGui, HostScaleScalesTheEditorAndItsSizes)
{
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    const auto unscaled = size();
    // HUGE_VAL is positive infinity. None of these scales is accepted, and the size stays as it
    // was.
    for (const double bad : { 0.0, -1.0, std::nan (""), HUGE_VAL })
        EXPECT_FALSE (gui->set_scale (plugin, bad)) << bad;
    EXPECT_EQ (size(), unscaled);

    // The host's scale stands for the display's: the sizes below assume a display of scale 1.
    ASSERT_EQ (unscaled, Size (800, 500));
    // At scale 2 the host-facing size doubles to 1600 x 1000, while the editor keeps its 800 pixel
    // width.
    ASSERT_TRUE (gui->set_scale (plugin, 2.0));
    EXPECT_EQ (size(), Size (1600, 1000));
    EXPECT_EQ (editor()->getWidth(), 800);
    // Limits and ratio stay the editor's, in its own pixels.
    EXPECT_EQ (adjusted ({ 2000, 2000 }), Size (2000, 1250));
    EXPECT_EQ (adjusted ({ 10000, 10000 }), Size (3200, 2000));
    EXPECT_TRUE (gui->set_size (plugin, 2000, 1250));
    EXPECT_EQ (editor()->getWidth(), 1000);
    EXPECT_EQ (editor()->getHeight(), 625);

    // Going back to scale 1, the editor keeps the 1000 x 625 it was given, and the host now sees
    // that size unscaled.
    ASSERT_TRUE (gui->set_scale (plugin, 1.0));
    EXPECT_EQ (size(), Size (1000, 625));

    // The plug-in's own editor at its design size: its popups are drawn at the host's scale too.
    auto owned = std::make_unique<quenfold::trell::plugin::PluginProcessor>();
    // A reference is taken before ownership moves into stripWrapper, so the processor can still be
    // reached to find its editor.
    auto& channelStrip = *owned;
    ClapPluginWrapper stripWrapper (host.get(), getClapDescriptor(), std::move (owned));
    const auto* strip = stripWrapper.getClapPlugin();
    ASSERT_TRUE (strip->init (strip));
    const auto* stripGui = static_cast<const clap_plugin_gui_t*> (strip->get_extension (strip, CLAP_EXT_GUI));
    ASSERT_TRUE (stripGui->create (strip, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (stripGui->set_scale (strip, 2.0));
    auto* stripEditor = dynamic_cast<quenfold::trell::plugin::PluginEditor*> (channelStrip.getActiveEditor());
    ASSERT_NE (stripEditor, nullptr);
    const auto& design = quenfold::vantel::designBaseSize();
    // At the design size the layout scale is 1, so any doubling on screen comes from the host
    // scale alone.
    stripEditor->setSize (design.width, design.height);
    ASSERT_FLOAT_EQ (stripEditor->getLayoutScale(), 1.0f);

    // localAreaToGlobal maps an area through every transform up to the desktop, so the width it
    // returns includes the applied scale.
    const auto onScreenWidth = [] (const juce::Component& c, juce::Rectangle<int> area)
    { return c.localAreaToGlobal (area).getWidth(); };

    auto& selector = stripEditor->getMaster().presetSelector;
    selector.openBrowser();
    ASSERT_NE (selector.getBrowser(), nullptr);
    const auto* browser = selector.getBrowser();
    // The browser popup must show at twice its unscaled width.
    EXPECT_EQ (onScreenWidth (*browser, browser->getLocalBounds()),
               2 * quenfold::vantel::controls::PresetSelector::BrowserPopup::browserWidth);
    selector.closeBrowser();

    auto& menu = stripEditor->getMaster().menu;
    menu.openMenu();
    ASSERT_NE (menu.getPopup(), nullptr);
    const auto panel = menu.panelBounds();
    // The menu panel is measured through the popup's parent. Its unscaled width must also match
    // the theme's panel width.
    EXPECT_EQ (onScreenWidth (*menu.getPopup()->getParentComponent(), panel), 2 * panel.getWidth());
    EXPECT_EQ (panel.getWidth(), quenfold::vantel::menuControlMetrics().panelWidth);
    menu.closeMenu();

    auto& lanes = stripEditor->getBottomControls().laneSelector;
    lanes.openPopup (quenfold::vantel::controls::LaneBandSelectorControl::lanePart);
    ASSERT_NE (lanes.getPopup(), nullptr);
    // The lane popup's list must show at twice its unscaled width too.
    EXPECT_EQ (onScreenWidth (*lanes.getPopup(), lanes.getPopup()->listBounds()),
               2 * quenfold::vantel::controls::LaneBandSelectorControl::popupListWidth);
    lanes.closePopup();

    // The strip's GUI is destroyed before stripWrapper goes out of scope.
    stripGui->destroy (strip);
}

// Over two rounds, set_parent refuses a window described with another API. Once parented, the
// editor sits in a view with its own native peer, and that view stays hidden until show. When the
// editor resizes itself, the host gets exactly one request. A size set by the host gets none.
TEST_F (ClapGui, EmbedsShowsHidesAndAsksTheHostWhenTheEditorResizesItself)
{
    HostWindow hostWindow;
    const auto window = hostWindow.window();
    // A zero handle would mean the host window has no native peer to embed into.
    ASSERT_NE (window.x11, 0u);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
        clap_window_t wrongApi = window;
        wrongApi.api = CLAP_WINDOW_API_WAYLAND;
        EXPECT_FALSE (gui->set_parent (plugin, &wrongApi));
        ASSERT_TRUE (gui->set_parent (plugin, &window));

        // The editor's parent is the view the wrapper puts inside the host window.
        auto* view = editor()->getParentComponent();
        ASSERT_NE (view, nullptr);
        auto* peer = view->getPeer();
        ASSERT_NE (peer, nullptr);
        EXPECT_EQ (view->getWidth(), 800);
        EXPECT_FALSE (view->isVisible());

        ASSERT_TRUE (gui->show (plugin));
        EXPECT_TRUE (view->isShowing());
        EXPECT_EQ (peer->getBounds().getWidth(), 800);
        EXPECT_EQ (peer->getBounds().getHeight(), 500);

        // The editor grows on its own (a drag of its corner, a zoom setting): the window follows
        // and the host is asked for the room.
        editor()->setSize (1200, 750);
        EXPECT_EQ (host.takeResizeRequests(), (std::vector<Size> { { 1200, 750 } }));
        EXPECT_EQ (size(), Size (1200, 750));
        EXPECT_EQ (peer->getBounds().getWidth(), 1200);

        ASSERT_TRUE (gui->set_size (plugin, 800, 500));
        EXPECT_TRUE (host.takeResizeRequests().empty());

        ASSERT_TRUE (gui->hide (plugin));
        EXPECT_FALSE (view->isVisible());
        // Queued messages are handled between hide and destroy.
        quenfold::testsupport::pumpMessages (20);
        gui->destroy (plugin);
        EXPECT_EQ (SizedEditor::alive, 0);
        // The one peer left is the host window's own, so the plug-in's view left no native window
        // behind.
        EXPECT_EQ (juce::ComponentPeer::getNumPeers(), 1);
    }
}

// Destroying the wrapper while the editor is embedded and shown, with no gui->destroy, must remove
// both the editor and its native window. The peer count is compared with the count taken before
// create.
TEST_F (ClapGui, PluginDestroyedWithItsEditorOpenTakesTheEditorAlong)
{
    HostWindow hostWindow;
    const auto window = hostWindow.window();
    const auto windowsBefore = juce::ComponentPeer::getNumPeers();
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (gui->set_parent (plugin, &window));
    ASSERT_TRUE (gui->show (plugin));
    EXPECT_EQ (juce::ComponentPeer::getNumPeers(), windowsBefore + 1);
    quenfold::testsupport::pumpMessages (20);

    wrapper.reset();
    EXPECT_EQ (SizedEditor::alive, 0);
    EXPECT_EQ (juce::ComponentPeer::getNumPeers(), windowsBefore);
}

// A host destroys plug-ins on its own main thread, while JUCE's message thread runs timers.
TEST (ClapWrapperThreads, ProcessorGoesWhileTheMessageThreadIsHeldOff)
{
    // EditorProcessor's destructor sets this flag.
    std::atomic<bool> destroyedUnderLock { false };
    TestHost host;
    auto wrapper = std::make_unique<ClapPluginWrapper> (
        host.get(), getClapDescriptor(),
        std::make_unique<EditorProcessor> (EditorProcessor::Options { .destroyedUnderLock = &destroyedUnderLock }));

    std::atomic<bool> done { false };
    // This thread plays the host's main thread, which is not the message thread.
    std::thread hostThread (
        [&]
        {
            wrapper.reset();
            done = true;
        });
    // This thread is JUCE's message thread: it keeps its queue running, as the module's does.
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    // Messages are dispatched for up to five seconds, with a 1 ms sleep whenever none was waiting,
    // until the host thread is done. If the message thread stopped dispatching, a thread waiting
    // to lock the message manager would not be let in.
    while (! done && juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    hostThread.join();
    // True only if the processor's destructor ran on hostThread while that thread held the message
    // manager lock.
    EXPECT_TRUE (destroyedUnderLock);
}
} // namespace
