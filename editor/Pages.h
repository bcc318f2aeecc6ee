#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class EditorLink;

// The pages behind the main panel's eight tabs, in tab order: the tab's text,
// its tooltip and how the page is made. The panel builds whatever this list
// holds, so a page joins the editor by changing its `make` here and nowhere
// else. A page that is not built yet is an empty page under its tab.
struct TabPage
{
    juce::String text, tooltip;
    std::function<std::unique_ptr<juce::Component> (EditorLink&)> make;
};

const std::vector<TabPage>& editorPages();

// The page shown under a tab whose page is not built yet: it draws nothing,
// so the panel's background shows through.
std::unique_ptr<juce::Component> emptyPage (EditorLink&);
