#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Fonts of the editor. Text is set in the platform's default sans-serif face
// (the framework's placeholder name, resolved by the look), never in a named
// family; only the ACID badge uses the embedded display face.

// The default sans-serif face at `height`, bold or plain; nothing else is set.
juce::Font sans (float height, bool bold = false);

// The width of `text` set in `font`, in pixels (fractional).
float textWidth (const juce::Font& font, const juce::String& text);

// The embedded display face at `height`. The typeface is loaded once and
// shared by every editor in the process until the framework shuts down.
juce::Font markerFont (float height);

// The sans-serif face the placeholder resolves to: it must carry the symbols
// the editor prints (stars, flats, sharps, the middle dot, plus-minus, the
// ellipsis), since the framework has no glyph fallback on this platform.
extern const char* const kSansFace;

// Points the placeholder name at kSansFace on `look` and on the framework's
// default look, which is the one the framework asks when it resolves a
// placeholder face whatever component draws the text.
void useEditorSansFace (juce::LookAndFeel& look);
