#pragma once

// What the fuzz targets share. They run JUCE with HOME in a fresh temporary
// folder, so the files a processor writes (its log) never land in the real
// user's folders; a broken promise aborts, which libFuzzer reports as a crash.

#include "processor/PluginProcessor.h"
#include "sequencer/SeqText.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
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

inline void check (bool ok)
{
    if (! ok)
        std::abort();
}

// The corpus folder named by VORN_FUZZ_SEEDS, created, for a target's seeds;
// nothing when the variable is not set.
inline std::optional<juce::File> seedFolder()
{
    const char* folderName = std::getenv ("VORN_FUZZ_SEEDS");
    if (folderName == nullptr || *folderName == 0)
        return std::nullopt;
    const juce::File folder (folderName);
    folder.createDirectory();
    return folder;
}

// One processor for the whole run, as a host keeps its plug-in.
inline VornSynthProcessor& processor()
{
    static auto* proc = new VornSynthProcessor();
    return *proc;
}

inline void checkParametersInRange (const VornSynthProcessor& proc)
{
    for (size_t i = 0; i < proc.hostParameters().list().size(); ++i)
    {
        const float v = proc.hostParameters().values()[i]->load();
        const auto& range = proc.hostParameters().list()[i]->getNormalisableRange();
        check (std::isfinite (v) && v >= range.start && v <= range.end);
    }
}

inline void checkPatternInLimits (const vorn::SeqPattern& p)
{
    check (p.len >= 1 && p.len <= vorn::kSeqSteps);
    for (const auto& step : p.steps)
        for (auto field : vorn::kSeqFields)
        {
            const int v = vorn::stepFieldValue (step, field);
            check (v >= vorn::seqFieldMin (field) && v <= vorn::seqFieldMax (field));
        }
}

} // namespace vornfuzz
