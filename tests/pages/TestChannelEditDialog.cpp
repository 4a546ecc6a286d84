// The channel editor's list without a window: groups with empty names, the
// group choices and the list geometry.
#include <gtest/gtest.h>

#include "core/ChannelCatalogue.h"
#include "pages/prepare/ChannelEditDialog.h"
#include "tests/support/FileSizeLimit.h"

#include <functional>
#include <vector>

namespace
{
ChannelDef channel (const char* id, const char* group, int type, int side)
{
    ChannelDef c;
    c.id = id;
    c.name = id;
    c.group = group;
    c.driverType = type;
    c.side = side;
    c.colour = 0xff5eead4;
    return c;
}
} // namespace

TEST (ChannelEditDialog, EmptyGroupNamesGetAHeaderButNoChoice)
{
    auto& catalogue = ChannelCatalogue::instance();
    catalogue.channels = { channel ("a", "Doors", 0, 0), channel ("b", "", 3, 7), channel ("c", "Rear", 9, 2),
                           channel ("d", "Doors", 1, 1) };

    ChannelEditDialog dialog;
    EXPECT_EQ (dialog.getWidth(), 620);
    EXPECT_EQ (dialog.getHeight(), 680);

    ASSERT_EQ (dialog.getGroupHeaders().size(), 3);
    EXPECT_EQ (dialog.getGroupHeaders()[1]->getText(), "");
    EXPECT_EQ (dialog.getRowsPerGroup(), (std::vector<int> { 2, 1, 1 }));

    // Item n stands for the n-th group; the empty one has no item, its id
    // stays unused.
    auto& groups = dialog.getGroupField();
    ASSERT_EQ (groups.getNumItems(), 2);
    EXPECT_EQ (groups.getItemText (0), "Doors");
    EXPECT_EQ (groups.getItemId (0), 1);
    EXPECT_EQ (groups.getItemText (1), "Rear");
    EXPECT_EQ (groups.getItemId (1), 3);

    // Rows in list order with their choices; a side outside 0 … 3 shows
    // none, a type outside the list likewise.
    const auto& rows = dialog.getRows();
    ASSERT_EQ (rows.size(), 4u);
    EXPECT_EQ (rows[1].id, "d");
    EXPECT_EQ (rows[1].type->getText(), juce::String::fromUTF8 ("미드레인지"));
    EXPECT_EQ (rows[1].side->getText(), juce::String::fromUTF8 ("우 (R)"));
    EXPECT_EQ (rows[2].type->getText(), juce::String::fromUTF8 ("우퍼"));
    EXPECT_EQ (rows[2].side->getSelectedId(), 0);
    EXPECT_EQ (rows[3].type->getSelectedId(), 0);
    EXPECT_EQ (rows[3].side->getText(), juce::String::fromUTF8 ("중앙"));

    // Headers 28 px, rows 34 px, 8 px after each group.
    EXPECT_EQ (dialog.getGroupHeaders()[1]->getY(), 28 + 2 * 34 + 8);
    EXPECT_EQ (rows[2].name->getBounds(), juce::Rectangle<int> (0, 28 + 68 + 8 + 28, 170, 30));
    EXPECT_EQ (rows[2].remove->getBounds(), juce::Rectangle<int> (412, 132, 60, 30));

    // The side read back from an out-of-range item: below 1 is left.
    dialog.getSideChoice().setSelectedId (0);
    dialog.getNameField().setText ("x");
    dialog.getGroupField().setText ("Rear");
    dialog.addChannel();
    ASSERT_EQ (catalogue.channels.size(), 5u);
    EXPECT_EQ (catalogue.channels.back().side, 0);
    EXPECT_EQ (catalogue.channels.back().driverType, 1);
    EXPECT_EQ (catalogue.channels.back().group, "Rear");

    catalogue.channels = defaultChannels();
}

// Every kind of edit on a disk that takes no write: the change is in the
// catalogue for this run and the editor's hint line says it was not saved;
// the next edit that can be saved stores the whole list and the hint returns.
TEST (ChannelEditDialog, EditsThatCannotBeSavedAreKeptAndSaidSo)
{
    auto& catalogue = ChannelCatalogue::instance();
    catalogue.channels = { channel ("a", "Doors", 0, 0), channel ("b", "Doors", 1, 1) };
    ASSERT_TRUE (catalogue.save());
    const auto before = catalogue.getFile().loadFileAsString();

    ChannelEditDialog dialog;
    const auto hint = dialog.getHint().getText();
    const auto notSaved = juce::String::fromUTF8 ("채널 목록을 저장하지 못했습니다 -- 바뀐 내용은 이번 실행 동안만 유지됩니다.");

    struct Case { const char* what; std::function<void()> edit; std::function<bool()> kept; };
    const std::vector<Case> cases {
        { "add", [&] { dialog.getNameField().setText ("Sub"); dialog.addChannel(); },
          [&] { return catalogue.find ("sub") != nullptr; } },
        { "rename", [&] { auto& name = *dialog.getRows()[0].name; name.setText ("Tweeter", juce::sendNotificationSync); },
          [&] { return catalogue.find ("a")->name == "Tweeter"; } },
        { "type", [&] { dialog.getRows()[0].type->setSelectedId (4, juce::sendNotificationSync); },
          [&] { return catalogue.find ("a")->driverType == 3; } },
        { "side", [&] { dialog.getRows()[0].side->setSelectedId (3, juce::sendNotificationSync); },
          [&] { return catalogue.find ("a")->side == 2; } },
        { "remove", [&] { dialog.getRows()[1].remove->onClick(); },
          [&] { return catalogue.find ("b") == nullptr; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        {
            FileSizeLimit full (64);
            c.edit();
        }
        EXPECT_TRUE (c.kept());
        EXPECT_EQ (dialog.getHint().getText(), notSaved);
        EXPECT_EQ (catalogue.getFile().loadFileAsString(), before);
    }

    dialog.getNameField().setText ("Centre");
    dialog.addChannel();
    EXPECT_EQ (dialog.getHint().getText(), hint);
    ChannelCatalogue reread (catalogue.getFile());
    EXPECT_NE (reread.find ("sub"), nullptr);
    EXPECT_EQ (reread.find ("b"), nullptr);
    EXPECT_EQ (reread.find ("a")->name, "Tweeter");
}

// A full catalogue takes no more channels: "+ Add Channel" adds none, the hint
// line says why, and the typed name stays for when a channel was removed.
TEST (ChannelEditDialog, AFullCatalogueSaysSoOnAdd)
{
    auto& catalogue = ChannelCatalogue::instance();
    catalogue.channels.clear();
    for (int i = 0; i < 64; ++i)
        catalogue.channels.push_back (channel (("c" + juce::String (i)).toRawUTF8(), "Doors", 0, 0));
    ASSERT_TRUE (catalogue.save());

    ChannelEditDialog dialog;
    dialog.getNameField().setText ("Door Sub");
    dialog.addChannel();
    EXPECT_EQ (catalogue.channels.size(), 64u);
    const auto full = juce::String::fromUTF8 ("채널은 64개까지 둘 수 있습니다 -- 새 채널을 더하려면 쓰지 않는 채널을 지우세요.");
    EXPECT_EQ (dialog.getHint().getText(), full);
    EXPECT_EQ (dialog.getNameField().getText(), "Door Sub");

    catalogue.remove ("c0");
    dialog.addChannel();
    EXPECT_NE (catalogue.find ("door_sub"), nullptr);
    EXPECT_NE (dialog.getHint().getText(), full);

    catalogue.channels = defaultChannels();
}
