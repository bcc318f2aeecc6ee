/*
 * Carries settings between the host's parameter list and the plain patch record. The constructor
 * gives each ranged parameter one position, which params, cells, keep and index all share. Two
 * visitors translate by string id: CollectValues writes a record into a vector in that order,
 * ReadLive fills a record from the cells. In both, an id the table lacks is passed over.
 */
#include "state/HostParameters.h"

#include "params/Registry.h"

#include <cmath>

namespace vornstate {

namespace {

// Stores every patch field's value into the slot of its host parameter.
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
        // Slots that no patch field names keep what valuesOf() put there first.
        const auto found = paramIndex.find (juce::String (id));
        if (found != paramIndex.end() && found->second < values.size())
            values[found->second] = v;
    }

    const std::map<juce::String, size_t>& paramIndex;
    std::vector<float>& values;
};

// Fills a record from the live raw values.
class ReadLive final : public vornparams::ParamVisitor
{
public:
    explicit ReadLive (const HostParameters& p) : parameters (p) {}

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
    // Gives nothing for an unknown id or for NaN and infinity, and the callers then leave the
    // field as it was. The finite test has to come before lround, whose result for such values is
    // unspecified.
    std::optional<float> read (const std::string& id) const
    {
        if (const auto i = parameters.find (juce::String (id)))
            if (const float v = parameters.values()[*i]->load(); std::isfinite (v))
                return v;
        return std::nullopt;
    }

    const HostParameters& parameters;
};

} // namespace

HostParameters::HostParameters (juce::AudioProcessorValueTreeState& state)
{
    for (auto* p : state.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto& id = ranged->getParameterID();
            // Taken before the push_back, so the size is the place the parameter is about to get.
            // Parameters that are not ranged get no place, so these positions count ranged ones
            // only.
            index[id] = params.size();
            params.push_back (ranged);
            cells.push_back (state.getRawParameterValue (id));
            keep.push_back (keepsOnPreset (id));
        }
}

std::optional<size_t> HostParameters::find (const juce::String& id) const
{
    const auto found = index.find (id);
    if (found == index.end())
        return std::nullopt;
    return found->second;
}

bool HostParameters::keepsOnPreset (const juce::String& id)
{
    // A digit must follow the "s": "s1_x" is a step parameter, while "sub_root" is not and needs
    // its own test below.
    const bool stepParam = id.length() >= 2 && id[0] == 's' && juce::CharacterFunctions::isDigit (id[1]);
    return stepParam || id.startsWith ("seq_") || id.startsWith ("key_") || id == "sub_root";
}

std::vector<float> HostParameters::valuesOf (const vorn::Params& patch) const
{
    std::vector<float> out;
    out.reserve (cells.size());
    // Live values go in first, so a parameter the patch has no field for keeps its current value.
    for (auto* cell : cells)
        out.push_back (cell->load());

    // The visitor interface hands out writable field pointers, so a const patch is visited through
    // a copy.
    auto copy = patch;
    CollectValues collect (index, out);
    vornparams::visitAll (copy, collect);
    return out;
}

float HostParameters::asHeld (size_t i, float value) const
{
    // With a range of 0 to 10 in steps of 0.5, 3.3 comes back as 3.5 and 12 as 10.
    const auto* param = params[i];
    return param->convertFrom0to1 (param->convertTo0to1 (value));
}

float HostParameters::defaultValue (size_t i) const
{
    const auto* param = params[i];
    return param->convertFrom0to1 (param->getDefaultValue());
}

vorn::Params HostParameters::snapshot() const
{
    vorn::Params p;
    ReadLive reader (*this);
    vornparams::visitAll (p, reader);
    return p;
}

bool HostParameters::differsFrom (const std::map<juce::String, float>& reference) const
{
    for (const auto& [id, v] : reference)
    {
        const auto i = find (id);
        if (! i)
            continue;
        // The tolerance grows with the reference: 0.0001 for a reference of 0.5, 0.2 for one of
        // 2000.
        const float now = cells[*i]->load();
        // NaN on the live side compares as different: it is not the preset's value.
        if (! (std::abs (now - v) <= std::max (std::abs (v), 1.0f) * 0.0001f))
            return true;
    }
    return false;
}

} // namespace vornstate
