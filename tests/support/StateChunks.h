#pragma once

// State chunks as a host hands them over: the processor's own, or any text in
// JUCE's binary XML frame.

#include "processor/PluginProcessor.h"

#include <juce_core/juce_core.h>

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

} // namespace vorntest
