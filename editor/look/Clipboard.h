#pragma once

#include <juce_core/juce_core.h>

// The text clipboard the editor copies cards and patterns through. It is the
// system clipboard unless a test installs one of its own, so tests never
// touch (or depend on) the clipboard of the desktop they run on.
class Clipboard
{
public:
    virtual ~Clipboard() = default;

    virtual juce::String getText() = 0; // empty when the clipboard holds no text
    virtual void setText (const juce::String& text) = 0;

    // The clipboard in use: the system's, or the one installed.
    static Clipboard& current();

    // Installs `replacement` (not owned) until it is removed with nullptr.
    static void install (Clipboard* replacement);
};

// A clipboard that keeps its text in memory.
class MemoryClipboard : public Clipboard
{
public:
    juce::String getText() override { return text; }
    void setText (const juce::String& newText) override { text = newText; }

    juce::String text;
};
