/*
 * Decides whether the live parameters have moved away from the loaded preset. A factory patch is
 * built afresh and a visitor flattens its fields into a map from id to float; when program and
 * name match no factory preset, the map comes from the user preset instead.
 */
#include "PluginProcessor.h"

#include "params/Registry.h"

#include <cmath>

// The loaded preset's values, which the live ones are compared with.

namespace {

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

} // namespace

std::map<juce::String, float> VornSynthProcessor::factoryReference (int row, const juce::String& name)
{
    std::map<juce::String, float> map;
    // The unsigned cast turns a row of -1 into a huge number, so one comparison rejects both ends.
    // The name must match as well, or the map stays empty, which differsFromPreset takes as not a
    // factory preset.
    if ((size_t) (unsigned) row >= presets().size() || name != juce::String::fromUTF8 (presets()[(size_t) row].name))
        return map;
    auto patch = presets()[(size_t) row].make();
    CollectById collect (map);
    vornparams::visitAll (patch, collect);
    return map;
}

bool VornSynthProcessor::differsFromPreset() const
{
    const auto identity = presetIdentity();
    auto reference = factoryReference (identity.program, identity.name);
    if (reference.empty())
        reference = userPresetReference (userPresetFile (identity.name, identity.category));
    return hostParams.differsFrom (reference);
}
