// What the processor tells its host of changes the host cannot see (an LV2
// host hears it as state:StateChanged and marks the project modified): the
// editor's gestures once each, the editor's preset, pattern and bank
// operations, and nothing for the host's own restores, program changes and
// parameter changes, nor while nothing changes.

#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

struct Notices final : juce::AudioProcessorListener
{
    int stateChanged = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        stateChanged += details.nonParameterStateChanged ? 1 : 0;
    }
};

struct Watched
{
    Watched()
    {
        proc.addListener (&notices);
        vorntest::pump (200); // the first ticks after construction
        notices.stateChanged = 0;
    }
    ~Watched() { proc.removeListener (&notices); }

    // The notices of the next 200 ms (four ticks of the timer).
    int told()
    {
        vorntest::pump (200);
        return std::exchange (notices.stateChanged, 0);
    }

    VornSynthProcessor proc;
    Notices notices;
};

juce::RangedAudioParameter& param (VornSynthProcessor& proc, const juce::String& id)
{
    return *proc.hostParameters().list()[proc.hostParameters().indexOf (id)];
}

TEST (HostNotice, NothingIsToldWhileNothingChanges)
{
    Watched w;
    EXPECT_EQ (w.told(), 0);
    // Opening the editor changes nothing either.
    std::unique_ptr<juce::AudioProcessorEditor> editor (w.proc.createEditorIfNeeded());
    EXPECT_EQ (w.told(), 0);
    w.proc.editorBeingDeleted (editor.get());
    editor.reset();
    EXPECT_EQ (w.told(), 0);
}

TEST (HostNotice, AnEditorGestureIsToldOnceItEnds)
{
    Watched w;
    auto& cutoff = param (w.proc, "f_cutoff");
    cutoff.beginChangeGesture();
    for (int i = 1; i <= 8; ++i)
    {
        cutoff.setValueNotifyingHost ((float) i / 10.0f);
        vorntest::pump (30);
    }
    EXPECT_EQ (w.told(), 0) << "told while the knob is held";
    cutoff.endChangeGesture();
    EXPECT_EQ (w.told(), 1);
    EXPECT_EQ (w.told(), 0);
}

TEST (HostNotice, TheEditorsOperationsAreToldOnceEach)
{
    struct Case
    {
        const char* what;
        std::function<void (VornSynthProcessor&)> run;
        std::function<void (VornSynthProcessor&)> before = nullptr; // told before the count starts
    };
    const Case cases[] = {
        { "a switch clicked", [] (VornSynthProcessor& p) { vorntest::edit (p, "seq_on", 1.0f); } },
        { "a preset loaded in the browser", [] (VornSynthProcessor& p) { vorntest::loadProgram (p, 5); } },
        { "a pattern written",
          [] (VornSynthProcessor& p) {
              auto pattern = p.getPattern (3);
              pattern.steps[2].note = 7;
              p.setPattern (3, pattern);
          } },
        { "a bank loaded from a file",
          [] (VornSynthProcessor& p) {
              VornSynthProcessor other;
              other.generatePattern (false, 42);
              p.patternsFromTree (other.patternsToTree());
          } },
        { "a pattern randomised", [] (VornSynthProcessor& p) { p.generatePattern (false, 7); } },
        { "chain mode switched", [] (VornSynthProcessor& p) { p.patternBank().setChainOn (true); } },
        { "another bank shown", [] (VornSynthProcessor& p) { p.patternBank().setViewBank (2); } },
        { "the free tempo", [] (VornSynthProcessor& p) { p.setFreeTempo (133.0f); } },
        { "the view scale", [] (VornSynthProcessor& p) { p.setViewScale (1.2f); } },
        { "a user preset saved", [] (VornSynthProcessor& p) { p.presetSaved ("Mine", "Bass"); } },
    };
    for (const auto& c : cases)
    {
        Watched w;
        if (c.before)
        {
            c.before (w.proc);
            w.told();
        }
        c.run (w.proc);
        EXPECT_EQ (w.told(), 1) << c.what;
        EXPECT_EQ (w.told(), 0) << c.what << ", later";
    }
}

TEST (HostNotice, TheHostsOwnChangesAreNoNews)
{
    Watched w;
    juce::MemoryBlock chunk;
    {
        VornSynthProcessor other;
        vorntest::loadProgram (other, 26); // another sound with patterns
        other.patternBank().setChainOn (true);
        other.getStateInformation (chunk);
    }
    w.proc.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (w.told(), 0) << "a restore";

    w.proc.setCurrentProgram (40);
    EXPECT_EQ (w.told(), 0) << "a program change";

    // An LV2 host's parameter changes arrive on its audio thread, a VST3
    // host's on a thread of its own.
    std::thread host ([&w] {
        for (int i = 0; i < 20; ++i)
            vorntest::edit (w.proc, "f_res", (float) i / 20.0f);
    });
    host.join();
    EXPECT_EQ (w.told(), 0) << "the host's parameter changes";
}

} // namespace
