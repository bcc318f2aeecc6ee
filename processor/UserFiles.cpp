/*
 * Builds the paths for the user's data, settings and log, and replaces a text file as a whole. The
 * path functions create nothing on disk; replaceFileWithText makes the missing folders itself.
 */
#include "UserFiles.h"

namespace vornfiles {

juce::File musicFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory);
}

juce::File userDataFolder()
{
    return musicFolder().getChildFile ("Plumora").getChildFile ("VornSynth");
}

juce::File settingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Plumora").getChildFile ("VornSynth").getChildFile ("settings.xml");
}

juce::File logFile()
{
    return juce::FileLogger::getSystemLogFileFolder().getChildFile ("Plumora").getChildFile ("VornSynth.log");
}

bool replaceFileWithText (const juce::File& target, const juce::String& text)
{
    if (! target.getParentDirectory().createDirectory())
        return false;

    // The target keeps its old content until the final swap, so an early return leaves it intact.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        // This scope closes the stream before the swap; Windows can refuse to move an open file.
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return false;
        out.writeText (text, false, false, nullptr);
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

} // namespace vornfiles
