/*
 * Builds the grouped parameter tree the host is given. createLayout() walks the registry over a
 * start-up patch with a LayoutBuilder, which collects the parameters in a flat list, then asks
 * parameterFolder() where each one belongs and moves it into that group. The folder is decided
 * from the id's text alone, so renaming an id can move its parameter. Groups are looked up by
 * name, so each group name parameterFolder() returns must be spelled exactly as in kTopGroups.
 */
#include "processor/HostLayout.h"

#include "params/Registry.h"
#include "presets/FactoryPatches.h"

namespace {

// Order matters: a choice parameter's value is an index into this list. The text is decoded
// explicitly because juce::String's plain char constructor expects ASCII.
juce::StringArray toStringArray (const vornparams::ChoiceList& list)
{
    juce::StringArray out;
    for (const auto& s : list)
        out.add (juce::String::fromUTF8 (s.c_str()));
    return out;
}

// Both lambdas ignore the range ends they are passed, so the two vornparams functions must be
// inverses of each other and agree with 20 and 20000 at the ends.
juce::NormalisableRange<float> cutoffRange()
{
    return { 20.0f, 20000.0f,
             [] (float, float, float p) { return vornparams::cutoffFromNormalised (p); },
             [] (float, float, float hz) { return vornparams::cutoffToNormalised (hz); } };
}

// A skew of exactly -1 selects the cutoff mapping, and min and max are then ignored. Any other
// skew that is not positive means linear. With min 0, max 10 and skew 0.5, the halfway position
// gives 10 * 0.5^(1/0.5) = 2.5. The 0.0f interval means values are not snapped to steps.
juce::NormalisableRange<float> rangeFor (float min, float max, float skew)
{
    if (skew == -1.0f)
        return cutoffRange();
    return { min, max, 0.0f, skew > 0.0f ? skew : 1.0f, false };
}

// Turns every registry entry into one host parameter, in host order; the
// current field value is the parameter's default.
class LayoutBuilder final : public vornparams::ParamVisitor
{
public:
    void flt (const std::string& id, const std::string& name, float min, float max, float skew,
              vornparams::Unit unit, float* field) override
    {
        // The unit is captured by value because the parameter keeps these functions long after
        // this call has returned.
        auto attributes = juce::AudioParameterFloatAttributes()
                              .withStringFromValueFunction ([unit] (float v, int) { return juce::String (vornparams::valueToText (v, unit)); })
                              .withValueFromStringFunction ([unit] (const juce::String& t) { return vornparams::textToValue (t.toStdString(), unit); });
        params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, juce::String (name),
                                                                       rangeFor (min, max, skew), *field, attributes));
    }

    // The field holds the index of the default choice.
    void choice (const std::string& id, const std::string& name, const vornparams::ChoiceList& choices, int* field) override
    {
        params.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, juce::String (name),
                                                                        toStringArray (choices), *field));
    }

    void integer (const std::string& id, const std::string& name, int min, int max, int* field) override
    {
        params.push_back (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 1 }, juce::String (name),
                                                                     min, max, *field));
    }

    // Owns the parameters in visiting order until createLayout() moves them into their groups.
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
};

// Lower-casing comes first, or capitals would be dropped: "Multi-stage" becomes "multistage" and
// "Oscillators/Osc 3" becomes "oscillatorsosc3". Names that differ only in case, spaces or
// punctuation would share an id.
juce::String groupId (const juce::String& text)
{
    return text.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789");
}

// The groups are created, and handed to the host, in this order.
const char* const kTopGroups[] = { "Oscillators", "Sub", "Filter", "Acid", "Voice", "Pump", "Chorus", "Effects",
                                   "Envelopes", "LFOs", "Multi-stage", "Matrix", "Global", "Sequencer" };

} // namespace

namespace vornlayout {

std::pair<juce::String, juce::String> parameterFolder (const juce::String& id)
{
    // "o3_wave" is indexed by "o" with number 3; "spread" is not (no digit after the letter).
    const auto indexed = [&id] (juce::juce_wchar letter) {
        return id.length() >= 2 && id[0] == letter && id[1] >= '0' && id[1] <= '9';
    };
    // Takes what lies between the letter and the first underscore, so numbers of several digits
    // work too: "s12_x" gives "12".
    const auto number = [&id] { return id.substring (1).upToFirstOccurrenceOf ("_", false, false); };

    if (indexed ('o'))
        return { "Oscillators", "Osc " + number() };
    if (id.startsWith ("sub_"))
        return { "Sub", {} };
    if (id.startsWith ("f_"))
        return { "Filter", {} };
    if (id.startsWith ("acc_") || id.startsWith ("dist_"))
        return { "Acid", {} };
    if (id == "voice_mode" || id.startsWith ("glide") || id == "slide_time" || id.startsWith ("uni_"))
        return { "Voice", {} };
    if (id.startsWith ("seq_"))
        return { "Sequencer", {} };
    if (id.startsWith ("pump_"))
        return { "Pump", {} };
    if (id.startsWith ("chorus_"))
        return { "Chorus", {} };
    if (id.startsWith ("ph_"))
        return { "Effects", "Phaser" };
    if (id.startsWith ("dly_"))
        return { "Effects", "Delay" };
    if (id.startsWith ("rev_"))
        return { "Effects", "Reverb" };
    if (id.startsWith ("eq_"))
        return { "Effects", "EQ" };
    if (id.startsWith ("comp_"))
        return { "Effects", "Compressor" };
    if (id.startsWith ("fx_"))
        return { "Effects", {} };
    if (indexed ('s'))
        return { "Sequencer", "Step " + number() };
    if (id.startsWith ("ae_"))
        return { "Envelopes", "Amp" };
    if (id.startsWith ("fe_"))
        return { "Envelopes", "Filter" };
    if (id.startsWith ("e1_"))
        return { "Envelopes", "Env 1" };
    if (id.startsWith ("e2_"))
        return { "Envelopes", "Env 2" };
    if (indexed ('l'))
        return { "LFOs", "LFO " + number() };
    if (indexed ('m'))
        return { "Multi-stage", "MSEG " + number() };
    if (indexed ('x'))
        return { "Matrix", "Slot " + number() };
    // An id that matches no test above lands here without any error, so a new prefix needs its own
    // test.
    return { "Global", {} };
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    // Defaults are the start-up patch's values: nothing else declares a default.
    auto patch = vorn::twangBassPatch();
    LayoutBuilder builder;
    // The builder reads each default through its field pointer during this walk and keeps no
    // pointer, so the patch may be a local.
    vornparams::visitAll (patch, builder);

    std::vector<std::unique_ptr<juce::AudioProcessorParameterGroup>> tops;
    for (const char* name : kTopGroups)
        tops.push_back (std::make_unique<juce::AudioProcessorParameterGroup> (groupId (name), name, " | "));

    // Non-owning pointers: each sub-group belongs to its top group, and stays at the same address
    // when that is moved into the layout.
    std::map<juce::String, juce::AudioProcessorParameterGroup*> subGroups;

    for (auto& param : builder.params)
    {
        // Read before the parameter is moved away below, which leaves `param` null.
        const auto folder = parameterFolder (param->getParameterID());
        const auto& groupName = folder.first;
        const auto& subName = folder.second;

        auto top = std::find_if (tops.begin(), tops.end(), [&] (const auto& g) { return g->getName() == groupName; });
        jassert (top != tops.end());

        if (subName.isEmpty())
        {
            (*top)->addChild (std::move (param));
            continue;
        }

        // The top group's name is part of the key, so the "Filter" sub-group of "Envelopes" gets
        // the id "envelopesfilter", apart from the top group's "filter".
        const auto key = groupName + "/" + subName;
        auto found = subGroups.find (key);
        if (found == subGroups.end())
        {
            // The sub-group takes its place among the top group's children when the walk first meets it.
            auto sub = std::make_unique<juce::AudioProcessorParameterGroup> (groupId (key), subName, " | ");
            auto* raw = sub.get();
            (*top)->addChild (std::move (sub));
            found = subGroups.emplace (key, raw).first;
        }
        found->second->addChild (std::move (param));
    }

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (auto& g : tops)
        layout.add (std::move (g));
    return layout;
}

} // namespace vornlayout
