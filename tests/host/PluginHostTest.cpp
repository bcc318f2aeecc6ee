// Loads the built VST3 and LV2 bundles through JUCE's own hosting classes, as
// a host does, and checks what a host sees.

#include "HostLoading.h"
#include "params/Registry.h"
#include "presets/FactoryPatches.h"
#include "support/MessagePump.h"
#include "support/RecordingVisitor.h"
#include "support/Signal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace {

using vornhost::load;
using vornhost::lv2BundleInHome;

// The registry's walk: every parameter's id, name, kind and range, in its
// order (the recorded field pointers are not for use: the patch is gone).
const std::vector<RecordedParam>& registry()
{
    static const auto calls = [] {
        vorn::Params twang = vorn::twangBassPatch();
        return walk (twang);
    }();
    return calls;
}

// The registry's parameters as the host sees them, by our string id: VST3
// hosts see a 31-bit hash of it, LV2 hosts "des:<plug-in URI>:<id>".
std::map<juce::String, juce::AudioProcessorParameter*> registryParameters (juce::AudioPluginInstance& p)
{
    std::map<juce::String, juce::String> idByHostId;
    for (const auto& c : registry())
    {
        const juce::String id (c.id);
        idByHostId[juce::String ((juce::int64) (juce::uint32) (id.hashCode() & 0x7fffffff))] = id;
        idByHostId[juce::String ("des:") + VORN_LV2_URI + ":" + id] = id;
    }

    std::map<juce::String, juce::AudioProcessorParameter*> byId;
    for (auto* param : p.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (param))
        {
            const auto found = idByHostId.find (withId->getParameterID());
            if (found != idByHostId.end())
                byId[found->second] = param;
        }
    return byId;
}

void checkWhatAHostSees (juce::AudioPluginInstance& plugin, bool isVst3)
{
    EXPECT_EQ (plugin.getName(), "VornSynth");
    EXPECT_TRUE (plugin.acceptsMidi());
    EXPECT_FALSE (plugin.producesMidi());
    if (isVst3) // LV2 has no way to report a tail
        EXPECT_NEAR (plugin.getTailLengthSeconds(), 4.0, 1e-9);

    ASSERT_GE (plugin.getBusCount (false), 1);
    EXPECT_EQ (plugin.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    ASSERT_EQ (plugin.getBusCount (true), 1);
    EXPECT_EQ (plugin.getBus (true, 0)->getName(), "Sidechain");
    EXPECT_EQ (plugin.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());

    // Every registry parameter, by id, with its name, default and value text.
    auto byId = registryParameters (plugin);
    int matched = 0;
    for (const auto& c : registry())
    {
        auto it = byId.find (juce::String (c.id));
        if (it == byId.end())
        {
            ADD_FAILURE() << "host does not see " << c.id;
            continue;
        }
        ++matched;
        EXPECT_EQ (it->second->getName (100), juce::String (c.name)) << c.id;
    }
    EXPECT_EQ (matched, 581);

    // Beyond ours, only the wrappers' own: Bypass, a program list, and (VST3) the
    // MIDI-controller parameters that carry controllers to the processor.
    int midiControllers = 0;
    for (auto* param : plugin.getParameters())
    {
        const auto name = param->getName (100);
        const bool ours = std::any_of (byId.begin(), byId.end(), [param] (const auto& e) { return e.second == param; });
        if (ours)
            continue;
        if (name.startsWith ("MIDI CC "))
            ++midiControllers;
        else
            EXPECT_TRUE (name == "Bypass" || name == "Program") << name;
    }
    EXPECT_EQ (midiControllers, isVst3 ? 16 * 130 : 0);

    const auto textOfDefault = [&] (const char* id) {
        auto* p = byId.at (id);
        return p->getText (p->getDefaultValue(), 100);
    };
    EXPECT_EQ (textOfDefault ("f_type"), "Ladder 24");
    EXPECT_EQ (textOfDefault ("x1_src"), "Env 1");
    EXPECT_EQ (textOfDefault ("o4_semi"), "19");

    if (isVst3)
    {
        // VST3 asks the plug-in for its texts; the cutoff keeps its three-segment range.
        EXPECT_EQ (textOfDefault ("f_cutoff"), "200 Hz");
        EXPECT_EQ (textOfDefault ("master"), "70 %");
        EXPECT_EQ (textOfDefault ("ae_a"), "1.0 ms");
        EXPECT_EQ (textOfDefault ("comp_ratio"), "3.0:1");
        auto* cutoff = byId.at ("f_cutoff");
        EXPECT_EQ (cutoff->getText (0.5f, 100), "726 Hz");
        EXPECT_EQ (cutoff->getText (0.1f, 100), "80.0 Hz");
    }
    else
    {
        // LV2 hosts show plain values over the declared range.
        EXPECT_EQ (textOfDefault ("f_cutoff"), "200");
        EXPECT_EQ (textOfDefault ("master"), "0.702");
        EXPECT_EQ (textOfDefault ("comp_ratio"), "3");
    }

    // A block with a side chain connected renders finite audio.
    plugin.enableAllBuses();
    plugin.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), 512);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, 0.9f), 10);
    plugin.processBlock (buffer, midi);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    plugin.releaseResources();
}

struct HostPlayHead final : juce::AudioPlayHead
{
    bool playing = false;
    double ppq = 0.0, bpm = 120.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }
};

// Renders `seconds` in 512-sample blocks; `midiAt` adds events for a block starting at a sample.
template <typename MidiAt>
std::vector<float> render (juce::AudioPluginInstance& plugin, HostPlayHead& head, double seconds, MidiAt&& midiAt)
{
    constexpr int block = 512;
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, block);
    std::vector<float> out;
    for (int start = 0; start < (int) (seconds * 48000.0); start += block)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        midiAt (start, midi);
        plugin.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        if (head.playing)
            head.ppq += block * head.bpm / (60.0 * 48000.0);
    }
    return out;
}

int firstSoundAfter (const std::vector<float>& x, size_t from)
{
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs (x[i]) > 1e-6f)
            return (int) i;
    return -1;
}

// The strongest frequency between lo and hi, searched in 0.1 Hz steps.
double spectralPeakHz (const std::vector<float>& x, size_t from, size_t to, double lo, double hi)
{
    double best = lo, bestMagnitude = -1.0;
    for (double f = lo; f <= hi; f += 0.1)
        if (const double m = vorntest::magnitudeAt (x, f, 48000.0, from, to); m > bestMagnitude)
            best = f, bestMagnitude = m;
    return best;
}

// Plays through the hosted plug-in: a note at its sample and pitch, then the
// sequencer in time with the host's position.
void checkItPlays (juce::AudioPluginInstance& plugin)
{
    auto byId = registryParameters (plugin);

    HostPlayHead head;
    plugin.setPlayHead (&head);
    plugin.enableAllBuses();
    plugin.prepareToPlay (48000.0, 512);

    // Twang Bass without its sub and drift: two saws, their pitch settled after the twang.
    byId.at ("sub_level")->setValue (0.0f);
    byId.at ("drift")->setValue (0.0f);
    const auto note = render (plugin, head, 1.0, [] (int start, juce::MidiBuffer& m) {
        if (start == 1024)
            m.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 100);
    });
    // The driven ladder runs oversampled: its path delays the sound by about 70 samples.
    const int first = firstSoundAfter (note, 0);
    EXPECT_GE (first, 1024 + 100);
    EXPECT_LE (first, 1024 + 100 + 96) << "sound starts at the note's sample";
    EXPECT_NEAR (spectralPeakHz (note, 24000, 48000, 150.0, 300.0), 220.0, 0.5);

    // The sequencer, keys playing over it, host playing from beat 0 at 120 BPM:
    // short gates and a fast release leave each 1/16 step (6000 samples) audible on its own.
    render (plugin, head, 0.2, [] (int start, juce::MidiBuffer& m) {
        if (start == 0)
            m.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    });
    byId.at ("seq_on")->setValue (1.0f);
    byId.at ("seq_keys")->setValue (1.0f);
    byId.at ("seq_gate")->setValue (0.0f);
    byId.at ("ae_r")->setValue (0.0f);
    render (plugin, head, 0.5, [] (int, juce::MidiBuffer&) {}); // the parameters arrive, the old note ends
    head.ppq = 0.0;
    head.playing = true;
    const auto seq = render (plugin, head, 0.5, [] (int, juce::MidiBuffer&) {});
    const int firstStep = firstSoundAfter (seq, 0);
    EXPECT_LE (firstStep, 96) << "step 1 on beat 0";
    EXPECT_EQ (firstSoundAfter (seq, 3000) - firstStep, 6000) << "step 2 exactly one sixteenth later";
    plugin.releaseResources();
}

} // namespace

TEST (HostedPlugin, Vst3Plays)
{
    juce::VST3PluginFormat format;
    auto loaded = load (format, juce::File (VORN_VST3_BUNDLE).getFullPathName());
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    checkItPlays (*loaded.instance);
}

TEST (HostedPlugin, Lv2Plays)
{
    lv2BundleInHome();
    juce::LV2PluginFormat format;
    auto loaded = load (format, VORN_LV2_URI);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    checkItPlays (*loaded.instance);
}

TEST (HostedPlugin, Vst3LoadsAsAHostSeesIt)
{
    juce::VST3PluginFormat format;
    auto loaded = load (format, juce::File (VORN_VST3_BUNDLE).getFullPathName());
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    EXPECT_TRUE (loaded.instance->getPluginDescription().isInstrument);
    checkWhatAHostSees (*loaded.instance, true);
}

TEST (HostedPlugin, Lv2LoadsAsAHostSeesIt)
{
    lv2BundleInHome();
    juce::LV2PluginFormat format;
    auto loaded = load (format, VORN_LV2_URI);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    EXPECT_TRUE (loaded.instance->getPluginDescription().isInstrument);
    checkWhatAHostSees (*loaded.instance, false);
}

TEST (HostedPlugin, Lv2DescriptionPutsChoiceNamesAtTheirIndices)
{
    const auto ttl = juce::File (VORN_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString();
    ASSERT_TRUE (ttl.isNotEmpty());
    // "LP 24" is entry 1 of the filter type; "Ladder 24" entry 5.
    EXPECT_TRUE (ttl.contains ("rdfs:label \"LP 24\" ;\n\t\trdf:value 1 ;"));
    EXPECT_TRUE (ttl.contains ("rdfs:label \"Ladder 24\" ;\n\t\trdf:value 5 ;"));
    EXPECT_TRUE (ttl.contains ("rdfs:label \"+1\" ;\n\t\trdf:value 2 ;"));
    EXPECT_FALSE (ttl.contains ("rdf:value 0.1 ;"));

    // Both side-chain ports are marked as such, so hosts do not feed the track into them.
    EXPECT_EQ (ttl.indexOf ("pg:group plug:input_group_1 ;\n\t\tlv2:portProperty lv2:isSideChain ;"),
               ttl.indexOf ("pg:group plug:input_group_1 ;"));
    int marked = 0;
    for (int i = ttl.indexOf ("lv2:isSideChain"); i >= 0; i = ttl.indexOf (i + 1, "lv2:isSideChain"))
        ++marked;
    EXPECT_EQ (marked, 2);
}

namespace {

// VST3 hosts list the programs by index; LV2 hosts list the bundle's presets
// in an order of their own (each preset names its program).
void checkPrograms (juce::AudioPluginInstance& plugin, bool inTableOrder)
{
    ASSERT_EQ (plugin.getNumPrograms(), 172);
    juce::StringArray names;
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        names.add (plugin.getProgramName (i));
    if (inTableOrder)
    {
        EXPECT_EQ (names[0], "Twang Bass");
        EXPECT_EQ (names[26], "Pattern 002");
        EXPECT_EQ (names[171], "Dark Growl");
    }
    for (const char* name : { "Twang Bass", "Init", "Removed (Dorez Wah)", "Pattern 034", "Dark Growl" })
        EXPECT_TRUE (names.contains (name)) << name;
    names.removeDuplicates (false);
    EXPECT_EQ (names.size(), 172);
}

} // namespace

TEST (HostedPlugin, Vst3ListsTheFactoryPresetsAsPrograms)
{
    juce::VST3PluginFormat format;
    auto loaded = load (format, juce::File (VORN_VST3_BUNDLE).getFullPathName());
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    checkPrograms (*loaded.instance, true);
}

TEST (HostedPlugin, Lv2ListsTheFactoryPresetsAsPrograms)
{
    lv2BundleInHome();
    juce::LV2PluginFormat format;
    auto loaded = load (format, VORN_LV2_URI);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    checkPrograms (*loaded.instance, false);

    // The bundle's description holds them as LV2 presets, for hosts that list those.
    const auto manifest = juce::File (VORN_LV2_BUNDLE).getChildFile ("manifest.ttl").loadFileAsString();
    int presets = 0;
    for (int i = manifest.indexOf ("a pset:Preset"); i >= 0; i = manifest.indexOf (i + 1, "a pset:Preset"))
        ++presets;
    EXPECT_EQ (presets, 172);
    EXPECT_TRUE (manifest.contains ("rdfs:label \"Dark Growl\""));
}
namespace {

// Our own chunk inside what a host keeps: VST3 keeps the component state (our
// chunk, then the wrapper's data) in JUCE's base64 inside its own XML; LV2
// keeps our chunk base64-encoded in a state property. Both encodings are JUCE's
// "size.chars" form.
std::unique_ptr<juce::XmlElement> ourState (const juce::MemoryBlock& hostState)
{
    const std::string text (static_cast<const char*> (hostState.getData()), hostState.getSize());
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    const auto inBase64 = [] (char c) { return std::isalnum ((unsigned char) c) || c == '.' || c == '+'; };
    for (size_t start = 0; start < text.size(); ++start)
    {
        if (! isDigit (text[start]) || (start > 0 && isDigit (text[start - 1])))
            continue;
        size_t end = start;
        while (end < text.size() && inBase64 (text[end]))
            ++end;
        juce::MemoryBlock decoded;
        if (end - start < 16 || ! decoded.fromBase64Encoding (juce::String (text.substr (start, end - start))) || decoded.getSize() < 9)
            continue;
        const auto* bytes = static_cast<const juce::uint8*> (decoded.getData());
        if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
            continue;
        const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
        if (length + 9 > decoded.getSize())
            continue;
        return juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) length));
    }
    return nullptr;
}

juce::StringArray restoreReports()
{
    const auto log = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/Plumora/VornSynth.log");
    juce::StringArray found;
    for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
        if (line.contains ("applied: "))
            found.add (line.trim());
    return found;
}

void processOneBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), 512);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}

// Every registry parameter in both states, of one value: a choice or a
// number exactly, a float to its rounding; nothing beyond the registry saved.
void expectSameParams (const juce::XmlElement& saved, const juce::XmlElement& reopened)
{
    std::map<juce::String, double> savedValues;
    int savedCount = 0;
    for (auto* p : saved.getChildWithTagNameIterator ("PARAM"))
    {
        savedValues[p->getStringAttribute ("id")] = p->getDoubleAttribute ("value");
        ++savedCount;
    }
    EXPECT_EQ (savedCount, 581);
    int compared = 0;
    for (const auto& c : registry())
    {
        const juce::String id (c.id);
        auto* p = reopened.getChildByAttribute ("id", id);
        ASSERT_NE (p, nullptr) << c.id;
        ASSERT_EQ (savedValues.count (id), 1u) << c.id;
        const double before = savedValues[id], after = p->getDoubleAttribute ("value");
        if (c.kind == "float")
            EXPECT_NEAR (after, before, std::max (std::abs (before), 1.0) * 1e-6) << c.id;
        else
            EXPECT_EQ (after, before) << c.id;
        ++compared;
    }
    EXPECT_EQ (compared, 581);
}

template <typename Load>
void checkSaveAndRestore (Load&& loadInstance)
{
    // The program first: JUCE's LV2 host makes a new instance in prepareToPlay
    // and hands it the old one's state, after which program changes are held
    // off for a while as a restore's are.
    auto a = loadInstance();
    ASSERT_NE (a, nullptr);
    for (int i = 0; i < a->getNumPrograms(); ++i)
        if (a->getProgramName (i) == "Pattern 002")
            a->setCurrentProgram (i);
    a->enableAllBuses();
    a->prepareToPlay (48000.0, 512);
    processOneBlock (*a);

    auto byId = registryParameters (*a);
    byId.at ("f_cutoff")->setValue (0.6123f);
    byId.at ("o2_cents")->setValue (0.4321f);
    byId.at ("f_type")->setValue (0.7f);
    byId.at ("o4_semi")->setValue (0.3f);
    byId.at ("s3_note")->setValue (0.75f);
    processOneBlock (*a);

    juce::MemoryBlock savedA;
    a->getStateInformation (savedA);
    const auto stateA = ourState (savedA);
    ASSERT_NE (stateA, nullptr);
    EXPECT_EQ (stateA->getStringAttribute ("presetName"), "Pattern 002");

    auto b = loadInstance();
    ASSERT_NE (b, nullptr);
    b->enableAllBuses();
    b->prepareToPlay (48000.0, 512);
    const auto reportsBefore = restoreReports().size();
    b->setStateInformation (savedA.getData(), (int) savedA.getSize());
    processOneBlock (*b);
    const auto reports = restoreReports();
    ASSERT_EQ (reports.size(), reportsBefore + 1);
    EXPECT_TRUE (reports[reports.size() - 1].startsWith ("applied: all values match the saved ones, showing \"Pattern 002\""))
        << reports[reports.size() - 1];

    juce::MemoryBlock savedB;
    b->getStateInformation (savedB);
    const auto stateB = ourState (savedB);
    ASSERT_NE (stateB, nullptr);

    for (const char* attribute : { "stateVersion", "program", "presetName", "presetCategory", "presetModified", "viewScale", "freeTempo" })
        EXPECT_EQ (stateB->getStringAttribute (attribute), stateA->getStringAttribute (attribute)) << attribute;

    expectSameParams (*stateA, *stateB);

    auto* patternsA = stateA->getChildByName ("PATTERNS");
    auto* patternsB = stateB->getChildByName ("PATTERNS");
    ASSERT_NE (patternsA, nullptr);
    ASSERT_NE (patternsB, nullptr);
    EXPECT_EQ (patternsB->toString(), patternsA->toString()) << "every pattern, the chain and the indices";
    EXPECT_EQ (patternsA->getChildElement (0)->getStringAttribute ("note").upToFirstOccurrenceOf (" ", false, false), "4")
        << "A1 holds Pattern 002, which starts on E";

    // Saved again and restored once more: nothing moves.
    auto c = loadInstance();
    ASSERT_NE (c, nullptr);
    c->enableAllBuses();
    c->prepareToPlay (48000.0, 512);
    c->setStateInformation (savedB.getData(), (int) savedB.getSize());
    processOneBlock (*c);
    EXPECT_TRUE (restoreReports()[restoreReports().size() - 1].startsWith ("applied: all values match the saved ones"));

    a->releaseResources();
    b->releaseResources();
    c->releaseResources();
}

} // namespace

TEST (HostedPlugin, Vst3SavesAndRestoresTheWholeState)
{
    checkSaveAndRestore ([] {
        juce::VST3PluginFormat format;
        return std::move (load (format, juce::File (VORN_VST3_BUNDLE).getFullPathName()).instance);
    });
}

TEST (HostedPlugin, Lv2SavesAndRestoresTheWholeState)
{
    lv2BundleInHome();
    checkSaveAndRestore ([] {
        juce::LV2PluginFormat format;
        return std::move (load (format, VORN_LV2_URI).instance);
    });
}

namespace {

// A VST3 host's state with our chunk inside replaced: the component state is
// our chunk followed by the wrapper's own data, in JUCE's base64.
juce::MemoryBlock withOurChunk (const juce::MemoryBlock& hostState, const juce::MemoryBlock& chunk)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (xml == nullptr)
        return {};
    auto* component = xml->getChildByName ("IComponent");
    juce::MemoryBlock decoded;
    if (component == nullptr || ! decoded.fromBase64Encoding (component->getAllSubText()))
        return {};
    const auto length = juce::ByteOrder::littleEndianInt (static_cast<const char*> (decoded.getData()) + 4);
    juce::MemoryBlock spliced (chunk);
    spliced.append (static_cast<const char*> (decoded.getData()) + length + 9, decoded.getSize() - (length + 9));
    component->deleteAllTextElements();
    component->addTextElement (spliced.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

} // namespace

TEST (HostedPlugin, MutatedStatesNeverMakeNonFiniteOutput)
{
    // Values that are no finite number, out of range or no number at all, in
    // any parameter, and damaged bytes: 200 chunks through a VST3 host, each
    // followed by a note that must sound finite.
    juce::VST3PluginFormat format;
    auto loaded = load (format, juce::File (VORN_VST3_BUNDLE).getFullPathName());
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    auto& plugin = *loaded.instance;
    plugin.enableAllBuses();
    plugin.prepareToPlay (48000.0, 512);

    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    const auto original = ourState (hostState);
    ASSERT_NE (original, nullptr);

    const char* const poison[] = { "nan", "-nan", "inf", "-inf", "1e39", "-1e39", "1e999", "abc", "", "99999", "-99999" };
    juce::Random random (20261209);
    int finiteBlocks = 0;
    for (int round = 0; round < 200; ++round)
    {
        juce::XmlElement state (*original);
        const int changes = 1 + random.nextInt (8);
        for (int c = 0; c < changes; ++c)
            if (auto* param = state.getChildElement (random.nextInt (581)))
                param->setAttribute ("value", poison[random.nextInt ((int) std::size (poison))]);

        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (state, chunk);
        if (round % 4 == 3) // damaged bytes as well
            for (int k = 0; k < 4; ++k)
                static_cast<char*> (chunk.getData())[8 + random.nextInt ((int) chunk.getSize() - 9)] = (char) random.nextInt (256);

        const auto mutated = withOurChunk (hostState, chunk);
        ASSERT_GT (mutated.getSize(), 0u);
        plugin.setStateInformation (mutated.getData(), (int) mutated.getSize());

        juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), 512);
        bool finite = true;
        for (int b = 0; b < 4; ++b)
        {
            buffer.clear();
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 110), 0);
            plugin.processBlock (buffer, midi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    finite = finite && std::isfinite (buffer.getSample (ch, i));
        }
        finiteBlocks += finite ? 1 : 0;
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        plugin.processBlock (buffer, off);
    }
    EXPECT_EQ (finiteBlocks, 200);
    plugin.releaseResources();
}

namespace {

std::unique_ptr<juce::AudioPluginInstance> preparedVst3()
{
    juce::VST3PluginFormat format;
    auto loaded = load (format, juce::File (VORN_VST3_BUNDLE).getFullPathName());
    if (loaded.instance != nullptr)
    {
        loaded.instance->enableAllBuses();
        loaded.instance->prepareToPlay (48000.0, 512);
    }
    return std::move (loaded.instance);
}

int programIndex (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName (i) == name)
            return i;
    return -1;
}

// Lets what the plug-in tells the host arrive: its own message thread and the
// host's dispatcher, without a block processed.
void letTheHostHear()
{
    vorntest::pump (400);
}

// The value the host holds for every registry parameter, by id.
std::map<juce::String, float> hostValues (juce::AudioPluginInstance& plugin)
{
    std::map<juce::String, float> values;
    for (const auto& [id, param] : registryParameters (plugin))
        values[id] = param->getValue();
    return values;
}

// What a host holds right after it restored `state` into a fresh instance:
// the plug-in's values as the host sees them.
std::map<juce::String, float> hostValuesOfState (const juce::MemoryBlock& state)
{
    auto fresh = preparedVst3();
    if (fresh == nullptr)
        return {};
    fresh->setStateInformation (state.getData(), (int) state.getSize());
    letTheHostHear();
    auto values = hostValues (*fresh);
    fresh->releaseResources();
    return values;
}

// The ids (with both values) whose values differ by more than float rounding.
std::vector<juce::String> differing (const std::map<juce::String, float>& held, const std::map<juce::String, float>& truth)
{
    std::vector<juce::String> ids;
    for (const auto& [id, value] : truth)
    {
        const auto found = held.find (id);
        if (found == held.end() || std::abs (found->second - value) > 1e-5f)
            ids.push_back (id + " " + juce::String (found == held.end() ? -1.0f : found->second) + " vs " + juce::String (value));
    }
    return ids;
}

} // namespace

TEST (HostedPlugin, Vst3HostHoldsEveryValueAfterAProgramChange)
{
    auto plugin = preparedVst3();
    ASSERT_NE (plugin, nullptr);
    processOneBlock (*plugin);
    const int acidLine = programIndex (*plugin, "Acid Line");
    ASSERT_GE (acidLine, 0);

    // No block runs after the change: the host must hear of every value anyway.
    plugin->setCurrentProgram (acidLine);
    letTheHostHear();

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    ASSERT_EQ (ourState (saved)->getStringAttribute ("presetName"), "Acid Line");
    const auto truth = hostValuesOfState (saved);
    ASSERT_EQ (truth.size(), 581u);
    const auto wrong = differing (hostValues (*plugin), truth);
    EXPECT_TRUE (wrong.empty()) << wrong.size() << " values the host does not hold, first: " << (wrong.empty() ? "" : wrong[0]);
    plugin->releaseResources();
}

TEST (HostedPlugin, Vst3ARestoreWinsOverTheProgramAHostReplaysBeforeIt)
{
    // The project: "Acid Line" with edits of parameters the program sets too.
    auto a = preparedVst3();
    ASSERT_NE (a, nullptr);
    const int acidLine = programIndex (*a, "Acid Line");
    ASSERT_GE (acidLine, 0);
    a->setCurrentProgram (acidLine);
    letTheHostHear();
    auto byId = registryParameters (*a);
    byId.at ("f_cutoff")->setValueNotifyingHost (0.55f);
    byId.at ("f_type")->setValueNotifyingHost (0.1f);
    byId.at ("f_res")->setValueNotifyingHost (0.5f);
    byId.at ("seq_on")->setValueNotifyingHost (1.0f);
    processOneBlock (*a);
    letTheHostHear();
    juce::MemoryBlock saved;
    a->getStateInformation (saved);
    const auto savedState = ourState (saved);
    ASSERT_NE (savedState, nullptr);

    // Reopening: the host replays the program into a fresh instance, then
    // restores the state, then plays.
    auto b = preparedVst3();
    ASSERT_NE (b, nullptr);
    b->setCurrentProgram (acidLine);
    b->setStateInformation (saved.getData(), (int) saved.getSize());
    for (int i = 0; i < 8; ++i)
    {
        processOneBlock (*b);
        letTheHostHear();
    }

    juce::MemoryBlock reopened;
    b->getStateInformation (reopened);
    const auto reopenedState = ourState (reopened);
    ASSERT_NE (reopenedState, nullptr);
    expectSameParams (*savedState, *reopenedState);

    const auto wrong = differing (hostValues (*b), hostValuesOfState (saved));
    EXPECT_TRUE (wrong.empty()) << wrong.size() << " values the host holds differently, first: " << (wrong.empty() ? "" : wrong[0]);
    a->releaseResources();
    b->releaseResources();
}
