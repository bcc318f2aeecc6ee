// The editor window: its size at every view scale, the whole editor drawn at
// the four reference scales, the view-size box, the settings writes that
// follow resizes, and opening and closing it many times on one processor.

#include "EditorFixture.h"

#include "editor/look/Palette.h"

#include <cmath>
#include <limits>

using namespace vorngui;

namespace {

// An absent file reads as an empty string, so the checks on the XML header fail instead of passing
// on nothing.
juce::String settingsText() { return vornfiles::settingsFile().loadFileAsString(); }

// Returns -1 both when the file is absent or does not parse and when it has no viewScale, a value
// no test expects as a scale.
float savedScale()
{
    const auto xml = juce::XmlDocument::parse (vornfiles::settingsFile());
    return xml != nullptr ? (float) xml->getDoubleAttribute ("viewScale", -1.0) : -1.0f;
}

// One reference scale with the window size it must give. The canvas is 1000 x 790, so 85 percent
// is 850 x 671.5, and the half pixel rounds up to 672 when the editor opens.
struct Scale
{
    int percent;
    int width, height;
};

// GoogleTest allows only letters, digits and underscores in these names, so 85 becomes
// "at85percent" and not "85%".
struct PercentName
{
    std::string operator() (const ::testing::TestParamInfo<Scale>& info) const
    {
        return "at" + std::to_string (info.param.percent) + "percent";
    }
};

// EditorTest already brings in the GoogleTest base class, so the parameter comes from
// WithParamInterface; TestWithParam would add that base a second time.
class EditorWindowAtScale : public EditorTest,
                            public ::testing::WithParamInterface<Scale>
{};

} // namespace

// The whole editor as a host shows it, written as a PNG for people to look at.
TEST_P (EditorWindowAtScale, DrawsTheWholeCanvasAtItsExactSize)
{
    const auto s = GetParam();
    const float scale = (float) s.percent / 100.0f;
    auto& window = open (scale);
    EXPECT_EQ (window.getWidth(), s.width);
    EXPECT_EQ (window.getHeight(), s.height);

    // The snapshot factor stays 1.0 because the window is already scaled; one image pixel is then
    // one window pixel, and the image size can be compared with the expected size.
    const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), s.width);
    ASSERT_EQ (image.getHeight(), s.height);

    const auto folder = juce::File (VORN_GUI_SHOTS);
    folder.createDirectory();
    const auto file = folder.getChildFile ("editor-window-" + juce::String (s.percent) + ".png");
    // JUCE's FileOutputStream appends to a file that exists, so without this the new PNG would
    // land behind the old one.
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        ASSERT_TRUE (out.openedOk() && png.writeImageToStream (image, out)) << file.getFullPathName();
    }

    // The points below are canvas coordinates, the same at each scale; pixelAt gets the scale to
    // find them in the image.
    auto at = [&] (float x, float y) { return pixelAt (image, x, y, scale); };
    EXPECT_TRUE (near (at (250, 8), col::header)) << "header band";
    EXPECT_TRUE (near (at (500, 90), col::body)) << "tab strip";
    // The first tab's page: the body shows between its cards.
    EXPECT_TRUE (near (at (498, 450), col::body)) << "between the page's cards";
    EXPECT_TRUE (near (at (498, 740), col::body)) << "between the cards above the footer";
    EXPECT_TRUE (near (at (17, 13), juce::Colours::black)) << "the logo's black square";
    EXPECT_GT (countNear (image, { 18, 14, 58, 58 }, col::coral, scale, 40), 20) << "the logo is drawn";
    EXPECT_TRUE (near (at (845, 44), col::meter)) << "the meter's track";
    EXPECT_GT (countNear (image, { 16, 762, 80, 18 }, col::coral, scale, 60), 3) << "the footer's label";

    // Each point is 6 px inside a tab's left edge and at half its height: tab 7 starts at 16 + 7 x
    // 121 = 863, so x is 869, and y is 96 + 15 = 111.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE (near (at (16.0f + 121.0f * (float) i + 6.0f, 111.0f), col::pillFill)) << "tab " << i;
    EXPECT_GT (countNear (image, { 16, 96, 115, 30 }, col::coral, scale, 50), 10) << "the selected tab's outline";
    // The second tab starts at 16 + 121 = 137. One coral pixel in its area fails the check.
    EXPECT_EQ (countNear (image, { 137, 96, 115, 30 }, col::coral, scale, 20), 0) << "the other tabs have none";
}

INSTANTIATE_TEST_SUITE_P (Scales, EditorWindowAtScale,
                          ::testing::Values (Scale { 60, 600, 474 }, Scale { 85, 850, 672 },
                                             Scale { 100, 1000, 790 }, Scale { 160, 1600, 1264 }),
                          PercentName());

using EditorWindow = EditorTest;

TEST_F (EditorWindow, HeaderTabsAndPagesSitOnTheCanvas)
{
    open (0.85f);
    auto& p = panel();
    // getBounds() leaves out a component's own transform, so the panel reports the full canvas
    // although the window is 850 px wide.
    EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (0, 0, 1000, 790)) << "the canvas, scaled by its transform";

    const std::pair<juce::Component*, juce::Rectangle<int>> header[] = {
        { &p.presetBox, { 420, 38, 160, 34 } },
        { &p.prevButton, { 586, 40, 32, 30 } },
        { &p.nextButton, { 622, 40, 32, 30 } },
        { &p.saveButton, { 658, 40, 52, 30 } },
        { &p.viewSize, { 716, 38, 100, 34 } },
        { &p.infoButton, { 346, 40, 58, 30 } },
        { &p.initButton, { 280, 40, 58, 30 } },
        { &p.savePanel, { 0, 0, 1000, 790 } },
        { &p.browser, { 0, 0, 1000, 790 } },
    };
    for (const auto& [c, bounds] : header)
    {
        EXPECT_EQ (c->getBounds(), bounds) << c->getName();
        EXPECT_EQ (c->getParentComponent(), &p);
    }
    EXPECT_FALSE (p.savePanel.isVisible());
    EXPECT_FALSE (p.browser.isVisible());
    // JUCE paints children in index order, so the higher index lies in front.
    EXPECT_GT (p.getIndexOfChildComponent (&p.browser), p.getIndexOfChildComponent (&p.savePanel))
        << "the browser lies above the save panel";

    const char* texts[] = { "Oscillators", "Filter + Env", "LFOs", "Multi-stage", "Matrix", "Voice", "Effects", "Sequencer" };
    ASSERT_EQ (p.tabs.size(), 8u);
    ASSERT_EQ (p.pages.size(), 8u);
    for (int i = 0; i < 8; ++i)
    {
        auto& tab = *p.tabs[(size_t) i];
        EXPECT_EQ (tab.getBounds(), juce::Rectangle<int> (16 + 121 * i, 96, 115, 30));
        EXPECT_EQ (tab.getButtonText(), texts[i]);
        // Sibling buttons that share a radio group id switch each other off, which keeps one tab
        // selected at a time.
        EXPECT_EQ (tab.getRadioGroupId(), 11);
        EXPECT_TRUE (tab.getTooltip().startsWith (juce::String (texts[i]) + "\n"));
        EXPECT_EQ (tab.getToggleState(), i == 0);
        EXPECT_EQ (p.pages[(size_t) i]->getBounds(), Content::kPageArea);
        EXPECT_EQ (p.pages[(size_t) i]->isVisible(), i == 0) << "only the Oscillators page shows";
    }

    // On screen the window scales the canvas: the last tab ends at 978 x 0.85.
    const auto onWindow = editor->getLocalArea (p.tabs[7].get(), p.tabs[7]->getLocalBounds().toFloat());
    EXPECT_NEAR (onWindow.getRight(), 831.3f, 1e-3f);
    // 96 x 0.85 = 81.6.
    EXPECT_NEAR (onWindow.getY(), 81.6f, 1e-3f);
}

TEST_F (EditorWindow, ATabShowsItsPageOnly)
{
    open (1.0f);
    auto& p = panel();
    // triggerClick() posts the click as a message, so the page changes only once the message loop
    // has run.
    p.tabs[3]->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return p.pages[3]->isVisible(); }));
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (p.pages[(size_t) i]->isVisible(), i == 3);
        EXPECT_EQ (p.tabs[(size_t) i]->getToggleState(), i == 3) << "tab " << i;
    }
}

TEST_F (EditorWindow, ViewSizeBoxSizesTheWindowAndTheFileFollowsTwoTicksLater)
{
    struct Case
    {
        int item, width, height;
        float scale;
    };
    // Where the exact height ends in half a pixel, the box gives the lower one: 671.5 becomes 671
    // and 987.5 becomes 987. Opening at 0.85 gives 672 instead.
    const Case cases[] = { { 1, 700, 553, 0.7f }, { 2, 850, 671, 0.85f }, { 3, 1000, 790, 1.0f }, { 4, 1250, 987, 1.25f }, { 5, 1500, 1185, 1.5f } };
    auto& window = open (1.0f);
    // A place other than the origin lets the bounds check below notice a resize that also moves
    // the window.
    window.setTopLeftPosition (30, 20);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        // Removes what the previous item wrote, so a file found below comes from this item.
        vornfiles::settingsFile().deleteFile();
        panel().viewSize.setSelectedId (c.item, juce::sendNotificationSync);
        EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (30, 20, c.width, c.height)) << "keeps its place";
        // The tolerance leaves room for whole-pixel sizes: 987 / 790 is 1.2494, not 1.25.
        EXPECT_NEAR (processor.viewScale(), c.scale, 0.0015f);
        EXPECT_EQ (panel().viewSize.getSelectedId(), c.item);
        EXPECT_NEAR (panel().getTransform().mat00, (float) c.width / 1000.0f, 1e-6f);

        if (c.item != 3) // 100 % is where it started: nothing to save
        {
            // The test calls the timer itself and pumps no messages, so it decides exactly how
            // many ticks pass.
            window.timerCallback();
            EXPECT_FALSE (vornfiles::settingsFile().exists()) << "not on the first tick";
            window.timerCallback();
            EXPECT_NEAR (savedScale(), processor.viewScale(), 1e-6f);
        }
        // With no save waiting, a tick fits the window to the stored scale if the two differ, so
        // these ticks would show a window and a scale that disagree.
        window.timerCallback();
        window.timerCallback();
        EXPECT_EQ (window.getWidth(), c.width) << "the window does not snap back to a rounded scale";
    }
}

TEST_F (EditorWindow, DraggingTheCornerWritesOnceAfterTheLastSize)
{
    auto& window = open (0.85f);
    // Each new size restarts the two-tick wait. The single tick after it is never enough, so five
    // sizes pass without a write and the tick after the loop makes the first.
    for (int w : { 900, 950, 1010, 1100, 1180 })
    {
        window.setSize (w, juce::roundToInt (w / (1000.0 / 790.0)));
        window.timerCallback();
        EXPECT_FALSE (vornfiles::settingsFile().exists()) << "still resizing at " << w;
    }
    window.timerCallback();
    EXPECT_NEAR (savedScale(), 1.18f, 1e-6f);
    const auto written = settingsText();
    window.timerCallback();
    window.timerCallback();
    EXPECT_EQ (settingsText(), written) << "written once";
    EXPECT_TRUE (written.startsWith ("<?xml")) << "the framework's XML form";
    EXPECT_TRUE (written.contains ("\r\n"));
}

TEST_F (EditorWindow, ClosingRightAfterAResizeStillWritesTheScale)
{
    auto& window = open (0.85f);
    // The one tick that follows leaves the save still waiting, so the scale can reach the file
    // only while the editor closes.
    window.setSize (1200, 948);
    window.timerCallback();
    close();
    EXPECT_NEAR (savedScale(), 1.2f, 1e-6f);
}

TEST_F (EditorWindow, SmallResizesLeaveTheScaleAndTheFileAlone)
{
    auto& window = open (0.85f);
    // 851 px would be a scale of 0.851. One pixel off counts as rounding, so neither the stored
    // scale changes nor a save starts.
    window.setSize (851, 672);
    EXPECT_FLOAT_EQ (processor.viewScale(), 0.85f);
    EXPECT_EQ (window.ticksBeforeSave(), 0);
    for (int i = 0; i < 3; ++i)
        window.timerCallback();
    EXPECT_FALSE (vornfiles::settingsFile().exists());
    EXPECT_EQ (window.getWidth(), 851) << "within rounding of the stored scale: left as it is";
}

TEST_F (EditorWindow, FollowsAScaleChangedElsewhereOnTheNextIdleTick)
{
    auto& window = open (0.85f);
    // Setting the scale on the processor does not resize the window; the next tick sees the
    // difference. This path rounds 987.5 up to 988, where the view-size box gives 987.
    processor.setViewScale (1.25f); // as a restored project sets it
    window.timerCallback();
    EXPECT_EQ (window.getWidth(), 1250);
    EXPECT_EQ (window.getHeight(), 988);
    EXPECT_EQ (panel().viewSize.getSelectedId(), 4);

    // While a user resize waits to be saved, the stored scale does not pull it back.
    window.setSize (900, 711);
    // The resize to 900 has just started the wait, so the next tick counts down and leaves this
    // 1.5 unapplied.
    processor.setViewScale (1.5f);
    window.timerCallback();
    EXPECT_EQ (window.getWidth(), 900);

    // A scale that is no number never reaches the window: the last one stays.
    open (std::numeric_limits<float>::quiet_NaN());
    // The 1.5 set above is still stored, as the processor ignores the NaN that open() hands it.
    EXPECT_FLOAT_EQ (processor.viewScale(), 1.5f);
    // open() has destroyed the editor that `window` refers to, so the new one is reached through
    // `editor`.
    EXPECT_EQ (editor->getWidth(), 1500);
    EXPECT_EQ (editor->getHeight(), 1185);
}

TEST_F (EditorWindow, ViewSizeBoxShowsOddScalesAsText)
{
    auto& window = open (1.0f);
    window.setSize (930, 735);
    // Id 0 is JUCE's value for no item selected; the box then shows free text, here 930 / 1000 as
    // 93%.
    EXPECT_EQ (panel().viewSize.getSelectedId(), 0);
    EXPECT_EQ (panel().viewSize.getText(), "93%");
    window.setSize (1250, 987);
    EXPECT_EQ (panel().viewSize.getSelectedId(), 4);
    EXPECT_EQ (panel().viewSize.getText(), "125%");
}

TEST_F (EditorWindow, ResizingIsKeptToTheAspectAndTheLimits)
{
    auto& window = open (1.0f);
    auto* constrainer = window.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1000.0 / 790.0);
    // The limits are 60 and 160 percent of the canvas: 0.6 x 790 = 474 and 1.6 x 790 = 1264.
    EXPECT_EQ (constrainer->getMinimumWidth(), 600);
    EXPECT_EQ (constrainer->getMinimumHeight(), 474);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1264);
    EXPECT_TRUE (window.isResizable());

    // As a host asks through the window: sizes outside are brought back.
    window.setBoundsConstrained ({ 0, 0, 3000, 3000 });
    EXPECT_EQ (window.getWidth(), 1600);
    EXPECT_EQ (window.getHeight(), 1264);
    EXPECT_FLOAT_EQ (processor.viewScale(), 1.6f);
    window.setBoundsConstrained ({ 0, 0, 100, 100 });
    EXPECT_EQ (window.getWidth(), 600);
    EXPECT_FLOAT_EQ (processor.viewScale(), 0.6f);
}

TEST_F (EditorWindow, LogsItsBuildAndItsFirstUpdate)
{
    auto& window = open (0.85f);
    // The fixture clears the log before each test, so the one entry belongs to the open() above.
    const auto built = vorntest::logEntriesContaining ("editor: window built in ");
    ASSERT_EQ (built.size(), 1);
    EXPECT_TRUE (built[0].startsWith ("    editor: window built in "));
    EXPECT_TRUE (built[0].endsWith (" s after the instance was built"));

    window.timerCallback();
    window.timerCallback();
    const auto first = vorntest::logEntriesContaining ("editor: first screen update ");
    ASSERT_EQ (first.size(), 1) << "only the first tick";
    EXPECT_TRUE (first[0].endsWith (" ms after it was built"));
}

// Hosts open and close the window many times over one instance; nothing of a
// closed window may stay behind (the sanitized build checks the memory).
TEST_F (EditorWindow, OpensAndClosesAHundredTimesOnOneProcessor)
{
    // Taken before the first window opens, as the count to return to after the last one closes.
    const int desktopWindows = juce::Desktop::getInstance().getNumComponents();
    for (int i = 0; i < 100; ++i)
    {
        auto& window = open (i % 2 == 0 ? 0.85f : 1.0f);
        window.timerCallback();
        panel().timerCallback();
        // Ten of the hundred windows close with the browser still open, so that state is torn down
        // too.
        if (i % 10 == 0)
            panel().openBrowser();
        close();
        // close() tells the processor before it deletes the editor; a pointer left here would
        // dangle.
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopWindows);
    EXPECT_EQ (vorntest::logEntriesContaining ("editor: window built in ").size(), 100);
}
