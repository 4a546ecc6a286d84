// The manual's page pictures made by the main window from the real pages:
// every page chapter gets a picture (or the fallback), every callout names a
// button of its page and gets its box, and a few chapters are rendered into
// VYR_TEST_OUTPUT_DIR/manual-shell to be looked at.
#include <gtest/gtest.h>

#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"

#include "help/ManualPanel.h"
#include "pages/verify/SoundMeterPanel.h"
#include "shell/MainComponent.h"

TEST (ManualPictures, RealPagesArePicturedOncePerPage)
{
    MainComponent main;
    // The sound meter runs from start-up, as the manual shows it, once a
    // device runs: the test's own, which runs no audio.
    ASSERT_TRUE (FakeAudioDeviceType::openIn (main.getEngine().deviceManager));
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return main.getSoundMeter()->isRunning(); }, 2000));
    main.showPanel ("manual");
    auto* manual = main.getManual();
    ASSERT_NE (manual, nullptr);
    ASSERT_TRUE ((bool) manual->panelShotProvider);

    for (int i = 0; i < (int) manual->chapters.size(); ++i)
        manual->selectChapter (i);

    // One picture per page chapter, each the capture size; no page stays
    // visible behind the manual.
    EXPECT_EQ (manual->shotCache.size(), 27u);
    for (const auto& [id, shot] : manual->shotCache)
    {
        ASSERT_TRUE (shot.image.isValid()) << id;
        EXPECT_EQ (shot.image.getWidth(), 1230) << id;
        EXPECT_EQ (shot.image.getHeight(), 780) << id;
        for (const auto& [label, bounds] : shot.buttonBounds)
            EXPECT_TRUE (juce::Rectangle<int> (0, 0, 1230, 780).intersects (bounds)) << id << " " << label;
    }
    EXPECT_TRUE (manual->isVisible());
    EXPECT_EQ (main.getCurrentPage(), manual);

    // Every callout names a button its page shows, so each gets its box.
    for (const auto& chapter : manual->chapters)
        for (const auto& block : chapter.blocks)
            if (block.kind == ManualPanel::panelShot)
            {
                for (const auto& [label, note] : block.callouts)
                    EXPECT_EQ (manual->shotCache[block.pageId].buttonBounds.count (label), 1u)
                        << chapter.title << ": no button \"" << label << "\" on " << block.pageId;
            }

    for (const auto* prefix : { "4. ", "10. ", "19. ", "34. " })
    {
        int index = -1;
        for (int i = 0; i < (int) manual->chapters.size(); ++i)
            if (manual->chapters[(size_t) i].title.startsWith (prefix))
                index = i;
        ASSERT_GE (index, 0);
        manual->selectChapter (index);
        const auto image = manual->createComponentSnapshot (manual->getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "manual-shell", "chapter" + juce::String (index + 1) + ".png"));
    }
}
