/*
 * Keeps two interface settings as attributes of one XML root. Each load parses the file afresh and
 * falls back to a default when its attribute is absent; each save rewrites the whole file, and
 * nothing is cached between calls.
 */
#include "PluginProcessor.h"

#include "UntrustedXml.h"
#include "UserFiles.h"

#include "params/NumberText.h"

namespace {

constexpr const char* kRootTag = "VornSynthSettings";

std::unique_ptr<juce::XmlElement> readSettings()
{
    auto xml = vornxml::parseUntrustedFile (VornSynthProcessor::settingsFile());
    if (xml != nullptr && xml->getTagName().equalsIgnoreCase (kRootTag))
        return xml;
    return nullptr;
}

void storeAttribute (const juce::String& name, const juce::String& value)
{
    auto xml = readSettings();
    // Starting from the parsed file keeps the other attribute; a file that is unreadable or has
    // another root tag is replaced by one holding this attribute alone.
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> (kRootTag);
    xml->setAttribute (name, value);
    vornfiles::replaceFileWithText (VornSynthProcessor::settingsFile(), xml->toString());
}

} // namespace

juce::File VornSynthProcessor::settingsFile()
{
    return vornfiles::settingsFile();
}

float VornSynthProcessor::loadGlobalViewScale()
{
    const auto xml = readSettings();
    if (xml == nullptr || ! xml->hasAttribute ("viewScale"))
        return 0.85f;
    // "nan" or "inf" counts as no value: clamping would let a NaN through.
    const auto scale = vornparams::finiteFloatOrZero (xml->getStringAttribute ("viewScale").toStdString());
    // Text that is no number reads as 0, so "abc" gives 0.6, not the 0.85 default.
    return scale.has_value() ? juce::jlimit (0.6f, 1.6f, *scale) : 0.85f;
}

void VornSynthProcessor::saveGlobalViewScale (float scale)
{
    storeAttribute ("viewScale", juce::String ((double) juce::jlimit (0.6f, 1.6f, scale)));
}

bool VornSynthProcessor::loadGlobalShowInfo()
{
    const auto xml = readSettings();
    if (xml == nullptr || ! xml->hasAttribute ("showInfo"))
        return true;
    // Only the first character counts: " Yes" is true, while "on" or an empty value is false.
    const auto first = xml->getStringAttribute ("showInfo").trimStart()[0];
    return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
}

void VornSynthProcessor::saveGlobalShowInfo (bool on)
{
    storeAttribute ("showInfo", on ? "1" : "0");
}
