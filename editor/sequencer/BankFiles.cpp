/*
 * Moves the whole pattern bank between the processor and an XML file on disk. Saving and loading
 * both start with an asynchronous chooser, so choose() returns before a file is known and the rest
 * runs in the chooser's callback. On a save that callback passes through the overwrite check and
 * then writes; on a load it goes straight to the parser. The callbacks hold the processor by
 * reference, so it must outlive the chooser, which the caller owns. Results travel as status text,
 * and an empty `done` is tolerated.
 */
#include "BankFiles.h"

#include "ExchangeAccess.h"
#include "files/UntrustedXml.h"
#include "files/UserFiles.h"

namespace exchange {

namespace {

const char* const kExtension = ".vornpattern";
const char* const kFilter = "*.vornpattern";

// The chooser is stored in the caller's pointer before it is launched because it has to stay alive
// until the callback runs; a local one would be destroyed when this function returns.
void launch (std::unique_ptr<juce::FileChooser>& chooser, std::unique_ptr<juce::FileChooser> fresh, int flags,
             std::function<void (const juce::File&)> onChosen)
{
    chooser = std::move (fresh);
    chooser->launchAsync (flags, [onChosen = std::move (onChosen)] (const juce::FileChooser& fc) {
        const auto file = fc.getResult();
        // A cancelled chooser gives a default File, so onChosen runs for a real choice only.
        if (file != juce::File())
            onChosen (file);
    });
}

} // namespace

juce::File SaveBank::target (const juce::File& chosen)
{
    // An extension already there is replaced, not added to: "Bass.xml" becomes "Bass.vornpattern".
    return chosen.withFileExtension (kExtension);
}

juce::String SaveBank::toFile (EditorLink& proc, const juce::File& chosen)
{
    const auto file = target (chosen);

    // The steps being edited may not have reached the bank yet: a save-back
    // (skipped during a bulk write) before the bank is read.
    proc.getPattern (editIndex (proc));

    juce::XmlElement root ("VornSynthPatterns");
    root.setAttribute ("version", "1");
    // release() hands the element over to root, which deletes its children.
    root.addChildElement (proc.patternsToTree().createXml().release());

    const auto folder = file.getParentDirectory().createDirectory();
    if (folder.failed())
        return folder.getErrorMessage();
    if (! vornfiles::replaceFileWithText (file, root.toString()))
        return "Couldn't write " + file.getFullPathName();
    return "Saved " + file.getFileName();
}

bool SaveBank::replacesAnotherFile (const juce::File& chosen)
{
    const auto file = target (chosen);
    // With "Bass.vornpattern" on disk, choosing "Bass" gives true; choosing "Bass.vornpattern"
    // itself gives false, as the chooser has already asked about that one.
    return file != chosen && file.existsAsFile();
}

void SaveBank::onChosen (EditorLink& proc, const juce::File& chosen, const AskReplace& ask, ShowStatus done)
{
    // `chosen` and `done` are captured by value because the answer to `ask` may come after
    // onChosen has returned.
    auto save = [&proc, chosen, done] {
        const auto status = toFile (proc, chosen);
        if (done)
            done (status);
    };
    if (! replacesAnotherFile (chosen))
    {
        save();
        return;
    }
    // Without a way to ask, nothing is replaced unasked.
    if (ask)
        ask (chosen, target (chosen), [save] (bool replace) {
            if (replace)
                save();
        });
}

void SaveBank::choose (EditorLink& proc, std::unique_ptr<juce::FileChooser>& chooser, AskReplace ask,
                       ShowStatus done)
{
    const auto folder = vornfiles::patternFolder();
    folder.createDirectory();
    launch (chooser, std::make_unique<juce::FileChooser> ("Save Bank", folder.getChildFile ("My Patterns.vornpattern"), kFilter),
            juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                | juce::FileBrowserComponent::warnAboutOverwriting,
            [&proc, ask = std::move (ask), done] (const juce::File& file) { onChosen (proc, file, ask, done); });
}

juce::String LoadBank::fromFile (EditorLink& proc, const juce::File& file)
{
    const auto xml = vornxml::parseUntrustedFile (file);
    if (xml != nullptr && xml->getTagName().equalsIgnoreCase ("VornSynthPatterns"))
    {
        // The first PATTERNS child is loaded and ends the search. If there is none, or the root
        // tag differs, control falls through to the message at the end with the processor
        // untouched.
        for (auto* child : xml->getChildIterator())
        {
            if (child->getTagName().equalsIgnoreCase ("PATTERNS"))
            {
                proc.patternsFromTree (juce::ValueTree::fromXml (*child));
                return "Loaded " + file.getFileName();
            }
        }
    }
    return file.getFileName() + " isn't a VornSynth pattern file.";
}

void LoadBank::choose (EditorLink& proc, std::unique_ptr<juce::FileChooser>& chooser, ShowStatus done)
{
    const auto folder = vornfiles::patternFolder();
    folder.createDirectory();
    launch (chooser, std::make_unique<juce::FileChooser> ("Load Bank", folder, kFilter),
            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
            [&proc, done] (const juce::File& file) {
                const auto status = fromFile (proc, file);
                if (done)
                    done (status);
            });
}

} // namespace exchange
