#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "params/Params.h"

#include <atomic>
#include <map>
#include <vector>

// The plug-in as the host sees it: buses, the 581 host parameters bound to the
// patch record, programs and state.
class VornSynthProcessor : public juce::AudioProcessor,
                           public juce::AudioProcessorParameter::Listener,
                           private juce::Timer,
                           // JUCE 7 finds VST3 extensions by casting the processor.
                           public juce::VST3ClientExtensions
{
public:
    // One host parameter's raw value cell and the patch field it feeds.
    struct Binding
    {
        std::atomic<float>* source = nullptr;
        float* floatTarget = nullptr;
        int* intTarget = nullptr;
    };

    VornSynthProcessor();
    ~VornSynthProcessor() override;

    const juce::String getName() const override { return "VornSynth"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 4.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override;
    int getCurrentProgram() override { return program; }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    // The side chain is an aux bus: VST3 hosts must not route the track into it.
    bool getPluginHasMainInput() const override { return false; }

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    // --- parameter model ---------------------------------------------------
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    static std::pair<juce::String, juce::String> parameterFolder (const juce::String& id);
    static bool keepsOnPreset (const juce::String& id);

    // Copies every host parameter's current value into the live patch (once per block).
    void applyBindings() noexcept;
    const vorn::Params& livePatch() const noexcept { return params; }

    // --- settings shared by every instance on the machine -----------------
    static juce::File settingsFile();
    static void saveGlobalViewScale (float scale);
    static bool loadGlobalShowInfo();
    static void saveGlobalShowInfo (bool on);
    static float loadGlobalViewScale();

    juce::AudioProcessorValueTreeState apvts;

    // Host order (the registry walk) for bindings; tree order for the flat lists.
    std::vector<Binding> bindings;
    std::vector<juce::RangedAudioParameter*> paramList;
    std::vector<std::atomic<float>*> paramValues;
    std::vector<bool> keepOnPreset;
    std::map<juce::String, size_t> paramIndex;

    double constructEndMs = 0.0;
    std::atomic<float> viewScale { 0.85f };
    std::atomic<bool> presetModified { false };
    std::atomic<bool> bulkApply { false };

    int program = 0;
    juce::String presetName { "Twang Bass" }, presetCategory { "Bass" };

private:
    void timerCallback() override;
    static BusesProperties makeBuses();

    static double constructStartMs;
    bool prepareLogged = false;
    double sampleRate = 44100.0;

    // The live patch: refilled from the host parameters at the start of every block.
    vorn::Params params;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornSynthProcessor)
};
