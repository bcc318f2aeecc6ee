/*
 * Checks the two files the plugin keeps under the user's home: the settings XML and the load log.
 * The settings tests write a file, then read it through a new processor or the vornsettings
 * functions, so parsing, limits and saving are covered on real files. The log tests check the
 * entry format, the size limit and what a processor writes in its lifetime. The files are shared
 * between tests, so each test writes or deletes what it depends on first.
 */
#include "files/LoadLog.h"
#include "files/Settings.h"
#include "files/UserFiles.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace {

void writeSettings (const juce::String& text)
{
    // The settings folder may not exist yet in a new test home, so it is created before the write.
    auto f = vornfiles::settingsFile();
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE (f.replaceWithText (text));
}

} // namespace

TEST (Settings, LivesUnderTheTestHome)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The home directory is redirected to a temporary one; the other tests here overwrite and
    // delete files below it.
    EXPECT_TRUE (home.getFullPathName().startsWith ("/tmp/vorn-test-home-"));
    EXPECT_TRUE (vornfiles::settingsFile().isAChildOf (home));
    EXPECT_EQ (vornfiles::settingsFile().getRelativePathFrom (home), ".config/Plumora/VornSynth/settings.xml");
    EXPECT_EQ (vornfiles::logFile().getRelativePathFrom (home), ".config/Plumora/VornSynth.log");
}

TEST (Settings, ViewScaleReadAtConstruction)
{
    // Finite values are limited to 0.6..1.6, and "abc", which holds no number, ends at the lower
    // limit. NaN and infinity fall back to the default 0.85, as do an absent attribute, another
    // root tag and broken XML. The root tag matches in any case.
    const struct
    {
        const char* xml;
        float scale;
    } cases[] = {
        { "<VornSynthSettings viewScale=\"2.5\"/>", 1.6f },
        { "<VornSynthSettings viewScale=\"0.1\"/>", 0.6f },
        { "<VornSynthSettings viewScale=\"abc\"/>", 0.6f },
        { "<VornSynthSettings viewScale=\"nan\"/>", 0.85f },
        { "<VornSynthSettings viewScale=\"-inf\"/>", 0.85f },
        { "<vornsynthSETTINGS viewScale=\"1.2\"/>", 1.2f },
        { "<VornSynthSettings showInfo=\"0\"/>", 0.85f },
        { "<OtherRoot viewScale=\"1.2\"/>", 0.85f },
        { "not xml at all <", 0.85f },
    };
    for (const auto& c : cases)
    {
        // The scale is read while the processor is built, so the file has to be in place before
        // that.
        writeSettings (c.xml);
        VornSynthProcessor proc;
        EXPECT_FLOAT_EQ (proc.viewScale(), c.scale) << c.xml;
    }
    vornfiles::settingsFile().deleteFile();
    VornSynthProcessor proc;
    EXPECT_FLOAT_EQ (proc.viewScale(), 0.85f);
    EXPECT_TRUE (vornsettings::showInfo());
}

TEST (Settings, SavingKeepsTheOtherAttributeAndReplacesForeignFiles)
{
    writeSettings ("<VornSynthSettings showInfo=\"0\"/>");
    // Limits apply on saving too: 0.5 is stored as 0.6. The existing showInfo must survive the
    // rewrite.
    vornsettings::saveViewScale (0.5f);
    auto xml = juce::XmlDocument::parse (vornfiles::settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("showInfo"), "0");
    EXPECT_EQ (xml->getStringAttribute ("viewScale"), "0.6");
    EXPECT_FALSE (vornsettings::showInfo());

    // A file with another root tag is replaced whole; neither its attribute nor its child carries
    // over.
    writeSettings ("<Foreign a=\"1\"><child/></Foreign>");
    vornsettings::saveViewScale (1.25f);
    xml = juce::XmlDocument::parse (vornfiles::settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VornSynthSettings");
    EXPECT_EQ (xml->getNumAttributes(), 1);
    EXPECT_EQ (xml->getNumChildElements(), 0);
    EXPECT_FLOAT_EQ ((float) xml->getDoubleAttribute ("viewScale"), 1.25f);

    // Compares the exact text, so a change in line ends or in the blank line after the declaration
    // shows up.
    EXPECT_EQ (vornfiles::settingsFile().loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VornSynthSettings viewScale=\"1.25\"/>\r\n");

    // The first character after leading blanks decides: "  Y" is on, "no" is off. An empty value
    // is off, although an absent attribute means on.
    const struct
    {
        const char* value;
        bool on;
    } infos[] = {
        { "0", false },
        { "false", false },
        { "no", false },
        { "", false },
        { "true", true },
        { "yes", true },
        { "1", true },
        { "  Y", true },
    };
    for (const auto& i : infos)
    {
        writeSettings (juce::String ("<VornSynthSettings showInfo=\"") + i.value + "\"/>");
        EXPECT_EQ (vornsettings::showInfo(), i.on) << i.value;
    }
    vornsettings::saveShowInfo (true);
    EXPECT_TRUE (vornsettings::showInfo());
}

TEST (LoadLog, EntryFormatAndLineEnds)
{
    const juce::Time when (2026, 11, 8, 15, 4, 9, 0, true); // months count from 0
    EXPECT_EQ (vornlog::formatEntry ("one", when), "2026-12-08 15:04:09  one\r\n");
    // The stamp goes on the first line only. Bare line feeds become CR LF, and an existing CR LF
    // isn't doubled.
    EXPECT_EQ (vornlog::formatEntry ("first\n    second", when), "2026-12-08 15:04:09  first\r\n    second\r\n");
    EXPECT_EQ (vornlog::formatEntry ("first\r\n    second", when), "2026-12-08 15:04:09  first\r\n    second\r\n");
}

TEST (LoadLog, AppendsAndStartsAfreshAboveOneMebibyte)
{
    const auto file = vornfiles::logFile();
    file.deleteFile();
    writeLoadLog ("hello");
    writeLoadLog ("again");
    auto lines = juce::StringArray::fromLines (file.loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].endsWith ("  hello"));
    EXPECT_TRUE (lines[1].endsWith ("  again"));

    // Exactly 1 MiB stays and is appended to; one byte more and it is deleted first.
    juce::MemoryBlock big (vornlog::kMaxLogBytes, true);
    // The block is exactly the limit in size, so the next entry is appended and pushes the file
    // over it.
    ASSERT_TRUE (file.replaceWithData (big.getData(), big.getSize()));
    writeLoadLog ("kept");
    EXPECT_GT (file.getSize(), vornlog::kMaxLogBytes);
    // The file is now above the limit, so it is deleted before this entry is written. What remains
    // is one line of 28 bytes: a 19-character stamp, two spaces, "fresh" and the line end.
    writeLoadLog ("fresh");
    EXPECT_TRUE (file.loadFileAsString().endsWith ("  fresh\r\n"));
    EXPECT_LT (file.getSize(), 100);
}

TEST (LoadLog, ConstructionAndFirstPrepareAreLogged)
{
    const auto file = vornfiles::logFile();
    file.deleteFile();
    {
        VornSynthProcessor proc;
        proc.prepareToPlay (48000.0, 256);
        // A second call with other settings, which must leave no line of its own.
        proc.prepareToPlay (44100.0, 512);
    }
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("  new instance ("));
    EXPECT_TRUE (text.contains ("), built in "));
    EXPECT_TRUE (text.contains (", build "));
    // First and last position agree only if the text occurs at most once; the next check shows
    // that it does occur, with the first call's rate.
    EXPECT_EQ (text.indexOf ("prepareToPlay:"), text.lastIndexOf ("prepareToPlay:")) << "only the first prepare logs";
    EXPECT_TRUE (text.contains ("    prepareToPlay: 48000"));
    EXPECT_TRUE (text.contains (" Hz, 256-sample blocks, "));
    EXPECT_TRUE (text.contains (" s after the instance was built\r\n"));
}
