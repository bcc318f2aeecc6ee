// User preset files: whatever a file holds, the list scan reads an entry or
// skips it, and loading it leaves every parameter finite and inside its range
// and every bank pattern inside its limits.

#include "FuzzHome.h"
#include "presets/PresetList.h"
#include "processor/PatternXml.h"
#include "processor/PluginProcessor.h"
#include "processor/UntrustedXml.h"
#include "sequencer/SeqText.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void check (bool ok)
{
    if (! ok)
        std::abort();
}

VornSynthProcessor& processor()
{
    static auto* proc = new VornSynthProcessor();
    return *proc;
}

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
    for (size_t i = 0; i < source.paramList().size(); ++i)
    {
        auto* p = state->createNewChildElement ("PARAM");
        p->setAttribute ("id", source.paramList()[i]->getParameterID());
        p->setAttribute ("value", (double) source.paramValues()[i]->load());
    }
    if (withPatterns)
    {
        const auto bank = source.copyBank();
        root.addChildElement (bankXml (bank.patterns).release());
    }
    return root.toString();
}

// Seeds the corpus folder named by VORN_FUZZ_SEEDS: files of this version
// (a sound, a pattern preset) and an older file that needs every migration.
void writeSeeds()
{
    const char* folderName = std::getenv ("VORN_FUZZ_SEEDS");
    if (folderName == nullptr || *folderName == 0)
        return;
    const juce::File folder (folderName);
    folder.createDirectory();

    VornSynthProcessor source;
    folder.getChildFile ("sound").replaceWithText (savedPreset (source, false));
    source.applyProgram (26, true);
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
    processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // As the preset scan and the loader read a file's bytes.
    const auto xml = vornxml::parseUntrusted (data, size);
    if (xml == nullptr)
        return 0;

    auto& proc = processor();
    const auto folder = VornSynthProcessor::userPresetFolder();
    const auto file = folder.getChildFile ("Fuzz").getChildFile ("input.vornpreset");
    if (const auto entry = vornpresets::readUserEntry (*xml, file, folder))
        check (entry->category.isNotEmpty() && entry->id == "user/Fuzz/input.vornpreset");

    VornSynthProcessor::PresetInfo info;
    info.name = "input";
    info.category = "Fuzz";
    info.file = file;
    proc.loadPresetXml (*xml, info);

    for (size_t i = 0; i < proc.paramList().size(); ++i)
    {
        const float v = proc.paramValues()[i]->load();
        const auto& range = proc.paramList()[i]->getNormalisableRange();
        check (std::isfinite (v) && v >= range.start && v <= range.end);
    }

    const auto bank = proc.copyBank();
    for (const auto& p : bank.patterns)
    {
        check (p.len >= 1 && p.len <= vorn::kSeqSteps);
        for (const auto& step : p.steps)
            for (auto field : vorn::kSeqFields)
            {
                const int v = vorn::stepFieldValue (step, field);
                check (v >= vorn::seqFieldMin (field) && v <= vorn::seqFieldMax (field));
            }
    }
    return 0;
}
