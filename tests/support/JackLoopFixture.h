#pragma once

// A test fixture for pages on the private JACK server of tests/with_jack.sh:
// an AudioEngine with its device open and the test loop client connected to
// the program's two outputs and two inputs. Skips without the server.

#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "tests/support/LoopClient.h"
#include "tests/support/UiTestSupport.h"

#include <cstdlib>
#include <memory>

struct JackLoopFixture : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
            GTEST_SKIP() << "needs the private JACK server of tests/with_jack.sh";
        engine = std::make_unique<AudioEngine>();
        engine->initialiseDevice();
        ASSERT_NE (engine->deviceManager.getCurrentAudioDevice(), nullptr);
        loop = std::make_unique<LoopTest::LoopClient> (2, 2);
        ASSERT_TRUE (loop->isOpen());
        ASSERT_EQ (loop->connectProgram(), 4);
        UiTest::pump (300);   // the new connections take effect
    }

    void TearDown() override
    {
        loop.reset();
        if (engine != nullptr)
            engine->shutdown();
    }

    std::unique_ptr<AudioEngine> engine;
    std::unique_ptr<LoopTest::LoopClient> loop;
};
