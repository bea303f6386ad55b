#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/ext/gui.h>

#include <memory>
#include <optional>

namespace quenfold::trell::host
{
// The processor's editor embedded into a host window: the plug-in side of clap.gui. The host calls
// in on its main thread, which in the module is not JUCE's message thread, so every call holds
// the message manager lock while it touches the editor. Sizes towards the host are in the window
// system's pixels (physical on X11); the editor keeps its own units and its constrainer.
class ClapPluginGui
{
public:
    ClapPluginGui (const clap_host_t* host, juce::AudioProcessor& processor);
    ~ClapPluginGui();

    // Looks up the host's side of the extension; the host may answer only after init.
    void init();

    static const char* windowApi() noexcept;

    bool isApiSupported (const char* api, bool isFloating) const;
    bool create (const char* api, bool isFloating);
    void destroy();
    bool setScale (double scale);
    bool getSize (uint32_t& width, uint32_t& height) const;
    bool canResize() const;
    bool getResizeHints (clap_gui_resize_hints_t& hints) const;
    bool adjustSize (uint32_t& width, uint32_t& height) const;
    bool setSize (uint32_t width, uint32_t height);
    bool setParent (const clap_window_t& window);
    bool show();
    bool hide();

    bool exists() const noexcept { return view != nullptr; }

    // The size nearest to the wanted one that the constrainer allows and that fits inside it, in
    // editor pixels; never below one pixel.
    static juce::Point<int> constrainEditorSize (const juce::ComponentBoundsConstrainer* constrainer,
                                                 juce::Point<float> wanted);

private:
    class EditorView;

    double platformScale() const;
    float editorScale() const;
    void applyEditorScale();
    juce::Point<uint32_t> toHostSize (juce::Point<int> viewSize) const;
    juce::Point<int> editorSizeForHostSize (uint32_t width, uint32_t height) const;
    void editorChangedItsSize();

    const clap_host_t* clapHost;
    const clap_host_gui_t* hostGui = nullptr;
    juce::AudioProcessor& processor;
    std::unique_ptr<EditorView> view;
    std::optional<double> hostScale;
    // Set while a size the host asked for is applied: the host is not asked for it again.
    bool applyingHostSize = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClapPluginGui)
};
} // namespace quenfold::trell::host
