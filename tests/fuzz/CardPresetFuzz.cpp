// Card preset files: whatever a file in a card folder holds, the folder's list
// and the reader take it or skip it, and loading it into a card leaves every
// parameter finite and inside its range.

#include "FuzzSupport.h"
#include "editor/look/CardMenu.h"
#include "presets/CardPresets.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

CardMenu& oscillatorCard()
{
    static auto* card = new CardMenu (vornfuzz::processor().parameterState(), "osc", "o3_", siblingsOf ("o", "Osc", 8));
    return *card;
}

// Seeds the corpus folder named by VORN_FUZZ_SEEDS: a card as the save dialog
// writes it, and one whose values are out of range, not numbers or for
// another kind.
void writeSeeds()
{
    const auto seeds = vornfuzz::seedFolder();
    if (! seeds)
        return;
    const auto& folder = *seeds;

    auto saved = oscillatorCard().cardXml();
    saved->setAttribute ("name", "Seed");
    folder.getChildFile ("saved").replaceWithText (saved->toString());
    folder.getChildFile ("hostile").replaceWithText (
        "<vornsynthcard kind=\"osc\" wave=\"nan\" level=\"1e9\" semi=\"-inf\" pan=\"0.5\" name=\"../../x\"/>");
    folder.getChildFile ("other").replaceWithText ("<VornSynthCard kind=\"env\" a=\"0.1\"/>");
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vornfuzz::useTemporaryHome();
    vornfuzz::startJuce();
    writeSeeds();
    oscillatorCard();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // As a card preset file in the oscillator folder, listed and then loaded.
    const auto folder = vornpresets::cardPresetFolder ("osc");
    vornfuzz::check (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("input.vorncard");
    vornfuzz::check (file.replaceWithData (data, size));

    const auto listed = vornpresets::cardPresets ("osc");
    const auto xml = vornpresets::readCardPreset (file, "osc");
    vornfuzz::check (listed.empty() == (xml == nullptr));
    if (xml != nullptr)
        oscillatorCard().setFrom (*xml);

    auto& proc = vornfuzz::processor();
    vornfuzz::checkParametersInRange (proc);
    return 0;
}
