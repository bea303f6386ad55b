#pragma once

#include "vantel/controls/CompactChoiceControl.h"

namespace quenfold::vantel::controls
{
// The "LISTEN" choice of which channel of a two-lane processing mode is auditioned.
class ChannelListenControl : public juce::Component
{
public:
    enum class Selection
    {
        both = 0,
        first = 1,
        second = 2
    };

    // Channel modes: 0 none, 1 left/right, 2 mid/side.
    ChannelListenControl();
    ~ChannelListenControl() override;

    std::function<void (Selection)> onSelectionChange;

    void setChannelMode (int mode);
    int getChannelMode() const noexcept { return channelMode; }

    void setSelection (Selection newSelection, bool notify);
    Selection getSelection() const noexcept { return static_cast<Selection> (selection); }

    // Applies a pick as the menu makes it; false when the choice refuses it.
    bool selectFromMenu (Selection pick);

    CompactChoiceControl& getChoice() noexcept { return choice; }

    void resized() override;

private:
    void rebuildItems();

    CompactChoiceControl choice { "LISTEN" };
    int channelMode = 0;
    int selection = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelListenControl)
};
} // namespace quenfold::vantel::controls
