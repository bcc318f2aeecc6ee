#include "Confirmation.h"

void Confirmation::ask (juce::Component& owner, const juce::String& title, const juce::String& message,
                        const juce::String& action, std::function<void (bool)> answer)
{
    close();

    auto* dialog = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, &owner);
    // A dialog is a window of its own: without this it would draw in the default look.
    dialog->setLookAndFeel (&owner.getLookAndFeel());
    dialog->addButton (action, 1);
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    for (auto* child : dialog->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == action)
        {
            button->getProperties().set ("warn", true);
            button->setWantsKeyboardFocus (false);
        }

    window = dialog;
    juce::Component::SafePointer<juce::Component> ownerAlive (&owner);
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([ownerAlive, answer = std::move (answer)] (int result) {
                                 if (answer)
                                     answer (result == 1 && ownerAlive != nullptr);
                             }),
                             true);
}

void Confirmation::close()
{
    if (auto* dialog = window.getComponent())
    {
        dialog->setLookAndFeel (nullptr); // the editor's look may go before the dialog does
        dialog->exitModalState (0);
    }
}
