// The channels page tells what the catalogue had to say of the file it started
// from. A process of its own: the catalogue is read once per process, and this
// one starts from a file it cannot read.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "core/Platform.h"
#include "pages/prepare/ChannelsPanel.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/Fonts.h"
#include "widgets/VYRLookAndFeel.h"

// The installer's own channel list, cut off by a crash while it was written:
// the page starts from the default channels and says so where the hint
// stands, and the first edit keeps the installer's file beside the new one
// (the page then says where) instead of writing over it.
TEST (ChannelsPanelNote, AnUnreadableCatalogueIsSaidAndKeptAside)
{
    const auto file = channelCataloguePath();
    file.getParentDirectory().createDirectory();
    const juce::String installers ("[{\"id\": \"door_l\", \"name\": \"Door L\", \"group\": \"Doors\"}, {\"id\": \"door_r\", \"na");
    ASSERT_TRUE (file.replaceWithText (installers));

    Fonts::installDefault();
    VYRLookAndFeel lnf;
    AudioEngine engine;
    ChannelsPanel page (engine);
    page.setLookAndFeel (&lnf);
    page.setSize (1296, 682);

    auto& catalogue = ChannelCatalogue::instance();
    EXPECT_EQ (catalogue.channels.size(), 19u);
    EXPECT_EQ (page.getCountText(), juce::String::fromUTF8 ("사용 중: 0 / 19"));
    EXPECT_EQ (page.getHintText(), juce::String::fromUTF8 ("채널 목록 파일을 읽을 수 없어 기본 채널로 시작합니다 -- JSON 형식이 아니거나 손상되었습니다. "
                                                          "채널을 바꾸면 원래 파일은 옆에 따로 보관합니다."));
    EXPECT_EQ (file.loadFileAsString(), installers);

    auto image = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "pages", "channels-unreadable-catalogue.png"));

    catalogue.onChanged = [&page] { page.refreshChannels(); };
    catalogue.add ("Door Woofer", "Front Left", 3, 0);
    catalogue.onChanged = nullptr;

    const auto aside = file.getSiblingFile ("channel_catalogue.unreadable.json");
    EXPECT_EQ (aside.loadFileAsString(), installers);
    EXPECT_EQ (ChannelCatalogue (file).channels.size(), 20u);
    EXPECT_EQ (page.getHintText(), juce::String::fromUTF8 ("읽을 수 없던 채널 목록 파일은 channel_catalogue.unreadable.json 이름으로 옆에 보관했습니다."));
    page.setLookAndFeel (nullptr);
}
