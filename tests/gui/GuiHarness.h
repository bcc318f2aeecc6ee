#pragma once

// What the GUI tests share: a processor with the editor's look, snapshots and
// pixel checks, mouse events built by hand, a message pump, desktop windows
// for the tests that need a display, and a recorder of parameter gestures.
//
// Pixel checks look at palette fills in areas without text, within ±2 per
// channel; text is never compared pixel by pixel.

#include "editor/look/Clipboard.h"
#include "editor/look/PlumoLook.h"
#include "gui/XAtoms.h"
#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>


namespace vorngui {

using vorntest::pump;
using vorntest::pumpUntil;

inline bool hasDisplay()
{
    return displayOpens();
}

// The Desktop tests open windows: without a display they are skipped (CTest
// runs them under xvfb-run).
#define VORN_NEEDS_DISPLAY()       \
    if (! ::vorngui::hasDisplay()) \
    GTEST_SKIP() << "needs a display: run under xvfb-run"

// A snapshot of `c` and its children at `scale`, without a display.
inline juce::Image snapshot (juce::Component& c, float scale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

// The pixel at canvas point (x, y) of an image rendered at `scale`.
inline juce::Colour pixelAt (const juce::Image& image, float x, float y, float scale = 1.0f)
{
    return image.getPixelAt ((int) std::floor (x * scale), (int) std::floor (y * scale));
}

inline ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const int d[] = { std::abs ((int) actual.getRed() - (int) expected.getRed()),
                      std::abs ((int) actual.getGreen() - (int) expected.getGreen()),
                      std::abs ((int) actual.getBlue() - (int) expected.getBlue()),
                      std::abs ((int) actual.getAlpha() - (int) expected.getAlpha()) };
    for (int v : d)
        if (v > tolerance)
            return ::testing::AssertionFailure() << "got " << actual.toDisplayString (true) << ", expected "
                                                 << expected.toDisplayString (true);
    return ::testing::AssertionSuccess();
}

// How many pixels of `area` (canvas coordinates of an image rendered at
// `scale`) are within `tolerance` of `colour`.
inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, float scale = 1.0f,
                      int tolerance = 6)
{
    const auto r = area.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer().getIntersection (image.getBounds());
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            n += std::abs ((int) c.getRed() - (int) colour.getRed()) <= tolerance
                && std::abs ((int) c.getGreen() - (int) colour.getGreen()) <= tolerance
                && std::abs ((int) c.getBlue() - (int) colour.getBlue()) <= tolerance
                && c.getAlpha() >= 250;
        }
    return n;
}

// `c` composited over `under` at alpha `a`, as a fill of a translucent colour paints it.
inline juce::Colour over (juce::Colour under, juce::Colour c, float a)
{
    return under.interpolatedWith (c.withAlpha (1.0f), a);
}

// A mouse event built by hand, at `pos` in `c`'s coordinates.
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods,
                                    int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, pos, now, clicks, false);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys ctrlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };

// A processor and the editor's look; tests build components on them.
class GuiTest : public ::testing::Test
{
protected:
    VornSynthProcessor processor;
    PlumoLook look;
    MemoryClipboard clipboard;

    GuiTest() { Clipboard::install (&clipboard); }
    ~GuiTest() override { Clipboard::install (nullptr); }

    juce::AudioProcessorValueTreeState& state() { return processor.parameterState(); }

    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = processor.parameterState().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    float value (const char* id) { return processor.parameterState().getRawParameterValue (id)->load(); }

    void set (const char* id, float plain)
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }
};

// Keys and clicks through the X server, as a user makes them: runs xdotool
// with `args` and tells whether it ran and succeeded.
inline bool xdotool (juce::StringArray args)
{
    args.insert (0, "xdotool");
    juce::ChildProcess run;
    if (! run.start (args))
        return false;
    run.readAllProcessOutput();
    return run.waitForProcessToFinish (10000) && run.getExitCode() == 0;
}

inline bool hasXdotool()
{
    static const bool found = xdotool ({ "version" });
    return found;
}

// The tests that type and click through the X server need xdotool.
#define VORN_NEEDS_XDOTOOL()       \
    if (! ::vorngui::hasXdotool()) \
    GTEST_SKIP() << "needs xdotool"

// A click with `button` (1 left, 3 right) at the centre of `c` on screen.
inline bool clickOnScreen (juce::Component& c, int button = 1)
{
    const auto at = c.getScreenBounds().getCentre();
    return xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y), "click", juce::String (button) });
}

// Puts the pointer back in the screen's bottom-right corner, away from the
// windows the tests open: a pointer left resting on one would bring up its
// tips and hovers in the next test.
inline void parkPointer()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        const auto corner = display->totalArea.getBottomRight() - juce::Point<int> (1, 1);
        xdotool ({ "mousemove", juce::String (corner.x), juce::String (corner.y) });
    }
}

// Types `text` into whichever window has the X server's keyboard focus.
inline bool typeOnKeyboard (const juce::String& text)
{
    return xdotool ({ "type", "--delay", "20", text });
}

// Presses a key by its X name ("Return", "Escape", "Down").
inline bool pressOnKeyboard (const juce::String& keyName)
{
    return xdotool ({ "key", keyName });
}

// A component on the desktop, in front, for as long as this lives (needs a display).
class OnDesktop
{
public:
    explicit OnDesktop (juce::Component& c, juce::Point<int> at = { 40, 40 }) : component (c)
    {
        component.setTopLeftPosition (at);
        component.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        component.setVisible (true);
        // In front, as a plug-in window being used is: menus close and tips
        // stay away while the program is in the background.
        if (auto* peer = component.getPeer())
            peer->grabFocus();
        pump (50);
    }
    ~OnDesktop() { component.removeFromDesktop(); }

private:
    juce::Component& component;
};

// `content` in a window with the system's title bar, as a host or the
// standalone app shows an editor, in front (needs a display). The window
// does not own its content.
inline std::unique_ptr<juce::DocumentWindow> inWindow (juce::Component& content)
{
    auto window = std::make_unique<juce::DocumentWindow> ("VornSynth", juce::Colours::black, 0, true);
    window->setUsingNativeTitleBar (true);
    window->setContentNonOwned (&content, true);
    window->setTopLeftPosition (20, 20);
    window->setVisible (true);
    if (auto* peer = window->getPeer())
        peer->grabFocus(); // in front, as a plug-in window in use is
    pump (100);
    return window;
}

// The top-level windows whose class is `T`, newest last.
template <typename T>
std::vector<T*> desktopWindows()
{
    std::vector<T*> found;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* t = dynamic_cast<T*> (desktop.getComponent (i)))
            found.push_back (t);
    return found;
}

// Names a case parametrized on a view scale: 0.6 reads "at60percent".
struct ScaleName
{
    std::string operator() (const ::testing::TestParamInfo<float>& info) const
    {
        return "at" + std::to_string ((int) std::lround (info.param * 100)) + "percent";
    }
};

// The topmost modal window of class T, or none.
template <typename T>
T* modalOf()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = modal.getNumModalComponents(); --i >= 0;)
        if (auto* t = dynamic_cast<T*> (modal.getModalComponent (i)))
            return t;
    return nullptr;
}

// The topmost alert window in front of everything, or none.
inline juce::AlertWindow* modalAlert() { return modalOf<juce::AlertWindow>(); }

// The first component of class T in `root`'s tree (depth first, in child
// order) for which `wanted` holds, or none.
template <typename T, typename Predicate>
T* findIn (juce::Component& root, Predicate&& wanted)
{
    for (auto* child : root.getChildren())
    {
        if (auto* t = dynamic_cast<T*> (child); t != nullptr && wanted (*t))
            return t;
        if (auto* found = findIn<T> (*child, wanted))
            return found;
    }
    return nullptr;
}

// The first component of class T in `root`'s tree, or none.
template <typename T>
T* findIn (juce::Component& root)
{
    return findIn<T> (root, [] (T&) { return true; });
}

// Types `text` into a slider's value box and presses Return there, the way
// the box's own editor hands a typed value to the slider.
inline void typeIntoValueBox (juce::Slider& slider, const juce::String& text)
{
    auto* box = findIn<juce::Label> (slider);
    ASSERT_NE (box, nullptr) << "the slider has a value box";
    box->showEditor();
    auto* editor = box->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr) << "the value box is editable";
    editor->setText (text, false);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([&] { return ! box->isBeingEdited(); })) << "Return ends the typing";
}

// A window's button by its text, or none.
inline juce::TextButton* buttonOf (juce::Component& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
            return b;
    return nullptr;
}

// The item texts of the popup menu windows showing now, in order.
inline juce::StringArray shownMenuItems()
{
    juce::StringArray items;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu")
            for (auto* child : c->getChildren())
                if (auto* handler = child->getAccessibilityHandler())
                    if (handler->getTitle().isNotEmpty())
                        items.add (handler->getTitle());
    return items;
}

// The item of a popup menu showing now whose text is `text`, or none.
inline juce::Component* shownMenuItem (const juce::String& text)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu")
            for (auto* child : c->getChildren())
                if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
                    return child;
    return nullptr;
}

// Records gesture starts, value changes and gesture ends of the processor's
// parameters, in the order they happen.
class GestureLog : public juce::AudioProcessorListener
{
public:
    explicit GestureLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureLog() override { processor.removeListener (this); }

    enum Kind
    {
        begin,
        change,
        end
    };
    struct Event
    {
        Kind kind;
        juce::String id;
    };
    std::vector<Event> events;

    int count (Kind kind, const juce::String& id) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind && e.id == id;
        return n;
    }

    bool touched (const juce::String& prefix) const
    {
        for (const auto& e : events)
            if (e.id.startsWith (prefix))
                return true;
        return false;
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add (change, index); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add (begin, index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add (end, index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    void add (Kind kind, int index)
    {
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            events.push_back ({ kind, p->getParameterID() });
    }

    juce::AudioProcessor& processor;
};

} // namespace vorngui
