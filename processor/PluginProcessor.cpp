#include "PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "files/LoadLog.h"
#include "files/Settings.h"
#include "processor/HostLayout.h"
#include "processor/Lv2Link.h"

#include <cmath>

thread_local double VornSynthProcessor::constructStartMs = 0.0;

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
      apvts (*this, nullptr, "STATE", vornlayout::createLayout())
{
    editorScale.store (vornsettings::viewScale());

    // An LV2 host's time reports, read whole by the plug-in's LV2 entry.
    if (auto* link = vornlv2::take (*this))
        audio.takeReportsFrom (&link->feed);

    for (auto* p : getParameters())
        p->addListener (this);

    announcer = std::make_unique<ParameterAnnouncer> (
        hostParams.list(), hostParams.values(),
        [this] (const std::function<void()>& announce) {
            vornstate::BulkWrite bulk (writes);
            const juce::ScopedValueSetter<bool> own (ownChanges, true);
            announce();
        },
        wrapperType == wrapperType_LV2);

    resetPatterns();
    savedState.settle (bankLook());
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
    audio.release();

    // A host may free the instance on a thread of its own while the message
    // thread is in one of its callbacks (the parameter state's, the timer's,
    // the announcer's): from here on none runs or starts until the members
    // are gone. On the message thread this takes nothing.
    messageThreadHeld.emplace();
    stopTimer();
    for (auto* p : getParameters())
        p->removeListener (this);
}

void VornSynthProcessor::setFreeTempo (float bpm) noexcept
{
    if (! std::isfinite (bpm))
        return;
    const float clamped = juce::jlimit (40.0f, 250.0f, bpm);
    if (freeTempoBpm.exchange (clamped) != clamped)
        savedState.edited();
}

void VornSynthProcessor::setViewScale (float scale) noexcept
{
    if (! std::isfinite (scale))
        return;
    const float clamped = juce::jlimit (0.6f, 1.6f, scale);
    if (editorScale.exchange (clamped) != clamped)
        savedState.edited();
}

void VornSynthProcessor::presetSaved (const juce::String& name, const juce::String& category)
{
    record.saved (name, category);
    savedState.edited();
}

void VornSynthProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    audio.prepare (newSampleRate, maximumExpectedSamplesPerBlock);

    // A host that must be told every value learns the defaults too; the
    // wrapper is listening by the time it prepares us.
    if (! prepareLogged)
        announcer->afterHostWrite();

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
    audio.release();
}

void VornSynthProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    audio.process (buffer, midi);
}

void VornSynthProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    audio.processBypassed (buffer, midi);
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
    // A change on the message thread that is not the plug-in's own doing is
    // the editor's (or a preset it loads); a host's arrive on its own
    // threads, or inside its restore or program change, which the watch
    // leaves out.
    if (! ownChanges && juce::MessageManager::existsAndIsCurrentThread())
        savedState.edited();
}

void VornSynthProcessor::timerCallback()
{
    const auto nowMs = juce::Time::getMillisecondCounter();
    tellHostOfEdits (nowMs);
    {
        const juce::ScopedValueSetter<bool> own (ownChanges, true);
        announcer->tick (nowMs);
        updatePatterns();
        checkLoadedStateAt (nowMs);
        logTransportAt (nowMs);
    }
    savedState.settle (bankLook());
}

vorn::SavedStateWatch::Look VornSynthProcessor::bankLook() const noexcept
{
    return { bank.revision(), bank.editPattern(), bank.viewBank(), bank.chainOn() };
}

void VornSynthProcessor::tellHostOfEdits (juce::uint32 nowMs)
{
    if (savedState.tick (bankLook(), nowMs))
        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void VornSynthProcessor::logTransportAt (juce::uint32 nowMs)
{
    transportWatch.log (nowMs, publishedValues, hostParams.live ("seq_on") > 0.5f);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VornSynthProcessor();
}
