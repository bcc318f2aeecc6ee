#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "sequencer/SeqRecords.h"
#include "sequencer/SeqText.h"

#include <atomic>

namespace vornstate {

class HostParameters;

// The step parameters: the edit pattern as host parameters (sixteen steps of
// six fields, and the length), so that hosts automate and save it. Their
// places are found once, at construction.
class StepParameters
{
public:
    explicit StepParameters (const HostParameters& parameters);

    // The pattern they hold; a value that is no finite number reads as 0, the
    // length is clamped into 1..16.
    vorn::SeqPattern pattern() const;

    // Sets them to `p`, each parameter whose value differs notifying the host
    // and the listeners; showing the pattern already shown notifies nobody.
    // Call inside a bulk write.
    void show (const vorn::SeqPattern& p);

private:
    juce::RangedAudioParameter* params[vorn::kSeqSteps][vorn::kSeqFieldCount] = {};
    std::atomic<float>* values[vorn::kSeqSteps][vorn::kSeqFieldCount] = {};
    juce::RangedAudioParameter* lengthParam = nullptr;
    std::atomic<float>* lengthValue = nullptr;
};

} // namespace vornstate
