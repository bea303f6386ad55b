/*
 * Declares the bottom control strip as a component whose controls are public members, so callers
 * reach each knob, button and label directly. The view state behind the three setters stays
 * private and is read back through the inline getters. Private helpers give the shared setup for
 * panels, captions, knobs and buttons, and one layout helper per area splits up the work of
 * resized.
 */
#pragma once

#include "vantel/controls/ChannelListenControl.h"
#include "vantel/controls/EffectInsetModulePanel.h"
#include "vantel/controls/EffectSectionPanel.h"
#include "vantel/controls/KnobControl.h"
#include "vantel/controls/LaneBandSelectorControl.h"
#include "vantel/controls/LinkIconButton.h"
#include "vantel/controls/OnOffButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quenfold::trell::plugin
{
// Every knob and switch of the channel strip below the charts: the lane strip along the top, the
// FILTERS, EQ, COMP and GATE sections in signal order, and the GLOBAL section with the sidechain
// switches. It creates, captions, colours and places the controls; the editor binds them.
class TrellBottomControls : public juce::Component
{
public:
    TrellBottomControls();
    ~TrellBottomControls() override;

    void resized() override;

    // Shows the sections with the dynamics before the equaliser ("DYN > EQ").
    void setDynamicsFirst (bool shouldBeFirst);
    // While linked ("Stereo") the "M/S" button is hidden.
    void setLinked (bool shouldBeLinked);
    // Recolours the section controls by lane colour index 0..4.
    void setLaneAccent (int laneColourIndex);

    bool isDynamicsFirst() const noexcept { return dynamicsFirst; }
    bool isLinked() const noexcept { return linked; }
    int getLaneAccent() const noexcept { return accentIndex; }

private:
    // Starts false, so the equaliser sections come before the dynamics until setDynamicsFirst
    // (true) is called.
    bool dynamicsFirst = false;
    // Starts true, matching the "Stereo" lane mode, in which the "M/S" button is hidden.
    bool linked = true;
    bool accentSet = false;
    // Lane colour index reported by getLaneAccent; it starts at 0.
    int accentIndex = 0;

public:
    // Lane strip.
    vantel::controls::LinkIconButton linkButton;
    vantel::controls::OnOffButton midSideButton;
    vantel::controls::LaneBandSelectorControl laneSelector;
    vantel::controls::ChannelListenControl channelListen;
    vantel::controls::OnOffButton signalOrderButton;

    vantel::controls::EffectSectionPanel sectionsFrame;
    vantel::controls::EffectSectionPanel globalFrame;

    // GLOBAL.
    vantel::controls::EffectInsetModulePanel globalPanel;
    // Caption for the two sidechain switches that follow it in the GLOBAL section.
    juce::Label sidechainCaption;
    vantel::controls::OnOffButton extScButton;
    vantel::controls::OnOffButton listenButton;

    // FILTERS.
    vantel::controls::EffectInsetModulePanel filtersPanel;
    vantel::controls::KnobControl loCutKnob;
    vantel::controls::KnobControl hiCutKnob;
    juce::Label filtersToCaption;
    vantel::controls::OnOffButton filtersInputButton;
    vantel::controls::OnOffButton filtersScButton;

    // EQ.
    vantel::controls::EffectInsetModulePanel eqPanel;
    vantel::controls::OnOffButton eqInButton;
    vantel::controls::OnOffButton eqStyleButton;
    juce::Label lowCaption;
    juce::Label loMidCaption;
    juce::Label hiMidCaption;
    juce::Label highCaption;
    vantel::controls::KnobControl lowGainKnob;
    vantel::controls::KnobControl lowFreqKnob;
    vantel::controls::OnOffButton lowBellButton;
    vantel::controls::KnobControl loMidGainKnob;
    vantel::controls::KnobControl loMidFreqKnob;
    vantel::controls::KnobControl loMidQKnob;
    vantel::controls::KnobControl hiMidGainKnob;
    vantel::controls::KnobControl hiMidFreqKnob;
    vantel::controls::KnobControl hiMidQKnob;
    vantel::controls::KnobControl highGainKnob;
    vantel::controls::KnobControl highFreqKnob;
    vantel::controls::OnOffButton highBellButton;
    vantel::controls::OnOffButton eqScButton;

    // COMP.
    vantel::controls::EffectInsetModulePanel compPanel;
    vantel::controls::OnOffButton compInButton;
    vantel::controls::KnobControl compThresholdKnob;
    vantel::controls::KnobControl compRatioKnob;
    vantel::controls::KnobControl compReleaseKnob;
    vantel::controls::KnobControl compMakeupKnob;
    vantel::controls::OnOffButton compFastAttackButton;
    vantel::controls::OnOffButton compPeakButton;

    // GATE.
    vantel::controls::EffectInsetModulePanel gatePanel;
    vantel::controls::OnOffButton gateInButton;
    vantel::controls::OnOffButton gateModeButton;
    vantel::controls::KnobControl gateThresholdKnob;
    vantel::controls::KnobControl gateRangeKnob;
    vantel::controls::KnobControl gateReleaseKnob;
    vantel::controls::KnobControl gateHoldKnob;
    vantel::controls::OnOffButton gateFastAttackButton;

private:
    // Shared setup applied to each control of its kind, using the title, caption text, knob
    // diameter, or button text and tooltip it is given.
    void setUpSectionPanel (vantel::controls::EffectInsetModulePanel& panel, const juce::String& title);
    void setUpCaption (juce::Label& label, const juce::String& text, juce::Justification justification);
    void setUpKnob (vantel::controls::KnobControl& knob, const juce::String& title, int diameter);
    void setUpButton (vantel::controls::OnOffButton& button, const juce::String& text, const juce::String& tooltip);

    void layOutTopStrip (juce::Rectangle<int> strip);
    void layOutGlobal();
    void layOutFilters();
    void layOutEq();
    void layOutComp();
    void layOutGate();

    // Copying is deleted, and JUCE's leak detector counts live instances in debug builds.
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrellBottomControls)
};
} // namespace quenfold::trell::plugin
