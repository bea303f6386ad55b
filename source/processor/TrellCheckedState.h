#pragma once

#include <cstdint>

namespace quenfold::trell::processor
{
// The largest state the format wrappers read from a host: far above any real one (about 5 KB), as
// large as the largest preset file, so that a stream that never ends is refused there instead of
// read into memory.
inline constexpr std::uint64_t maxHostStateBytes = 4 * 1024 * 1024;

// What the format wrappers learn from the processor by dynamic cast: whether they may call the
// audio callback without the processor's callback lock, a state restore that reports failure, and
// whether the settings in force count as the current program's.
class TrellCheckedState
{
public:
    virtual ~TrellCheckedState() = default;
    virtual bool canProcessWithoutCallbackLock() = 0;
    virtual bool setStateInformationChecked (const void* data, int sizeInBytes) = 0;
    // A host's state as setStateInformationChecked restores it, saved while the host showed
    // program shownProgram (-1 when the state does not say): once the state is applied, that
    // program is the current one again, without being applied.
    virtual bool setHostStateInformation (const void* data, int sizeInBytes, int shownProgram)
    {
        static_cast<void> (shownProgram);
        return setStateInformationChecked (data, sizeInBytes);
    }
    // False only while the instance holds the defaults it was made with (nothing restored, applied
    // or edited), which are not program 0's: a host selecting the current program then applies it.
    // Otherwise a host selecting the program it shows changes nothing.
    virtual bool isCurrentProgramInForce() { return true; }
};
} // namespace quenfold::trell::processor
