#pragma once

namespace quenfold::trell::processor
{
// What the format wrappers learn from the processor by dynamic cast: whether they may call the
// audio callback without the processor's callback lock, a state restore that reports failure, and
// whether the settings in force are the current program's.
class TrellCheckedState
{
public:
    virtual ~TrellCheckedState() = default;
    virtual bool canProcessWithoutCallbackLock() = 0;
    virtual bool setStateInformationChecked (const void* data, int sizeInBytes) = 0;
    // False once anything but the program set them (a restore, a user preset, Init, an undo): a
    // host selecting the current program then applies it again.
    virtual bool isCurrentProgramInForce() { return true; }
};
} // namespace quenfold::trell::processor
