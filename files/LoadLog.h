#pragma once

#include <juce_core/juce_core.h>

// The diagnostic log: one plain-text file shared by every instance, appended to
// from the message thread and the host's preparation and state threads, never
// from the audio thread.

void writeLoadLog (const juce::String& text);

// "<host>, <format>, build <date> <time>": opens the construction entry and
// every restore report.
juce::String hostAndBuild();

namespace vornlog {

// Formats one entry as it lands in the file: time, two blanks, the text, with
// every line ending in CR LF.
juce::String formatEntry (const juce::String& text, const juce::Time& when);

constexpr juce::int64 kMaxLogBytes = 1024 * 1024;

} // namespace vornlog
