// AUTO mode without a screen (no dialog can open): every step is judged
// from the shell's own context and stored, and finishing keeps what was
// judged.
#include <gtest/gtest.h>

#include "core/Platform.h"
#include "guide/AutoFlow.h"
#include "guide/AutoStatusBar.h"
#include "shell/FlowBar.h"
#include "shell/StageRail.h"
#include "pages/prepare/ChannelsPanel.h"
#include "shell/MainComponent.h"

TEST (AutoFlowHeadless, EveryStepIsJudgedAndStoredThenFinishingKeepsTheProgress)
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

    juce::StringArray judged;
    for (size_t i = 0; i < steps.size(); ++i)
        judged.add (juce::String (steps[i].id) + "=" + juce::String (main.getAutoStates()[i]));
    auto progress = Platform::openSettings ("VYR Auto Progress");
    EXPECT_EQ (progress->getValue ("step"), "verify");
    EXPECT_EQ (progress->getValue ("states"), judged.joinIntoString (";"));
}

// A session saved at the last step with every step passed, loaded in AUTO
// mode: confirming the last step (which has no check of its own) finishes
// AUTO mode and keeps every state, in the stage progress, in the saved
// progress and in the next session saved; a resume takes up the last step.
TEST (AutoFlowHeadless, FinishingKeepsWhatWasJudged)
{
    const auto& steps = AutoFlow::steps();
    const int last = (int) steps.size() - 1;
    ASSERT_EQ (steps[(size_t) last].check, AutoFlow::none);

    MainComponent main;
    main.setSize (1440, 900);
    main.startAutoMode (0);

    Session::Data data;
    data.autoProgress.step = last;
    for (auto& step : steps)
        data.autoProgress.states.push_back ({ step.id, 0 });
    main.applySession (data);

    const auto passed = std::vector<int> (steps.size(), 0);
    const auto allStagesDone = [&main]
    {
        for (int s = 0; s < 6; ++s)
        {
            EXPECT_TRUE (main.getStageRail()->getDone()[(size_t) s]) << "stage " << s;
            EXPECT_FLOAT_EQ (main.getFlowBar()->getProgress (s).target, 1.0f) << "stage " << s;
        }
    };
    ASSERT_EQ (main.getAutoStep(), last);
    EXPECT_EQ (main.getAutoStates(), passed);
    allStagesDone();

    main.getAutoBar()->onNext();
    EXPECT_FALSE (main.isAutoMode());
    EXPECT_EQ (main.getAutoStep(), last);
    EXPECT_EQ (main.getAutoStates(), passed);
    allStagesDone();

    auto progress = Platform::openSettings ("VYR Auto Progress");
    EXPECT_EQ (progress->getValue ("step"), "verify");
    EXPECT_TRUE (progress->getValue ("states").startsWith ("prep=0;device=0;")) << progress->getValue ("states");
    EXPECT_TRUE (progress->getValue ("states").endsWith (";listen=0;verify=0")) << progress->getValue ("states");

    const auto saved = main.assembleSession (false).autoProgress;
    EXPECT_EQ (saved.step, last);
    ASSERT_EQ (saved.states.size(), steps.size());
    for (auto& entry : saved.states)
        EXPECT_EQ (entry.state, 0) << entry.id;

    main.getStageRail()->onAuto();
    EXPECT_TRUE (main.isAutoMode());
    EXPECT_EQ (main.getAutoStep(), last);
    EXPECT_EQ (main.getAutoStates(), passed);
}
