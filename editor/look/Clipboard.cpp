/*
 * Hands out one shared clipboard, chosen afresh at each call through a single replaceable pointer.
 */
#include "Clipboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace {

class SystemClipboard : public Clipboard
{
public:
    juce::String getText() override { return juce::SystemClipboard::getTextFromClipboard(); }
    void setText (const juce::String& text) override { juce::SystemClipboard::copyTextToClipboard (text); }
};

Clipboard* installed = nullptr;

} // namespace

Clipboard& Clipboard::current()
{
    static SystemClipboard system;
    return installed != nullptr ? *installed : system;
}

void Clipboard::install (Clipboard* replacement)
{
    // Only the pointer is kept, so the replacement must live until it is uninstalled.
    installed = replacement;
}
