/*
 * Shows the catalogue's channels as toggle buttons in group boxes and keeps the set of ids
 * switched on. refreshChannels rebuilds buttons and boxes from the catalogue, while the enabled
 * set outlives the rebuild and restores each button's state. Single toggles, the all-on and
 * all-off buttons and setEnabledChannels change that set and end in notify, which updates the
 * count and hands the set to onEnabledChanged.
 */
#include "pages/prepare/ChannelsPanel.h"

#include "core/ChannelCatalogue.h"
#include "core/Utf8.h"
#include "pages/prepare/ChannelEditDialog.h"
#include "widgets/ChannelBtn.h"
#include "widgets/ChannelGroupBox.h"
#include "widgets/VYRLookAndFeel.h"

ChannelsPanel::ChannelsPanel (AudioEngine& e)
    : engine (e),
      allOnButton (utf8 ("전체 켜기")),
      allOffButton (utf8 ("전체 끄기")),
      editButton (utf8 ("채널 편집"))
{
    juce::ignoreUnused (engine);

    hint.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (hint);

    for (auto* b : { &allOnButton, &allOffButton, &editButton })
        addAndMakeVisible (b);
    allOnButton.onClick = [this] { enableAll(); };
    allOffButton.onClick = [this] { disableAll(); };
    editButton.onClick = [] { ChannelEditDialog::show(); };

    countLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::accent));
    countLabel.setFont (juce::Font (12.0f, juce::Font::bold));
    countLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (countLabel);

    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    refreshChannels();
}

ChannelsPanel::~ChannelsPanel()
{
    // The buttons vector owns the buttons; a box is given only plain pointers to them.
    buttons.clear();
    boxes.clear();
}

// Deletes every button, so it must not run from inside a button's onToggle. A channel new to the
// catalogue starts switched off, as its id is not in enabled.
void ChannelsPanel::refreshChannels()
{
    buttons.clear();
    boxes.clear();

    // What the catalogue has to say of the file it started from (a file it
    // could not read, values it dropped) stands where the hint stands, until
    // the file reads as written.
    const auto& note = ChannelCatalogue::instance().loadNote();
    hint.setText (note.isNotEmpty() ? note
                                    : utf8 ("차에 실제로 장착된 스피커만 켜세요.\n켜 둔 채널이 모든 측정, EQ, 핑크노이즈에 쓰입니다."),
                  juce::dontSendNotification);
    hint.setColour (juce::Label::textColourId, juce::Colour (note.isNotEmpty() ? VYRLookAndFeel::caution : VYRLookAndFeel::mutedText));

    std::set<juce::String> existing;
    for (auto& group : ChannelCatalogue::instance().groups())
    {
        auto box = std::make_unique<ChannelGroupBox> (group.group);
        for (auto& c : group.channels)
        {
            existing.insert (c.id);
            auto button = std::make_unique<ChannelBtn> (c.id, c.name, juce::Colour (c.colour), c.bandLabel);
            button->on = enabled.count (c.id) > 0;
            button->onToggle = [this] (const juce::String& id, bool on)
            {
                if (on)
                    enabled.insert (id);
                else
                    enabled.erase (id);
                notify();
            };
            box->addButton (button.get());
            buttons.push_back (std::move (button));
        }
        content.addAndMakeVisible (*box);
        boxes.push_back (std::move (box));
    }

    // Drops ids whose channel is gone, so the count and the listener see only existing ones: with
    // a, b and c enabled and b deleted, a and c stay. erase returns the next iterator, which keeps
    // the loop valid.
    for (auto it = enabled.begin(); it != enabled.end();)
        it = existing.count (*it) == 0 ? enabled.erase (it) : std::next (it);

    total = (int) existing.size();
    notify();
    resized();
}

// Ids without a button are left out of the set. The argument must not be the panel's own set,
// which is emptied before ids is read.
void ChannelsPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    enabled.clear();
    for (auto& b : buttons)
    {
        b->on = ids.count (b->id) > 0;
        if (b->on)
            enabled.insert (b->id);
        b->repaint();
    }
    notify();
}

void ChannelsPanel::enableAll()
{
    for (auto& b : buttons)
    {
        b->on = true;
        enabled.insert (b->id);
        b->repaint();
    }
    // One notification after the loop, so the listener gets the finished set once and not a
    // partial one per channel.
    notify();
}

void ChannelsPanel::disableAll()
{
    for (auto& b : buttons)
    {
        b->on = false;
        b->repaint();
    }
    enabled.clear();
    notify();
}

// Runs even if the set did not change. A single toggle reaches the listener while the button's
// callback is still running, so the listener must not call refreshChannels from here.
void ChannelsPanel::notify()
{
    updateCount();
    if (onEnabledChanged)
        onEnabledChanged (enabled);
}

void ChannelsPanel::updateCount()
{
    // total is the number of distinct ids at the last refresh; 3 enabled of 12 ends in "3 / 12".
    countLabel.setText (utf8 ("사용 중: ") + juce::String ((int) enabled.size()) + " / " + juce::String (total),
                        juce::dontSendNotification);
}

void ChannelsPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
}

void ChannelsPanel::resized()
{
    auto area = juce::Rectangle<int> (10, 10, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - 20));

    hint.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), 46)));
    area.removeFromTop (juce::jmin (area.getHeight(), 6));

    auto row = area.removeFromTop (juce::jmin (area.getHeight(), 34));
    allOnButton.setBounds (row.removeFromLeft (90).reduced (2));
    allOffButton.setBounds (row.removeFromLeft (90).reduced (2));
    editButton.setBounds (row.removeFromLeft (110).reduced (2));
    countLabel.setBounds (row.reduced (2));

    area.removeFromTop (juce::jmin (area.getHeight(), 8));
    viewport.setBounds (area);

    layoutBoxes();
}

void ChannelsPanel::layoutBoxes()
{
    const int W = juce::jmax (0, getWidth() - 20);
    // As many columns of at least 260 pixels as fit, and never fewer than one, which also keeps
    // the next division valid at zero width. A panel 820 wide gives W = 800, three columns and c =
    // 266.
    const int columns = juce::jmax (1, W / 260);
    const int c = W / columns;

    int rowTop = 0, rowHeight = 0;
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        const int column = (int) i % columns;
        if (column == 0 && i != 0)
        {
            // A new row starts below the tallest box of the one before: if that was 120 high, the
            // second row begins at 130.
            rowTop += rowHeight + 10;
            rowHeight = 0;
        }
        const int h = boxes[i]->preferredHeight();
        boxes[i]->setBounds (c * column + 4, rowTop, juce::jmax (0, c - 8), h);
        rowHeight = juce::jmax (rowHeight, h);
    }

    // The last row has not been added to rowTop yet, hence the sum. Setting the size lets the
    // viewport scroll over all the rows.
    content.setSize (W, boxes.empty() ? 0 : rowTop + rowHeight);
}
