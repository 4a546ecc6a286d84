// One VYR per user home: a later start in the same home is refused and
// brings the first forward; a start in another home (another user, or a test
// run beside the user's own VYR) runs on its own.
#include <gtest/gtest.h>

#include "core/Platform.h"
#include "shell/SingleInstance.h"
#include "tests/support/UiTestSupport.h"

#include <cstdlib>

TEST (SingleInstance, OnePerFolderAndALaterStartBringsTheFirstForward)
{
    const auto root = juce::File::createTempFile ("instances");
    const auto home = root.getChildFile ("a"), otherHome = root.getChildFile ("b");

    auto first = std::make_unique<SingleInstance> (home);
    ASSERT_TRUE (first->isPrimary());
    int forward = 0;
    first->onAnotherStart = [&] { ++forward; };

    {
        SingleInstance later (home);
        EXPECT_FALSE (later.isPrimary());
        EXPECT_TRUE (later.askPrimaryToComeForward());
        EXPECT_TRUE (UiTest::pumpUntil ([&] { return forward == 1; }));

        SingleInstance beside (otherHome);
        EXPECT_TRUE (beside.isPrimary());
    }

    // Once the first has gone the next start holds the lock.
    first.reset();
    SingleInstance next (home);
    EXPECT_TRUE (next.isPrimary());
    SingleInstance afterNext (home);
    EXPECT_FALSE (afterNext.isPrimary());

    root.deleteRecursively();
}

TEST (SingleInstance, ScopeFollowsHome)
{
    const juce::String savedHome (std::getenv ("HOME"));
    const auto root = juce::File::createTempFile ("homes");
    const auto homeA = root.getChildFile ("a"), homeB = root.getChildFile ("b");
    homeA.createDirectory();
    homeB.createDirectory();

    setenv ("HOME", homeA.getFullPathName().toRawUTF8(), 1);
    SingleInstance running;
    SingleInstance again;
    setenv ("HOME", homeB.getFullPathName().toRawUTF8(), 1);
    SingleInstance elsewhere;
    setenv ("HOME", savedHome.toRawUTF8(), 1);

    EXPECT_TRUE (running.isPrimary());
    EXPECT_FALSE (again.isPrimary());
    EXPECT_TRUE (elsewhere.isPrimary());
    EXPECT_TRUE (homeA.getChildFile (".config/VYR/instance.lock").existsAsFile());

    root.deleteRecursively();
}
