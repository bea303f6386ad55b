// The lock probe: a test-only VST3 module linked from the shipped module's own wrapper objects and
// framework code, with a small processor in place of the plug-in's. It lets a host test hold the
// live processor's callback lock, which the shipped module rightly offers nobody. The wrapper
// objects carry the plug-in's name and class identifiers; the probe is told apart by its file.
#pragma once

namespace velmora::test::lockprobe
{
// Which processor the module creates for instances made after the choice.
enum class ProcessorKind : int
{
    plain = 0, // a framework processor and nothing more
    checkedFree = 1, // a checked-state processor that may run without the callback lock
    checkedLocked = 2, // a checked-state processor that asks for the callback lock
};

// What every processed block writes to each output sample.
inline constexpr float kRanWhileLockHeldByHook = 1.0f;
inline constexpr float kRanWithLockFree = 0.5f;

// The module's extra C entry points and the names a host finds them by.
using SelectProcessorFn = void (*) (int kind);
using EnterCallbackLockFn = int (*)(); // 1 when a live processor's lock is now held by the caller
using ExitCallbackLockFn = void (*)(); // from the thread that entered
using HostValuesInProcessCallsFn = int (*)();

inline constexpr const char* kSelectProcessor = "velmoraLockProbeSelectProcessor";
inline constexpr const char* kEnterCallbackLock = "velmoraLockProbeEnterCallbackLock";
inline constexpr const char* kExitCallbackLock = "velmoraLockProbeExitCallbackLock";
// Host values the wrapper handed to the processor's parameter inside process calls; the wrapper
// does that before it decides on the callback lock, so a rise means a process call is under way.
inline constexpr const char* kHostValuesInProcessCalls = "velmoraLockProbeHostValuesInProcessCalls";
} // namespace velmora::test::lockprobe
