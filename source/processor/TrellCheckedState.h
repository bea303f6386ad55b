#pragma once

namespace quenfold::trell::processor
{
// What the format wrappers learn from the processor by dynamic cast: whether they may call the
// audio callback without the processor's callback lock, and a state restore that reports failure.
class TrellCheckedState
{
public:
    virtual ~TrellCheckedState() = default;
    virtual bool canProcessWithoutCallbackLock() = 0;
    virtual bool setStateInformationChecked (const void* data, int sizeInBytes) = 0;
};
} // namespace quenfold::trell::processor
