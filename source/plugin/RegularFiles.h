#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace quenfold::trell::plugin
{
// True for a plain file after following links; false for a folder, a device, a pipe, a socket or
// nothing at all. Such files would block a reader or never end.
bool isRegularFile (const juce::File& file);

// True when a and b both exist and are one and the same file, whatever paths or links lead there.
bool isSameFile (const juce::File& a, const juce::File& b);

// The whole content of a regular file of at most maxBytes bytes; nullopt for any other file, for
// one that cannot be opened and for a longer one. Never blocks on opening, never reads more than
// maxBytes + 1 bytes.
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, juce::int64 maxBytes);

// Writes the content to a new file of a short name beside target and then renames it onto target,
// so that target is either left as it was or holds the whole new content, and a target name as
// long as the file system allows still works. False when any step fails; nothing is left behind.
bool replaceFileThroughTemporary (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write);

bool replaceFileWithData (const juce::File& target, const juce::MemoryBlock& data);
} // namespace quenfold::trell::plugin
