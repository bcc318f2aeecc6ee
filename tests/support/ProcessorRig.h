#pragma once

// Drives a VornSynthProcessor the way a host does: parameters, a play head of
// the test's own, MIDI at sample positions, blocks of audio.

#include "params/Registry.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace vorntest {

struct TestPlayHead final : juce::AudioPlayHead
{
    bool hasPosition = true;
    bool playing = false;
    double bpm = 120.0;
    bool hasTempo = true;
    double ppq = 0.0;
    bool looping = false;
    double loopStart = 0.0, loopEnd = 0.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (hasTempo)
            info.setBpm (bpm);
        if (hasPosition)
            info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        info.setIsLooping (looping);
        if (looping)
            info.setLoopPoints (LoopPoints { loopStart, loopEnd });
        return info;
    }
};

// Writes a whole patch into the host parameters' raw values.
inline void loadPatch (VornSynthProcessor& proc, vorn::Params patch)
{
    struct Writer final : vornparams::ParamVisitor
    {
        VornSynthProcessor& p;
        explicit Writer (VornSynthProcessor& pr) : p (pr) {}
        void set (const std::string& id, float v) { p.parameterState().getRawParameterValue (juce::String (id))->store (v); }
        void flt (const std::string& id, const std::string&, float, float, float, vornparams::Unit, float* f) override { set (id, *f); }
        void choice (const std::string& id, const std::string&, const vornparams::ChoiceList&, int* f) override { set (id, (float) *f); }
        void integer (const std::string& id, const std::string&, int, int, int* f) override { set (id, (float) *f); }
    } writer (proc);
    vornparams::visitAll (patch, writer);
}

inline void setParam (VornSynthProcessor& proc, const char* id, float plain)
{
    proc.parameterState().getRawParameterValue (id)->store (plain);
}

struct Rig
{
    VornSynthProcessor proc;
    TestPlayHead head;
    double sampleRate;
    int blockSize;
    std::vector<float> left, right; // everything rendered so far
    juce::MidiBuffer pending;       // events for the next block, positions within it

    explicit Rig (double sr = 48000.0, int block = 512, bool withPlayHead = true) : sampleRate (sr), blockSize (block)
    {
        if (withPlayHead)
            proc.setPlayHead (&head);
        proc.prepareToPlay (sr, block);
    }

    ~Rig() { proc.releaseResources(); }

    // The side-chain input for the next block (channels 0 and 1 of the process buffer).
    std::vector<float> sideChain;

    void noteOn (int note, int velocity, int sample) { pending.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), sample); }
    void noteOff (int note, int sample) { pending.addEvent (juce::MidiMessage::noteOff (1, note), sample); }
    void controller (int cc, int value, int sample) { pending.addEvent (juce::MidiMessage::controllerEvent (1, cc, value), sample); }

    // Renders one block (with the pending MIDI) and appends its output.
    void block (int n = -1)
    {
        if (n < 0)
            n = blockSize;
        juce::AudioBuffer<float> buffer (2, n);
        buffer.clear();
        for (int i = 0; i < n && i < (int) sideChain.size(); ++i)
            buffer.setSample (0, i, sideChain[(size_t) i]), buffer.setSample (1, i, sideChain[(size_t) i]);
        if ((int) sideChain.size() > n)
            sideChain.erase (sideChain.begin(), sideChain.begin() + n);
        else
            sideChain.clear();
        proc.processBlock (buffer, pending);
        pending.clear();
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
        if (head.playing)
        {
            head.ppq += n * head.bpm / (60.0 * sampleRate);
            if (head.looping && head.ppq >= head.loopEnd) // as a host wraps at its block boundaries
                head.ppq -= head.loopEnd - head.loopStart;
        }
    }

    void run (double seconds)
    {
        const int blocks = (int) std::ceil (seconds * sampleRate / blockSize);
        for (int i = 0; i < blocks; ++i)
            block();
    }
};

} // namespace vorntest
