// The plug-in's editor opened by a host, through the built VST3 and LV2, in a
// real window on a (virtual) display: it opens at the view scale of the
// settings file, at exactly that size, the screen shows the scaled canvas, and
// a click on a tab switches the page.

#include "HostLoading.h"
#include "ScreenGrab.h"
#include "gui/XAtoms.h"
#include "support/MessagePump.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using vorntest::pump;

// Palette colours the canvas shows at known places.
constexpr std::uint32_t kHeader = 0x191c22, kBody = 0x111216, kPill = 0x32353d, kCoral = 0xcd8986;

bool hasDisplay()
{
    return vorngui::displayOpens();
}

bool near (std::uint32_t a, std::uint32_t b, int tolerance = 3)
{
    for (int shift : { 0, 8, 16 })
        if (std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)) > tolerance)
            return false;
    return true;
}

// How many pixels of a canvas area are near `colour`.
int countNear (const vornhost::ScreenPixels& shot, juce::Point<int> origin, float scale,
               juce::Rectangle<int> canvasArea, std::uint32_t colour, int tolerance)
{
    const auto r = canvasArea.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer()
        + origin;
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            n += near (shot.at (x, y), colour, tolerance);
    return n;
}

void click (juce::Point<int> screen)
{
    juce::ChildProcess xdotool;
    ASSERT_TRUE (xdotool.start (juce::StringArray { "xdotool", "mousemove", juce::String (screen.x), juce::String (screen.y),
                                                    "click", "1" }));
    xdotool.waitForProcessToFinish (5000);
}

// The view scale every new instance starts with, as the settings file holds it.
void saveViewScale (int percent)
{
    const auto settings = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Plumora/VornSynth/settings.xml");
    settings.getParentDirectory().createDirectory();
    ASSERT_TRUE (settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VornSynthSettings viewScale=\""
                                           + juce::String (percent / 100.0) + "\"/>\n"));
}

void showsTheEditor (juce::AudioPluginInstance& plugin, int percent)
{
    const float scale = (float) percent / 100.0f;
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    // Shown before the editor goes in, as hosts do: JUCE's LV2 host embeds the
    // plug-in's view only into an editor that is already on screen.
    juce::DocumentWindow window ("Host", juce::Colours::black, 0, true);
    window.setUsingNativeTitleBar (true);
    window.setTopLeftPosition (30, 30);
    window.setSize (200, 200);
    window.setVisible (true);
    window.setContentNonOwned (editor.get(), true);
    if (auto* peer = window.getPeer())
        peer->grabFocus();
    pump (300);
    const auto origin = editor->getScreenPosition();
    vornhost::ScreenPixels shot;
    auto at = [&] (float x, float y) {
        return shot.at (origin.x + (int) (x * scale), origin.y + (int) (y * scale));
    };
    // The plug-in's own window maps and paints in its own time: look until it
    // shows. On a machine busy with other builds that has taken over five
    // seconds, so the search gives it fifteen; it stops as soon as it sees it.
    auto lookUntil = [&] (auto shown, auto retry) {
        for (int tries = 0; tries < 150; ++tries)
        {
            shot = vornhost::grabScreen (origin.x, origin.y, editor->getWidth(), editor->getHeight());
            if (shot.width == 0 || shown())
                return;
            pump (100);
            if (tries % 10 == 9)
                retry();
        }
    };
    // JUCE 7's LV2 host grows its embedding window only when the plug-in's
    // window changes size after it was embedded, which a window that opens
    // at its final size never does: the view then sits in a 1 x 1 hole. A
    // nudge of a few pixels and back brings it out (a real host embeds the
    // view at its size).
    auto nudge = [&] {
        const auto size = editor->getBounds();
        editor->setSize (size.getWidth() + 10, size.getHeight() + 8);
        pump (200);
        editor->setSize (size.getWidth(), size.getHeight());
    };
    lookUntil ([&] { return near (at (500, 450), kBody) && near (at (250, 8), kHeader); }, nudge);
    const int width = juce::roundToInt (1000.0f * scale), height = juce::roundToInt (790.0f * scale);
    ASSERT_EQ (shot.width, width) << "the screen could not be read";
    EXPECT_EQ (editor->getWidth(), width) << "the saved view scale";
    EXPECT_EQ (editor->getHeight(), height);

    EXPECT_TRUE (near (at (250, 8), kHeader)) << std::hex << at (250, 8);
    EXPECT_TRUE (near (at (500, 450), kBody)) << std::hex << at (500, 450);
    EXPECT_TRUE (near (at (17, 13), 0x000000)) << "the logo's black square";
    EXPECT_TRUE (near (at (22, 111), kPill)) << "a tab";
    EXPECT_GT (countNear (shot, origin, scale, { 16, 96, 115, 30 }, kCoral, 40), 10) << "the first tab is on";

    // A click on the last tab, as a user makes it.
    if (juce::File ("/usr/bin/xdotool").existsAsFile())
    {
        const auto lastTab = origin + juce::Point<int> ((int) ((16 + 121 * 7 + 57) * scale), (int) (111 * scale));
        click (lastTab);
        // A click the busy window missed is clicked again, as a user would.
        lookUntil ([&] { return countNear (shot, origin, scale, { 16, 96, 115, 30 }, kCoral, 20) == 0; },
                   [&] { click (lastTab); });
        EXPECT_GT (countNear (shot, origin, scale, { 863, 96, 115, 30 }, kCoral, 40), 10) << "the Sequencer tab is on";
        EXPECT_EQ (countNear (shot, origin, scale, { 16, 96, 115, 30 }, kCoral, 20), 0) << "the first tab is off";
    }

    // JUCE 7's XEmbedComponent, which its LV2 host puts inside the editor,
    // answers a window move by posting a callback that holds a raw pointer to
    // itself: one still queued when the editor is deleted runs on a dead
    // object. So the editor comes off the screen and every posted callback
    // runs before the editor is deleted, as a careful host does.
    window.clearContentComponent();
    editor->setVisible (false);
    pump (200);
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
    plugin.editorBeingDeleted (editor.get());
    editor.reset();
    pump (100);
}

} // namespace

// A format and a view scale.
struct HostedCase
{
    bool lv2;
    int percent;
};

class HostedEditor : public ::testing::TestWithParam<HostedCase>
{
};

TEST_P (HostedEditor, OpensInAHostWindowAtItsScale)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: run under xvfb-run";
    const auto [lv2, percent] = GetParam();
    saveViewScale (percent);
    if (lv2)
    {
        vornhost::lv2BundleInHome();
        juce::LV2PluginFormat format;
        auto loaded = vornhost::load (format, VORN_LV2_URI);
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
        showsTheEditor (*loaded.instance, percent);
    }
    else
    {
        juce::VST3PluginFormat format;
        auto loaded = vornhost::load (format, juce::File (VORN_VST3_BUNDLE).getFullPathName());
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
        showsTheEditor (*loaded.instance, percent);
    }
}

INSTANTIATE_TEST_SUITE_P (Scales, HostedEditor,
                          ::testing::Values (HostedCase { false, 60 }, HostedCase { false, 85 }, HostedCase { false, 100 },
                                             HostedCase { false, 160 }, HostedCase { true, 60 }, HostedCase { true, 85 },
                                             HostedCase { true, 100 }, HostedCase { true, 160 }),
                          [] (const ::testing::TestParamInfo<HostedCase>& c) {
                              return std::string (c.param.lv2 ? "Lv2" : "Vst3") + "At" + std::to_string (c.param.percent);
                          });
