// vorn_render: draws the editor's pages and components to PNG files at any
// scale, without a display.
//
//   vorn_render --list
//   vorn_render [--target NAME|all]... [--scale PERCENT]... [--out FOLDER]
//
// Defaults: every target, at 100 %, into ./shots. Files are named
// NAME-PERCENT.png. For the editor window the percentage is its view scale
// (60 to 160, as the window allows). The processor it builds runs with HOME in a temporary
// folder, so the user's settings, presets and log are neither read nor written.

#include "Showcase.h"

#include "editor/look/PlumoLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

int usage()
{
    std::fprintf (stderr, "usage: vorn_render [--list] [--target NAME|all]... [--scale PERCENT]... [--out FOLDER]\n");
    return 2;
}

int run (const juce::StringArray& args)
{
    juce::StringArray names;
    juce::Array<int> percents;
    juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile ("shots");

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--list")
        {
            for (const auto& t : showcase::targets())
                std::printf ("%-12s %s\n", t.name.toRawUTF8(), t.description.toRawUTF8());
            return 0;
        }
        if (a == "--target" && hasValue)
            names.add (args[++i]);
        else if (a == "--scale" && hasValue)
        {
            const int percent = args[++i].getIntValue();
            if (percent < 10 || percent > 400)
                return usage();
            percents.add (percent);
        }
        else if (a == "--out" && hasValue)
            out = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else
            return usage();
    }

    if (names.isEmpty() || names.contains ("all"))
    {
        names.clear();
        for (const auto& t : showcase::targets())
            names.add (t.name);
    }
    if (percents.isEmpty())
        percents.add (100);

    if (! out.createDirectory())
    {
        std::fprintf (stderr, "Couldn't create %s\n", out.getFullPathName().toRawUTF8());
        return 1;
    }

    PlumoLook look;
    for (const auto& name : names)
    {
        // A processor of its own per target: the values one target sets to
        // show its page at work must not turn up in the next, and the window
        // must not show the start-up preset as changed.
        VornSynthProcessor processor;
        const auto* target = showcase::findTarget (name);
        if (target == nullptr)
        {
            std::fprintf (stderr, "No target named %s (see --list)\n", name.toRawUTF8());
            return 2;
        }
        for (const int percent : percents)
        {
            const float scale = (float) percent / 100.0f;
            if (target->atViewScale)
                processor.setViewScale (scale);
            showcase::Backdrop backdrop (target->make (processor));
            backdrop.setLookAndFeel (&look);
            const auto image = showcase::render (backdrop, target->atViewScale ? 1.0f : scale);
            backdrop.setLookAndFeel (nullptr);

            const auto file = out.getChildFile (name + "-" + juce::String (percent) + ".png");
            file.deleteFile();
            juce::FileOutputStream stream (file);
            juce::PNGImageFormat png;
            if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            {
                std::fprintf (stderr, "Couldn't write %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }
            std::printf ("%s (%d x %d)\n", file.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
        }
    }
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    // The processor reads settings and writes its log under HOME.
    char home[] = "/tmp/vorn-render-XXXXXX";
    if (::mkdtemp (home) == nullptr)
        return 1;
    ::setenv ("HOME", home, 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    ::unsetenv ("XDG_MUSIC_DIR");
    // The same fonts on every machine that has the face the editor uses.
    if (::getenv ("JUCE_FONT_PATH") == nullptr && juce::File ("/usr/share/fonts/truetype/dejavu").isDirectory())
        ::setenv ("JUCE_FONT_PATH", "/usr/share/fonts/truetype/dejavu", 1);

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = run (args);
    }
    juce::File (home).deleteRecursively();
    return result;
}
