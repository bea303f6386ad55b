/*
 * Wraps a CompactChoiceControl titled "LISTEN" whose items depend on the channel mode. A pick from
 * its menu becomes the selection and is passed on through onSelectionChange. In mode 0 the
 * selection is held at 0 and the choice is disabled.
 */
#include "vantel/controls/ChannelListenControl.h"

namespace quenfold::vantel::controls
{
ChannelListenControl::ChannelListenControl()
{
    addAndMakeVisible (choice);
    choice.onChoice = [this] (int id)
    {
        // The id is clamped to 0..2 so the cast to Selection stays in range.
        selection = juce::jlimit (0, 2, id);
        if (onSelectionChange)
            onSelectionChange (static_cast<Selection> (selection));
    };
    rebuildItems();
}

ChannelListenControl::~ChannelListenControl()
{
    choice.onChoice = nullptr;
    onSelectionChange = nullptr;
}

void ChannelListenControl::setChannelMode (int mode)
{
    if (mode == channelMode)
        return;

    channelMode = mode;
    // Mode 0 offers only L+R, so the selection returns to both.
    if (mode == 0)
        selection = 0;
    rebuildItems();
}

void ChannelListenControl::rebuildItems()
{
    switch (channelMode)
    {
        case 0:
            choice.setItems ({ { 0, "L+R", true } });
            break;
        case 1:
            choice.setItems ({ { 0, "L+R", true }, { 1, "Left", true }, { 2, "Right", true } });
            break;
        case 2:
            choice.setItems ({ { 0, "M+S", true }, { 1, "Mid", true }, { 2, "Side", true } });
            break;
        // An unknown mode keeps the previous items, but the choice is still enabled because the
        // mode is not 0.
        default:
            break;
    }

    // No notification is sent, so rebuilding never calls onSelectionChange. An id missing from the
    // new items leaves the choice's own selection as it is.
    choice.setSelectedId (selection, false);
    choice.setEnabled (channelMode != 0);
    repaint();
}

void ChannelListenControl::setSelection (Selection newSelection, bool notify)
{
    // In mode 0 any request is forced to both. Because notify is passed on, onSelectionChange
    // fires only if the id actually changes.
    selection = channelMode == 0 ? 0 : static_cast<int> (newSelection);
    choice.setSelectedId (selection, notify);
}

bool ChannelListenControl::selectFromMenu (Selection pick)
{
    return choice.selectFromMenu (static_cast<int> (pick));
}

void ChannelListenControl::resized()
{
    choice.setBounds (getLocalBounds());
}
} // namespace quenfold::vantel::controls
