/*
 * Appends time-stamped entries to a text file that is deleted and begun again once it has outgrown
 * a fixed size. When the folder or the file can't be had, the entry is dropped without telling the
 * caller.
 */
#include "files/LoadLog.h"

#include "files/UserFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vornlog {

juce::String formatEntry (const juce::String& text, const juce::Time& when)
{
    const juce::String line = when.formatted ("%Y-%m-%d %H:%M:%S") + "  " + text + "\n";

    // Line feeds become CR LF; a CR LF already in the text stays as it is.
    juce::String out;
    out.preallocateBytes ((size_t) line.getNumBytesAsUTF8() + 16);
    // Remembered so that only a bare line feed gains a CR: "a\r\nb\n" becomes "a\r\nb\r\n".
    juce::juce_wchar previous = 0;
    for (auto p = line.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '\n' && previous != '\r')
            out << "\r";
        out += juce::String::charToString (c);
        previous = c;
    }
    return out;
}

} // namespace vornlog

void writeLoadLog (const juce::String& text)
{
    const auto file = vornfiles::logFile();
    if (! file.getParentDirectory().createDirectory())
        return;

    // Checked before writing, so the entry being added may still carry the file past the limit.
    if (file.existsAsFile() && file.getSize() > vornlog::kMaxLogBytes)
        file.deleteFile();

    // The stream starts at the end of an existing file, so earlier entries stay.
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return;
    out.writeText (vornlog::formatEntry (text, juce::Time::getCurrentTime()), false, false, nullptr);
}

juce::String hostAndBuild()
{
    const auto format = juce::AudioProcessor::getWrapperTypeDescription (juce::PluginHostType::getPluginLoadedAs());
    return juce::String (juce::PluginHostType().getHostDescription()) + ", " + format + ", build " + __DATE__ + " " + __TIME__;
}
