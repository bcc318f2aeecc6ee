#pragma once

// Fuzz targets run JUCE with HOME in a fresh temporary folder, so the files a
// processor writes (its log) never land in the real user's folders.

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace vornfuzz {

inline void useTemporaryHome()
{
    static char folder[] = "/tmp/vorn-fuzz-home-XXXXXX";
    if (const char* home = ::mkdtemp (folder))
        ::setenv ("HOME", home, 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    ::unsetenv ("XDG_MUSIC_DIR");
}

// Kept for the whole run: timers and the parameter state need a message manager.
inline void startJuce()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    (void) juce;
}

} // namespace vornfuzz
