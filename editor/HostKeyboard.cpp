// The X11 part needs the framework's own X connection and window atoms, which
// its module header declares only on request.
#if defined(__linux__) || defined(__FreeBSD__)
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "HostKeyboard.h"

namespace {

// The framework asks the X server for the keyboard with the user time it finds
// on its own window, and it never writes one there itself: a time found there
// was written by the host (Qt does when it activates an embedded window) and is
// older than any focus change since, so the server would ignore the request.
// Without it the request carries the current time.
void forgetHostUserTime (juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    if (windowSystem == nullptr || ! windowSystem->isX11Available() || window == 0)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xDeleteProperty (windowSystem->getDisplay(), window,
                                                      windowSystem->getAtoms().userTime);
#else
    juce::ignoreUnused (peer);
#endif
}

} // namespace

HostKeyboard::HostKeyboard (juce::Component& e) : editor (e)
{
    auto& desktop = juce::Desktop::getInstance();
    desktop.addGlobalMouseListener (this);
    desktop.addFocusChangeListener (this);
}

HostKeyboard::~HostKeyboard()
{
    stopGuarding();
    auto& desktop = juce::Desktop::getInstance();
    desktop.removeFocusChangeListener (this);
    desktop.removeGlobalMouseListener (this);
}

bool HostKeyboard::inEditor (const juce::Component* c) const
{
    return c != nullptr && (c == &editor || editor.isParentOf (c));
}

// Called after the clicked component has had the click.
void HostKeyboard::mouseDown (const juce::MouseEvent& e)
{
    if (! inEditor (e.eventComponent))
    {
        stopGuarding();
        return;
    }
    takeKeyboardFor (*e.eventComponent);
    guardFocusedField();
}

// A value box opens its text field when the button comes up, and a button's
// action (Save) may put the keyboard into a field.
void HostKeyboard::mouseUp (const juce::MouseEvent& e)
{
    if (inEditor (e.eventComponent))
        guardFocusedField();
}

void HostKeyboard::takeKeyboardFor (juce::Component& clicked)
{
    auto* peer = editor.getPeer();
    if (peer == nullptr)
        return;
    forgetHostUserTime (*peer);
    if (peer->isFocused())
        return;
    // What the framework does with every click, this time with a request the
    // X server takes. A host that keeps the keyboard anyway keeps it.
    peer->grabFocus();
    if (! peer->isFocused())
        return;
    if (clicked.getMouseClickGrabsKeyboardFocus() && ! clicked.hasKeyboardFocus (true))
        clicked.grabKeyboardFocus();
}

void HostKeyboard::guardFocusedField()
{
    auto* focused = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    if (focused == field.getComponent())
        return;
    stopGuarding();
    if (focused == nullptr || ! inEditor (focused))
        return;
    field = focused;
    focused->addKeyListener (this);
}

void HostKeyboard::stopGuarding()
{
    if (auto* guarded = field.getComponent())
        guarded->removeKeyListener (this);
    field = nullptr;
}

// The framework tells of focus changes a moment after they happened. When the
// editor's window gets the keyboard back after a click, the framework gives
// the focus to whatever had it when the window lost it: the field the click
// went to takes it back, once.
void HostKeyboard::globalFocusChanged (juce::Component* focused)
{
    auto* guarded = field.getComponent();
    if (guarded == nullptr || focused == guarded)
        return;
    stopGuarding();
    // The keyboard went to another window, or the field has gone: nothing to keep.
    if (focused == nullptr || ! inEditor (focused) || ! guarded->isShowing())
        return;
    if (auto* peer = editor.getPeer(); peer != nullptr && peer->isFocused())
        guarded->grabKeyboardFocus();
}

// The user types into the field: from here the focus moves only as the user
// moves it (Tab, Return, Escape), never back.
bool HostKeyboard::keyPressed (const juce::KeyPress&, juce::Component*)
{
    stopGuarding();
    return false;
}
