#pragma once

#include "editor/look/Overlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The full-canvas overlay in which the current sound, optionally with the
// bank of patterns being viewed, is saved as a user preset. It collects the
// name, category, author, description and "Include patterns", says whether
// saving makes a new file or replaces one, and shows the writer's error while
// staying open with every field as typed.
class SavePanel : public juce::Component
{
public:
    SavePanel();

    std::function<juce::Result (const juce::String& name, const juce::String& category, bool includePatterns,
                                const juce::String& description, const juce::String& author)>
        onSave;
    std::function<void()> onClose;

    void save();
    void updateSaveLabel();
    void showCategories();
    // Hides the panel and tells the owner.
    void close();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    juce::Rectangle<int> panel;
    juce::TextEditor nameEditor, descriptionEditor, authorEditor;
    juce::ComboBox categoryBox;
    juce::ToggleButton includePatterns { "Include patterns" };
    juce::TextButton saveButton { "Save" }, cancelButton { "Cancel" };
    juce::String message;
    juce::String bankLetter { "A" };
    // The name field takes the focus when the panel opens and keeps it in the panel.
    OverlayFocus focus { *this, nameEditor };

private:
    void clearMessageAndRelabel();

    JUCE_DECLARE_NON_COPYABLE (SavePanel)
};
