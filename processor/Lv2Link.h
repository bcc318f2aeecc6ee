#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/core/HostTimeline.h"

// What the plug-in's LV2 entry (processor/Lv2Entry.cpp, in front of JUCE's
// LV2 wrapper) shares with the processor it creates: the host's time
// reports of the block being run, which JUCE's wrapper would pass on only in
// part (the last one of a block, without its sample, its bar's beat or the
// host's running beat).
namespace vornlv2 {

struct InstanceLink
{
    vorn::HostReportFeed feed;                 // filled before each run, read by the processor within it
    int audioChannels = -1;                    // the processor's input and output channels, once it took the link
    juce::AudioProcessor* processor = nullptr; // the instance's processor, once it took the link
    bool fresh = true;                         // nothing ran since it was last prepared
};

// The host's activate and deactivate. An instance activated again after it
// ran (or after a deactivate) starts afresh, as a VST3's does when its host
// activates it again: prepared anew at its rate and block size, so nothing of
// the sound's history (voices, tails, random generators, the sequencer's
// place) is left; the parameters, patterns and preset stay. A deactivate
// releases what the processor holds while it does not run.
void activate (InstanceLink& link);
void deactivate (InstanceLink& link);

// Offers `link` to the processor made on this thread while it lives: the
// LV2 entry holds one around JUCE's creation of an instance.
class Offer
{
public:
    explicit Offer (InstanceLink& link) noexcept;
    ~Offer();

    Offer (const Offer&) = delete;
    Offer& operator= (const Offer&) = delete;
};

// The link offered to a processor made now on this thread, or null (any
// other format, a test). The processor calls it once, from its constructor.
InstanceLink* take (juce::AudioProcessor& processor) noexcept;

} // namespace vornlv2
