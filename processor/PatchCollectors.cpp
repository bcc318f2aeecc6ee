#include "PluginProcessor.h"

#include "params/Registry.h"

#include <cmath>

// Three walks of the registry that pair every parameter with something of the
// processor: a patch as one value per host parameter, the live values compared
// with the loaded preset, and the live values as a patch record.

namespace {

// One value per host parameter, in host order, from a patch's fields.
class CollectValues final : public vornparams::ParamVisitor
{
public:
    CollectValues (const std::map<juce::String, size_t>& index, std::vector<float>& out) : paramIndex (index), values (out) {}

    void flt (const std::string& id, const std::string&, float, float, float, vornparams::Unit, float* field) override
    {
        store (id, *field);
    }
    void choice (const std::string& id, const std::string&, const vornparams::ChoiceList&, int* field) override
    {
        store (id, (float) *field);
    }
    void integer (const std::string& id, const std::string&, int, int, int* field) override
    {
        store (id, (float) *field);
    }

private:
    void store (const std::string& id, float v)
    {
        const auto found = paramIndex.find (juce::String (id));
        if (found != paramIndex.end() && found->second < values.size())
            values[found->second] = v;
    }

    const std::map<juce::String, size_t>& paramIndex;
    std::vector<float>& values;
};

// A patch's values by parameter id.
class CollectById final : public vornparams::ParamVisitor
{
public:
    explicit CollectById (std::map<juce::String, float>& out) : map (out) {}

    void flt (const std::string& id, const std::string&, float, float, float, vornparams::Unit, float* field) override
    {
        map[juce::String (id)] = *field;
    }
    void choice (const std::string& id, const std::string&, const vornparams::ChoiceList&, int* field) override
    {
        map[juce::String (id)] = (float) *field;
    }
    void integer (const std::string& id, const std::string&, int, int, int* field) override
    {
        map[juce::String (id)] = (float) *field;
    }

private:
    std::map<juce::String, float>& map;
};

// Fills a record from the live raw values. A value that is not finite leaves
// the field at the record's default, so an offline render never gets one.
class ReadLive final : public vornparams::ParamVisitor
{
public:
    explicit ReadLive (const juce::AudioProcessorValueTreeState& s) : state (s) {}

    void flt (const std::string& id, const std::string&, float, float, float, vornparams::Unit, float* field) override
    {
        if (const auto v = read (id))
            *field = *v;
    }
    void choice (const std::string& id, const std::string&, const vornparams::ChoiceList&, int* field) override
    {
        if (const auto v = read (id))
            *field = (int) std::lround (*v); // halves away from zero
    }
    void integer (const std::string& id, const std::string&, int, int, int* field) override
    {
        if (const auto v = read (id))
            *field = (int) std::lround (*v);
    }

private:
    std::optional<float> read (const std::string& id) const
    {
        if (auto* cell = state.getRawParameterValue (juce::String (id)))
            if (const float v = cell->load(); std::isfinite (v))
                return v;
        return std::nullopt;
    }

    const juce::AudioProcessorValueTreeState& state;
};

} // namespace

std::vector<float> VornSynthProcessor::patchValues (const vorn::Params& patch) const
{
    std::vector<float> values;
    values.reserve (hostParams.values.size());
    for (auto* cell : hostParams.values)
        values.push_back (cell->load());

    auto copy = patch;
    CollectValues collect (hostParams.index, values);
    vornparams::visitAll (copy, collect);
    return values;
}

vorn::Params VornSynthProcessor::snapshotParams() const
{
    vorn::Params p;
    ReadLive reader (apvts);
    vornparams::visitAll (p, reader);
    return p;
}

std::map<juce::String, float> VornSynthProcessor::factoryReference (int row, const juce::String& name)
{
    std::map<juce::String, float> map;
    if ((size_t) (unsigned) row >= presets().size() || name != juce::String::fromUTF8 (presets()[(size_t) row].name))
        return map;
    auto patch = presets()[(size_t) row].make();
    CollectById collect (map);
    vornparams::visitAll (patch, collect);
    return map;
}

bool VornSynthProcessor::differsFrom (const std::map<juce::String, float>& reference) const
{
    for (const auto& [id, v] : reference)
    {
        auto* cell = apvts.getRawParameterValue (id);
        if (cell == nullptr)
            continue;
        const float live = cell->load();
        // NaN on the live side compares as different: it is not the preset's value.
        if (! (std::abs (live - v) <= std::max (std::abs (v), 1.0f) * 0.0001f))
            return true;
    }
    return false;
}

bool VornSynthProcessor::differsFromPreset() const
{
    const auto identity = presetIdentity();
    auto reference = factoryReference (identity.program, identity.name);
    if (reference.empty())
        reference = userPresetReference (userPresetFile (identity.name, identity.category));
    return differsFrom (reference);
}
