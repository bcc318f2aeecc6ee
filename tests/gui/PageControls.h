#pragma once

// Checks shared by the page tests: every control a page's bank made edits
// exactly its own parameter, inside one host gesture, when the mouse (or the
// user's pick) moves it; and page snapshots kept for looking at.

#include "GuiHarness.h"

#include "editor/look/ControlBank.h"

#include <initializer_list>

namespace vorngui {

// Drags a knob by 40 px towards the middle of its travel, as a user would.
inline void dragKnob (juce::Slider& knob)
{
    const auto centre = knob.getLocalBounds().getCentre().toFloat().withY (20.0f);
    const bool high = knob.valueToProportionOfLength (knob.getValue()) > 0.5;
    const juce::Point<float> to = centre.translated (0.0f, high ? 40.0f : -40.0f);
    knob.mouseDown (mouseEvent (knob, centre, leftButton));
    knob.mouseDrag (mouseEvent (knob, centre.translated (0.0f, high ? 20.0f : -20.0f), leftButton));
    knob.mouseDrag (mouseEvent (knob, to, leftButton));
    knob.mouseUp (mouseEvent (knob, to, leftButton));
}

// One edit of `id` in one gesture, and nothing else touched.
inline ::testing::AssertionResult editedAlone (const GestureLog& log, const juce::String& id)
{
    for (const auto& e : log.events)
        if (e.id != id)
            return ::testing::AssertionFailure() << "touched " << e.id << " while editing " << id;
    if (log.count (GestureLog::begin, id) != 1 || log.count (GestureLog::end, id) != 1)
        return ::testing::AssertionFailure() << id << ": " << log.count (GestureLog::begin, id) << " gesture starts, "
                                             << log.count (GestureLog::end, id) << " ends";
    if (log.count (GestureLog::change, id) < 1)
        return ::testing::AssertionFailure() << id << " did not change";
    if (log.events.front().kind != GestureLog::begin || log.events.back().kind != GestureLog::end)
        return ::testing::AssertionFailure() << id << " changed outside its gesture";
    return ::testing::AssertionSuccess();
}

// The bank's knobs, combo boxes and toggles, in the order they were made, each
// edit only their own parameter (ids in that order).
inline void expectControlsBound (VornSynthProcessor& processor, ControlBank& bank,
                                 std::initializer_list<const char*> knobs, std::initializer_list<const char*> combos,
                                 std::initializer_list<const char*> toggles)
{
    ASSERT_EQ (bank.sliders.size(), knobs.size());
    ASSERT_EQ (bank.combos.size(), combos.size());
    ASSERT_EQ (bank.toggles.size(), toggles.size());

    size_t i = 0;
    for (const char* id : knobs)
    {
        GestureLog log (processor);
        dragKnob (*bank.sliders[i++]);
        EXPECT_TRUE (editedAlone (log, id));
    }
    i = 0;
    for (const char* id : combos)
    {
        auto& box = *bank.combos[i++];
        ASSERT_GT (box.getNumItems(), 1) << id;
        GestureLog log (processor);
        box.setSelectedItemIndex (box.getSelectedItemIndex() == 1 ? 0 : 1, juce::sendNotificationSync);
        EXPECT_TRUE (editedAlone (log, id));
    }
    i = 0;
    for (const char* id : toggles)
    {
        auto& toggle = *bank.toggles[i++];
        const bool before = toggle.getToggleState();
        GestureLog log (processor);
        toggle.triggerClick();
        EXPECT_TRUE (pumpUntil ([&] { return toggle.getToggleState() != before; }, 2000)) << id;
        EXPECT_TRUE (editedAlone (log, id));
    }
}

// Keeps a snapshot as <VORN_SHOT_DIR>/<name>.png when that variable is set.
inline void saveShot (const juce::Image& image, const juce::String& name)
{
    const char* dir = std::getenv ("VORN_SHOT_DIR");
    if (dir == nullptr || *dir == 0)
        return;
    const auto file = juce::File (dir).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace vorngui
