// The host hears of what is done in the plug-in's own editor: an LV2 host
// (this one, lilv with the editor in an X window of its own, clicked through
// the X server as a user clicks) finds one state:StateChanged on the notify
// port after a preset picked in the editor, a switch clicked and a pattern
// randomised; none while the editor only opens or shows another page.
// Runs on a virtual display (xvfb-run), with a private HOME: the editor then
// opens at its default scale, 85 %, at the top left of the screen.

#include "gui/XAtoms.h"
#include "lv2/Lv2Editor.h"
#include "lv2/Lv2Host.h"

#include <lv2/state/state.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Where the editor's controls sit at 85 %, in the screen's pixels.
struct Spot
{
    int x, y;
};
constexpr Spot kNextPreset { 541, 46 }, kBassMono { 450, 622 }, kSequencerTab { 782, 94 }, kRandomise { 645, 593 };

class Lv2EditorNotice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! vorngui::internWindowManagerAtoms())
            GTEST_SKIP() << "needs a display: run under xvfb-run";
        world = std::make_unique<vornlv2host::World> (VORN_LV2_BUNDLE, VORN_LV2_URI);
        ASSERT_NE (world->plugin, nullptr);
        plugin = std::make_unique<vornlv2host::Instance> (*world, kRate, kBlock);
        ASSERT_TRUE (plugin->created());
        plugin->restorePreset (0);
        plugin->activate();
        editor = std::make_unique<vornlv2host::Editor> (VORN_LV2_BUNDLE, VORN_LV2_URI, plugin->handle(),
                                                        world->urids.mapFeature);
        ASSERT_TRUE (editor->open()) << editor->error();
    }

    void TearDown() override
    {
        editor.reset();
        plugin.reset();
    }

    // The host's loop for `ms`: the editor's idle calls and the plug-in's runs
    // in turn, as a host's GUI and audio threads would; counts the
    // state:StateChanged the plug-in wrote.
    int toldWithin (int ms)
    {
        int told = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        while (std::chrono::steady_clock::now() < end)
        {
            editor->idle();
            plugin->run (kBlock);
            for (const auto& uri : plugin->notified())
                told += uri == LV2_STATE__StateChanged ? 1 : 0;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return told;
    }

    static void click (Spot s)
    {
        const auto command = "xdotool mousemove " + std::to_string (s.x) + " " + std::to_string (s.y) + " click 1";
        ASSERT_EQ (std::system (command.c_str()), 0) << command;
    }

    std::unique_ptr<vornlv2host::World> world;
    std::unique_ptr<vornlv2host::Instance> plugin;
    std::unique_ptr<vornlv2host::Editor> editor;
};

TEST_F (Lv2EditorNotice, TheEditorsChangesAreToldOnceEach)
{
    EXPECT_EQ (toldWithin (1500), 0) << "the editor opened";

    click (kNextPreset);
    EXPECT_EQ (toldWithin (1000), 1) << "a preset picked in the editor";

    click (kBassMono);
    EXPECT_EQ (toldWithin (1000), 1) << "a switch clicked";

    click (kSequencerTab);
    EXPECT_EQ (toldWithin (1000), 0) << "another page shown";

    click (kRandomise);
    EXPECT_EQ (toldWithin (1000), 1) << "a pattern randomised";

    EXPECT_EQ (toldWithin (1000), 0) << "nothing since";
}

} // namespace
