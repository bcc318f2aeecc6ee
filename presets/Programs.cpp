/*
 * Looks up rows of the factory table and hands them out as names, loadable presets and values by
 * parameter id, and settles the identity of a restored state. Lookups by index share one bounds
 * check, and a bad index gives an empty result; restoredIdentity clamps instead, so it ends on a
 * row. A row's patch is built by its make function on each call, and nothing is kept in between.
 */
#include "presets/Programs.h"

#include "params/Registry.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetList.h"

namespace vornpresets {

namespace {

const vorn::FactoryPreset* rowAt (int index)
{
    const auto& rows = vorn::factoryPresets();
    // The unsigned cast lets one comparison reject both ends: -1 becomes a huge number and fails
    // it like an index past the last row.
    return (size_t) (unsigned) index < rows.size() ? &rows[(size_t) index] : nullptr;
}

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
        // Choices and whole numbers are stored as floats so that one map holds each kind of
        // parameter.
        map[juce::String (id)] = (float) *field;
    }
    void integer (const std::string& id, const std::string&, int, int, int* field) override
    {
        map[juce::String (id)] = (float) *field;
    }

private:
    // Held by reference, so the caller's map must outlive the visitor.
    std::map<juce::String, float>& map;
};

} // namespace

juce::String programName (int index)
{
    const auto* row = rowAt (index);
    return row != nullptr ? juce::String::fromUTF8 (row->name) : juce::String();
}

std::optional<vornstate::PresetPayload> programPreset (int index, const vornstate::HostParameters& parameters,
                                                       bool fromUi)
{
    const auto* row = rowAt (index);
    if (row == nullptr)
        return std::nullopt;

    const vorn::Params patch = row->make();
    vornstate::PresetPayload preset;
    preset.name = juce::String::fromUTF8 (row->name);
    preset.category = juce::String::fromUTF8 (row->category);
    preset.program = index;
    preset.leavesUndoStep = patch.seq_on != 0 || fromUi;
    preset.values = parameters.valuesOf (patch);

    // The patch's own steps become the first pattern, and a second follows only when the row has a
    // makeB. A plain sound leaves the list empty.
    if (patch.seq_on != 0)
    {
        vorn::SeqPattern first;
        std::copy (std::begin (patch.steps), std::end (patch.steps), std::begin (first.steps));
        first.len = patch.seq_len;
        preset.patterns.push_back (first);
        if (row->makeB != nullptr)
            preset.patterns.push_back (row->makeB());
    }
    return preset;
}

std::map<juce::String, float> programReference (int row, const juce::String& name)
{
    std::map<juce::String, float> map;
    const auto* r = rowAt (row);
    // The row number alone is not enough, since the name may be a user preset's. The empty map
    // sends presetReference on to the user file.
    if (r == nullptr || name != juce::String::fromUTF8 (r->name))
        return map;
    auto patch = r->make();
    CollectById collect (map);
    vornparams::visitAll (patch, collect);
    return map;
}

RestoredIdentity restoredIdentity (int program, const std::optional<juce::String>& name,
                                   const std::optional<juce::String>& category)
{
    RestoredIdentity identity;
    identity.program = juce::jlimit (0, (int) vorn::factoryPresets().size() - 1, program);
    const auto& row = vorn::factoryPresets()[(size_t) identity.program];
    const juce::String rowName = juce::String::fromUTF8 (row.name);
    identity.name = name.value_or (rowName);
    identity.category = category.value_or (juce::String::fromUTF8 (row.category));

    // An old name counts only together with its row number, so the same name on another row is
    // kept.
    if (identity.name == "Acid Line 303" && identity.program == 4)
        identity.name = rowName;
    if (identity.name == "808 Sub Bass" && identity.program == 9)
        identity.name = rowName;
    if (const auto renamed = renamedFactoryPresets().find (identity.name);
        renamed != renamedFactoryPresets().end() && renamed->second == rowName)
        identity.name = rowName;
    if ((identity.name == "Moog Bass" || identity.name == "Vintage Ladder Bass") && identity.program == 8)
        identity.name = rowName;
    // A name that matches the row also takes the row's category, even over a saved one.
    if (identity.name == rowName)
        identity.category = juce::String::fromUTF8 (row.category);
    return identity;
}

} // namespace vornpresets
