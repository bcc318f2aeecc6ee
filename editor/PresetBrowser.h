#pragma once

#include "editor/look/Overlay.h"
#include "presets/PresetList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The full-canvas overlay in which presets are found and loaded: SOUNDS and
// PATTERNS tabs, a category list with counts, a search box, the rows with a
// star column for favourites, a detail box, Undo and Close. The main panel
// owns it, fills its list and favourites and answers its hooks; the browser
// itself writes the favourites file when a star is clicked, and says so when
// the file cannot be written.
class PresetBrowser : public juce::Component,
                      public juce::TextEditor::Listener,
                      public juce::KeyListener
{
public:
    using PresetInfo = vornpresets::PresetInfo;

    PresetBrowser();
    ~PresetBrowser() override;

    std::function<void (const PresetInfo&)> onPick;
    std::function<void()> onUndo;
    std::function<void()> onClose;
    std::function<juce::String()> undoLabel;
    std::function<int()> currentIndex;

    // Categories, counts and rows anew from the list, tab, filter, search and favourites.
    void rebuild (bool resetScroll);
    // The rows component sized to the shown rows, and the Undo button's state.
    void rebuildRows();
    // Loads a row's preset through onPick and scrolls its row into view.
    void load (const PresetInfo& info);
    // Switches between SOUNDS and PATTERNS (the category goes back to "All").
    void showTab (bool patterns);
    // Hides the browser and tells the owner.
    void close();

    // The loaded preset's index as the owner answers it, -1 without an answer.
    int current() const { return currentIndex ? currentIndex() : -1; }
    // Position of list index `index` among the shown rows, or -1.
    int shownPosition (int index) const;
    // Scrolls the list by the least amount that shows the row at `position`.
    void scrollToShow (int position);
    // The y of category row i inside the browser.
    int categoryRowY (int i) const;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

    static constexpr int kRowHeight = 28;

    // The list of rows, inside the viewport.
    class Rows : public juce::Component
    {
    public:
        explicit Rows (PresetBrowser& b) : owner (b) {}
        void paint (juce::Graphics&) override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;

        PresetBrowser& owner;
    };

    std::vector<PresetInfo> presets;
    std::vector<int> shown;
    std::vector<int> counts;
    juce::StringArray categories;
    juce::StringArray favourites;
    juce::String filter { "All" };
    bool patternsTab = false;
    int hover = -1;
    // Why the last star click could not be saved; empty when it was. Shown in
    // place of the hint above the list until a star click saves or the
    // browser opens again.
    juce::String message;

    juce::TextButton soundsButton { "SOUNDS" }, patternsButton { "PATTERNS" };
    juce::TextEditor search;
    juce::TextButton undoButton { "Undo" }, closeButton { "Close" };
    juce::Viewport viewport;
    Rows rows { *this };

    juce::Rectangle<int> panel, categoryArea, detailArea;
    // The browser takes the focus when it opens (its keys step the list) and keeps it inside.
    OverlayFocus focus { *this, *this };

private:
    bool handleKey (const juce::KeyPress&);
    void toggleFavourite (const PresetInfo& info);
    void setHover (int index);
    void updateUndoButton();
    void paintDetail (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE (PresetBrowser)
};
