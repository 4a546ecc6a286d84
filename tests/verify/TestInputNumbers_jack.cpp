// Input N is the device's input N, through a real audio server: the
// program's device is a client of the test's own with three outputs and three
// inputs, each output heard on one input only at its own level, so what a
// page shows tells which input it read. Inputs are switched off as on the
// device page; the device then hands its callbacks the others, packed. The
// impedance page and the oscilloscope read inputs 1 and 2 by those numbers,
// and an input that is switched off gives no figure and is named.
//
// The microphone is a device input too: on a server of the test's own whose
// "system" device has three capture ports, a client plays one tone into the
// program's three inputs at a level of each input's own, so the level a page
// records tells which input it recorded. The microphone stays on the input
// it was chosen on when others are switched on or off and at the next start;
// an input switched off or missing is named and nothing is recorded.
#include <gtest/gtest.h>

#include "core/InputRoute.h"
#include "core/Platform.h"
#include "core/ReferenceLevels.h"
#include "pages/prepare/DevicePanel.h"
#include "pages/prepare/ReferenceLevelPanel.h"
#include "pages/verify/ImpedancePanel.h"
#include "pages/verify/OscilloscopePanel.h"
#include "pages/verify/SoundMeterPanel.h"

#include "tests/support/JackLoopFixture.h"
#include "tests/support/OwnJackServer.h"
#include "tests/support/PageStarts.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WholeCapture.h"
#include "tests/support/AbsolutePeak.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Output k heard on input k alone at these gains: a signal played on every
    output arrives at 0.5, 0.1 and 0.3 times its level on inputs 1, 2, 3. */
constexpr float inputGains[] { 0.5f, 0.1f, 0.3f };

struct ThreeInputCar : JackCarFixture
{
    void SetUp() override
    {
        JackCarFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NO_FATAL_FAILURE (openCar (3, 3));
        for (int k = 0; k < 3; ++k)
        {
            LoopTest::Path p;
            p.gain = inputGains[k];
            p.returns = 1u << k;
            car->setPath (k, p);
        }
        UiTest::pump (200);
    }
};

} // namespace

TEST_F (ThreeInputCar, ImpedanceReadsInputs1And2AndRefusesWhenOneIsSwitchedOff)
{
    // Inputs 1 and 2 on (as the device page allows two): input 1 across the
    // speaker at 0.5, input 2 across R_ref at 0.1, so 50 Ω with 10 Ω.
    ASSERT_NO_FATAL_FAILURE (switchOn ({ 0, 1 }, allOf (3)));
    ImpedancePanel page (*engine);
    ASSERT_TRUE (LoopTest::measureWhole (*car, [&]
    {
        page.startMeasurement();
        return UiTest::pumpUntil ([&] { return ! page.isMeasuring(); }, 15000);
    }, [&] { return page.statusLabel.getText(); }));
    ASSERT_EQ (page.statusLabel.getText(), juce::String::fromUTF8 ("완료"));
    const auto done = page.resultLabel.getText();
    EXPECT_TRUE (done.endsWith ("Z_min = 50.0 Ohm")) << done;
    const auto curve = page.getDisplay().getMagnitudes();
    ASSERT_FALSE (curve.empty());
    EXPECT_FALSE (page.getDisplay().showsEarlier());

    // One of them switched off: the others took its place in the block, so a
    // run read inputs 2 and 3 as the speaker and R_ref ("완료", 3.3 Ω) or
    // inputs 1 and 3 (16.7 Ω). Now no run, the input is named, and the 50 Ω
    // curve stays marked as the earlier one.
    struct Case { std::vector<int> on; int off; };
    for (const auto& c : { Case { { 1, 2 }, 0 }, Case { { 0, 2 }, 1 } })
    {
        SCOPED_TRACE (c.off + 1);
        ASSERT_NO_FATAL_FAILURE (switchOn (c.on, allOf (3)));
        page.startMeasurement();
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page.isMeasuring(); }, 15000));
        EXPECT_EQ (page.statusLabel.getText(), InputRoute::switchedOffText ({ c.off }));
        EXPECT_EQ (page.getDisplay().getMagnitudes(), curve);
        EXPECT_TRUE (page.getDisplay().showsEarlier());
        EXPECT_EQ (page.resultLabel.getText(), ImpedancePanel::earlierResultText (done));
        EXPECT_TRUE (page.measureButton.isEnabled());
    }
}

TEST_F (ThreeInputCar, ScopeChannelsAreInputs1And2AndASwitchedOffOneShowsNothing)
{
    // The generator's 1 kHz sine at 0.5 on every output: input 1 peaks at
    // 0.25, input 2 at 0.05, input 3 at 0.15. An empty frame is no trace.
    struct Case { std::vector<int> on; float peak1, peak2; juce::String said; };
    const Case cases[] {
        { { 0, 1 }, 0.25f, 0.05f, {} },
        { { 1, 2 }, 0.0f, 0.05f, InputRoute::switchedOffText ({ 0 }) },   // was input 2 as CH1, input 3 as CH2
        { { 0, 2 }, 0.25f, 0.0f, InputRoute::switchedOffText ({ 1 }) },   // was input 3 as CH2
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.said);
        ASSERT_NO_FATAL_FAILURE (switchOn (c.on, allOf (3)));
        OscilloscopePanel page (*engine);
        page.setBounds (0, 0, 1296, 682);
        page.timeBox.setSelectedId (3, juce::sendNotificationSync);   // 1 ms/div: 480 samples
        UiTest::click (page.generatorButton);
        UiTest::click (page.startButton);
        const auto& shown = c.peak1 > 0.0f ? page.getLastFrame1() : page.getLastFrame2();
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return shown.size() == 480 && absolutePeak (shown) > 0.04f; }, 10000));
        UiTest::pump (300);

        const auto one = page.getLastFrame1(), two = page.getLastFrame2();
        EXPECT_EQ (one.empty(), c.peak1 == 0.0f) << one.size();
        EXPECT_EQ (two.empty(), c.peak2 == 0.0f) << two.size();
        EXPECT_NEAR (absolutePeak (one), c.peak1, 0.005f);
        EXPECT_NEAR (absolutePeak (two), c.peak2, 0.005f);

        const auto readout = page.readoutLabel.getText();
        if (c.said.isEmpty())
            EXPECT_EQ (readout.indexOf (juce::String::fromUTF8 ("꺼져")), -1) << readout;
        else
            EXPECT_TRUE (readout.endsWith (c.said)) << readout;
        // Channel 1's figures only from input 1.
        EXPECT_EQ (readout.startsWith ("CH1: Vpp=0.500"), c.peak1 > 0.0f) << readout;
        page.stopActivity();
    }
}

namespace
{
/** The tone's level on inputs 1, 2 and 3. */
constexpr float micLevels[] { 0.05f, 0.25f, 0.125f };

juce::String u (const char* text) { return juce::String::fromUTF8 (text); }

juce::StringArray itemsOf (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    return items;
}

/** The page starts that record the microphone (PageStarts::table). */
bool recordsTheMicrophone (const juce::String& start)
{
    for (const char* other : { "device: loopback monitor", "reference level: reference", "crossover preview",
                               "spectrogram: pink noise", "imaging: a band's", "dashboard points", "oscilloscope",
                               "impedance" })
        if (start.startsWith (other))
            return false;
    return true;
}

struct ThreeCaptureSystem : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
            GTEST_SKIP() << "needs the private JACK server of tests/with_jack.sh";
        wrapperServer = std::getenv ("JACK_DEFAULT_SERVER");
        server = std::make_unique<LoopTest::OwnJackServer> (juce::String(), 3, 2);
        ASSERT_TRUE (server->running);

        PageStarts::useDefaultSettings();
        ASSERT_TRUE (levels().save());
        ASSERT_NO_FATAL_FAILURE (startProgram());
    }

    void TearDown() override
    {
        if (engine != nullptr)
            engine->shutdown();
        engine.reset();
        mic.reset();
        server.reset();
        if (wrapperServer.isNotEmpty())
            setenv ("JACK_DEFAULT_SERVER", wrapperServer.toRawUTF8(), 1);
    }

    static ReferenceLevels& levels() { return ReferenceLevels::instance(); }

    /** The program starts: its engine opens the default device ("system",
        three inputs), and the tone reaches the program's inputs. */
    void startProgram()
    {
        engine = std::make_unique<AudioEngine>();
        engine->initialiseDevice();
        ASSERT_NE (engine->activeDevice(), nullptr);
        ASSERT_EQ (engine->activeDevice()->getInputChannelNames().size(), 3);
        if (mic == nullptr)
        {
            mic = std::make_unique<LoopTest::LoopClient> (0, 3, "vyr-mic");
            ASSERT_TRUE (mic->isOpen());
            double phase = 0.0;
            mic->setCabin ([phase]() mutable
            {
                phase += 2.0 * juce::MathConstants<double>::pi * 997.0 / 48000.0;
                return (float) std::sin (phase);
            }, 0b111u, { std::begin (micLevels), std::end (micLevels) });
        }
        ASSERT_EQ (mic->connectProgram(), 3);
        UiTest::pump (300);
    }

    /** Switches on these inputs (device numbers from 0) and every other off,
        as the device page does; the tone is connected again. */
    void switchOn (const std::vector<int>& inputs)
    {
        auto setup = engine->deviceManager.getAudioDeviceSetup();
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        for (int k : inputs)
            setup.inputChannels.setBit (k);
        ASSERT_TRUE (engine->deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
        ASSERT_NE (engine->activeDevice(), nullptr);
        ASSERT_EQ (engine->activeDevice()->getActiveInputChannels(), setup.inputChannels);
        ASSERT_EQ (mic->connectProgram(), 3);
        UiTest::pump (300);
    }

    /** The input (from 1) whose tone the engine's own analysis records, by
        its level; 0 for nothing, −1 for a level of no input. */
    int recordedInput()
    {
        engine->inputPeak.exchange (0.0f);
        UiTest::pump (400);
        const float peak = engine->inputPeak.exchange (0.0f);
        if (peak < 1.0e-4f)
            return 0;
        for (int k = 0; k < 3; ++k)
            if (std::abs (peak - micLevels[k]) < 0.02f * micLevels[k])
                return k + 1;
        ADD_FAILURE() << "peak " << peak;
        return -1;
    }

    juce::String wrapperServer;
    std::unique_ptr<LoopTest::OwnJackServer> server;
    std::unique_ptr<LoopTest::LoopClient> mic;
    std::unique_ptr<AudioEngine> engine;
};
} // namespace

TEST_F (ThreeCaptureSystem, TheMicrophoneStaysOnItsInputWhileOthersAreSwitchedOnAndNamedOnTheSoundMeter)
{
    // Inputs 1 and 2 on, as the device opens; the microphone on input 2.
    DevicePanel device (*engine);
    ASSERT_EQ (itemsOf (device.micChannelBox), juce::StringArray ("1: capture_1", "2: capture_2"));
    device.micChannelBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (levels().micInputChannel.load(), 1);
    EXPECT_EQ (recordedInput(), 2);

    // capture_3 switched on: two inputs at most, so input 1 goes. The
    // microphone is still input 2, for the device page and for what is
    // recorded (it was "3: capture_3", and input 3 was recorded).
    ASSERT_NO_FATAL_FAILURE (switchOn ({ 1, 2 }));
    EXPECT_EQ (itemsOf (device.micChannelBox), juce::StringArray ("2: capture_2", "3: capture_3"));
    EXPECT_EQ (device.micChannelBox.getText(), "2: capture_2");
    EXPECT_EQ (levels().micInputChannel.load(), 1);
    EXPECT_EQ (engine->micInputChannel.load(), 1);
    EXPECT_EQ (recordedInput(), 2);

    // The sound meter names the inputs as the device page does ("M:2" was
    // device input 3); what it measures on is what the device page shows.
    SoundMeterPanel meter (*engine);
    meter.weightingBox.setSelectedId (1, juce::sendNotificationSync);   // Z
    EXPECT_EQ (itemsOf (meter.measurementInputBox), juce::StringArray ("M:2: capture_2", "M:3: capture_3"));
    EXPECT_EQ (meter.measurementInputBox.getText(), "M:2: capture_2");
    EXPECT_EQ (itemsOf (meter.referenceInputBox), juce::StringArray ("R:2: capture_2", "R:3: capture_3"));
    EXPECT_TRUE (meter.measurementInputBox.isEnabled());

    // So does the reference level page, which records input 2.
    {
        ReferenceLevelPanel reference (*engine);
        reference.startMonitor();
        ASSERT_TRUE (reference.isMonitorRunning());
        UiTest::pump (1200);
        reference.timerCallback();
        EXPECT_TRUE (reference.inputReadout.getText().contains (u ("    마이크 2: capture_2"))) << reference.inputReadout.getText();
        EXPECT_NEAR (reference.inputRmsDb.load(), 20.0f * std::log10 (micLevels[1] / std::sqrt (2.0f)), 0.3f);
        reference.stopActivity();
    }

    struct Case { int item; int input; };
    for (const auto& c : { Case { 2, 3 }, Case { 1, 2 } })
    {
        SCOPED_TRACE (c.input);
        meter.measurementInputBox.setSelectedId (c.item, juce::sendNotificationSync);
        EXPECT_EQ (levels().micInputChannel.load(), c.input - 1);
        device.refreshInputChannels();
        EXPECT_EQ (device.micChannelBox.getText(), juce::String (c.input) + ": capture_" + juce::String (c.input));
        EXPECT_EQ (recordedInput(), c.input);
        ASSERT_TRUE (meter.isRunning());
        UiTest::pump (300);   // a reading of the last 50 ms every 66 ms
        // A sine of amplitude a reads 20·log10 (a/√2) dB(Z).
        EXPECT_NEAR (meter.currentLevelDb, 20.0f * std::log10 (micLevels[c.input - 1] / std::sqrt (2.0f)), 0.3f);
    }
}

TEST_F (ThreeCaptureSystem, AMicrophoneInputSwitchedOffOrMissingIsNamedAndNothingIsRecorded)
{
    DevicePanel device (*engine);
    device.micChannelBox.setSelectedId (2, juce::sendNotificationSync);   // "2: capture_2"
    ASSERT_EQ (levels().micInputChannel.load(), 1);

    // Input 2 switched off: input 1 does not take its place (the box
    // became "1: capture_1" and input 1 was recorded).
    ASSERT_NO_FATAL_FAILURE (switchOn ({ 0 }));
    const auto off = InputRoute::switchedOffText ({ 1 });
    EXPECT_EQ (off, u ("입력 2가 꺼져 있습니다 — 장치 페이지에서 켜세요."));
    EXPECT_EQ (device.micChannelBox.getText(), u ("2: capture_2 (꺼짐)"));
    EXPECT_EQ (device.micHint.getText(), off);
    EXPECT_EQ (levels().micInputChannel.load(), 1);
    EXPECT_EQ (engine->micProblem(), off);
    EXPECT_EQ (recordedInput(), 0);

    // Every page that records the microphone says so and does not run.
    for (const auto& row : PageStarts::table())
    {
        if (! recordsTheMicrophone (row.name))
            continue;
        SCOPED_TRACE (row.name);
        auto page = row.make (*engine);
        row.start (*page);
        EXPECT_FALSE (row.showsRunning (*page));
        EXPECT_EQ (row.line (*page), row.prefix + off);
    }

    // A device without the stored input: named as missing, nothing recorded.
    levels().micInputChannel = 5;
    engine->micInputChannel = 5;
    device.refreshInputChannels();
    EXPECT_EQ (device.micChannelBox.getText(), u ("6 (없음)"));
    EXPECT_EQ (device.micHint.getText(), InputRoute::missingText (5));
    EXPECT_EQ (InputRoute::missingText (5), u ("장치에 입력 6번이 없습니다 — 장치 페이지에서 입력을 확인하세요."));
    EXPECT_EQ (recordedInput(), 0);
    {
        SoundMeterPanel meter (*engine);
        EXPECT_FALSE (meter.isRunning());
        EXPECT_EQ (meter.statusLabel.getText(), InputRoute::missingText (5));
    }

    // Back on input 2, switched on again: recorded, and the pages run.
    levels().micInputChannel = 1;
    engine->micInputChannel = 1;
    ASSERT_NO_FATAL_FAILURE (switchOn ({ 0, 1 }));
    EXPECT_EQ (device.micChannelBox.getText(), "2: capture_2");
    EXPECT_EQ (device.micHint.getText().indexOf (u ("꺼져")), -1);
    EXPECT_EQ (recordedInput(), 2);
    SoundMeterPanel meter (*engine);
    EXPECT_TRUE (meter.isRunning());
}

TEST_F (ThreeCaptureSystem, AtTheNextStartTheDeviceOpensWithTheMicrophonesInputOn)
{
    // Inputs 2 and 3 on, the microphone on "3: capture_3": stored as input 3.
    ASSERT_NO_FATAL_FAILURE (switchOn ({ 1, 2 }));
    {
        DevicePanel device (*engine);
        ASSERT_EQ (itemsOf (device.micChannelBox), juce::StringArray (u ("1: capture_1 (꺼짐)"), "2: capture_2", "3: capture_3"));
        device.micChannelBox.setSelectedId (3, juce::sendNotificationSync);
    }
    EXPECT_EQ (levels().micInputChannel.load(), 2);
    EXPECT_EQ (ReferenceLevels (Platform::openSettings (ReferenceLevels::settingsName)).micInputChannel.load(), 2);
    EXPECT_EQ (recordedInput(), 3);

    // The next start: the device opens with input 3 on (in place of input
    // 1; it opened with inputs 1 and 2 and input 2 was recorded).
    engine->shutdown();
    engine.reset();
    ASSERT_NO_FATAL_FAILURE (startProgram());
    const auto on = engine->activeDevice()->getActiveInputChannels();
    EXPECT_TRUE (on[2]);
    EXPECT_EQ (on.countNumberOfSetBits(), 2);
    DevicePanel device (*engine);
    EXPECT_EQ (device.micChannelBox.getText(), "3: capture_3");
    EXPECT_EQ (recordedInput(), 3);
}
