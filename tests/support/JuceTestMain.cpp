// Test entry for everything that runs JUCE: HOME points at a fresh temporary
// folder before JUCE starts, so settings, logs and presets never touch a real
// user's files, and a GUI initialiser gives timers and the parameter state a
// message manager.

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

int main (int argc, char** argv)
{
    char tmpl[] = "/tmp/vorn-test-home-XXXXXX";
    if (const char* home = ::mkdtemp (tmpl))
        ::setenv ("HOME", home, 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    ::unsetenv ("XDG_MUSIC_DIR");

    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    juce::File (tmpl).deleteRecursively();
    return result;
}
