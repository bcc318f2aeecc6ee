#include "state/Migrations.h"

#include "params/ChoiceLists.h"

namespace vornstate {

std::optional<float> SavedValues::number (const juce::String& id) const
{
    std::optional<float> found;
    for (const auto& e : entries)
        if (e.id == id && e.number.has_value())
        {
            found = e.number;
            if (firstCounts)
                break;
        }
    return found;
}

bool SavedValues::saved (const juce::String& id) const
{
    for (const auto& e : entries)
        if (e.id == id && e.hasValue)
            return true;
    return false;
}

bool SavedValues::savedOn (const juce::String& id) const
{
    for (const auto& e : entries)
        if (e.id == id && e.number.has_value())
            return *e.number >= 0.5f;
    return false;
}

namespace {

// The LFOs' and multi-stage envelopes' tempo-sync choices (not the phaser's or the delay's).
bool isSyncChoice (const juce::String& id)
{
    return (id.startsWith ("l") || id.startsWith ("m")) && id.endsWith ("_sync");
}

// A saved value that older versions meant otherwise.
struct Rewrite
{
    const char* words;    // how the restore's report names it
    int stateChunkBefore; // rewrites state chunks of older versions than this
    int userPresetBefore; // and user preset files of older versions than this
    bool (*applies) (const juce::String& id, float value);
    float (*rewrite) (float value);
    juce::String (*item) (const juce::String& id, float rewritten); // the report's item
};

// A parameter older versions lack, derived from what they hold; nothing
// leaves it at its base value.
struct Derivation
{
    const char* id;
    std::optional<float> (*derive) (const SavedValues& saved, const BaseValue& base);
};

const Rewrite kRewrites[] = {
    // The tempo-sync menu gained "16 bars" and "8 bars" after "Off".
    { "Tempo sync from the older menu", 3, 2,
      [] (const juce::String& id, float v) { return isSyncChoice (id) && v >= 0.5f; },
      [] (float v) { return v + 2.0f; },
      [] (const juce::String& id, float v) {
          const auto& names = vornparams::syncNames();
          const int index = (int) v;
          return id + " -> " + (index >= 0 && index < (int) names.size() ? juce::String (names[(size_t) index]) : juce::String());
      } },
};

const Derivation kDerivations[] = {
    // Slides took the glide time before they had one of their own.
    { "slide_time", [] (const SavedValues& s, const BaseValue& base) -> std::optional<float> {
         return s.number ("glide").value_or (base ("glide"));
     } },
    // The chorus had no switch: either of its modes turned it on.
    { "chorus_on", [] (const SavedValues& s, const BaseValue&) -> std::optional<float> {
         return s.savedOn ("chorus_1") || s.savedOn ("chorus_2") ? 1.0f : 0.0f;
     } },
    // A phaser that was on played at half its stereo spread.
    { "ph_stereo", [] (const SavedValues& s, const BaseValue&) -> std::optional<float> {
         return s.savedOn ("ph_on") ? std::optional<float> (0.5f) : std::nullopt;
     } },
};

} // namespace

MigrationReport migrate (SavedValues& saved, const BaseValue& base)
{
    MigrationReport report;
    for (const auto& r : kRewrites)
    {
        const int before = saved.origin == Origin::stateChunk ? r.stateChunkBefore : r.userPresetBefore;
        if (saved.version >= before)
            continue;
        juce::StringArray items;
        for (auto& e : saved.entries)
            if (e.number.has_value() && r.applies (e.id, *e.number))
            {
                e.number = r.rewrite (*e.number);
                items.add (r.item (e.id, *e.number));
            }
        if (! items.isEmpty())
            report.rewritten.emplace_back (r.words, items);
    }

    for (const auto& d : kDerivations)
    {
        if (saved.saved (d.id))
            continue;
        if (const auto v = d.derive (saved, base))
        {
            saved.entries.push_back ({ d.id, v, true });
            report.derived.add (d.id);
        }
    }
    return report;
}

} // namespace vornstate
