#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

// XML from outside (state chunks, preset and card files, the clipboard) is
// parsed only after its bytes are made valid UTF-8: JUCE's UTF-8 reading
// trusts a lead byte's count of continuation bytes, so a broken sequence near
// the end of a text makes the parser read past it. Invalid bytes become U+FFFD.
// A document that declares a DTD or nests elements deeper than any of ours
// (32 levels) is refused: JUCE parses both recursively, without a limit.

namespace vornxml {

// The bytes up to the first zero byte (or `size`), as valid UTF-8.
std::string validUtf8 (const void* data, size_t size);

// A juce::String made from those bytes: safe to hand to any JUCE text code.
juce::String untrustedText (const void* data, size_t size);

// Parses the text as an XML document; nullptr when it is none. The String
// overload re-checks its bytes (a String may hold whatever bytes it was made of).
std::unique_ptr<juce::XmlElement> parseUntrusted (const void* data, size_t size);
std::unique_ptr<juce::XmlElement> parseUntrusted (const juce::String& text);

// Reads and parses a file of at most `maxBytes`; nullptr when it is missing,
// larger, unreadable or no XML.
std::unique_ptr<juce::XmlElement> parseUntrustedFile (const juce::File& file, juce::int64 maxBytes = 16 * 1024 * 1024);

} // namespace vornxml
