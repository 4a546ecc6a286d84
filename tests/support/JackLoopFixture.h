#pragma once

// Test fixtures for pages on the private JACK server of tests/with_jack.sh,
// both skipped without the server:
// - JackLoopFixture: an AudioEngine with its device open and the test loop
//   client connected to the program's two outputs and two inputs;
// - JackCarFixture: the program's device is the loop client itself, with as
//   many outputs and inputs as the client has paths and returns, some of them
//   switched off as the device page switches them;
// - InterruptionsToPage: the engine's word of a device lost or restarted
//   handed to a page while a test stops its run.

#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "tests/support/LoopClient.h"
#include "tests/support/UiTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <vector>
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

struct JackCarFixture : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
            GTEST_SKIP() << "needs the private JACK server of tests/with_jack.sh";
    }

    void TearDown() override
    {
        if (engine != nullptr)
            engine->shutdown();
        car.reset();
    }

    /** The car: `outputs` paths (the device's outputs) and `inputs` returns
        (its inputs); then the engine, its device opened on the car. */
    void openCar (int outputs, int inputs)
    {
        car = std::make_unique<LoopTest::LoopClient> (outputs, inputs, "vyr-car");
        ASSERT_TRUE (car->isOpen());
        engine = std::make_unique<AudioEngine>();
        engine->initialiseDevice();
        ASSERT_NO_FATAL_FAILURE (switchOn (allOf (inputs), allOf (outputs)));
    }

    /** Switches on these inputs and outputs of the car's device (device
        numbers from 0) and every other off, as the device page does: the
        device starts again with them. */
    void switchOn (std::vector<int> inputsOn, std::vector<int> outputsOn)
    {
        auto setup = engine->deviceManager.getAudioDeviceSetup();
        setup.inputDeviceName = setup.outputDeviceName = "vyr-car";
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        setup.inputChannels.clear();
        for (int k : inputsOn)
            setup.inputChannels.setBit (k);
        setup.outputChannels.clear();
        for (int k : outputsOn)
            setup.outputChannels.setBit (k);
        ASSERT_TRUE (engine->deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
        auto* device = engine->activeDevice();
        ASSERT_NE (device, nullptr);
        ASSERT_EQ (device->getActiveInputChannels(), setup.inputChannels);
        ASSERT_EQ (device->getActiveOutputChannels(), setup.outputChannels);
        UiTest::pump (300);
    }

    /** The outputs (from 1) that carried sound over the next `ms`, as "4". */
    juce::String soundingOver (int ms)
    {
        car->startCapture (48 * ms);
        EXPECT_TRUE (UiTest::pumpUntil ([&] { return car->captureDone(); }, ms + 3000));
        juce::String sounding;
        for (int k = 0; k < (int) car->numPaths(); ++k)
        {
            double sum = 0.0;
            const auto x = car->captured (k);
            for (float v : x)
                sum += (double) v * v;
            if (! x.empty() && std::sqrt (sum / (double) x.size()) > 1.0e-4)
                sounding << (k + 1);
        }
        return sounding;
    }

    static std::vector<int> allOf (int count)
    {
        std::vector<int> all;
        for (int k = 0; k < count; ++k)
            all.push_back (k);
        return all;
    }

    std::unique_ptr<LoopTest::LoopClient> car;
    std::unique_ptr<AudioEngine> engine;
};

/** While it lives, the engine's interruptions go to the page, as the shell
    hands them, and are noted in told; at its end the engine hands them to no
    one and the server runs with its usual 512-sample buffers again. */
struct InterruptionsToPage
{
    template <typename Page>
    InterruptionsToPage (AudioEngine& e, LoopTest::LoopClient& l, Page& page) : engine (e), loop (l)
    {
        engine.onInterrupted = [this, &page] (const juce::String& reason)
        {
            told.add (reason);
            page.deviceInterrupted (reason);
        };
    }
    ~InterruptionsToPage()
    {
        engine.onInterrupted = nullptr;
        loop.setServerBufferSize (512);
        UiTest::pump (500);
    }
    InterruptionsToPage (const InterruptionsToPage&) = delete;
    InterruptionsToPage& operator= (const InterruptionsToPage&) = delete;

    /** The server restarts the device with another buffer size, and the
        engine tells of it. */
    void restartTheDevice()
    {
        ASSERT_TRUE (loop.setServerBufferSize (1024));
        ASSERT_TRUE (UiTest::pumpUntil ([this] { return ! told.isEmpty(); }, 5000));
    }

    AudioEngine& engine;
    LoopTest::LoopClient& loop;
    juce::StringArray told;
};
