/*
 * Opens modal dialogs that delete themselves when dismissed, so both the holder and the callback
 * refer to them through SafePointers. open() builds the window, lets the caller fill it, fixes the
 * focus order and then starts the modal state. Every way of closing ends in the same callback, and
 * Confirmation reduces its result to yes or no.
 */
#include "Confirmation.h"

#include <algorithm>

namespace {

void putFieldsFirstInFocusOrder (juce::AlertWindow& dialog)
{
    const auto isField = [] (juce::Component* c) { return dynamic_cast<juce::TextEditor*> (c) != nullptr; };
    const auto& children = dialog.getChildren();
    // A dialog without fields keeps its usual focus order.
    if (std::none_of (children.begin(), children.end(), isField))
        return;
    // Lower numbers come first, so all fields precede all other children.
    for (auto* child : children)
        child->setExplicitFocusOrder (isField (child) ? 1 : 2);
}

} // namespace

void OwnedDialog::open (juce::Component& owner, const juce::String& title, const juce::String& message,
                        juce::MessageBoxIconType icon, const std::function<void (juce::AlertWindow&)>& fill,
                        std::function<void (int, juce::AlertWindow*)> closed)
{
    close();

    auto* dialog = new juce::AlertWindow (title, message, icon, &owner);
    dialog->setLookAndFeel (&owner.getLookAndFeel());
    if (fill)
        fill (*dialog);
    // This has to follow fill, which creates the fields and buttons being ordered.
    putFieldsFirstInFocusOrder (*dialog);

    window = dialog;
    juce::Component::SafePointer<juce::Component> ownerAlive (&owner);
    juce::Component::SafePointer<juce::AlertWindow> shown (dialog);
    // The callback holds its own pointer to the dialog because window may already refer to a newer
    // one when it runs. The final true makes JUCE delete the dialog after dismissal.
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([ownerAlive, shown, closed = std::move (closed)] (int result) {
                                 if (shown != nullptr)
                                     shown->setLookAndFeel (nullptr);
                                 // A button's result is turned into 0 if either side has gone, so
                                 // a callback that sees another result can use both.
                                 if (ownerAlive == nullptr || shown == nullptr)
                                     result = 0;
                                 if (closed)
                                     closed (result, shown.getComponent());
                             }),
                             true);
}

void OwnedDialog::close()
{
    if (auto* dialog = window.getComponent())
    {
        dialog->setLookAndFeel (nullptr); // the editor's look may go before the dialog does
        dialog->exitModalState (0);
    }
}

void Confirmation::ask (juce::Component& owner, const juce::String& title, const juce::String& message,
                        const juce::String& action, std::function<void (bool)> answer)
{
    // The action text can be captured by reference here because open() calls this lambda before it
    // returns. The answer runs later and is moved into its lambda.
    question.open (
        owner, title, message, juce::MessageBoxIconType::NoIcon,
        [&action] (juce::AlertWindow& dialog) {
            dialog.addButton (action, 1);
            dialog.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
            for (auto* child : dialog.getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == action)
                {
                    button->getProperties().set ("warn", true);
                    button->setWantsKeyboardFocus (false);
                }
        },
        [answer = std::move (answer)] (int result, juce::AlertWindow*) {
            if (answer)
                answer (result == 1);
        });
}
