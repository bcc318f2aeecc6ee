#pragma once

// State chunks as a host hands them over: the processor's own, or any text in
// JUCE's binary XML frame.

#include "processor/PluginProcessor.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace vorntest {

// The frame around any text: magic, length, the text, a zero byte.
inline juce::MemoryBlock frame (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return block;
}

inline juce::MemoryBlock chunkOf (VornSynthProcessor& proc)
{
    juce::MemoryBlock block;
    proc.getStateInformation (block);
    return block;
}

inline void restore (VornSynthProcessor& proc, const juce::MemoryBlock& block)
{
    proc.setStateInformation (block.getData(), (int) block.getSize());
}

// The document inside a chunk, or nullptr when the chunk holds none.
inline std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// The chunk with `change` made to its document: an older version's state, or
// one a host has edited.
template <typename Change>
juce::MemoryBlock edited (const juce::MemoryBlock& block, Change&& change)
{
    auto xml = xmlOf (block);
    if (xml == nullptr)
        return {}; // no document to change: an empty chunk, which the test's checks then reject
    change (*xml);
    return frame (xml->toString (juce::XmlElement::TextFormat().singleLine()));
}

} // namespace vorntest
