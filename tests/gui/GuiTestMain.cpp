// Entry of the GUI tests. Before the framework starts: HOME and TMPDIR point
// at fresh temporary folders (no real user file is read or written), the fonts
// come from one known folder, and on a display the window-manager atoms exist.

#include "XAtoms.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

char root[] = "/tmp/vorn-gui-test-XXXXXX";

// Also runs when a death test's child ends with exit().
void removeRoot()
{
    std::error_code ignored;
    std::filesystem::remove_all (root, ignored);
}

} // namespace

int main (int argc, char** argv)
{
    if (::mkdtemp (root) == nullptr)
        return 1;
    std::atexit (removeRoot);
    const std::string home = std::string (root) + "/home", tmp = std::string (root) + "/tmp";
    juce::File (home).createDirectory();
    juce::File (tmp).createDirectory();
    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("TMPDIR", tmp.c_str(), 1);
    for (const char* v : { "XDG_CONFIG_HOME", "XDG_MUSIC_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        ::unsetenv (v);
    if (::getenv ("JUCE_FONT_PATH") == nullptr && juce::File ("/usr/share/fonts/truetype/dejavu").isDirectory())
        ::setenv ("JUCE_FONT_PATH", "/usr/share/fonts/truetype/dejavu", 1);

    if (vorngui::displayOpens())
        vorngui::internWindowManagerAtoms();

    ::testing::InitGoogleTest (&argc, argv);
    // Death tests re-run this program for one test, so each starts as fresh as this one.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
