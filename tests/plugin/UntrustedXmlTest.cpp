#include "files/UntrustedXml.h"

#include <gtest/gtest.h>

#include <string>

using vornxml::parseUntrusted;
using vornxml::validUtf8;

TEST (UntrustedXml, BytesBecomeValidUtf8)
{
    const struct
    {
        std::string in, out;
    } cases[] = {
        { "plain", "plain" },
        { "caf\xc3\xa9", "caf\xc3\xa9" },
        { "cut \xe2\x82", "cut \xef\xbf\xbd\xef\xbf\xbd" },                         // a sequence cut off at the end
        { "\xf0", "\xef\xbf\xbd" },                                                 // a lead byte alone
        { "a\xc0\xafz", "a\xef\xbf\xbd\xef\xbf\xbdz" },                             // an overlong '/'
        { "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },                 // a surrogate
        { "\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" }, // above U+10FFFF
        { "\xf0\x9f\x8e\xb9 ok", "\xf0\x9f\x8e\xb9 ok" },
        { std::string ("up to\0 the zero", 15), "up to" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (validUtf8 (c.in.data(), c.in.size()), c.out) << c.in;
}

TEST (UntrustedXml, DocumentsWithADtdOrDeepNestingAreRefused)
{
    const auto parse = [] (const std::string& text) { return parseUntrusted (text.data(), text.size()); };

    EXPECT_NE (parse ("<STATE a=\"1\"><PARAM id=\"x\" value=\"1\"/></STATE>"), nullptr);
    EXPECT_NE (parse ("<?xml version=\"1.0\"?> <!-- a note --><A><![CDATA[<<<<]]></A>"), nullptr);
    EXPECT_EQ (parse ("<!DOCTYPE a [<!ENTITY e \"<a>&e;</a>\">]><a>&e;</a>"), nullptr);
    EXPECT_EQ (parse (""), nullptr);
    EXPECT_EQ (parse ("not xml"), nullptr);

    const auto nested = [] (int depth, const std::string& attribute) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += "<a" + attribute + ">";
        for (int i = 0; i < depth; ++i)
            s += "</a>";
        return s;
    };
    EXPECT_NE (parse (nested (32, "")), nullptr);
    EXPECT_EQ (parse (nested (33, "")), nullptr);
    EXPECT_EQ (parse (nested (100000, "")), nullptr) << "would overflow the stack";
    // Closing tags or self-closing marks inside attribute values hide no level.
    EXPECT_EQ (parse (nested (33, " x=\"</a></a>\" y='/>'")), nullptr);

    // Siblings are no depth: a state's 581 parameters are fine.
    std::string wide = "<S>";
    for (int i = 0; i < 1000; ++i)
        wide += "<P v=\"1\"/>";
    EXPECT_NE (parse (wide + "</S>"), nullptr);

    // Invalid bytes in a value survive as replacement characters.
    const std::string broken = "<A name=\"x\xff\"/>";
    const auto xml = parse (broken);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), juce::String (juce::CharPointer_UTF8 ("x\xef\xbf\xbd")));
}

TEST (UntrustedXml, ProcessingInstructionsOnlyBeforeTheRoot)
{
    const auto parse = [] (const std::string& text) { return parseUntrusted (text.data(), text.size()); };

    // JUCE's parser never returns from these.
    EXPECT_EQ (parse ("<a><?x?>b</a>"), nullptr);
    EXPECT_EQ (parse ("<VornSynthPreset><STATE>t<?pi data?>u</STATE></VornSynthPreset>"), nullptr);
    EXPECT_EQ (parse ("<a><?x?></a>"), nullptr);
    // A broken tag lets what looks like an attribute value reach the parser as text.
    EXPECT_EQ (parse ("<a><b x=\"1\"\n ) y=\"2 <?x?>\n\x12<c/></a>"), nullptr);

    // Before the root they are harmless, and escaped they are plain text.
    EXPECT_NE (parse ("<?xml version=\"1.0\"?><?style x?><!-- note --><a>b</a>"), nullptr);
    EXPECT_NE (parse ("<a name=\"&lt;?x?&gt;\">&lt;?y?&gt;</a>"), nullptr);
}

TEST (UntrustedXml, FilesNeverReachOtherFiles)
{
    // A DOCTYPE naming another file would make JUCE's own file parser read it
    // (or hang on a device) and expand what it declares.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("xml", "");
    ASSERT_TRUE (folder.createDirectory());
    folder.getChildFile ("secret.txt").replaceWithText ("<!ENTITY e \"SECRET\">");
    const auto preset = folder.getChildFile ("p.vornpreset");
    preset.replaceWithText ("<!DOCTYPE VornSynthPreset SYSTEM \"secret.txt\"><VornSynthPreset name=\"&e;\"><STATE/></VornSynthPreset>");
    EXPECT_EQ (vornxml::parseUntrustedFile (preset), nullptr);

    preset.replaceWithText ("<VornSynthPreset name=\"ok\"><STATE/></VornSynthPreset>");
    const auto xml = vornxml::parseUntrustedFile (preset);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), "ok");
    EXPECT_EQ (vornxml::parseUntrustedFile (preset, 10), nullptr) << "larger than allowed";
    EXPECT_EQ (vornxml::parseUntrustedFile (folder.getChildFile ("missing.xml")), nullptr);
    folder.deleteRecursively();
}
