#include "PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "files/LoadLog.h"
#include "files/Settings.h"
#include "params/Registry.h"
#include "presets/FactoryPatches.h"
#include "processor/core/AudioThread.h"
#include "sequencer/SeqText.h"

#include <cmath>

double VornSynthProcessor::constructStartMs = 0.0;

namespace {

// Pairs every registry entry with the raw value cell of its host parameter.
template <typename Binding>
class Binder final : public vornparams::ParamVisitor
{
public:
    explicit Binder (juce::AudioProcessorValueTreeState& s) : state (s) {}

    void flt (const std::string& id, const std::string&, float, float, float, vornparams::Unit, float* field) override
    {
        items.push_back ({ state.getRawParameterValue (juce::String (id)), field, nullptr });
    }
    void choice (const std::string& id, const std::string&, const vornparams::ChoiceList&, int* field) override
    {
        items.push_back ({ state.getRawParameterValue (juce::String (id)), nullptr, field });
    }
    void integer (const std::string& id, const std::string&, int, int, int* field) override
    {
        items.push_back ({ state.getRawParameterValue (juce::String (id)), nullptr, field });
    }

    juce::AudioProcessorValueTreeState& state;
    std::vector<Binding> items;
};

} // namespace

juce::AudioProcessor::BusesProperties VornSynthProcessor::makeBuses()
{
    // The construction time is measured from before the bases are built.
    constructStartMs = juce::Time::getMillisecondCounterHiRes();
    return BusesProperties()
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true);
}

VornSynthProcessor::VornSynthProcessor()
    : juce::AudioProcessor (makeBuses()),
      apvts (*this, nullptr, "STATE", createLayout()),
      params (vorn::twangBassPatch())
{
    editorScale.store (vornsettings::viewScale());

    Binder<Binding> binder (apvts);
    vornparams::visitAll (params, binder);
    bindings = std::move (binder.items);

    for (auto* p : getParameters())
        p->addListener (this);

    announcer = std::make_unique<ParameterAnnouncer> (hostParams.list(), hostParams.values(), [this] (const std::function<void()>& announce) {
        vornstate::BulkWrite bulk (writes);
        announce();
    });

    resetPatterns();
    startTimer (50);

    constructEndMs = juce::Time::getMillisecondCounterHiRes();
    writeLoadLog ("new instance (" + hostAndBuild() + "), built in "
                  + juce::String (constructEndMs - constructStartMs, 1) + " ms");
}

VornSynthProcessor::~VornSynthProcessor()
{
    // A render still running is given time to finish, then stopped; the
    // plug-in's code may be unloaded as soon as this returns.
    jobs.finishAll (vorn::BackgroundJobs::kShutdownGrace);
    tunerThread.stopThread (2000);
    stopTimer();
    for (auto* p : getParameters())
        p->removeListener (this);
}

void VornSynthProcessor::setFreeTempo (float bpm) noexcept
{
    if (std::isfinite (bpm))
        freeTempoBpm.exchange (juce::jlimit (40.0f, 250.0f, bpm));
}

void VornSynthProcessor::setViewScale (float scale) noexcept
{
    if (std::isfinite (scale))
        editorScale.store (juce::jlimit (0.6f, 1.6f, scale));
}

void VornSynthProcessor::applyBindings() noexcept
{
    for (const auto& b : bindings)
    {
        const float v = b.source->load (std::memory_order_relaxed);
        // A NaN or infinity can reach a parameter from a host, a wrapper or a
        // corrupt project; the patch keeps its last finite value instead, so
        // nothing non-finite ever reaches the engine.
        if (! std::isfinite (v))
            continue;
        if (b.floatTarget != nullptr)
            *b.floatTarget = v;
        else
            *b.intTarget = vorn::wholeHalfAway (v); // halves away from zero
    }
}

void VornSynthProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    engine.prepare ((float) newSampleRate);
    sampleRate = newSampleRate;

    resetSideChain (newSampleRate, maximumExpectedSamplesPerBlock);
    notes.forgetKeys();

    // The pump's gain curve, as long as the side chain's work buffers.
    pumpGainCurve.assign ((size_t) sideChain.monoSize(), 1.0f);

    publishedValues.pumpScope.clearGains();
    scopeColumnMin = 1.0f;
    scopeColumnPeak = 0.0f;
    scopeColumnCount = 0;

    hostCarry.reset();
    sequencer.stepInPattern = sequencer.currentPattern = sequencer.chainIndex = -1;
    sequencer.running = sequencer.noteSounding = false;

    // An LV2 host knows no parameter value it has not been told, not even
    // the defaults; the wrapper is listening by the time it prepares us.
    if (! prepareLogged && wrapperType == wrapperType_LV2)
        announcer->announceAll();

    if (! prepareLogged)
    {
        prepareLogged = true;
        const auto now = juce::Time::getMillisecondCounterHiRes();
        writeLoadLog ("    prepareToPlay: " + juce::String (newSampleRate) + " Hz, "
                      + juce::String (maximumExpectedSamplesPerBlock) + "-sample blocks, "
                      + juce::String (now - t0, 1) + " ms, "
                      + juce::String ((now - constructEndMs) / 1000.0, 2) + " s after the instance was built");
    }
}

void VornSynthProcessor::releaseResources()
{
    tunerThread.stopThread (2000);
}

juce::AudioProcessorEditor* VornSynthProcessor::createEditor()
{
    return new VornSynthEditor (*this);
}

bool VornSynthProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    if (layout.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    for (const auto& in : layout.inputBuses)
        if (! in.isDisabled() && in != juce::AudioChannelSet::mono() && in != juce::AudioChannelSet::stereo())
            return false;

    return true;
}

void VornSynthProcessor::parameterValueChanged (int, float)
{
    if (! writes.quiet())
        record.markEdited();
}

void VornSynthProcessor::timerCallback()
{
    announcer->tick (juce::Time::getMillisecondCounter());
    updatePatterns();
    checkLoadedState();
    logTransport();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VornSynthProcessor();
}
