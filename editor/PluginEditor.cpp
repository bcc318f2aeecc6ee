#include "PluginEditor.h"

#include "Content.h"
#include "HostKeyboard.h"
#include "editor/look/PlumoLook.h"
#include "files/LoadLog.h"
#include "files/Settings.h"
#include "processor/EditorLink.h"

#include <cmath>

namespace {

constexpr double kAspect = 1000.0 / 790.0;
constexpr float kMinScale = 0.6f, kMaxScale = 1.6f;

// The processor's view scale as a window can take it: a value that is no
// number gives the default size instead of a window of no size at all.
float storedScale (const EditorLink& p)
{
    const float s = p.viewScale();
    return std::isfinite (s) ? juce::jlimit (kMinScale, kMaxScale, s) : 0.85f;
}

} // namespace

VornSynthEditor::VornSynthEditor (EditorLink& p)
    : juce::AudioProcessorEditor (p.audioProcessor()), processor (p)
{
    const double startMs = juce::Time::getMillisecondCounterHiRes();

    look = std::make_unique<PlumoLook>();
    setLookAndFeel (look.get());

    content = std::make_unique<Content> (processor, [this] (int percent) { showPercent (percent); });
    addAndMakeVisible (*content);
    // The pages make their controls before they join the window, so what a
    // control makes from the look only once (a knob's value box, a combo
    // box's text) came from the framework's own look: made again from ours.
    sendLookAndFeelChange();

    constrainer.setFixedAspectRatio (kAspect);
    constrainer.setSizeLimits (kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    setConstrainer (&constrainer);
    setResizable (true, true);

    const float scale = storedScale (processor);
    setSize (juce::roundToInt (kCanvasWidth * scale), juce::roundToInt (kCanvasHeight * scale));

    // The plug-in formats' editors live inside a host's window, the standalone
    // app's in a window of its own.
    const auto wrapper = processor.audioProcessor().wrapperType;
    if (wrapper == juce::AudioProcessor::wrapperType_LV2 || wrapper == juce::AudioProcessor::wrapperType_VST3)
        hostKeyboard = std::make_unique<HostKeyboard> (*this);

    startTimer (kTickMs);

    builtAtMs = juce::Time::getMillisecondCounterHiRes();
    writeLoadLog ("    editor: window built in " + juce::String (builtAtMs - startMs, 1) + " ms, "
                  + juce::String ((builtAtMs - processor.builtAtMs()) / 1000.0, 2) + " s after the instance was built");
}

VornSynthEditor::~VornSynthEditor()
{
    if (pendingSaveTicks > 0)
        vornsettings::saveViewScale (processor.viewScale());
    setLookAndFeel (nullptr);
    content.reset();
    look.reset();
}

void VornSynthEditor::showPercent (int percent)
{
    setBounds (getX(), getY(), percent * 10, percent * kCanvasHeight / 100);
}

void VornSynthEditor::resized()
{
    if (content == nullptr)
        return;

    content->setTransform ({});
    content->setBounds (0, 0, kCanvasWidth, kCanvasHeight);
    const float a = (float) getWidth() / (float) kCanvasWidth;
    content->setTransform (juce::AffineTransform::scale (a));
    content->showViewSize (a);

    const float stored = processor.viewScale();
    if (! std::isfinite (stored) || std::abs (a - stored) > 0.002f)
    {
        processor.setViewScale (a);
        pendingSaveTicks = 2;
    }
}

void VornSynthEditor::timerCallback()
{
    if (builtAtMs > 0.0)
    {
        writeLoadLog ("    editor: first screen update "
                      + juce::String (juce::Time::getMillisecondCounterHiRes() - builtAtMs) + " ms after it was built");
        builtAtMs = 0.0;
    }

    if (pendingSaveTicks > 0 && --pendingSaveTicks == 0)
        vornsettings::saveViewScale (processor.viewScale());
    if (pendingSaveTicks != 0)
        return;

    const float s = storedScale (processor);
    if (std::abs ((float) getWidth() / (float) kCanvasWidth - s) > 0.005f)
        setSize (juce::roundToInt (kCanvasWidth * s), juce::roundToInt (kCanvasHeight * s));
}
