// AUTO mode without a screen (no dialog can open): every step is judged
// from the shell's own context and stored, and finishing clears the
// progress file.
#include <gtest/gtest.h>

#include "core/Platform.h"
#include "guide/AutoFlow.h"
#include "guide/AutoStatusBar.h"
#include "pages/prepare/ChannelsPanel.h"
#include "shell/MainComponent.h"

TEST (AutoFlowHeadless, EveryStepIsJudgedAndStoredThenFinishingClearsTheProgress)
{
    MainComponent main;
    main.setSize (1440, 900);
    main.getChannels()->setEnabledChannels ({ "fl_tw", "fr_tw" });  // no channel prompt for "xover"
    main.startAutoMode (0);
    ASSERT_NE (main.getAutoBar(), nullptr);

    const auto& steps = AutoFlow::steps();
    for (int i = 0; i < (int) steps.size(); ++i)
    {
        main.goToAutoStep (i);
        ASSERT_EQ (main.getAutoStep(), i);
        EXPECT_EQ (main.getAutoBar()->getState(), 3) << steps[(size_t) i].id;
        main.getAutoBar()->onNext();
        const int state = main.getAutoStates()[(size_t) i];
        EXPECT_EQ (main.getAutoBar()->getState(), state) << steps[(size_t) i].id;

        // A step without a check stays unjudged and moves straight on; a
        // required step that needs action stays where it is.
        if (steps[(size_t) i].check == AutoFlow::none)
        {
            EXPECT_EQ (state, 3) << steps[(size_t) i].id;
        }
        if (state == 3 && i < (int) steps.size() - 1)
        {
            EXPECT_EQ (main.getAutoStep(), i + 1) << steps[(size_t) i].id;
        }
        else
        {
            EXPECT_EQ (main.getAutoStep(), i) << steps[(size_t) i].id;
        }
    }

    // Nothing is set up: no device is open and nothing is measured.
    EXPECT_EQ (main.getAutoStates()[1], 2);
    EXPECT_FALSE (main.isAutoMode());  // "verify" has no check: past the last step
    EXPECT_FALSE (main.getAutoBar()->isVisible());

    auto progress = Platform::openSettings ("VYR Auto Progress");
    EXPECT_FALSE (progress->containsKey ("step"));
    EXPECT_FALSE (progress->containsKey ("states"));
}
