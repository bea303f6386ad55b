/*
 * Implements the plug-in side of clap.gui by placing the processor's editor inside an EditorView
 * and giving the view to the host's native window. Every call that touches the view first takes
 * the message thread lock. Sizes move between two units. Host sizes are the view's bounds times
 * the platform scale. Going the other way, a host size is divided by that scale, mapped into the
 * editor's own space and passed through constrainEditorSize. A view must exist before the host can
 * set its parent, and it must have a parent before show succeeds. When the editor resizes itself,
 * the view refits and the host is asked to follow, except while setSize is applying a size the
 * host chose.
 */
#include "host/clap/ClapPluginGui.h"

#include "host/clap/ScopedMessageThreadLock.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace quenfold::trell::host
{
namespace
{
// True only for the single window API this build offers. A null name is refused before strcmp
// would read it.
bool isWindowApi (const char* api)
{
    return api != nullptr && std::strcmp (api, ClapPluginGui::windowApi()) == 0;
}

// Picks the clap_window_t member that matches this platform. An X11 window id is an integer
// carried as a pointer value, so an id of zero becomes null and setParent refuses it.
void* nativeWindowOf (const clap_window_t& window)
{
#if JUCE_WINDOWS
    return window.win32;
#elif JUCE_MAC
    return window.cocoa;
#else
    return reinterpret_cast<void*> (static_cast<uintptr_t> (window.x11));
#endif
}

// Rounds to whole pixels and clamps to [1, INT_MAX], so the uint32_t handed to the host is never
// zero and never overflows. For example, 399.6 gives 400 and 0.2 gives 1.
uint32_t toHostPixels (double value)
{
    return (uint32_t) juce::jlimit (1.0, (double) std::numeric_limits<int>::max(), std::round (value));
}
} // namespace

// Holds the editor at its top left corner and takes the editor's size (scale included), so the
// window the host embeds is exactly the editor's.
class ClapPluginGui::EditorView final : public juce::Component
{
public:
    // Takes ownership of the editor and sizes itself to it at once, so the view's bounds are valid
    // before the host first asks for a size.
    EditorView (ClapPluginGui& ownerToUse, std::unique_ptr<juce::AudioProcessorEditor> editorToShow)
        : owner (ownerToUse)
        , editor (std::move (editorToShow))
    {
        setOpaque (true);
        addAndMakeVisible (*editor);
        editor->setTopLeftPosition (0, 0);
        fitToEditor();
    }

    ~EditorView() override
    {
        // The processor must stop knowing the editor before it goes.
        juce::PopupMenu::dismissAllActiveMenus();
        // The processor is told while the pointer is still valid, and only then is the editor
        // destroyed.
        editor->processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::AudioProcessorEditor& getEditor() const noexcept { return *editor; }

    // The editor's bounds in the view's coordinates, so the editor's scale transform is included.
    // At scale 1.5, an 800x600 editor covers 1200x900 of the view.
    juce::Rectangle<int> editorArea() const { return getLocalArea (editor.get(), editor->getLocalBounds()); }

    void fitToEditor()
    {
        // While the flag is set, childBoundsChanged ignores the editor. A refit started here is
        // therefore not taken for the editor resizing itself, and it is not reported to the host.
        const juce::ScopedValueSetter<bool> fitting (fittingToEditor, true);
        const auto area = editorArea();
        setSize (area.getWidth(), area.getHeight());
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // Only a change to the editor whose bottom-right corner no longer matches the view's counts as
    // the editor resizing itself; the view then refits and the owner may ask the host to follow.
    // Changes made during fitToEditor, and changes that already match, are ignored, which stops
    // the refit from feeding back into itself.
    void childBoundsChanged (juce::Component* child) override
    {
        if (child != editor.get() || fittingToEditor
            || editorArea().getBottomRight() == getLocalBounds().getBottomRight())
            return;
        fitToEditor();
        owner.editorChangedItsSize();
    }

private:
    ClapPluginGui& owner;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool fittingToEditor = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorView)
};

ClapPluginGui::ClapPluginGui (const clap_host_t* host, juce::AudioProcessor& processorToShow)
    : clapHost (host)
    , processor (processorToShow)
{
}

// Removes the editor under the lock if the host never called destroy. If destroy already ran, this
// does nothing.
ClapPluginGui::~ClapPluginGui()
{
    destroy();
}

// Runs from the wrapper's init. If the host has no gui extension, hostGui stays null, and the only
// effect is that editorChangedItsSize never sends resize requests.
void ClapPluginGui::init()
{
    if (clapHost != nullptr && clapHost->get_extension != nullptr)
        hostGui = static_cast<const clap_host_gui_t*> (clapHost->get_extension (clapHost, CLAP_EXT_GUI));
}

const char* ClapPluginGui::windowApi() noexcept
{
#if JUCE_WINDOWS
    return CLAP_WINDOW_API_WIN32;
#elif JUCE_MAC
    return CLAP_WINDOW_API_COCOA;
#else
    return CLAP_WINDOW_API_X11;
#endif
}

bool ClapPluginGui::isApiSupported (const char* api, bool isFloating) const
{
    // The editor lives inside the host's window; it opens no window of its own.
    return ! isFloating && isWindowApi (api) && processor.hasEditor();
}

// Fails when the API is not offered or a view already exists. The editor is created under the lock
// and handed to the view. A scale the host set before create is applied straight away.
bool ClapPluginGui::create (const char* api, bool isFloating)
{
    if (! isApiSupported (api, isFloating) || view != nullptr)
        return false;

    const ScopedMessageThreadLock lock;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return false;
    view = std::make_unique<EditorView> (*this, std::move (editor));
    applyEditorScale();
    return true;
}

// Does nothing without a view, so a second destroy, or the destructor after destroy, has no
// effect.
void ClapPluginGui::destroy()
{
    if (view == nullptr)
        return;
    const ScopedMessageThreadLock lock;
    view.reset();
}

// Refuses NaN, infinity, zero and negative scales. The scale is stored even when no view exists
// yet, so a later create applies it.
bool ClapPluginGui::setScale (double scale)
{
    if (! std::isfinite (scale) || scale <= 0.0)
        return false;
    const ScopedMessageThreadLock lock;
    hostScale = scale;
    applyEditorScale();
    return true;
}

// Reports the view's bounds converted to window system pixels. It fails while no view exists.
bool ClapPluginGui::getSize (uint32_t& width, uint32_t& height) const
{
    const ScopedMessageThreadLock lock;
    if (view == nullptr)
        return false;
    const auto size = toHostSize (view->getLocalBounds().getBottomRight());
    width = size.x;
    height = size.y;
    return true;
}

bool ClapPluginGui::canResize() const
{
    const ScopedMessageThreadLock lock;
    return view != nullptr && view->getEditor().isResizable();
}

// A side counts as resizable unless the constrainer pins its minimum to its maximum. An aspect
// ratio is reported only when both sides can change and the constrainer fixes a positive, finite
// ratio.
bool ClapPluginGui::getResizeHints (clap_gui_resize_hints_t& hints) const
{
    const ScopedMessageThreadLock lock;
    if (view == nullptr)
        return false;

    auto& editor = view->getEditor();
    const auto* constrainer = editor.getConstrainer();
    const auto resizable = editor.isResizable();
    hints = {};
    hints.can_resize_horizontally =
        resizable && (constrainer == nullptr || constrainer->getMinimumWidth() != constrainer->getMaximumWidth());
    hints.can_resize_vertically =
        resizable && (constrainer == nullptr || constrainer->getMinimumHeight() != constrainer->getMaximumHeight());

    const auto aspect = constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;
    if (hints.can_resize_horizontally && hints.can_resize_vertically && std::isfinite (aspect) && aspect > 0.0)
    {
        // The ratio as a reduced fraction, to a ten-thousandth.
        constexpr uint32_t denominator = 10000;
        // For example, aspect 1.5 gives a numerator of 15000; gcd(15000, 10000) is 5000, so the
        // host receives 3:2. Aspect 1.7777 gives 17777:10000, which is already reduced.
        const auto numerator = toHostPixels (aspect * denominator);
        const auto divisor = std::gcd (numerator, denominator);
        hints.preserve_aspect_ratio = true;
        hints.aspect_ratio_width = numerator / divisor;
        hints.aspect_ratio_height = denominator / divisor;
    }
    return true;
}

// Answers what setSize would produce without applying it. The host size becomes a constrained
// editor size, which is then mapped back through the editor's transform and the platform scale.
// Editors that are not resizable refuse.
bool ClapPluginGui::adjustSize (uint32_t& width, uint32_t& height) const
{
    const ScopedMessageThreadLock lock;
    if (view == nullptr || ! view->getEditor().isResizable())
        return false;

    auto& editor = view->getEditor();
    const auto editorSize = editorSizeForHostSize (width, height);
    const auto viewArea = view->getLocalArea (&editor, juce::Rectangle<int> (editorSize.x, editorSize.y));
    const auto size = toHostSize (viewArea.getBottomRight());
    width = size.x;
    height = size.y;
    return true;
}

// Applies the constrained size only to a resizable editor. The applyingHostSize flag keeps the
// resulting childBoundsChanged from asking the host to resize again. The result is true only when
// the final size equals the requested one, so a clamped or fixed editor reports false while
// keeping its nearest allowed size.
bool ClapPluginGui::setSize (uint32_t width, uint32_t height)
{
    const ScopedMessageThreadLock lock;
    if (view == nullptr)
        return false;

    auto& editor = view->getEditor();
    if (editor.isResizable())
    {
        const auto editorSize = editorSizeForHostSize (width, height);
        const juce::ScopedValueSetter<bool> fromHost (applyingHostSize, true);
        editor.setSize (editorSize.x, editorSize.y);
        view->fitToEditor();
    }
    return toHostSize (view->getLocalBounds().getBottomRight()) == juce::Point<uint32_t> (width, height);
}

// A window of another API, or a null handle, is refused before the lock is taken. A view that
// already has a window is removed from it before it is added to the new one.
bool ClapPluginGui::setParent (const clap_window_t& window)
{
    auto* parent = isWindowApi (window.api) ? nativeWindowOf (window) : nullptr;
    if (parent == nullptr)
        return false;

    const ScopedMessageThreadLock lock;
    if (view == nullptr)
        return false;
    if (view->isOnDesktop())
        view->removeFromDesktop();
    view->addToDesktop (0, parent);
    // The window's display is known now, and with it how many pixels the host's scale means.
    applyEditorScale();
    // Succeeds only if the view actually obtained a native peer.
    return view->isOnDesktop();
}

// Showing needs a parent window first; hiding only needs a view.
bool ClapPluginGui::show()
{
    const ScopedMessageThreadLock lock;
    if (view == nullptr || ! view->isOnDesktop())
        return false;
    view->setVisible (true);
    return true;
}

bool ClapPluginGui::hide()
{
    const ScopedMessageThreadLock lock;
    if (view == nullptr)
        return false;
    view->setVisible (false);
    return true;
}

juce::Point<int> ClapPluginGui::constrainEditorSize (const juce::ComponentBoundsConstrainer* constrainer,
                                                     juce::Point<float> wanted)
{
    // Clamps into [low, max(low, high)], so an inverted range collapses to low instead of being
    // handed to jlimit with its bounds swapped.
    const auto limit = [] (double value, double low, double high)
    { return juce::jlimit (low, std::max (low, high), value); };
    // Wanted sizes below 1, negatives included, are raised to 1 before any constraint applies.
    const auto w = std::max (1.0, (double) wanted.x);
    const auto h = std::max (1.0, (double) wanted.y);

    auto minW = 1.0, minH = 1.0;
    auto maxW = (double) std::numeric_limits<int>::max(), maxH = maxW;
    auto aspect = 0.0;
    if (constrainer != nullptr)
    {
        // Constrainer minimums below 1 become 1, and a maximum below its minimum is raised to that
        // minimum.
        minW = std::max (1, constrainer->getMinimumWidth());
        minH = std::max (1, constrainer->getMinimumHeight());
        maxW = std::max (minW, (double) constrainer->getMaximumWidth());
        maxH = std::max (minH, (double) constrainer->getMaximumHeight());
        aspect = constrainer->getFixedAspectRatio();
    }

    // With no fixed ratio (zero, negative or NaN), each side is clamped on its own.
    if (! std::isfinite (aspect) || aspect <= 0.0)
        return { (int) std::round (limit (w, minW, maxW)), (int) std::round (limit (h, minH, maxH)) };

    // With a fixed ratio the side that is too long gives way. The shorter side is settled first
    // and the longer one follows it, rounded; fed back its own answer, this answers the same. The
    // shorter side's minimum is the smallest whose rounded longer side reaches its minimum, so an
    // editor whose minimum size is the ratio rounded keeps that size.
    if (aspect >= 1.0)
    {
        // For example, with aspect 2, a minimum of 400x200 and a wanted size of 1000x300: h is 300
        // and w/aspect is 500, so height is 300 (its lower bound is max(200, ceil(399.5/2)) =
        // 200). The width becomes 600, so the too-long width gives way.
        const auto height =
            std::round (limit (std::min (h, w / aspect), std::max (minH, std::ceil ((minW - 0.5) / aspect)),
                               std::min (maxH, std::floor (maxW / aspect))));
        return { (int) std::round (height * aspect), (int) height };
    }
    // Portrait ratios mirror the landscape case with width settled first. For example, aspect 0.5
    // and a wanted size of 300x1000 give width min(300, 500) = 300 and height 600.
    const auto width = std::round (limit (std::min (w, h * aspect), std::max (minW, std::ceil ((minH - 0.5) * aspect)),
                                          std::min (maxW, std::floor (maxH * aspect))));
    return { (int) width, (int) std::round (width / aspect) };
}

double ClapPluginGui::platformScale() const
{
    // Window system pixels per pixel of the view: the peer's once the view has a window.
    auto scale = 1.0;
    // Before the view has a peer, macOS keeps 1. Other platforms use the primary display's scale.
    if (auto* peer = view != nullptr ? view->getPeer() : nullptr)
        scale = peer->getPlatformScaleFactor();
#if ! JUCE_MAC
    else if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        scale = display->scale;
#endif
    // A non-finite or non-positive factor falls back to 1, so the divisions that use this value
    // stay defined.
    return std::isfinite (scale) && scale > 0.0 ? scale : 1.0;
}

// For example, a host scale of 2 on a display the platform already scales by 2 gives an editor
// scale of 1. Without a host scale, the editor stays at 1.
float ClapPluginGui::editorScale() const
{
    // The host's scale replaces the one the framework finds for the display; it is not added to it.
    return hostScale.has_value() ? (float) (*hostScale / platformScale()) : 1.0f;
}

// Does nothing without a view. Otherwise the editor's transform changes, so the view is refit to
// the scaled editor.
void ClapPluginGui::applyEditorScale()
{
    if (view == nullptr)
        return;
    view->getEditor().setScaleFactor (editorScale());
    view->fitToEditor();
}

// View pixels times the platform scale; for example, 600 at scale 1.25 becomes 750 host pixels.
juce::Point<uint32_t> ClapPluginGui::toHostSize (juce::Point<int> viewSize) const
{
    const auto scale = platformScale();
    return { toHostPixels (viewSize.x * scale), toHostPixels (viewSize.y * scale) };
}

// Host pixels divided by the platform scale give view units, which are mapped into the editor's
// unscaled space and then constrained. For example, host 1500 at platform scale 1.5 and editor
// scale 2 gives view 1000 and editor 500. The caller must already hold a view.
juce::Point<int> ClapPluginGui::editorSizeForHostSize (uint32_t width, uint32_t height) const
{
    const auto scale = platformScale();
    const juce::Rectangle<float> viewArea ((float) (width / scale), (float) (height / scale));
    auto& editor = view->getEditor();
    const auto editorArea = editor.getLocalArea (view.get(), viewArea);
    return constrainEditorSize (editor.getConstrainer(), { editorArea.getWidth(), editorArea.getHeight() });
}

void ClapPluginGui::editorChangedItsSize()
{
    // Runs on JUCE's message thread, or on the host's thread under the lock; the host takes the
    // request from any thread.
    if (applyingHostSize || view == nullptr || ! view->isOnDesktop() || hostGui == nullptr
        || hostGui->request_resize == nullptr)
        return;
    // The request is sent only once the view sits in a window. Before that, the host reads the
    // size through getSize.
    const auto size = toHostSize (view->getLocalBounds().getBottomRight());
    hostGui->request_resize (clapHost, size.x, size.y);
}
} // namespace quenfold::trell::host
