/*
 * Composes the paths of the program's files, turns typed names into files inside a given folder,
 * and replaces a file's text by way of a temporary one. The path functions create nothing on disk;
 * replaceFileWithText() makes the missing folders just before it writes.
 */
#include "files/UserFiles.h"

namespace vornfiles {

juce::File musicFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory);
}

juce::File userDataFolder()
{
    return musicFolder().getChildFile ("Plumora").getChildFile ("VornSynth");
}

juce::File patternFolder()
{
    return userDataFolder().getChildFile ("Patterns");
}

juce::File settingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Plumora")
        .getChildFile ("VornSynth")
        .getChildFile ("settings.xml");
}

juce::File logFile()
{
    return juce::FileLogger::getSystemLogFileFolder().getChildFile ("Plumora").getChildFile ("VornSynth.log");
}

juce::File namedFileIn (const juce::File& folder, const juce::String& typedName, const juce::String& extension)
{
    auto fileName = juce::File::createLegalFileName (typedName.trim());
    if (fileName.trim().isEmpty())
        return {};
    if (fileName.startsWithChar ('.') || fileName.startsWithChar ('~'))
        fileName = "_" + fileName;

    const auto file = folder.getChildFile (fileName + extension);
    // Belt and braces: whatever the rules above missed must not leave the folder.
    if (file.getParentDirectory() != folder)
        return {};
    return file;
}

bool replaceFileWithText (const juce::File& target, const juce::String& text)
{
    if (! target.getParentDirectory().createDirectory())
        return false;

    // Sits in the target's folder, hence the folder is created first. Its destructor deletes the
    // temporary file, so the early returns below leave none behind.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        // The inner block closes the stream before the file is moved over the target.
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
