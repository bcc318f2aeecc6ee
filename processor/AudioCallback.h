#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/Engine.h"
#include "params/Params.h"
#include "processor/core/BlockRenderer.h"
#include "processor/core/HostTimeline.h"
#include "processor/core/NoteHandler.h"
#include "processor/core/PublishedValues.h"
#include "processor/core/SideChain.h"
#include "processor/core/Transport.h"
#include "sequencer/Sequencer.h"
#include "state/PatternBank.h"

#include <atomic>
#include <vector>

namespace vorntest {
struct ProcessorInternals;
}

// The audio thread's side of the processor, and the kick tuner thread it
// feeds. The decisions (notes, transport, side-chain analysis, the rendering
// between events) live in the JUCE-free core under processor/core; here they
// are fed from the host's buffer, MIDI and play head, and what they produce
// is published for the editor. process() never waits and never allocates:
// it reads the host parameters' raw cells, try-locks the pattern bank once
// per block and keeps its own copy when the lock is busy.
class AudioCallback
{
public:
    // What the callback shares with the rest of the processor.
    struct Shared
    {
        juce::AudioProcessor& processor;                // the play head and the side-chain bus
        juce::AudioProcessorValueTreeState& parameters; // the raw cells the live patch is read from
        vornstate::PatternBank& bank;
        const vornstate::BulkWrites& writes;
        std::atomic<bool>& previewOn;           // the sequencer page's preview; a playing host ends it
        const std::atomic<float>& freeTempoBpm; // the tempo while the host gives none
        vorn::PublishedValues& published;
    };

    explicit AudioCallback (const Shared& shared);
    ~AudioCallback();

    // prepareToPlay: the engine, the side chain and its tuner for the rate,
    // held keys forgotten, the sequencer and the host's report afresh.
    void prepare (double sampleRate, int maximumBlockSize);
    // Stops the tuner thread (releaseResources, and before the processor goes).
    void release();
    // One block: the side chain in the buffer's first channels is read before
    // the synth's output replaces it.
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    // One block while the host bypasses the plug-in: silence out, the host's
    // time followed (see there).
    void processBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    // The host's time reports come from `feed` (filled before each block by
    // the plug-in's LV2 entry) instead of the play head. Set once, before the
    // first block.
    void takeReportsFrom (const vorn::HostReportFeed* feed) noexcept { reportFeed = feed; }

private:
    friend struct vorntest::ProcessorInternals;

    // One host parameter's raw value cell and the patch field it feeds, in
    // the registry's order.
    struct Binding
    {
        std::atomic<float>* source = nullptr;
        float* floatTarget = nullptr;
        int* intTarget = nullptr;
    };

    // Measures the kicks the side-chain analysis streams to it.
    class TunerThread : public juce::Thread
    {
    public:
        explicit TunerThread (AudioCallback& a) : juce::Thread ("VornSynth kick tuner"), audio (a) {}
        void run() override;

    private:
        AudioCallback& audio;
    };

    // --- the steps of a block, in the order it takes them --------------------
    // Copies every host parameter's current value into the live patch.
    void applyBindings() noexcept;
    void refreshLivePatch() noexcept;
    // The host's timeline in this block (timeline, timelineCount); returns
    // where it stands at the block's start.
    vorn::HostPosition readHostPosition (int numSamples) noexcept;
    int reportFromPlayHead (vorn::HostReport& report) const noexcept;
    void analyseSideChain (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    vorn::TransportDecision advanceTransport (const vorn::HostPosition& host, int numSamples,
                                              const juce::MidiBuffer& midi) noexcept;
    void runSequencer (const vorn::TransportDecision& transport, float* left, float* right, int numSamples) noexcept;
    void renderBetweenEvents (const juce::MidiBuffer& midi, int numSamples) noexcept;
    void publishModulation() noexcept;
    void applyPump (const vorn::TransportDecision& transport, float* left, float* right, int numSamples) noexcept;
    void publishPumpScope (int numSamples) noexcept;
    void publishDisplayVoice() noexcept;
    void publishMeters (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    double beatsPerSample() const noexcept;

    // Stops the tuner, resets the analysis, the stream and the tracker for
    // the rate and starts the tuner again.
    void resetSideChain (double newSampleRate, int maximumBlockSize);

    Shared shared;

    // The live patch: refilled from the host parameters at the start of every block.
    vorn::Params params;
    std::vector<Binding> bindings;
    double sampleRate = 44100.0;

    vorn::Engine engine;
    vorn::Sequencer sequencer;
    vorn::NoteHandler notes { engine, params };
    vorn::BlockRenderer renderer { engine, notes };
    vorn::TransportClock transportClock;
    vorn::HostTimeline hostTimeline;
    const vorn::HostReportFeed* reportFeed = nullptr;
    vorn::TimelineSegment timeline[vorn::HostTimeline::kMaxSegments];
    int timelineCount = 0;
    vornstate::AudioBankCopy bankCopy;
    // The bypass: whether the last block was bypassed, and the samples of
    // ringing out unheard still to render.
    bool bypassed = false;
    int ringOut = 0;
    std::vector<float> pumpGainCurve;
    float scopeColumnMin = 1.0f, scopeColumnPeak = 0.0f;
    int scopeColumnCount = 0;

    // The side chain's analysis and the kick tuner.
    vorn::SideChainAnalyser sideChain;  // audio thread
    vorn::KickStream kickStream;        // audio thread to tuner thread
    vorn::KickPitchTracker kickTracker; // tuner thread
    TunerThread tunerThread { *this };
};
