/*
 * Moves a card's settings between parameters, clipboard, sibling cards and preset files. Every
 * command starts from params(), which picks the card's parameters by id prefix, and matches them
 * across cards by the id with that prefix cut off. Commands that change the sound first gather
 * real values in a WritePlan and then hand the whole plan to apply(), the one place that writes to
 * parameters. The menu items call these commands later, through a pointer that notices when the
 * card has gone. Saving runs through a dialog into saveCardPreset(), whose error text, if any,
 * opens a second dialog.
 */
#include "CardMenu.h"

#include "Clipboard.h"
#include "Palette.h"
#include "files/UntrustedXml.h"
#include "files/UserFiles.h"
#include "params/NumberText.h"
#include "presets/CardPresets.h"

#include <map>

namespace {

constexpr const char* kCardTag = "VornSynthCard";

float realValue (const juce::RangedAudioParameter& p)
{
    // getValue() is normalised to 0..1. Plans and card XML hold real values instead, so a number
    // keeps its meaning outside the parameter it came from.
    return p.convertFrom0to1 (p.getValue());
}

} // namespace

std::vector<CardMenu::Sibling> siblingsOf (const juce::String& prefix, const juce::String& name, int n)
{
    std::vector<CardMenu::Sibling> list;
    for (int i = 1; i <= n; ++i)
        list.push_back ({ prefix + juce::String (i) + "_", name + " " + juce::String (i) });
    return list;
}

CardMenu::CardMenu (juce::AudioProcessorValueTreeState& s, const juce::String& k, const juce::String& p,
                    std::vector<Sibling> sib)
    : juce::Button ("Card menu"), state (&s), kind (k), prefix (p), siblings (std::move (sib))
{
}

std::vector<juce::RangedAudioParameter*> CardMenu::params (const juce::String& pfx) const
{
    // The prefix has to include its underscore: "o1_" leaves out an id such as "o10_semi", which
    // "o1" would also match.
    std::vector<juce::RangedAudioParameter*> list;
    for (auto* p : state->processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (ranged->getParameterID().startsWith (pfx))
                list.push_back (ranged);
    return list;
}

std::unique_ptr<juce::XmlElement> CardMenu::cardXml() const
{
    auto xml = std::make_unique<juce::XmlElement> (kCardTag);
    xml->setAttribute ("kind", kind);
    // The attribute name is the id less the prefix, so "o3_semi" is stored as "semi" and can be
    // read back under "o5_".
    for (auto* p : params (prefix))
        xml->setAttribute (p->getParameterID().substring (prefix.length()), (double) realValue (*p));
    return xml;
}

std::unique_ptr<juce::XmlElement> CardMenu::clipboard() const
{
    // Any text can be on the clipboard, so text that doesn't parse, another root tag or another
    // kind all end as null. The tag is compared without regard to case, the kind exactly.
    auto xml = vornxml::parseUntrusted (Clipboard::current().getText());
    if (xml != nullptr && xml->getTagName().equalsIgnoreCase (kCardTag) && xml->getStringAttribute ("kind") == kind)
        return xml;
    return nullptr;
}

void CardMenu::apply (const WritePlan& plan)
{
    // The three passes must stay separate loops. A parameter may appear only once in a plan, or
    // its gesture would be begun twice before it ends.
    for (const auto& [param, value] : plan)
        param->beginChangeGesture();
    // Plans hold real values while the host is told normalised ones, hence the conversion at this
    // last step.
    for (const auto& [param, value] : plan)
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    for (const auto& [param, value] : plan)
        param->endChangeGesture();
}

void CardMenu::setFrom (const juce::XmlElement& xml)
{
    // Nothing is written until every attribute has been read. The check on each value asks whether
    // there is one, not whether it is non-zero, so a stored 0 is applied like any other number.
    WritePlan plan;
    for (auto* p : params (prefix))
    {
        const auto key = p->getParameterID().substring (prefix.length());
        // Text that is not a finite number ("nan", "inf", an overflow) would
        // become a parameter value no range clamps: it counts as absent.
        if (xml.hasAttribute (key))
            if (const auto value = vornparams::finiteFloatOrZero (xml.getStringAttribute (key).toStdString()))
                plan.emplace_back (p, *value);
    }
    apply (plan);
}

void CardMenu::copyToClipboard()
{
    Clipboard::current().setText (cardXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
}

void CardMenu::pasteFromClipboard()
{
    if (const auto xml = clipboard())
        setFrom (*xml);
}

void CardMenu::resetToDefaults()
{
    // The default is normalised too, so it is turned into a real value here and back again in
    // apply().
    WritePlan plan;
    for (auto* p : params (prefix))
        plan.emplace_back (p, p->convertFrom0to1 (p->getDefaultValue()));
    apply (plan);
}

void CardMenu::copyToAll()
{
    // This card's values are read once and keyed without the prefix, so one map serves every
    // sibling.
    std::map<juce::String, float> values;
    for (auto* p : params (prefix))
        values[p->getParameterID().substring (prefix.length())] = realValue (*p);

    WritePlan plan;
    for (const auto& s : siblings)
    {
        // The list of siblings may hold this card as well, which needs no copy of itself.
        if (s.prefix == prefix)
            continue;
        for (auto* p : params (s.prefix))
        {
            // A sibling's parameter with no counterpart on this card isn't planned and keeps its
            // value.
            const auto found = values.find (p->getParameterID().substring (s.prefix.length()));
            if (found != values.end())
                plan.emplace_back (p, found->second);
        }
    }
    apply (plan);
}

void CardMenu::swapWith (const Sibling& other)
{
    // Pairs the two cards' parameters by id less prefix. One that exists on only one of the cards
    // is left alone.
    std::map<juce::String, juce::RangedAudioParameter*> theirs;
    for (auto* p : params (other.prefix))
        theirs[p->getParameterID().substring (other.prefix.length())] = p;

    WritePlan plan;
    for (auto* mine : params (prefix))
    {
        const auto found = theirs.find (mine->getParameterID().substring (prefix.length()));
        if (found == theirs.end())
            continue;
        // Both values are read into the plan before anything is written. With 0.8 here and 0.3
        // there, the plan holds 0.3 for mine and 0.8 for theirs. Writing directly would overwrite
        // the 0.8 before it could be copied.
        plan.emplace_back (mine, realValue (*found->second));
        plan.emplace_back (found->second, realValue (*mine));
    }
    apply (plan);
}

juce::PopupMenu CardMenu::buildMenu()
{
    // The menu may outlive the card (the editor closes while it is open).
    juce::Component::SafePointer<CardMenu> self (this);
    // Wraps an action so that it does nothing once the card has gone. Actions get the card as an
    // argument rather than capturing it, which keeps that check in one place.
    auto run = [self] (auto action) {
        return [self, action] {
            if (auto* menu = self.getComponent())
                action (*menu);
        };
    };

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem ("Copy", run ([] (CardMenu& m) { m.copyToClipboard(); }));
    // Whether Paste is enabled is settled as the menu is built. pasteFromClipboard() reads the
    // clipboard again, so a change made in between leads to the new card or to no paste at all.
    menu.addItem ("Paste", clipboard() != nullptr, false, run ([] (CardMenu& m) { m.pasteFromClipboard(); }));
    menu.addItem ("Reset to default", run ([] (CardMenu& m) { m.resetToDefaults(); }));

    if (! siblings.empty())
    {
        menu.addSeparator();
        menu.addItem ("Copy to all", run ([] (CardMenu& m) { m.copyToAll(); }));
        juce::PopupMenu swap;
        // The sibling is captured by value because the action runs after this loop, and perhaps
        // this card, has ended.
        for (const auto& s : siblings)
            if (s.prefix != prefix)
                swap.addItem (s.name, run ([s] (CardMenu& m) { m.swapWith (s); }));
        menu.addSubMenu ("Swap with", swap);
    }

    // An empty folder name marks a kind without presets, whose menu ends here.
    const auto folderName = vornpresets::cardPresetFolderName (kind);
    if (folderName.isNotEmpty())
    {
        menu.addSeparator();
        menu.addItem ("Save card preset...", run ([] (CardMenu& m) { m.savePreset(); }));
        juce::PopupMenu load;
        for (const auto& file : vornpresets::cardPresets (kind))
        {
            load.addItem (file.getFileNameWithoutExtension(), run ([file] (CardMenu& m) {
                              // The file may have vanished or changed since the menu opened.
                              if (const auto xml = vornpresets::readCardPreset (file, m.kind))
                                  m.setFrom (*xml);
                          }));
        }
        // A disabled line stands in for an empty submenu and tells the user why there is nothing
        // to load.
        if (load.getNumItems() == 0)
            load.addItem ("No saved " + folderName + " presets yet", false, false, std::function<void()>());
        menu.addSubMenu ("Load card preset", load);
    }
    return menu;
}

void CardMenu::showMenu()
{
    buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
}

void CardMenu::savePreset()
{
    dialog.open (
        *this, "Save card preset",
        "Saves this card's settings. They load into any " + vornpresets::cardPresetFolderName (kind) + " card.",
        juce::MessageBoxIconType::NoIcon,
        [] (juce::AlertWindow& d) {
            d.addTextEditor ("name", {}, "Name");
            d.addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
            d.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        },
        // A result of 1 comes only while this card menu, the owner, is there.
        [this] (int result, juce::AlertWindow* d) {
            if (result != 1)
                return;
            // The name is taken from the dialog before a failure opens the error message, which
            // uses the same OwnedDialog. The name is checked only now, after the dialog has
            // closed, so a rejected one means opening it again.
            const auto error = saveCardPreset (d->getTextEditorContents ("name"));
            if (error.isNotEmpty())
                showSaveError (error);
        });
}

juce::String CardMenu::saveCardPreset (const juce::String& typedName)
{
    // The checks run from cheap to costly: kind, then name, then folder. Nothing on disk is
    // touched until the name has given a usable file.
    auto xml = cardXml();
    const auto cardKind = xml->getStringAttribute ("kind");
    if (vornpresets::cardPresetFolderName (cardKind).isEmpty())
        return "This card has no presets.";

    const auto name = typedName.trim();
    if (name.isEmpty())
        return "Please give the card preset a name.";

    const auto file = vornpresets::cardPresetFile (cardKind, name);
    if (file == juce::File())
        return "Please give the card preset a name."; // nothing of it can name a file

    xml->setAttribute ("name", name);
    // Creating a folder that already exists counts as success, so this works for the first preset
    // and for later ones.
    const auto made = file.getParentDirectory().createDirectory();
    if (made.failed())
        return made.getErrorMessage();
    if (! vornfiles::replaceFileWithText (file, xml->toString()))
        return "Couldn't write " + file.getFullPathName();
    return {};
}

void CardMenu::showSaveError (const juce::String& error)
{
    dialog.open (
        *this, "Card preset not saved", error, juce::MessageBoxIconType::WarningIcon,
        [] (juce::AlertWindow& d) {
            // Return and Escape both press the only button. Its result isn't needed, so no
            // callback is passed.
            d.addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
        },
        nullptr);
}

void CardMenu::clicked()
{
    showMenu();
}

void CardMenu::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    const bool active = highlighted || down;
    if (active)
    {
        g.setColour (col::pillFill);
        g.fillRoundedRectangle (r, r.getHeight() / 2.0f);
    }
    g.setColour (active ? col::coral : col::caption);
    // Three dots of 3 px with centres 5 px apart. Taking off 1.5 turns each centre into the
    // top-left corner that fillEllipse expects.
    for (const float dx : { -5.0f, 0.0f, 5.0f })
        g.fillEllipse (r.getCentreX() + dx - 1.5f, r.getCentreY() - 1.5f, 3.0f, 3.0f);
}
