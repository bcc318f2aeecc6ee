/*
 * Pins what the host sees of the synth's parameters and how their values reach the sound engine.
 * The first tests compare the group tree, the folder lookup, the defaults and the value texts with
 * tables written out by hand. The binding test then follows raw parameter values through
 * applyBindings() into the live patch. The last two cover which parameters survive a preset
 * change, the answers to host queries and the accepted bus layouts. Tests that need a processor
 * build their own, so no state carries over.
 */
#include "processor/HostLayout.h"
#include "processor/PluginProcessor.h"

#include "params/Registry.h"
#include "presets/FactoryPatches.h"
#include "support/ProcessorInternals.h"
#include "support/RecordingVisitor.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Looks at direct children only and matches the display name, not the ID: "Osc 3" finds the group
// whose ID is "oscillatorsosc3". Returns null when no name matches, so callers assert on the
// result before they use it.
juce::AudioProcessorParameterGroup* childGroup (const juce::AudioProcessorParameterGroup& g, const juce::String& name)
{
    // A node holds either a parameter or a group, so getGroup() is null for plain parameters and
    // they are skipped.
    for (auto* node : g)
        if (auto* sub = node->getGroup())
            if (sub->getName() == name)
                return const_cast<juce::AudioProcessorParameterGroup*> (sub);
    return nullptr;
}

} // namespace

TEST (HostLayout, FourteenTopGroupsInOrderWithTheirChildren)
{
    VornSynthProcessor proc;
    const auto& tree = proc.getParameterTree();
    const char* const names[] = { "Oscillators", "Sub", "Filter", "Acid", "Voice", "Pump", "Chorus", "Effects",
                                  "Envelopes", "LFOs", "Multi-stage", "Matrix", "Global", "Sequencer" };
    const char* const ids[] = { "oscillators", "sub", "filter", "acid", "voice", "pump", "chorus", "effects",
                                "envelopes", "lfos", "multistage", "matrix", "global", "sequencer" };
    // With false the search doesn't descend, so nested groups such as "Osc 3" stay out of the
    // count of 14.
    const auto subgroups = tree.getSubgroups (false);
    // An assert rather than an expect, because everything below indexes this array up to 13.
    ASSERT_EQ (subgroups.size(), 14);
    for (int i = 0; i < 14; ++i)
    {
        EXPECT_EQ (subgroups[i]->getName(), names[i]);
        EXPECT_EQ (subgroups[i]->getID(), ids[i]);
        EXPECT_EQ (subgroups[i]->getSeparator(), " | ");
    }

    // Direct children of a few groups, in order.
    const auto childIds = [] (const juce::AudioProcessorParameterGroup& g) {
        // Flattens one level into a string so that a single comparison covers both membership and
        // order. A parameter appears as its ID, a group as [ID:count], where the count includes
        // parameters of nested groups: "[effectsphaser:8]" is a group holding eight.
        juce::StringArray out;
        for (auto* node : g)
            out.add (node->getParameter() != nullptr
                         ? dynamic_cast<juce::RangedAudioParameter*> (node->getParameter())->getParameterID()
                         : "[" + node->getGroup()->getID() + ":" + juce::String (node->getGroup()->getParameters (true).size()) + "]");
        return out.joinIntoString (",");
    };
    EXPECT_EQ (childIds (*subgroups[1]), "sub_wave,sub_level,sub_oct,sub_direct,sub_pan,sub_root");
    EXPECT_EQ (childIds (*subgroups[3]), "acc_amount,acc_vel,dist_on,dist_drive,dist_tone,dist_mix");
    EXPECT_EQ (childIds (*subgroups[4]), "voice_mode,glide,glide_slide,uni_voices,uni_detune,uni_width,slide_time");
    EXPECT_EQ (childIds (*subgroups[6]), "chorus_1,chorus_2,chorus_mix,chorus_width,chorus_on");
    EXPECT_EQ (childIds (*subgroups[7]),
               "[effectsphaser:8],[effectsdelay:10],[effectsreverb:9],[effectseq:9],[effectscompressor:7],fx_lowcut");
    EXPECT_EQ (childIds (*subgroups[12]),
               "drift,spread,master,bend,vel_amount,bass_mono,bass_mono_freq,key_root,key_scale");
    // The sixteen step groups sit between seq_scale and seq_chrom. Only the two ends of the string
    // are compared, which fixes the first and last step groups and the parameters around them.
    EXPECT_TRUE (childIds (*subgroups[13]).startsWith ("seq_on,seq_len,seq_rate,seq_swing,seq_gate,seq_root,seq_scale,[sequencerstep1:6],"));
    EXPECT_TRUE (childIds (*subgroups[13]).endsWith ("[sequencerstep16:6],seq_chrom,seq_density,seq_keys"));
    EXPECT_EQ (childIds (*subgroups[2]),
               "f_type,f_cutoff,f_res,f_env,f_drive,f_key,f_mode,f_bp,f_bass_comp,f_input,f_stage_sat,f_slope,f_hq,f_drift");

    auto* osc3 = childGroup (*subgroups[0], "Osc 3");
    ASSERT_NE (osc3, nullptr);
    // The ID of a nested group joins the parent's ID and the child's name in lower case without
    // the space: "oscillators" and "Osc 3" give "oscillatorsosc3".
    EXPECT_EQ (osc3->getID(), "oscillatorsosc3");
    EXPECT_EQ (childIds (*osc3), "o3_wave,o3_level,o3_semi,o3_cents,o3_pw,o3_pan");

    auto* mseg2 = childGroup (*subgroups[10], "MSEG 2");
    ASSERT_NE (mseg2, nullptr);
    // Split back into single IDs, since positions matter here: m2_l9 comes after m2_grid and
    // m2_free, and the 24 entries from index 33 to 56 run from m2_l9 to m2_c16.
    const auto msegChildren = juce::StringArray::fromTokens (childIds (*mseg2), ",", "");
    ASSERT_EQ (msegChildren.size(), 57);
    EXPECT_EQ (msegChildren[0], "m2_stages");
    EXPECT_EQ (msegChildren[31], "m2_grid");
    EXPECT_EQ (msegChildren[32], "m2_free");
    EXPECT_EQ (msegChildren[33], "m2_l9");
    EXPECT_EQ (msegChildren[56], "m2_c16");
}

TEST (HostLayout, ParameterFolders)
{
    // The IDs are picked so that a lookup by first letters alone would fail: f_cutoff belongs to
    // Filter but fe_a to Envelopes, and s16_mod, seq_len, sub_root, spread and slide_time all
    // start with "s" yet fall into four groups. An empty sub means the parameter sits directly in
    // its top group.
    const struct
    {
        const char* id;
        const char* group;
        const char* sub;
    } cases[] = {
        { "o3_wave", "Oscillators", "Osc 3" },
        { "o8_pan", "Oscillators", "Osc 8" },
        { "s16_mod", "Sequencer", "Step 16" },
        { "m2_l9", "Multi-stage", "MSEG 2" },
        { "x12_amt", "Matrix", "Slot 12" },
        { "l4_rate", "LFOs", "LFO 4" },
        { "seq_len", "Sequencer", "" },
        { "sub_root", "Sub", "" },
        { "spread", "Global", "" },
        { "key_root", "Global", "" },
        { "fe_a", "Envelopes", "Filter" },
        { "f_cutoff", "Filter", "" },
        { "glide", "Voice", "" },
        { "glide_slide", "Voice", "" },
        { "slide_time", "Voice", "" },
        { "ph_rate", "Effects", "Phaser" },
        { "fx_lowcut", "Effects", "" },
        { "e2_r", "Envelopes", "Env 2" },
        { "acc_vel", "Acid", "" },
        { "bend", "Global", "" },
    };
    for (const auto& c : cases)
    {
        // The lookup works from the ID alone; no processor or parameter tree exists in this test.
        const auto [group, sub] = vornlayout::parameterFolder (c.id);
        EXPECT_EQ (group, c.group) << c.id;
        EXPECT_EQ (sub, c.sub) << c.id;
    }
}

TEST (HostLayout, DefaultsAreTwangBassAndFloatTextsUseTheirUnits)
{
    VornSynthProcessor proc;
    ASSERT_EQ (proc.hostParameters().list().size(), 581u);

    auto twang = vorn::twangBassPatch();
    RecordingVisitor rec;
    vornparams::visitAll (twang, rec);
    // Each recorded call is matched to its host parameter by ID, so this loop doesn't depend on
    // the two lists sharing an order. The order is checked in the Binding test.
    for (size_t i = 0; i < rec.calls.size(); ++i)
    {
        const auto& c = rec.calls[i];
        auto* param = proc.hostParameters().list().at (proc.hostParameters().indexOf (c.id));
        // Hosts hold defaults normalised to 0..1, so the value is converted back to plain units
        // before the comparison.
        const float def = param->convertFrom0to1 (param->getDefaultValue());
        // The tolerance is relative above 1 and absolute below it: a default of 1000 may be off by
        // 0.01, one of 0.2 by 0.00001. The trip through 0..1 costs some float precision.
        EXPECT_NEAR (def, rec.value (i), std::max (1.0f, std::abs (rec.value (i))) * 1e-5f) << c.id;
        EXPECT_EQ (param->getName (100), juce::String (c.name));
    }

    const auto text = [&] (const char* id, float plain) {
        // getText() expects a normalised value, hence the conversion first.
        auto* p = proc.hostParameters().list().at (proc.hostParameters().indexOf (id));
        return p->getText (p->convertTo0to1 (plain), 100);
    };
    EXPECT_EQ (text ("f_cutoff", 200.0f), "200 Hz");
    EXPECT_EQ (text ("f_cutoff", 20000.0f), "20.00 kHz");
    EXPECT_EQ (text ("ae_a", 0.001f), "1.0 ms");
    EXPECT_EQ (text ("o1_pan", -0.5f), "50% L");
    EXPECT_EQ (text ("comp_ratio", 3.0f), "3.0:1");
    EXPECT_EQ (text ("f_type", 5.0f), "Ladder 24");
    EXPECT_EQ (text ("o1_semi", -12.0f), "-12");
    EXPECT_EQ (text ("f_drift", 0.01f), "1.00 %");

    auto* cutoff = proc.hostParameters().list().at (proc.hostParameters().indexOf ("f_cutoff"));
    EXPECT_NEAR (cutoff->convertFrom0to1 (0.5f), 725.9f, 0.1f);
    EXPECT_NEAR (cutoff->convertTo0to1 (1000.0f), 0.5581f, 1e-4f);
    // getValueForText() returns a normalised value too, so the expected side is converted rather
    // than written as 1500.
    EXPECT_NEAR (cutoff->getValueForText ("1.5 kHz"), cutoff->convertTo0to1 (1500.0f), 1e-5f);

    auto* q = proc.hostParameters().list().at (proc.hostParameters().indexOf ("eq_mid_q"));
    // The range starts at 0.3, spans 5.7 and has skew 0.4. Half travel gives 0.5^2.5 = 0.177, so
    // about 1.31 instead of the linear 3.15.
    EXPECT_NEAR (q->convertFrom0to1 (0.5f), 0.3f + 5.7f * std::pow (0.5f, 1.0f / 0.4f), 1e-4f);
    auto* stageTime = proc.hostParameters().list().at (proc.hostParameters().indexOf ("m1_t1"));
    EXPECT_NEAR (stageTime->convertFrom0to1 (0.5f), 0.51f, 1e-5f); // skew 0 is linear
}

TEST (Binding, EveryFieldOnceAndRoundingHalvesAwayFromZero)
{
    VornSynthProcessor proc;
    ASSERT_EQ (vorntest::internals (proc).bindings().size(), 581u);

    // Untyped pointers let float and int fields share one set. Two bindings with the same target
    // would collapse into one entry and leave the set smaller than 581.
    std::set<void*> targets;
    for (const auto& b : vorntest::internals (proc).bindings())
    {
        EXPECT_NE (b.source, nullptr);
        // Exactly one of the two targets is set; the inequality of the two tests acts as an
        // exclusive or.
        EXPECT_TRUE ((b.floatTarget != nullptr) != (b.intTarget != nullptr));
        targets.insert (b.floatTarget != nullptr ? static_cast<void*> (b.floatTarget) : static_cast<void*> (b.intTarget));
    }
    EXPECT_EQ (targets.size(), 581u);

    // Host order: binding i feeds the field of registry call i.
    EXPECT_EQ (vorntest::internals (proc).bindings()[45].floatTarget, &vorntest::internals (proc).livePatch().f_cutoff);
    EXPECT_EQ (vorntest::internals (proc).bindings()[0].intTarget, &vorntest::internals (proc).livePatch().osc[0].wave);

    // 2.5 and -2.5 tell this rounding from round-half-to-even, which would give 2 and -2.
    const struct
    {
        float raw;
        int stored;
    } rounding[] = { { 2.5f, 3 }, { -2.5f, -3 }, { 2.4999f, 2 }, { 7.0f, 7 } };
    auto& semi = *proc.parameterState().getRawParameterValue ("o1_semi");
    for (const auto& r : rounding)
    {
        // Storing into the raw atomic bypasses the parameter's own conversion, so a fraction such
        // as 2.5 can reach the binding of an integer field.
        semi.store (r.raw);
        vorntest::internals (proc).applyBindings();
        EXPECT_EQ (vorntest::internals (proc).livePatch().osc[0].semi, r.stored) << r.raw;
    }

    proc.parameterState().getRawParameterValue ("f_cutoff")->store (1234.5f);
    vorntest::internals (proc).applyBindings();
    // Float fields are copied unrounded, so exact equality is right here.
    EXPECT_EQ (vorntest::internals (proc).livePatch().f_cutoff, 1234.5f);
}

TEST (Processor, KeepRuleAndHostQueries)
{
    const struct
    {
        const char* id;
        bool keep;
    } cases[] = {
        { "sub_level", false },
        { "spread", false },
        { "slide_time", false },
        { "s1_note", true },
        { "s16_mod", true },
        { "seq_on", true },
        { "seq_keys", true },
        { "key_root", true },
        { "sub_root", true },
        { "f_cutoff", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vornstate::HostParameters::keepsOnPreset (c.id), c.keep) << c.id;

    VornSynthProcessor proc;
    EXPECT_EQ (proc.getName(), "VornSynth");
    EXPECT_EQ (proc.getTailLengthSeconds(), 4.0);
    EXPECT_TRUE (proc.acceptsMidi());
    EXPECT_FALSE (proc.producesMidi());
    // The one input bus is the side chain, which doesn't count as a main input.
    EXPECT_FALSE (proc.getPluginHasMainInput());
    ASSERT_EQ (proc.getBusCount (false), 1);
    ASSERT_EQ (proc.getBusCount (true), 1);
    EXPECT_EQ (proc.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (proc.getBus (true, 0)->getName(), "Sidechain");
    EXPECT_EQ (vorntest::internals (proc).keepOnPreset().size(), 581u);
    // The mask runs parallel to the host parameter list and is read with the same index.
    EXPECT_TRUE (vorntest::internals (proc).keepOnPreset()[proc.hostParameters().indexOf ("s3_gate")]);
}

TEST (Processor, SupportedBusLayouts)
{
    VornSynthProcessor proc;
    using CS = juce::AudioChannelSet;
    // The output must be stereo, while the side chain may be stereo, mono or disabled.
    const struct
    {
        CS out;
        CS in;
        bool ok;
    } cases[] = {
        { CS::stereo(), CS::stereo(), true },
        { CS::stereo(), CS::mono(), true },
        { CS::stereo(), CS::disabled(), true },
        { CS::mono(), CS::stereo(), false },
        { CS::stereo(), CS::createLCR(), false },
        { CS::create5point1(), CS::stereo(), false },
    };
    for (const auto& c : cases)
    {
        // One bus is added in each direction to match the processor's own bus counts; JUCE rejects
        // a layout with other counts before asking the processor.
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.out);
        layout.inputBuses.add (c.in);
        EXPECT_EQ (proc.checkBusesLayoutSupported (layout), c.ok) << c.out.getDescription() << " / " << c.in.getDescription();
    }
}
