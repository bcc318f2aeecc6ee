/*
 * Keeps two user preferences as attributes of one XML element in the settings file. Loads parse
 * the file afresh and saves rewrite it whole, so nothing is cached between calls. Both savers go
 * through storeAttribute(), which reads before it writes.
 */
#include "files/Settings.h"

#include "files/UntrustedXml.h"
#include "files/UserFiles.h"

#include "params/NumberText.h"

namespace {

constexpr const char* kRootTag = "VornSynthSettings";

std::unique_ptr<juce::XmlElement> readSettings()
{
    auto xml = vornxml::parseUntrustedFile (vornfiles::settingsFile());
    if (xml != nullptr && xml->getTagName().equalsIgnoreCase (kRootTag))
        return xml;
    return nullptr;
}

void storeAttribute (const juce::String& name, const juce::String& value)
{
    auto xml = readSettings();
    // A file that is absent or rejected starts over as an empty element; otherwise the other
    // attribute survives the save.
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> (kRootTag);
    xml->setAttribute (name, value);
    vornfiles::replaceFileWithText (vornfiles::settingsFile(), xml->toString());
}

} // namespace

namespace vornsettings {

float viewScale()
{
    const auto xml = readSettings();
    if (xml == nullptr || ! xml->hasAttribute ("viewScale"))
        return 0.85f;
    // "nan" or "inf" counts as no value: clamping would let a NaN through.
    const auto scale = vornparams::finiteFloatOrZero (xml->getStringAttribute ("viewScale").toStdString());
    // "1e99" yields no value and so 0.85, while "5" is clamped to 1.6.
    return scale.has_value() ? juce::jlimit (0.6f, 1.6f, *scale) : 0.85f;
}

void saveViewScale (float scale)
{
    storeAttribute ("viewScale", juce::String ((double) juce::jlimit (0.6f, 1.6f, scale)));
}

bool showInfo()
{
    const auto xml = readSettings();
    if (xml == nullptr || ! xml->hasAttribute ("showInfo"))
        return true;
    // Only the first non-blank character counts: "yes" and "1" are true, "on" and an empty value
    // are false.
    const auto first = xml->getStringAttribute ("showInfo").trimStart()[0];
    return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
}

void saveShowInfo (bool on)
{
    storeAttribute ("showInfo", on ? "1" : "0");
}

} // namespace vornsettings
