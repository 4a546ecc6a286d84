/*
 * Builds an editing form over the shared ChannelCatalogue and manages the windows that show it.
 * rebuildRows turns the catalogue's groups into headers and rows; the row callbacks hold a channel
 * id, not a reference, and write each edit back through the catalogue, after which showSaveResult
 * reports in the hint line. Combo box item ids are the stored values plus one throughout. headers,
 * rowsPerGroup and rows must stay in step, since layoutList walks them together. Each window
 * enters a registry of weak pointers when built and leaves it when destroyed, so a posted close
 * and closeAllWindows can come in either order.
 */
#include "pages/prepare/ChannelEditDialog.h"

#include "core/ChannelCatalogue.h"
#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

namespace
{
/** The editor windows alive, so that quitting can close them first. */
juce::Array<juce::Component::SafePointer<ChannelEditDialog::Window>>& registry()
{
    // Built on first use and shared by all editor windows. The entries are weak and own nothing: a
    // window deleted elsewhere reads as null here.
    static juce::Array<juce::Component::SafePointer<ChannelEditDialog::Window>> windows;
    return windows;
}

// Item ids are the driver type plus one, because a ComboBox keeps id 0 for "nothing selected":
// types 0 to 5 become ids 1 to 6.
void fillTypeChoices (juce::ComboBox& box)
{
    for (int t = 0; t <= 5; ++t)
        box.addItem (driverTypeLabel (t), t + 1);
}

// Sides 0 to 3 become ids 1 to 4, for the same reason; sideFromItem is the way back.
void fillSideChoices (juce::ComboBox& box)
{
    for (int s = 0; s <= 3; ++s)
        box.addItem (sideLabel (s), s + 1);
}

// Undoes the plus one of fillSideChoices and clamps first, so a box with nothing selected (id 0)
// gives side 0, not -1. Id 3 gives side 2.
ChannelSide sideFromItem (int itemId)
{
    return juce::jlimit (1, 4, itemId) - 1;
}

// Kept as raw UTF-8 and passed through utf8() at each use: the constructor shows it first, and
// showSaveResult puts it back once an edit is saved.
const char* const hintText = "이름을 두 번 클릭하면 바꿀 수 있습니다. 드라이버 종류와 좌우는 크로스오버 기본값과 Link L/R 짝 연결에 쓰입니다.";
} // namespace

//==============================================================================
ChannelEditDialog::Window::Window (ChannelEditDialog* content)
    : juce::DocumentWindow (utf8 ("VYR - 채널 편집"), juce::Colour (0xff080d14u), juce::DocumentWindow::closeButton),
      dialog (content)
{
    setUsingNativeTitleBar (true);
    // The window takes ownership of the dialog and sizes itself to it; the dialog member is only a
    // plain pointer to the same object. The dialog therefore needs its size before it gets here,
    // which its constructor sees to.
    setContentOwned (content, true);
    setResizable (true, false);
    setResizeLimits (480, 420, 1200, 1600);
    registry().add (this);
}

ChannelEditDialog::Window::~Window()
{
    // Has to happen in this destructor, while weak pointers to the window still resolve; the base
    // class clears them later, and the entry could then no longer be matched.
    registry().removeAllInstancesOf (this);
}

void ChannelEditDialog::Window::closeButtonPressed()
{
    // The window does not delete itself here, inside its own callback. It passes the request to
    // onClose, the same path as the "Close" button; with no onClose set the click does nothing.
    if (dialog != nullptr && dialog->onClose)
        dialog->onClose();
}

ChannelEditDialog::Window* ChannelEditDialog::show()
{
    // No caller owns the result: the window lives until the deletion posted by onClose or until
    // closeAllWindows, so a pointer kept from show() can go stale.
    auto* dialog = new ChannelEditDialog();
    auto* window = new Window (dialog);
    window->centreWithSize (dialog->getWidth(), dialog->getHeight());
    window->setVisible (true);
    window->toFront (true);

    // The deletion is posted, and a second close (button and title bar, or
    // two quick clicks) finds the window already gone instead of deleting it
    // twice.
    juce::Component::SafePointer<Window> safe (window);
    dialog->onClose = [safe]
    {
        // Posting also lets the click handler return first; deleting at once would destroy the
        // button and the onClose function while both are still running.
        juce::MessageManager::callAsync ([safe] { delete safe.getComponent(); });
    };
    return window;
}

juce::Array<ChannelEditDialog::Window*> ChannelEditDialog::openWindows()
{
    // A snapshot of plain pointers, valid only until one of the windows is deleted. Null entries
    // are skipped.
    juce::Array<Window*> result;
    for (auto& w : registry())
        if (w != nullptr)
            result.add (w.getComponent());
    return result;
}

void ChannelEditDialog::closeAllWindows()
{
    // Runs over the copy from openWindows, because each delete makes the window's destructor take
    // its entry out of the registry, which would upset a loop over the registry itself. A deletion
    // already posted for one of these windows later finds null and does nothing.
    for (auto* w : openWindows())
        delete w;
    registry().clear();
}

//==============================================================================
ChannelEditDialog::ChannelEditDialog()
    : addButton ("+ Add Channel"), closeButton ("Close")
{
    title.setText (utf8 ("채널 편집"), juce::dontSendNotification);
    title.setFont (juce::Font (24.0f, juce::Font::bold));
    title.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mainText));
    addAndMakeVisible (title);

    hint.setText (utf8 (hintText), juce::dontSendNotification);
    hint.setFont (juce::Font (13.0f));
    hint.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    hint.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (hint);

    // The false leaves ownership with the dialog: list is a member, and a viewport that deleted it
    // would destroy it twice.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    caption.setText (utf8 ("+ 새 채널"), juce::dontSendNotification);
    caption.setFont (juce::Font (13.0f, juce::Font::bold));
    caption.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    addAndMakeVisible (caption);

    nameField.setTextToShowWhenEmpty (utf8 ("이름 (예: Midrange 1)"), juce::Colour (VYRLookAndFeel::mutedText));
    nameField.setColour (juce::TextEditor::backgroundColourId, juce::Colour (VYRLookAndFeel::controlFace));
    nameField.setColour (juce::TextEditor::outlineColourId, juce::Colour (VYRLookAndFeel::outline));
    addAndMakeVisible (nameField);

    groupField.setEditableText (true);
    groupField.setTextWhenNothingSelected (utf8 ("그룹 (기존 선택 또는 새로 입력)"));
    addAndMakeVisible (groupField);

    fillTypeChoices (typeChoice);
    // Id 2 is driver type 1, and id 1 in the side box below is side 0: the starting values of a
    // new channel.
    typeChoice.setSelectedId (2, juce::dontSendNotification);
    addAndMakeVisible (typeChoice);

    fillSideChoices (sideChoice);
    sideChoice.setSelectedId (1, juce::dontSendNotification);
    addAndMakeVisible (sideChoice);

    addAndMakeVisible (addButton);
    addAndMakeVisible (closeButton);
    addButton.onClick = [this] { addChannel(); };
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };

    // Fills the list before the first setSize, whose resized() then lays out rows that already
    // exist.
    rebuildRows();
    setSize (620, 680);
}

ChannelEditDialog::~ChannelEditDialog()
{
    rows.clear();
    headers.clear();
}

void ChannelEditDialog::rebuildRows()
{
    // All controls are thrown away and made anew, so pointers or references taken from getRows()
    // or getGroupHeaders() do not outlive this call. The three containers are cleared together to
    // keep them in step.
    rows.clear();
    headers.clear();
    rowsPerGroup.clear();

    auto& catalogue = ChannelCatalogue::instance();
    for (auto& group : catalogue.groups())
        addRowsFor (group);

    // Item n is the n-th group name; an empty name gets no item (the
    // framework refuses empty item texts), its id stays unused.
    const auto kept = groupField.getText();
    // Clearing the items also clears the text, so what the user had typed or chosen is saved above
    // and put back below, without a notification.
    groupField.clear (juce::dontSendNotification);
    const auto names = catalogue.groupNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            groupField.addItem (names[i], (int) i + 1);
    groupField.setText (kept, juce::dontSendNotification);

    // The bounds may be unchanged, in which case the framework would not call resized(); the new
    // rows would then stay without a position.
    resized();
}

void ChannelEditDialog::addRowsFor (const ChannelGroupDef& group)
{
    auto* header = headers.add (new juce::Label ({}, group.group));
    header->setFont (juce::Font (15.0f, juce::Font::bold));
    header->setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    list.addAndMakeVisible (header);

    for (auto& c : group.channels)
    {
        Row row;
        row.id = c.id;
        // The callbacks below capture this copy, since c refers into the catalogue, which an edit
        // rewrites.
        const auto id = c.id;

        row.name = std::make_unique<juce::Label> (juce::String(), c.name);
        auto* label = row.name.get();
        label->setFont (juce::Font (13.0f));
        label->setColour (juce::Label::textColourId, juce::Colour (c.colour));
        // Editing starts on a double click, not a single one; the last false means that losing the
        // focus keeps the typed text instead of dropping it.
        label->setEditable (false, true, false);
        label->setTooltip (utf8 ("이름을 두 번 클릭하면 바꿀 수 있습니다."));
        label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (VYRLookAndFeel::controlFace));
        label->setColour (juce::Label::textWhenEditingColourId, juce::Colour (VYRLookAndFeel::mainText));
        // The captured label pointer stays good when row is moved into the vector: the move
        // transfers the unique_ptr, not the label it points to. The same holds for type and side.
        label->onTextChange = [this, id, label] { nameChanged (id, *label); };

        row.type = std::make_unique<juce::ComboBox>();
        auto* type = row.type.get();
        fillTypeChoices (*type);
        type->setSelectedId (c.driverType + 1, juce::dontSendNotification);
        type->onChange = [this, id, type] { typeChosen (id, type->getSelectedId()); };

        row.side = std::make_unique<juce::ComboBox>();
        auto* side = row.side.get();
        fillSideChoices (*side);
        // A stored side outside 0 to 3 has no item, so the box is left with nothing selected.
        if (c.side >= 0 && c.side <= 3)
            side->setSelectedId (c.side + 1, juce::dontSendNotification);
        side->onChange = [this, id, side] { sideChosen (id, side->getSelectedId()); };

        row.remove = std::make_unique<juce::TextButton> (utf8 ("삭제"));
        row.remove->onClick = [this, id]
        {
            ChannelCatalogue::instance().remove (id);
            showSaveResult();
        };

        for (juce::Component* control : { (juce::Component*) label, (juce::Component*) type,
                                          (juce::Component*) side, (juce::Component*) row.remove.get() })
            list.addAndMakeVisible (control);

        rows.push_back (std::move (row));
    }

    // Pushed for an empty group too (as 0), so that entry g always belongs to header g.
    rowsPerGroup.push_back ((int) group.channels.size());
}

// The row handlers copy what they need of the channel before calling update:
// update rewrites the catalogue and its change callback rebuilds the pages,
// so the ChannelDef the lookup returned must not be read during the call.
void ChannelEditDialog::nameChanged (const juce::String& id, juce::Label& label)
{
    auto& catalogue = ChannelCatalogue::instance();
    // An id the catalogue does not know ends the edit without a change; typeChosen and sideChosen
    // do the same.
    const auto* found = catalogue.find (id);
    if (found == nullptr)
        return;

    const ChannelDef c = *found;
    const auto text = label.getText().trim();
    if (text.isEmpty())
    {
        // A blank name is refused and the stored one shown again. Without dontSendNotification
        // this setText would call the handler once more.
        label.setText (c.name, juce::dontSendNotification);
        return;
    }
    // update takes every field, so the ones not edited are passed on from the copy.
    catalogue.update (id, text, c.group, c.driverType, c.side);
    showSaveResult();
}

void ChannelEditDialog::typeChosen (const juce::String& id, int itemId)
{
    auto& catalogue = ChannelCatalogue::instance();
    const auto* found = catalogue.find (id);
    if (found == nullptr)
        return;

    const ChannelDef c = *found;
    // Back from item id to driver type: item 3 stores type 2.
    catalogue.update (id, c.name, c.group, itemId - 1, c.side);
    showSaveResult();
}

void ChannelEditDialog::sideChosen (const juce::String& id, int itemId)
{
    auto& catalogue = ChannelCatalogue::instance();
    const auto* found = catalogue.find (id);
    if (found == nullptr)
        return;

    const ChannelDef c = *found;
    catalogue.update (id, c.name, c.group, c.driverType, sideFromItem (itemId));
    showSaveResult();
}

void ChannelEditDialog::addChannel()
{
    const auto name = nameField.getText().trim();
    // A name of spaces only counts as empty after the trim, and the button then does nothing.
    if (name.isEmpty())
        return;

    const auto side = sideFromItem (sideChoice.getSelectedId());
    const DriverType type = typeChoice.getSelectedId() - 1;
    const auto group = groupField.getText().trim();

    // A full catalogue takes no more: the hint says so and the name stays.
    if (ChannelCatalogue::instance().add (name, group, type, side).isEmpty())
    {
        hint.setText (ChannelCatalogue::fullText(), juce::dontSendNotification);
        hint.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::caution));
        return;
    }
    // Also replaces a "full" message left by an earlier attempt.
    showSaveResult();

    // Only the name is cleared; group, type and side stay for the next channel, the group text
    // because rebuildRows restores it.
    nameField.clear();
    rebuildRows();
}

void ChannelEditDialog::showSaveResult()
{
    // The change is in the catalogue either way; a failed write means it is
    // gone after a restart, which the hint line says until a later edit is
    // saved (each save writes the whole list, earlier changes included).
    const bool saved = ChannelCatalogue::instance().lastSaveSucceeded();
    hint.setText (utf8 (saved ? hintText : ChannelCatalogue::notSavedText), juce::dontSendNotification);
    hint.setColour (juce::Label::textColourId, juce::Colour (saved ? VYRLookAndFeel::mutedText : VYRLookAndFeel::caution));
}

//==============================================================================
void ChannelEditDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
    g.setColour (juce::Colour (VYRLookAndFeel::cardBackground));
    g.fillRoundedRectangle (16.0f, 16.0f, (float) (getWidth() - 32), (float) (getHeight() - 32), 16.0f);
}

void ChannelEditDialog::resized()
{
    const int W = juce::jmax (0, getWidth() - 56);
    const int H = juce::jmax (0, getHeight() - 56);
    auto area = juce::Rectangle<int> (28, 28, W, H);

    // take and takeBottom cut strips off area and never more than is left, so a very low window
    // gives empty strips rather than negative heights.
    auto take = [&area] (int h) { return area.removeFromTop (juce::jmin (area.getHeight(), h)); };
    auto takeBottom = [&area] (int h) { return area.removeFromBottom (juce::jmin (area.getHeight(), h)); };

    title.setBounds (take (34));
    take (4);
    hint.setBounds (take (32));
    take (8);

    closeButton.setBounds (takeBottom (46).removeFromRight (juce::jmin (W, 140)));
    takeBottom (8);
    caption.setBounds (takeBottom (18));
    auto entry = takeBottom (46);
    takeBottom (8);
    // The list gets whatever the fixed strips leave, so it must be set after them: at a height of
    // 680 the area is 624, the strips and gaps take 78 above and 126 below, and 420 remain.
    viewport.setBounds (area);

    nameField.setBounds (entry.removeFromLeft (160).reduced (2));
    groupField.setBounds (entry.removeFromLeft (170).reduced (2));
    typeChoice.setBounds (entry.removeFromLeft (110).reduced (2));
    sideChoice.setBounds (entry.removeFromLeft (90).reduced (2));
    addButton.setBounds (entry.reduced (2));

    layoutList();
}

void ChannelEditDialog::layoutList()
{
    const int W = juce::jmax (0, getWidth() - 56);
    int t = 0;
    // r runs on across the groups, since rows is one flat vector; rowsPerGroup tells how many of
    // them belong under each header.
    size_t r = 0;
    for (int g = 0; g < headers.size(); ++g)
    {
        headers[g]->setBounds (0, t, W, 24);
        t += 28;
        const int count = g < (int) rowsPerGroup.size() ? rowsPerGroup[(size_t) g] : 0;
        for (int i = 0; i < count && r < rows.size(); ++i, ++r)
        {
            auto& row = rows[r];
            row.name->setBounds (0, t, 170, 30);
            row.type->setBounds (174, t, 130, 30);
            row.side->setBounds (308, t, 100, 30);
            row.remove->setBounds (412, t, 60, 30);
            t += 34;
        }
        // For a first group with two channels the header is at 0, the rows at 28 and 62, and the
        // next header at 96 + 8 = 104.
        t += 8;
    }
    // The viewport scrolls over this height, so it has to follow each change in the number of
    // rows.
    list.setSize (W, t);
}
