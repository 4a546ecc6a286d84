// The channel editor in real top-level windows (Xvfb with a window manager):
// several windows, adding, renaming and deleting through the catalogue, the
// channels page following at once, safe closing, and readable Korean in the
// framework's standard look.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "pages/prepare/ChannelEditDialog.h"
#include "pages/prepare/ChannelsPanel.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/Fonts.h"

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

const ChannelDef* findByName (const juce::String& name)
{
    for (auto& c : ChannelCatalogue::instance().channels)
        if (c.name == name)
            return &c;
    return nullptr;
}

int countNamed (const juce::String& name)
{
    int n = 0;
    for (auto& c : ChannelCatalogue::instance().channels)
        n += c.name == name ? 1 : 0;
    return n;
}
} // namespace

TEST (ChannelEditDialogX11, EditsReachTheCatalogueAndThePageAtOnce)
{
    Fonts::installDefault();
    auto& catalogue = ChannelCatalogue::instance();
    catalogue.channels = defaultChannels();

    AudioEngine engine;
    ChannelsPanel page (engine);
    page.setSize (1296, 682);
    catalogue.onChanged = [&] { page.refreshChannels(); };

    // Two clicks, two independent windows.
    page.getEditButton().triggerClick();
    page.getEditButton().triggerClick();
    ASSERT_TRUE (UiTest::pumpUntil ([] { return ChannelEditDialog::openWindows().size() == 2; }));
    auto windows = ChannelEditDialog::openWindows();
    EXPECT_EQ (windows[0]->getName(), u ("VYR - 채널 편집"));
    auto& dialog = *windows[0]->getDialog();
    EXPECT_EQ (dialog.getRows().size(), 19u);
    EXPECT_EQ (dialog.getGroupHeaders().size(), 6);

    // Add "Midrange 1" to "Front Left" as a left midrange.
    dialog.getNameField().setText ("Midrange 1");
    dialog.getGroupField().setText ("  Front Left ");
    dialog.getTypeChoice().setSelectedId (2);
    dialog.getSideChoice().setSelectedId (1);
    dialog.getAddButton().triggerClick();
    ASSERT_TRUE (UiTest::pumpUntil ([] { return findByName ("Midrange 1") != nullptr; }));
    auto* added = findByName ("Midrange 1");
    EXPECT_EQ (added->group, "Front Left");
    EXPECT_EQ (added->bandLabel, "150-8kHz");
    EXPECT_EQ (added->driverType, 1);
    EXPECT_EQ (added->side, 0);
    EXPECT_TRUE (dialog.getNameField().getText().isEmpty());
    EXPECT_EQ (dialog.getGroupField().getText(), "  Front Left ");   // the form keeps its group
    EXPECT_EQ (page.getCountText(), u ("사용 중: 0 / 20"));

    // The same name again: a second channel with another id.
    dialog.getNameField().setText ("Midrange 1");
    dialog.getAddButton().triggerClick();
    ASSERT_TRUE (UiTest::pumpUntil ([] { return countNamed ("Midrange 1") == 2; }));

    // An empty group goes to "Custom", listed last and offered last.
    dialog.getNameField().setText ("  Door Tweeter ");
    dialog.getGroupField().setText ("");
    dialog.getAddButton().triggerClick();
    ASSERT_TRUE (UiTest::pumpUntil ([] { return findByName ("Door Tweeter") != nullptr; }));
    EXPECT_EQ (findByName ("Door Tweeter")->group, "Custom");
    EXPECT_EQ (dialog.getGroupHeaders().getLast()->getText(), "Custom");
    EXPECT_EQ (dialog.getRows().back().name->getText(), "Door Tweeter");
    auto& groups = dialog.getGroupField();
    EXPECT_EQ (groups.getItemText (groups.getNumItems() - 1), "Custom");

    // A blank name adds nothing.
    const auto before = catalogue.channels.size();
    dialog.getNameField().setText ("   ");
    dialog.getAddButton().triggerClick();
    UiTest::pump (50);
    EXPECT_EQ (catalogue.channels.size(), before);

    // A blank rename is refused and the old name shown again; a real one is
    // stored under the same id.
    auto& firstRow = dialog.getRows()[0];
    ASSERT_EQ (firstRow.id, "fl_tw");
    firstRow.name->setText ("   ", juce::sendNotificationSync);
    EXPECT_EQ (firstRow.name->getText(), "FL Tweeter");
    EXPECT_EQ (catalogue.find ("fl_tw")->name, "FL Tweeter");
    firstRow.name->setText (u ("앞 왼쪽 트위터"), juce::sendNotificationSync);
    EXPECT_EQ (catalogue.find ("fl_tw")->name, u ("앞 왼쪽 트위터"));

    // Right side re-pairs; the row keeps showing the choice.
    firstRow.side->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (catalogue.find ("fl_tw")->side, 1);
    EXPECT_EQ (firstRow.side->getSelectedId(), 2);

    // Deleting drops the channel from the channels page at once; the row
    // stays in this window and its controls then find nothing.
    page.setEnabledChannels ({ "fl_mr", "fr_mr" });
    auto& secondRow = dialog.getRows()[1];
    ASSERT_EQ (secondRow.id, "fl_mr");
    secondRow.remove->triggerClick();
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return catalogue.find ("fl_mr") == nullptr; }));
    EXPECT_EQ (page.getEnabledChannels(), (std::set<juce::String> { "fr_mr" }));
    EXPECT_EQ (dialog.getRows()[1].id, "fl_mr");
    secondRow.type->setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (catalogue.find ("fl_mr"), nullptr);

    // The window in the framework's standard look draws readable Korean.
    UiTest::pump (200);
    auto image = windows[0]->createComponentSnapshot (windows[0]->getLocalBounds(), true, 1.0f);
    auto dir = juce::File (VYR_TEST_OUTPUT_DIR).getChildFile ("pages");
    dir.createDirectory();
    auto file = dir.getChildFile ("channel_editor.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    EXPECT_TRUE (Fonts::canDraw (dialog.getNameField().getFont(), 0xd55c));   // 한

    // Closing twice (button and title bar) deletes the window once.
    dialog.getCloseButton().triggerClick();
    windows[0]->closeButtonPressed();
    ASSERT_TRUE (UiTest::pumpUntil ([] { return ChannelEditDialog::openWindows().size() == 1; }));
    UiTest::pump (100);
    EXPECT_EQ (ChannelEditDialog::openWindows().size(), 1);

    // Windows still open at quit are closed at once, before the page goes.
    ChannelEditDialog::closeAllWindows();
    EXPECT_TRUE (ChannelEditDialog::openWindows().isEmpty());
    UiTest::pump (50);
    catalogue.onChanged = nullptr;
    catalogue.channels = defaultChannels();
}
