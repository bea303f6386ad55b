/*
 * Exercises KnobControl through its setters, its mouse and wheel handlers called directly, and its
 * static painting helpers, then checks values, callbacks, layout rectangles and rendered pixels.
 * Recorder hooks the knob's callbacks and counts or stores what they report, so each test can
 * assert exactly which notifications a step produced. The wheel, drag, double-click and editor
 * tests build small component trees or desktop windows, because ending a wheel gesture and showing
 * the typed-value editor depend on the knob's parent chain and on focus. litTicks repeats the
 * radius and tick-ring proportions the painting is expected to use, so those numbers have to be
 * kept in step with paintKnob.
 */
#include <gtest/gtest.h>

#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "vantel/Theme.h"
#include "vantel/controls/KnobControl.h"

#include <cmath>
#include <limits>
#include <memory>

using quenfold::vantel::controls::KnobControl;
namespace ts = quenfold::testsupport;

namespace
{
// Collects every callback of one knob; it has to outlive the knob, since the assigned lambdas
// capture this and stay stored in the knob.
struct Recorder
{
    int starts = 0, ends = 0, doubleClicks = 0, closed = 0;
    std::vector<float> values;
    juce::StringArray entered;

    void attach (KnobControl& knob)
    {
        knob.onDragStart = [this] { ++starts; };
        knob.onDragEnd = [this] { ++ends; };
        knob.onValueChange = [this] (float v) { values.push_back (v); };
        knob.onDoubleClick = [this] { ++doubleClicks; };
        knob.onTextEditorClosed = [this] { ++closed; };
    }

    // Kept apart from attach because an onTextEntered handler is what lets a double-click on the
    // value open the typed-value editor; the double-click cases leave it unset to get a reset
    // instead.
    void acceptText (KnobControl& knob)
    {
        knob.onTextEntered = [this] (const juce::String& t) { entered.add (t); };
    }
};

// Sends one wheel event at the local point (40, 40). As the wheel tests' expectations show, a
// positive dy turns the knob up, a positive dx turns it down and reversed flips the direction.
void turn (KnobControl& knob, float dy, float dx = 0.0f, juce::ModifierKeys mods = {}, bool reversed = false)
{
    knob.mouseWheelMove (ts::mouseEventAt (knob, { 40.0f, 40.0f }, mods), ts::wheel (dx, dy, reversed));
}

const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);

// Parent that only counts the wheel events reaching it, so a test can tell whether the knob passed
// an event on instead of using it.
struct WheelRecorder : public juce::Component
{
    int wheelEvents = 0;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheelEvents; }
};
} // namespace

TEST (KnobControl, ValueModelClampsQuantisesAndFormats)
{
    KnobControl knob;
    Recorder rec;
    rec.attach (knob);

    // NaN falls to 0 and values outside 0..1 are clamped, all without firing onValueChange.
    knob.setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (knob.getValue(), 0.0f);
    knob.setValue (1.7f);
    EXPECT_EQ (knob.getValue(), 1.0f);
    knob.setValue (-0.5f);
    EXPECT_EQ (knob.getValue(), 0.0f);
    EXPECT_TRUE (rec.values.empty()) << "setValue never calls back";

    knob.setValue (0.62f);
    // With 5 steps the positions are 0, 0.25, 0.5, 0.75 and 1; 0.62 is 2.48 quarters, so it snaps
    // to 0.5.
    knob.setNumSteps (5);
    EXPECT_EQ (knob.getValue(), 0.5f);
    EXPECT_TRUE (rec.values.empty()) << "re-quantising to new steps is silent";

    // Each gesture snaps to the nearest quarter and returns true only when the stored value moves:
    // 0.3 gives 0.25, 0.45 gives 0.5 again and returns false, 0.875 is 3.5 quarters and rounds up
    // to 1, 9 clamps to the 1 already held, and NaN becomes 0.
    const struct
    {
        float gesture, expected;
        bool changed;
    } cases[] = {
        { 0.3f, 0.25f, true },  { 0.4f, 0.5f, true },  { 0.45f, 0.5f, false },
        { 0.875f, 1.0f, true }, { 9.0f, 1.0f, false }, { std::numeric_limits<float>::quiet_NaN(), 0.0f, true }
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (knob.setValueFromGesture (c.gesture), c.changed) << c.gesture;
        EXPECT_EQ (knob.getValue(), c.expected) << c.gesture;
    }
    // onValueChange fired only for the four gestures that changed the value, in their order.
    EXPECT_EQ (rec.values, (std::vector<float> { 0.25f, 0.5f, 1.0f, 0.0f }));

    // Zero steps makes the knob continuous again, so the percentages below come from unsnapped
    // values.
    knob.setNumSteps (0);
    // The text is the value as a whole percent; the table expects 12.5 to give 12 and 37.5 to give
    // 38, so a half goes to the even neighbour.
    const struct
    {
        float value;
        const char* text;
    } texts[] = { { 0.5f, "50%" }, { 0.125f, "12%" }, { 0.375f, "38%" }, { 1.0f, "100%" }, { 0.0f, "0%" } };
    for (const auto& t : texts)
    {
        knob.setValue (t.value);
        EXPECT_EQ (knob.getValueText(), t.text) << t.value;
    }
    // A custom text replaces the percentage until clearValueText, after which the formatted value,
    // here 0%, is shown again.
    knob.setValueText ("-12.0 dB");
    EXPECT_EQ (knob.getValueText(), "-12.0 dB");
    knob.clearValueText();
    EXPECT_EQ (knob.getValueText(), "0%");
}

TEST (KnobControl, LayoutInBothModes)
{
    struct Case
    {
        const char* name;
        int width, height, mode, diameter;
        bool titleVisible;
        juce::Rectangle<int> title, knob, value;
    };
    // Mode 1 is stacked and 0 compact; a diameter of 0 keeps the default size. In the default
    // stacked case the 54-pixel knob is centred across 86 pixels at x = (86 - 54) / 2 = 16, with
    // the title above it and the value below at y = 77. An empty rectangle means that area is not
    // laid out; with too little width or no height all three are empty.
    const Case cases[] = {
        { "default stacked", 86, 96, 1, 0, true, { 2, 1, 82, 16 }, { 16, 22, 54, 54 }, { 2, 77, 82, 18 } },
        { "stacked, large override, no title", 100, 130, 1, 90, false, {}, { 5, 10, 90, 90 }, { 2, 101, 96, 18 } },
        { "stacked, squeezed", 40, 60, 1, 0, true, { 2, 1, 36, 16 }, { 2, 22, 36, 36 }, {} },
        { "compact, no title", 96, 44, 0, 90, false, {}, { 4, 0, 44, 44 }, { 52, 0, 42, 44 } },
        { "compact with title", 120, 80, 0, 0, true, { 2, 0, 116, 16 }, { 11, 23, 54, 54 }, { 76, 21, 42, 59 } },
        { "too narrow", 4, 96, 1, 0, true, {}, {}, {} },
        { "no height", 86, 0, 0, 0, true, {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        KnobControl knob;
        knob.setLayoutMode (c.mode);
        knob.setKnobDiameter (c.diameter);
        knob.setTitleVisible (c.titleVisible);
        knob.setSize (c.width, c.height);
        // Only the squeezed case hides the value, so its layout has no value area and the knob
        // takes the 36-pixel inner width.
        if (juce::String (c.name) == "stacked, squeezed")
            knob.setValueVisible (false);

        const auto layout = knob.computeLayout();
        EXPECT_EQ (layout.title, c.title) << c.name;
        EXPECT_EQ (layout.knob, c.knob) << c.name;
        EXPECT_EQ (layout.value, c.value) << c.name;
    }
}

TEST (KnobControl, WheelTurnsContinuousAndSteppedKnobs)
{
    struct Step
    {
        float dy, dx = 0.0f;
        bool shiftHeld = false, reversed = false;
        float expected;
    };
    struct Case
    {
        const char* name;
        int steps;
        float start;
        std::vector<Step> turns;
    };

    // On a continuous knob a dy of 0.25 moves the value by 0.025, or by 0.005 with shift held; a
    // positive dx and a reversed wheel both move it down. Stepped knobs gather deltas until a
    // whole step is reached: with 5 steps the first 0.1 moves nothing, the second moves to 0.75,
    // and a following -0.1 is not enough to step back. 0.6 from 0 moves three steps to 0.75, and
    // -2 from 0.25 stops at 0.
    const Case cases[] = {
        { "one notch", 0, 0.5f, { { 0.25f, 0.0f, false, false, 0.525f } } },
        { "fine", 0, 0.5f, { { 0.25f, 0.0f, true, false, 0.505f } } },
        { "horizontal", 0, 0.5f, { { 0.0f, 0.25f, false, false, 0.475f } } },
        { "reversed wheel", 0, 0.5f, { { 0.25f, 0.0f, false, true, 0.475f } } },
        { "clamped at the top", 0, 0.98f, { { 1.0f, 0.0f, false, false, 1.0f } } },
        { "zero delta", 0, 0.5f, { { 0.0f, 0.0f, false, false, 0.5f } } },
        { "stepped accumulates",
          5,
          0.5f,
          { { 0.1f, 0.0f, false, false, 0.5f },
            { 0.1f, 0.0f, false, false, 0.75f },
            { -0.1f, 0.0f, false, false, 0.75f } } },
        { "stepped several steps at once", 5, 0.0f, { { 0.6f, 0.0f, false, false, 0.75f } } },
        { "stepped reversed", 3, 1.0f, { { 0.2f, 0.0f, false, true, 0.5f } } },
        { "stepped stops at the end", 5, 0.25f, { { -2.0f, 0.0f, false, false, 0.0f } } },
    };

    for (const auto& c : cases)
    {
        KnobControl knob;
        knob.setNumSteps (c.steps);
        knob.setValue (c.start);
        for (const auto& t : c.turns)
        {
            turn (knob, t.dy, t.dx, t.shiftHeld ? shift : juce::ModifierKeys(), t.reversed);
            EXPECT_NEAR (knob.getValue(), t.expected, 1.0e-6f) << c.name;
        }
    }

    // What stays in the accumulator after a step, and the sign change that clears it.
    KnobControl stepped;
    stepped.setNumSteps (5);
    turn (stepped, 0.1f);
    turn (stepped, 0.1f);
    // Two turns of 0.1 add up to 0.2; one step was spent and 0.0046875 is left over.
    EXPECT_NEAR (stepped.getWheelAccumulator(), 0.0046875f, 1.0e-6f);
    turn (stepped, -0.1f);
    // A delta of the opposite sign drops the leftover, so only the -0.1 remains.
    EXPECT_NEAR (stepped.getWheelAccumulator(), -0.1f, 1.0e-6f);
    // The mouse leaving the knob clears the accumulator.
    stepped.mouseExit (ts::mouseEventAt (stepped, {}));
    EXPECT_EQ (stepped.getWheelAccumulator(), 0.0f);
}

TEST (KnobControl, WheelEventsThatGoToTheParent)
{
    WheelRecorder parent;
    KnobControl knob;
    parent.addAndMakeVisible (knob);
    Recorder rec;
    rec.attach (knob);

    // Each of these cases must hand the wheel event to the parent and leave the value at its
    // starting 0.5.
    const auto expectPassedOn = [&] (const char* name, const juce::MouseEvent& e)
    {
        const auto before = parent.wheelEvents;
        knob.mouseWheelMove (e, ts::wheel (0.0f, 0.5f));
        EXPECT_EQ (parent.wheelEvents, before + 1) << name;
        EXPECT_EQ (knob.getValue(), 0.5f) << name;
    };

    expectPassedOn ("button held",
                    ts::mouseEventAt (knob, {}, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));

    // A press on the knob starts a drag, during which wheel events go to the parent; the release
    // ends the drag.
    knob.mouseDown (ts::mouseEventAt (knob, { 40, 40 }));
    expectPassedOn ("while dragging", ts::mouseEventAt (knob, {}));
    knob.mouseUp (ts::mouseEventAt (knob, { 40, 40 }));

    knob.setEnabled (false);
    expectPassedOn ("disabled", ts::mouseEventAt (knob, {}));
    knob.setEnabled (true);

    // Non-finite deltas are swallowed without a change.
    const auto before = parent.wheelEvents;
    knob.mouseWheelMove (ts::mouseEventAt (knob, {}), ts::wheel (std::numeric_limits<float>::infinity(), 0.1f));
    knob.mouseWheelMove (ts::mouseEventAt (knob, {}), ts::wheel (0.0f, std::numeric_limits<float>::quiet_NaN()));
    // Unlike the cases above, a non-finite delta reaches neither the parent nor the value, and it
    // starts no gesture.
    EXPECT_EQ (parent.wheelEvents, before);
    EXPECT_EQ (knob.getValue(), 0.5f);
    EXPECT_FALSE (knob.isWheelGestureActive());
}

TEST (KnobControl, WheelGestureBeginsOnceAndEndsWhenIdle)
{
    KnobControl knob;
    Recorder rec;
    rec.attach (knob);

    // Two turns in a row make one gesture: a single onDragStart, one onValueChange per turn, and
    // an idle timer that keeps the gesture open.
    turn (knob, 0.25f);
    turn (knob, 0.25f);
    EXPECT_EQ (rec.starts, 1);
    EXPECT_EQ (rec.ends, 0);
    EXPECT_TRUE (knob.isWheelGestureActive());
    EXPECT_TRUE (knob.isWheelIdleTimerRunning());
    EXPECT_EQ (rec.values.size(), 2u);

    // Expiring the timer by hand ends the gesture with one onDragEnd and stops the timer.
    knob.expireWheelIdleTimer();
    EXPECT_EQ (rec.ends, 1);
    EXPECT_FALSE (knob.isWheelGestureActive());
    EXPECT_FALSE (knob.isWheelIdleTimerRunning());

    // A turn that cannot move the value begins nothing.
    knob.setValue (1.0f);
    // At the top a positive turn would clamp to the same value, so no start is reported.
    turn (knob, 0.25f);
    EXPECT_EQ (rec.starts, 1);
    EXPECT_FALSE (knob.isWheelGestureActive());
}

TEST (KnobControl, WheelGestureEndsWithTheRealTimer)
{
    KnobControl knob;
    Recorder rec;
    rec.attach (knob);

    turn (knob, 0.25f);
    ASSERT_TRUE (knob.isWheelGestureActive());
    // Runs the message loop for 700 ms so that the knob's own idle timer, not the test hook, ends
    // the gesture.
    ts::runMessageLoopFor (knob.isWheelIdleTimerRunning() ? 700 : 0);
    EXPECT_FALSE (knob.isWheelGestureActive());
    EXPECT_EQ (rec.starts, 1);
    EXPECT_EQ (rec.ends, 1);
}

TEST (KnobControl, EventsThatEndAWheelGesture)
{
    // Builds the grandparent, parent and knob afresh for each event, because several events hide,
    // detach or delete parts of the tree.
    struct Scene
    {
        Recorder rec; // outlives the knob, whose destructor may still call back
        std::unique_ptr<juce::Component> grandparent = std::make_unique<juce::Component>();
        std::unique_ptr<juce::Component> parent = std::make_unique<juce::Component>();
        std::unique_ptr<KnobControl> knob = std::make_unique<KnobControl>();

        Scene()
        {
            grandparent->setVisible (true);
            grandparent->addAndMakeVisible (*parent);
            parent->addAndMakeVisible (*knob);
            rec.attach (*knob);
            rec.acceptText (*knob);
            knob->setBounds (0, 0, 86, 96);
        }

        // Detaches the knob while both it and its parent still exist; events that reset either
        // pointer skip this.
        ~Scene()
        {
            if (knob != nullptr && parent != nullptr)
                parent->removeChildComponent (knob.get());
        }
    };

    // Every event here must end an active wheel gesture with exactly one onDragEnd and stop the
    // idle timer; the ancestor cases show the knob also follows the visibility and deletion of
    // components above its parent.
    const std::pair<const char*, std::function<void (Scene&)>> events[] = {
        { "idle timer", [] (Scene& s) { s.knob->expireWheelIdleTimer(); } },
        { "mouse press",
          [] (Scene& s) {
              s.knob->mouseDown (ts::mouseEventAt (*s.knob, { 40, 40 }));
          } },
        { "double-click action", [] (Scene& s) { s.knob->performDoubleClickAction(); } },
        { "typed-value editor opens", [] (Scene& s) { s.knob->showTextEditor(); } },
        { "disabled", [] (Scene& s) { s.knob->setEnabled (false); } },
        { "hidden", [] (Scene& s) { s.knob->setVisible (false); } },
        { "removed from its parent", [] (Scene& s) { s.parent->removeChildComponent (s.knob.get()); } },
        { "ancestor hidden", [] (Scene& s) { s.grandparent->setVisible (false); } },
        { "parent hidden", [] (Scene& s) { s.parent->setVisible (false); } },
        { "ancestor deleted", [] (Scene& s) { s.grandparent.reset(); } },
        { "destroyed", [] (Scene& s) { s.knob.reset(); } },
    };

    for (const auto& [name, event] : events)
    {
        Scene scene;
        turn (*scene.knob, 0.25f);
        ASSERT_TRUE (scene.knob->isWheelGestureActive()) << name;

        // A press adds its own drag start and end; count only the wheel gesture's end.
        const auto endsBefore = scene.rec.ends;
        event (scene);
        // The destroyed case leaves no knob to query, so only the count of ends is checked for it.
        if (scene.knob != nullptr)
        {
            EXPECT_FALSE (scene.knob->isWheelGestureActive()) << name;
            EXPECT_FALSE (scene.knob->isWheelIdleTimerRunning()) << name;
        }
        EXPECT_EQ (scene.rec.ends - endsBefore, 1) << name;
    }

    // After the gesture ended, the ancestors are no longer watched.
    Scene scene;
    turn (*scene.knob, 0.25f);
    scene.knob->expireWheelIdleTimer();
    scene.grandparent->setVisible (false);
    scene.grandparent->setVisible (true);
    EXPECT_EQ (scene.rec.ends, 1);
}

TEST (KnobControl, DragFollowsTheMouseWithFineMode)
{
    // Each drag starts at y = 200. Moving up 35 pixels adds 0.25 (0.5 to 0.75 at y = 165) and
    // moving down 70 pixels takes 0.5 away (0.5 to 0 at y = 270). Up 140 pixels would add 1, so
    // 0.2 clamps at 1; with shift the same move adds only 0.2, giving 0.4.
    const struct
    {
        bool fine;
        float start, dragTo, expected;
    } cases[] = { { false, 0.2f, 60.0f, 1.0f },
                  { true, 0.2f, 60.0f, 0.4f },
                  { false, 0.5f, 270.0f, 0.0f },
                  { false, 0.5f, 165.0f, 0.75f } };

    for (const auto& c : cases)
    {
        KnobControl knob;
        Recorder rec;
        rec.attach (knob);
        knob.setValue (c.start);
        const auto mods = c.fine ? shift : juce::ModifierKeys();

        knob.mouseDown (ts::mouseEventAt (knob, { 40.0f, 200.0f }));
        // The drag event also carries the press point (40, 200) alongside the current position.
        knob.mouseDrag (ts::mouseEventAt (knob, { 40.0f, c.dragTo }, mods, 1, { 40.0f, 200.0f }));
        knob.mouseUp (ts::mouseEventAt (knob, { 40.0f, c.dragTo }));

        EXPECT_NEAR (knob.getValue(), c.expected, 1.0e-5f) << c.fine << " " << c.dragTo;
        EXPECT_EQ (rec.starts, 1);
        EXPECT_EQ (rec.ends, 1);
    }
}

TEST (KnobControl, DoubleClickOpensTheEditorOrResets)
{
    const auto valueCentre = [] (KnobControl& k) { return k.getValueArea().getCentre().toFloat(); };
    const auto knobCentre = [] (KnobControl& k) { return k.getKnobArea().getCentre().toFloat(); };

    struct Case
    {
        const char* name;
        bool acceptsText, editable, dimmed;
        bool onValue;
        bool editorOpens;
        int resets;
    };
    // The typed-value editor opens only for a double-click on the value area when onTextEntered is
    // set and the value is editable and not dimmed; in every other case onDoubleClick fires once
    // instead.
    const Case cases[] = {
        { "value area, editable", true, true, false, true, true, 0 },
        { "value area without a text handler", false, true, false, true, false, 1 },
        { "value area, not editable", true, false, false, true, false, 1 },
        { "value area, dimmed", true, true, true, true, false, 1 },
        { "knob area", true, true, false, false, false, 1 },
    };

    for (const auto& c : cases)
    {
        KnobControl knob;
        Recorder rec;
        rec.attach (knob);
        if (c.acceptsText)
            rec.acceptText (knob);
        knob.setValueEditable (c.editable);
        knob.setValueDimmed (c.dimmed);

        const auto at = c.onValue ? valueCentre (knob) : knobCentre (knob);
        knob.mouseDoubleClick (ts::mouseEventAt (knob, at, {}, 2));
        EXPECT_EQ (knob.isTextEditorShowing(), c.editorOpens) << c.name;
        EXPECT_EQ (rec.doubleClicks, c.resets) << c.name;
    }

    // A double-click during a drag ends the drag before resetting.
    KnobControl knob;
    Recorder rec;
    rec.attach (knob);
    knob.mouseDown (ts::mouseEventAt (knob, knobCentre (knob)));
    knob.mouseDoubleClick (ts::mouseEventAt (knob, knobCentre (knob), {}, 2));
    EXPECT_FALSE (knob.isDragging());
    EXPECT_EQ (rec.ends, 1);
    EXPECT_EQ (rec.doubleClicks, 1);
}

namespace
{
// Hosts the knob next to a second text editor, with a Recorder that accepts text, for the
// typed-value editor tests.
struct EditorScene
{
    juce::Component host;
    KnobControl knob;
    juce::TextEditor elsewhere;
    Recorder rec;

    EditorScene()
    {
        host.addAndMakeVisible (knob);
        host.addAndMakeVisible (elsewhere);
        knob.setBounds (0, 0, 86, 96);
        elsewhere.setBounds (100, 0, 80, 24);
        rec.attach (knob);
        rec.acceptText (knob);
    }

    // Finds the editor as a TextEditor child of the knob; throws when none has been created, which
    // fails the calling test.
    juce::TextEditor& editor()
    {
        for (auto* child : knob.getChildren())
            if (auto* te = dynamic_cast<juce::TextEditor*> (child))
                return *te;
        throw std::runtime_error ("no typed-value editor");
    }
};
} // namespace

TEST (KnobControl, TypedValueEditorCallbacksInAWindow)
{
    {
        EditorScene scene;
        // A real desktop window gives the editor visibility and focus, which the key and
        // focus-loss paths need.
        ts::ScopedDesktopWindow window (scene.host, 200, 100);
        scene.knob.setValue (0.25f);
        scene.knob.showTextEditor();
        auto& editor = scene.editor();
        ASSERT_TRUE (editor.isVisible());
        EXPECT_EQ (editor.getText(), "25%");
        // The editor starts with the current text and covers the value area grown by 3 pixels each
        // side horizontally and 2 vertically.
        EXPECT_EQ (editor.getBounds(), scene.knob.getValueArea().expanded (3, 2));

        // Return reports the text with the surrounding spaces and tab trimmed, hides the editor
        // and does not call onTextEditorClosed.
        editor.setText ("  -3.5 dB \t");
        editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // Lets queued messages run so any deferred close or focus change has happened before the
        // checks.
        ts::runMessageLoopFor (20);
        EXPECT_EQ (scene.rec.entered, juce::StringArray ("-3.5 dB"));
        EXPECT_EQ (scene.rec.closed, 0) << "Return never reports a close";
        EXPECT_FALSE (editor.isVisible());
    }
    {
        EditorScene scene;
        ts::ScopedDesktopWindow window (scene.host, 200, 100);
        scene.knob.showTextEditor();
        scene.editor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        ts::runMessageLoopFor (20);
        EXPECT_EQ (scene.rec.closed, 1) << "the focus loss that follows is ignored";
        EXPECT_TRUE (scene.rec.entered.isEmpty());
    }
    {
        EditorScene scene;
        ts::ScopedDesktopWindow window (scene.host, 200, 100);
        scene.knob.showTextEditor();
        auto& editor = scene.editor();
        // Losing the focus closes the editor like Escape.
        ASSERT_TRUE (editor.onFocusLost != nullptr);
        editor.onFocusLost();
        EXPECT_EQ (scene.rec.closed, 1);
        EXPECT_FALSE (editor.isVisible());
        // Once hidden, a late focus loss changes nothing.
        editor.onFocusLost();
        EXPECT_EQ (scene.rec.closed, 1);
    }
    {
        // Without a window: dimming the value closes an open editor and reports the close once.
        EditorScene scene;
        scene.knob.showTextEditor();
        ASSERT_TRUE (scene.knob.isTextEditorShowing());
        scene.knob.setValueDimmed (true);
        EXPECT_FALSE (scene.knob.isTextEditorShowing());
        EXPECT_EQ (scene.rec.closed, 1);
    }
}

namespace
{
// The test's notion of an accent pixel: opaque enough and strongly red; grey, white and dark
// pixels fail the red or red-minus-blue checks.
bool isAccent (juce::Colour c)
{
    return c.getAlpha() > 120 && c.getRed() > 150 && c.getRed() - c.getBlue() > 80;
}

// Counts lit ticks by probing the middle of every tick of a knob drawn into area.
int litTicks (const juce::Image& image, juce::Rectangle<float> area, int steps)
{
    // r is half the smaller side after a 1-pixel inset on every edge, and the centre is the middle
    // of that inset box; a 54-pixel area gives r = 26.
    const auto r = juce::jmin (area.getWidth() - 2.0f, area.getHeight() - 2.0f) / 2.0f;
    const auto cx = area.getX() + 1.0f + (area.getWidth() - 2.0f) / 2.0f;
    const auto cy = area.getY() + 1.0f + (area.getHeight() - 2.0f) / 2.0f;
    // The tick ring starts just outside the body and is deeper for stepped knobs; these
    // proportions have to match the painting for the probes to land on the ticks.
    const auto bodyR = r * (r < 42.0f ? 0.73f : 0.755f);
    const auto inner = bodyR + juce::jmax (r * 0.018f, 1.5f);
    const auto outer = inner + (steps >= 2 ? juce::jmax (r * 0.135f, 4.5f) : juce::jmax (r * 0.105f, 3.5f));
    const auto count = KnobControl::tickCountFor (r, steps);

    int lit = 0;
    for (int i = 0; i < count; ++i)
    {
        // Ticks are spread evenly over 1.5 pi starting at 1.25 pi, measured clockwise from
        // straight up since x uses sin and y uses -cos, so the first tick is at lower left and the
        // last at lower right.
        const auto a = ((float) i / (float) (count - 1)) * 1.5f * juce::MathConstants<float>::pi
                       + 1.25f * juce::MathConstants<float>::pi;
        // Each tick is probed at the middle of its radial span.
        const auto mid = (inner + outer) / 2.0f;
        const auto px = cx + std::sin (a) * mid;
        const auto py = cy - std::cos (a) * mid;
        // A thin tick is anti-aliased over the pixels around its centre line: look at those four.
        const auto warm = [&] (float x, float y)
        {
            const auto c = ts::pixelAt (image, (int) std::floor (x), (int) std::floor (y));
            return c.getRed() > c.getBlue() + 40;
        };
        if (warm (px - 0.5f, py - 0.5f) || warm (px + 0.5f, py - 0.5f) || warm (px - 0.5f, py + 0.5f)
            || warm (px + 0.5f, py + 0.5f))
            ++lit;
    }
    return lit;
}
} // namespace

TEST (KnobControl, TickCountsBySize)
{
    const struct
    {
        int side, steps, expected;
    } cases[] = { { 54, 0, 31 }, { 60, 0, 31 }, { 90, 0, 47 }, { 120, 0, 61 }, { 90, 5, 5 }, { 54, 2, 2 } };

    for (const auto& c : cases)
    {
        // Uses the same r as litTicks: a side of 54 gives 26 and 31 ticks, 90 gives 44 and 47; a
        // stepped knob gets one tick per step.
        const auto r = (float) (c.side - 2) / 2.0f;
        EXPECT_EQ (KnobControl::tickCountFor (r, c.steps), c.expected) << c.side << "/" << c.steps;
    }
}

TEST (KnobControl, SnapshotsCountLitTicksAndDisabledHasNoAccent)
{
    const juce::Colour accent (0xfff67f2d);
    struct Case
    {
        const char* name;
        int side, steps;
        float value;
        bool enabled;
        int expectedLit;
    };
    // The expected counts match lighting each tick whose position i / (count - 1) is at or below
    // the value: half of 31 ticks lights ticks 0 to 15, so 16; a quarter of 47 reaches 11.5,
    // lighting 0 to 11, so 12; value 0 still lights the first tick. The disabled knob lights none.
    const Case cases[] = {
        { "knob-54-half", 54, 0, 0.5f, true, 16 },     { "knob-90-quarter", 90, 0, 0.25f, true, 12 },
        { "knob-120-half", 120, 0, 0.5f, true, 31 },   { "knob-120-full", 120, 0, 1.0f, true, 61 },
        { "knob-90-stepped", 90, 5, 0.75f, true, 4 },  { "knob-60-zero", 60, 0, 0.0f, true, 1 },
        { "knob-90-disabled", 90, 0, 0.8f, false, 0 },
    };

    for (const auto& c : cases)
    {
        // The knob is drawn 4 pixels in from each edge of an image 8 pixels larger, on a dark
        // background so the warm ticks stand out.
        const juce::Rectangle<float> area (4.0f, 4.0f, (float) c.side, (float) c.side);
        const auto image = ts::renderPainting (
            c.side + 8, c.side + 8,
            [&] (juce::Graphics& g) { KnobControl::paintKnob (g, area, c.value, c.steps, accent, c.enabled, false); },
            juce::Colour (0xff0a0d0f));
        ts::savePng (image, c.name);

        EXPECT_EQ (litTicks (image, area, c.steps), c.expectedLit) << c.name;
        if (! c.enabled)
        {
            EXPECT_EQ (ts::countPixels (image, image.getBounds(), isAccent), 0) << c.name;
        }
    }
}

TEST (KnobControl, ComponentSnapshotsShowTitleKnobAndValue)
{
    KnobControl enabled, disabled, compact;
    enabled.setTitle ("THRESHOLD");
    enabled.setValue (0.7f);
    enabled.setValueText ("-18.0 dB");
    disabled.setTitle ("RATIO");
    disabled.setEnabled (false);
    compact.setLayoutMode (KnobControl::compactLayout);
    compact.setTitleVisible (false);
    compact.setValueText ("2x");

    const auto background = juce::Colour (0xff0a0d0f);
    const auto on = ts::snapshot (enabled, 86, 96, "knob-control-enabled", background);
    const auto off = ts::snapshot (disabled, 86, 96, "knob-control-disabled", background);
    ts::snapshot (compact, 96, 44, "knob-control-compact", background);

    // Text pixels are taken to be the very bright ones; the disabled checks expect none of them
    // and no accent anywhere.
    const auto isText = [] (juce::Colour c) { return c.getBrightness() > 0.85f; };
    EXPECT_GT (ts::countPixels (on, enabled.getTitleArea(), isText), 10);
    EXPECT_GT (ts::countPixels (on, enabled.getValueArea(), isText), 10);
    EXPECT_GT (ts::countPixels (on, enabled.getKnobArea(), isAccent), 10);

    // Disabled: title and value in the disabled grey, no accent anywhere.
    EXPECT_EQ (ts::countPixels (off, off.getBounds(), isText), 0);
    EXPECT_GT (ts::countPixels (off, disabled.getTitleArea(),
                                [] (juce::Colour c) { return ts::coloursNear (c, juce::Colour (0xff4a535b), 3); }),
               5);
    EXPECT_EQ (ts::countPixels (off, off.getBounds(), isAccent), 0);
}

TEST (KnobControl, AnUnchangedValueDoesNotRepaintInAWindow)
{
    // Counts paint calls so the test sees every repaint the knob asked for.
    struct CountingKnob : public KnobControl
    {
        int paints = 0;
        void paint (juce::Graphics& g) override
        {
            ++paints;
            KnobControl::paint (g);
        }
    };

    CountingKnob knob;
    // Lets the message loop run until no paint has come for a while (slow machines and sanitizer
    // builds deliver a repaint late; a late paint must not count for the next step).
    const auto settle = [&knob]
    {
        // Runs the loop in slices of 150 ms, at most 20, and returns after the first slice that
        // brought no new paint.
        for (int i = 0; i < 20; ++i)
        {
            const auto before = knob.paints;
            ts::runMessageLoopFor (150);
            if (knob.paints == before)
                return;
        }
    };
    ts::ScopedDesktopWindow window (knob, 86, 96);
    settle();

    knob.setValue (0.3f);
    settle();
    const auto afterChange = knob.paints;
    EXPECT_GT (afterChange, 0);

    const struct
    {
        float value;
        int expectedPaints;
    } steps[] = { { 0.3f, 0 }, { std::numeric_limits<float>::quiet_NaN(), 1 }, { -1.0f, 0 }, { 1.7f, 1 }, { 1.0f, 0 } };
    auto paints = afterChange;
    for (const auto& step : steps)
    {
        knob.setValue (step.value);
        settle();
        if (step.expectedPaints == 0)
        {
            EXPECT_EQ (knob.paints, paints) << step.value;
        }
        else
        {
            // At least one, since the loop may deliver more than one paint for a single change.
            EXPECT_GE (knob.paints, paints + 1) << step.value;
        }
        paints = knob.paints;
    }
}

TEST (KnobControl, HoverHighlightRepaintsOnEnterAndExit)
{
    KnobControl knob;
    knob.setSize (86, 96);
    knob.setValue (0.4f);
    // Drawn through the component's image cache, so only a repaint brings a change on screen.
    knob.setBufferedToImage (true);
    const auto render = [&knob]
    {
        return ts::renderPainting (
            86, 96, [&knob] (juce::Graphics& g) { knob.paintEntireComponent (g, true); }, juce::Colour (0xff0a0d0f));
    };
    // Compares pixel by pixel; both images come from render, so they have the same size.
    const auto sameImage = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    const auto unhovered = render();
    knob.mouseEnter (ts::mouseEventAt (knob, { 40.0f, 40.0f }));
    EXPECT_TRUE (knob.isHovered());
    const auto hovered = render();
    // Entering must have invalidated the cached image for the hover highlight to show up.
    EXPECT_FALSE (sameImage (hovered, unhovered));
    knob.mouseExit (ts::mouseEventAt (knob, { 90.0f, 40.0f }));
    EXPECT_FALSE (knob.isHovered());
    // After the exit the image matches the unhovered one again.
    EXPECT_TRUE (sameImage (render(), unhovered));
    ts::savePng (hovered, "knob-control-hovered");
}
