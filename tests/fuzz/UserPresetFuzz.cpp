// User preset files: whatever a file holds, the list scan reads an entry or
// skips it, and loading it leaves every parameter finite and inside its range
// and every bank pattern inside its limits.

#include "FuzzSupport.h"
#include "files/PatternXml.h"
#include "files/UntrustedXml.h"
#include "presets/PresetList.h"
#include "presets/UserPresets.h"
#include "processor/PluginProcessor.h"
#include "sequencer/SeqText.h"
#include "support/ProcessorAccess.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// A file as the save panel writes it: every parameter, version 2, and with
// `withPatterns` the eight patterns of the bank shown.
juce::String savedPreset (VornSynthProcessor& source, bool withPatterns)
{
    juce::XmlElement root ("VornSynthPreset");
    root.setAttribute ("name", "Seed");
    root.setAttribute ("category", "Acid Lines");
    root.setAttribute ("version", 2);
    root.setAttribute ("author", "Fuzz");
    if (withPatterns)
        root.setAttribute ("patterns", "1");
    auto* state = root.createNewChildElement ("STATE");
    for (size_t i = 0; i < source.hostParameters().list().size(); ++i)
    {
        auto* p = state->createNewChildElement ("PARAM");
        p->setAttribute ("id", source.hostParameters().list()[i]->getParameterID());
        p->setAttribute ("value", (double) source.hostParameters().values()[i]->load());
    }
    if (withPatterns)
    {
        const auto bank = source.patternBank().copy();
        root.addChildElement (bankXml (bank.patterns).release());
    }
    return root.toString();
}

// Seeds the corpus folder named by VORN_FUZZ_SEEDS: files of this version
// (a sound, a pattern preset) and an older file that needs every migration.
void writeSeeds()
{
    const auto seeds = vornfuzz::seedFolder();
    if (! seeds)
        return;
    const auto& folder = *seeds;

    VornSynthProcessor source;
    folder.getChildFile ("sound").replaceWithText (savedPreset (source, false));
    vorntest::loadProgram (source, 26);
    folder.getChildFile ("pattern").replaceWithText (savedPreset (source, true));
    folder.getChildFile ("older").replaceWithText (
        "<vornsynthpreset name=\"Old\" patterns=\"yes\"><state><PARAM id=\"l1_sync\" value=\"1\"/>"
        "<PARAM id=\"m2_sync\" value=\"3\"/><PARAM id=\"chorus_2\" value=\"1\"/><PARAM id=\"ph_on\" value=\"1\"/>"
        "<PARAM id=\"glide\" value=\"0.2\"/><PARAM id=\"x1_src\" value=\"15\"/><PARAM id=\"x1_dst\" value=\"19\"/>"
        "<PARAM id=\"x1_amt\" value=\"0.5\"/><PARAM id=\"master\" value=\"nan\"/></state>"
        "<VornSynthBank><PATTERN index=\"3\" len=\"7\" note=\"4 4\" gate=\"0 2 1\"/></VornSynthBank></vornsynthpreset>");
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vornfuzz::useTemporaryHome();
    vornfuzz::startJuce();
    writeSeeds();
    vornfuzz::processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // As the preset scan and the loader read a file's bytes.
    const auto xml = vornxml::parseUntrusted (data, size);
    if (xml == nullptr)
        return 0;

    auto& proc = vornfuzz::processor();
    const auto folder = vornpresets::userPresetFolder();
    const auto file = folder.getChildFile ("Fuzz").getChildFile ("input.vornpreset");
    if (const auto entry = vornpresets::readUserEntry (*xml, file, folder))
        vornfuzz::check (entry->category.isNotEmpty() && entry->id == "user/Fuzz/input.vornpreset");

    vornpresets::PresetInfo info;
    info.name = "input";
    info.category = "Fuzz";
    info.file = file;
    if (const auto preset = vornpresets::readUserPreset (*xml, info, proc.hostParameters()))
        proc.applyPreset (*preset);

    vornfuzz::checkParametersInRange (proc);

    const auto bank = proc.patternBank().copy();
    for (const auto& p : bank.patterns)
        vornfuzz::checkPatternInLimits (p);
    return 0;
}
