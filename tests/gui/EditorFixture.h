#pragma once

// The editor as a host holds it, for the tests of the window, the main panel,
// the browser and the save panel: made by the processor at a view scale, told
// to the processor before it goes. Each test starts without settings, user
// presets, favourites or log.

#include "GuiHarness.h"

#include "editor/Content.h"
#include "editor/PluginEditor.h"
#include "files/UserFiles.h"
#include "presets/FactoryPresets.h"
#include "support/LogReader.h"

namespace vorngui {

class EditorTest : public GuiTest
{
protected:
    EditorTest()
    {
        vornfiles::settingsFile().deleteFile();
        vornfiles::userDataFolder().deleteRecursively();
        vorntest::clearLog();
    }

    ~EditorTest() override
    {
        close();
        vornfiles::userDataFolder().deleteRecursively();
    }

    VornSynthEditor& open (float viewScale = 0.85f)
    {
        close();
        processor.setViewScale (viewScale);
        editor.reset (dynamic_cast<VornSynthEditor*> (processor.createEditorIfNeeded()));
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    void close()
    {
        if (editor == nullptr)
            return;
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    Content& panel() { return editor->panel(); }

    // The row of the factory table named `name`.
    static int row (const char* name)
    {
        const auto& table = vorn::factoryPresets();
        for (size_t r = 0; r < table.size(); ++r)
            if (juce::String::fromUTF8 (table[r].name) == name)
                return (int) r;
        ADD_FAILURE() << "no factory preset " << name;
        return -1;
    }

    // The panel's list index of the factory preset `name`.
    int listIndex (const juce::String& name)
    {
        const auto& list = panel().presets;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].name == name)
                return (int) i;
        return -1;
    }

    // The names of the browser's shown rows, in order.
    juce::StringArray shownNames()
    {
        juce::StringArray names;
        for (int i : panel().browser.shown)
            names.add (panel().browser.presets[(size_t) i].name);
        return names;
    }

    std::unique_ptr<VornSynthEditor> editor;
};

// A key press as the browser and its search box receive it.
inline juce::KeyPress key (int code, juce::ModifierKeys mods = {})
{
    return juce::KeyPress (code, mods, 0);
}

} // namespace vorngui
