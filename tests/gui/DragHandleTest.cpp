// The MIDI drag-out pill: its drawing, and its drag gesture with the
// platform's drag replaced (the real one needs a window and a drop target).

#include "GuiHarness.h"

#include "editor/look/Palette.h"
#include "editor/sequencer/DragHandle.h"

#include <cstdlib>

using namespace vorngui;

namespace {

// A drag event: pressed at `down`, now at `now`.
juce::MouseEvent dragEvent (juce::Component& c, juce::Point<float> down, juce::Point<float> now)
{
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, leftButton,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, t, down, t, 1, true);
}

class DragHandleTest : public GuiTest
{
protected:
    DragHandle handle;
    juce::File file = juce::File::createTempFile (".mid");
    int writes = 0;
    juce::StringArray dragged;
    std::function<void()> endDrag;

    void SetUp() override
    {
        handle.setSize (104, 28);
        handle.makeFile = [this] {
            ++writes;
            file.replaceWithText ("MThd");
            return file;
        };
        handle.startExternalDrag = [this] (const juce::String& path, juce::Component& source, std::function<void()> ended) {
            EXPECT_EQ (&source, &handle);
            dragged.add (path);
            endDrag = std::move (ended);
            return true;
        };
    }
    void TearDown() override { file.deleteFile(); }

    void press() { handle.mouseDown (mouseEvent (handle, { 20, 14 }, leftButton)); }
    void dragTo (float x, float y) { handle.mouseDrag (dragEvent (handle, { 20, 14 }, { x, y })); }
};

} // namespace

TEST_F (DragHandleTest, AShortDragDoesNothing)
{
    press();
    dragTo (22, 16);    // 2.8 px
    dragTo (23.4f, 14); // 3.4 px: rounds to 3
    EXPECT_EQ (writes, 0);
    EXPECT_TRUE (dragged.isEmpty());
    EXPECT_FALSE (handle.dragging);
}

// Past 4 px the file is written once and dragged; later events of the same
// gesture are ignored until the drag ends.
TEST_F (DragHandleTest, ALongDragWritesOnceAndDragsTheFile)
{
    press();
    dragTo (23.6f, 14); // 3.6 px: rounds to 4
    EXPECT_EQ (writes, 1);
    ASSERT_EQ (dragged.size(), 1);
    EXPECT_EQ (dragged[0], file.getFullPathName());
    EXPECT_TRUE (handle.dragging);

    dragTo (40, 20);
    dragTo (90, 25);
    EXPECT_EQ (writes, 1);
    EXPECT_EQ (dragged.size(), 1);

    endDrag();
    EXPECT_FALSE (handle.dragging);

    // The next gesture drags again.
    press();
    dragTo (60, 14);
    EXPECT_EQ (writes, 2);
    EXPECT_EQ (dragged.size(), 2);
    handle.mouseUp (mouseEvent (handle, { 60, 14 }, leftButton));
    EXPECT_FALSE (handle.dragging);
}

// A file that could not be written starts no drag; no hook, no write.
TEST_F (DragHandleTest, NoFileNoDrag)
{
    handle.makeFile = [this] {
        ++writes;
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("not there.mid");
    };
    press();
    dragTo (60, 14);
    EXPECT_EQ (writes, 1);
    EXPECT_TRUE (dragged.isEmpty());
    EXPECT_FALSE (handle.dragging);

    handle.makeFile = nullptr;
    dragTo (70, 14);
    EXPECT_TRUE (dragged.isEmpty());

    // A folder is no file either.
    handle.makeFile = [] { return juce::File::getSpecialLocation (juce::File::tempDirectory); };
    dragTo (80, 14);
    EXPECT_TRUE (dragged.isEmpty());
}

// The pill: body, coral outline, grip dots; brighter while dragging.
TEST_F (DragHandleTest, Drawing)
{
    handle.setLookAndFeel (&look);
    const auto still = snapshot (handle);
    EXPECT_TRUE (near (still.getPixelAt (60, 4), col::pillFill));
    EXPECT_TRUE (near (still.getPixelAt (1, 14), col::coral, 40));             // outline, left end
    EXPECT_TRUE (near (still.getPixelAt (14, 14), col::coral, 40));            // middle grip dot of the first column
    EXPECT_GT (countNear (still, { 23, 1, 80, 26 }, col::text, 1.0f, 30), 20); // the label

    handle.dragging = true;
    const auto lit = snapshot (handle);
    const auto lift = [] (int v) { return 255 - (int) ((255 - v) / 1.08); };
    const auto fill = col::pillFill;
    EXPECT_TRUE (near (lit.getPixelAt (60, 4), juce::Colour ((juce::uint8) lift (fill.getRed()), (juce::uint8) lift (fill.getGreen()), (juce::uint8) lift (fill.getBlue()))));

    if (const char* dir = std::getenv ("VORN_SHOT_DIR"))
    {
        for (auto [image, name] : { std::pair { snapshot (handle, 2.0f), "drag-handle-dragging-200.png" } })
        {
            juce::FileOutputStream out (juce::File (dir).getChildFile (name));
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
        handle.dragging = false;
        juce::FileOutputStream out (juce::File (dir).getChildFile ("drag-handle-200.png"));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (snapshot (handle, 2.0f), out);
    }
    handle.setLookAndFeel (nullptr);
}
