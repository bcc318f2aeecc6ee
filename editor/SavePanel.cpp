/*
 * Collects a preset's name, category, author, description and pattern choice, and hands them to
 * `onSave`. A failed result keeps the panel open with its error text, and a good one closes it.
 * Changes to the name, the category or the pattern choice run through `updateSaveLabel`, which
 * sets the button's text and repaints.
 */
#include "SavePanel.h"

#include "editor/look/Fonts.h"
#include "editor/look/Overlay.h"
#include "editor/look/Palette.h"
#include "presets/PresetList.h"

SavePanel::SavePanel()
{
    auto setUpField = [this] (juce::TextEditor& field, float fontSize, const juce::String& placeholder) {
        field.setFont (sans (fontSize));
        field.setIndents (8, 7);
        field.setTextToShowWhenEmpty (placeholder, col::caption);
        // Return saves and Esc closes from any of the three text fields, just like the two
        // buttons.
        field.onReturnKey = [this] { save(); };
        field.onEscapeKey = [this] { close(); };
        addAndMakeVisible (field);
    };
    setUpField (nameEditor, 14.0f, "Preset name");
    setUpField (descriptionEditor, 13.0f, "Description (optional): what it sounds like, what the mod wheel does");
    // The placeholder is only drawn: an author left blank reaches `onSave` as empty text.
    setUpField (authorEditor, 13.0f, "Plumora");
    nameEditor.onTextChange = [this] { clearMessageAndRelabel(); };

    // Item ids start at 1 because a combo box keeps 0 for "nothing selected".
    categoryBox.addItemList (vornpresets::presetCategories (false), 1);
    categoryBox.setEditableText (true);
    categoryBox.getProperties().set ("accent", true);
    categoryBox.onChange = [this] { clearMessageAndRelabel(); };
    addAndMakeVisible (categoryBox);

    includePatterns.onClick = [this] {
        showCategories();
        repaint();
    };
    addAndMakeVisible (includePatterns);

    saveButton.onClick = [this] { save(); };
    cancelButton.onClick = [this] { close(); };
    addAndMakeVisible (saveButton);
    addAndMakeVisible (cancelButton);
}

void SavePanel::clearMessageAndRelabel()
{
    // An error belongs to the last attempt, so it goes as soon as the name or category changes.
    // The repaint comes from `updateSaveLabel`.
    message.clear();
    updateSaveLabel();
}

void SavePanel::close()
{
    setVisible (false);
    if (onClose)
        onClose();
}

void SavePanel::save()
{
    if (! onSave)
        return;
    const auto result = onSave (nameEditor.getText(), categoryBox.getText(), includePatterns.getToggleState(),
                                descriptionEditor.getText(), authorEditor.getText());
    if (result.failed())
    {
        // The fields keep what was typed, so the user can correct it and save again.
        message = result.getErrorMessage();
        repaint();
        return;
    }
    close();
}

void SavePanel::updateSaveLabel()
{
    // A name of blanks alone counts as empty and leaves the label at "Save".
    const auto name = nameEditor.getText().trim();
    juce::String label ("Save");
    if (name.isNotEmpty())
    {
        const auto file = vornpresets::userPresetFile (name, categoryBox.getText());
        // An empty `File` means there is no path for this name and category. "Replace" appears
        // only when the file is already on disk.
        if (file != juce::File() && file.existsAsFile())
            label = "Replace";
    }
    if (saveButton.getButtonText() != label)
        saveButton.setButtonText (label);
    repaint();
}

void SavePanel::showCategories()
{
    const bool patterns = includePatterns.getToggleState();
    // The text is read before the list is cleared, since clearing also empties the box.
    auto text = categoryBox.getText();

    const auto mine = vornpresets::presetCategories (patterns);
    const auto other = vornpresets::presetCategories (! patterns);
    // Changes made here send no notification; otherwise `onChange` would wipe the message and
    // relabel the button halfway through. That is why `updateSaveLabel` is called by hand at the
    // end.
    categoryBox.clear (juce::dontSendNotification);
    categoryBox.addItemList (mine, 1);

    // A category of the other kind does not carry over; one the user typed does.
    if (text.isEmpty() || (other.contains (text) && ! mine.contains (text)))
        text = patterns ? "Acid Lines" : "Bass";
    categoryBox.setText (text, juce::dontSendNotification);
    updateSaveLabel();
}

void SavePanel::mouseDown (const juce::MouseEvent& e)
{
    if (! panel.contains (e.getPosition()))
        close();
}

void SavePanel::resized()
{
    // Centred: on a 1000 x 790 canvas the panel starts at 280, 215. Its inner width of 400 holds
    // the category and author fields as 194 + 12 + 194.
    panel = { (getWidth() - 440) / 2, (getHeight() - 360) / 2, 440, 360 };
    const int x = panel.getX(), y = panel.getY();
    nameEditor.setBounds (x + 20, y + 78, 400, 34);
    categoryBox.setBounds (x + 20, y + 140, 194, 34);
    authorEditor.setBounds (x + 226, y + 140, 194, 34);
    descriptionEditor.setBounds (x + 20, y + 202, 400, 34);
    includePatterns.setBounds (x + 20, y + 246, 200, 24);
    cancelButton.setBounds (panel.getRight() - 230, panel.getBottom() - 50, 100, 30);
    saveButton.setBounds (panel.getRight() - 120, panel.getBottom() - 50, 100, 30);
}

void SavePanel::paint (juce::Graphics& g)
{
    paintOverlayPanel (g, panel, col::lavender);
    const auto card = panel.toFloat();

    const float x = card.getX() + 20.0f, y = card.getY();
    g.setColour (col::text);
    g.setFont (sans (16.0f, true));
    g.drawText ("SAVE PRESET", juce::Rectangle<float> (x, y + 22.0f, 300.0f, 22.0f), juce::Justification::centredLeft, true);

    g.setColour (col::caption);
    g.setFont (sans (10.5f, true));
    // Each caption sits 18 pixels above its field, such as 60 against 78 for the name. These
    // offsets repeat those in `resized`, so a field that moves down needs its caption moved too.
    const struct
    {
        const char* text;
        float x, y;
    } labels[] = {
        { "NAME", x, y + 60.0f },
        { "CATEGORY", x, y + 122.0f },
        { "AUTHOR", (float) authorEditor.getX(), y + 122.0f },
        { "DESCRIPTION", x, y + 184.0f },
    };
    for (const auto& l : labels)
        g.drawText (l.text, juce::Rectangle<float> (l.x, l.y, 200.0f, 13.0f), juce::Justification::centredLeft, true);

    const float width = card.getWidth() - 40.0f;
    g.setColour (col::desc);
    g.setFont (sans (11.5f));
    const auto scope = includePatterns.getToggleState()
        ? "A pattern (in PATTERNS): bank " + bankLetter + " and Seq Rate / Swing go with it."
        : juce::String ("A sound (in SOUNDS): loading it never changes the patterns.");
    g.drawText (scope, juce::Rectangle<float> (x, y + 272.0f, width, 14.0f), juce::Justification::centredLeft, true);

    // The error takes the place of the category hint on the same line, just above the buttons.
    g.setColour (message.isNotEmpty() ? col::coral : col::desc);
    g.drawText (message.isNotEmpty() ? message : juce::String ("Pick a category or type a new one."),
                juce::Rectangle<float> (x, y + 292.0f, width, 14.0f), juce::Justification::centredLeft, true);
}
