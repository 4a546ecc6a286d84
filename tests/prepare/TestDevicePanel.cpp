/*
 * Drives the device page on a fake audio device, so no sound hardware is needed. The fixture
 * resets the stored microphone channel, openDevice gives the engine's device manager a fake type
 * with chosen channel names, and the test then builds the page on that engine. A choice in the
 * microphone box travels by a synchronous notification to ReferenceLevels, its settings file and
 * the engine, and the tests compare these places. ReferenceLevels is shared by the whole process,
 * so a stored channel that a page should start with is set before the page is built. The fake
 * device runs no audio callback; the monitor test hands blocks and timer ticks to the page itself.
 */
#include <gtest/gtest.h>

#include "tests/support/ControlReach.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/UiTestSupport.h"

#include "core/AudioEngine.h"
#include "core/ReferenceLevels.h"
#include "pages/prepare/DevicePanel.h"
#include "widgets/Fonts.h"
#include "widgets/VYRLookAndFeel.h"

#include <vector>

namespace
{
// Korean literals have to go through fromUTF8: juce::String's constructor from a plain char
// pointer expects ASCII.
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

/** A device whose input names are given and whose active inputs are the
    ones the manager asks for. */
class NamedInputsDevice : public juce::AudioIODevice
{
public:
    // The number of names is the number of channels the device has; there is no separate count to
    // keep in step.
    NamedInputsDevice (juce::StringArray names, juce::StringArray outs)
        : juce::AudioIODevice ("fake", "Fake"), inputNames (std::move (names)), outputNames (std::move (outs)) {}

    juce::StringArray getOutputChannelNames() override { return outputNames; }
    juce::StringArray getInputChannelNames() override { return inputNames; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }
    // Rate and buffer size are ignored because the device offers just one of each. The empty
    // string returned is JUCE's sign for success.
    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
    {
        activeIns = ins;
        // Drops requested inputs the device does not have, as real hardware would: with four
        // names, bits 4 to 67 are cleared and bits 0 to 3 stay as asked. The outputs below are
        // kept unmasked.
        activeIns.setRange (inputNames.size(), 64, false);
        activeOuts = outs;
        opened = true;
        return {};
    }
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    // The callback is dropped, so no audio block ever arrives from this device and meter values
    // depend only on what a test feeds in.
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return opened; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::StringArray inputNames, outputNames;
    juce::BigInteger activeIns, activeOuts;
    bool opened = false;
};

// Offers a single device under the name "fake", the name openDevice puts into its setup. The list
// is fixed, so scanning has nothing to do.
class NamedInputsType : public juce::AudioIODeviceType
{
public:
    NamedInputsType (juce::StringArray names, juce::StringArray outs)
        : juce::AudioIODeviceType ("Fake"), inputNames (std::move (names)), outputNames (std::move (outs)) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "fake" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // Each call makes a new, closed device with the same names. Ownership of the raw pointer
    // passes to the caller, as JUCE's device types require.
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        return new NamedInputsDevice (inputNames, outputNames);
    }

private:
    juce::StringArray inputNames, outputNames;
};

// ASSERT_TRUE returns from this helper only: a failed write marks the test as failed, but the test
// carries on after the call.
void writePng (const juce::Image& image, const juce::String& name)
{
    ASSERT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "prepare", name));
}

class DevicePanelTest : public ::testing::Test
{
protected:
    // The stored channel outlives a test, in memory and in the settings file, so both are put back
    // to 0 (input 1) before each one. Channels are stored from zero, while the page's texts count
    // from one.
    DevicePanelTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
        auto& levels = ReferenceLevels::instance();
        levels.micInputChannel = 0;
        levels.save();
    }
    // The default look-and-feel points at the member lnf, so it is cleared here, before the
    // members are destroyed.
    ~DevicePanelTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    // Opens the fake device with the given inputs active (and its first two
    // outputs).
    void openDevice (const juce::StringArray& names, std::initializer_list<int> active,
                     const juce::StringArray& outputs = { "out 1", "out 2" })
    {
        auto& dm = engine.deviceManager;
        // The type has to be registered first, because the manager looks up the name "Fake" among
        // the types it already holds.
        dm.addAudioDeviceType (std::make_unique<NamedInputsType> (names, outputs));
        dm.setCurrentAudioDeviceType ("Fake", false);
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.inputDeviceName = "fake";
        setup.outputDeviceName = "fake";
        setup.sampleRate = 48000.0;
        setup.bufferSize = 512;
        // With these flags left on, the manager would choose the channels itself and ignore the
        // bits set below.
        setup.useDefaultInputChannels = false;
        setup.useDefaultOutputChannels = false;
        setup.outputChannels.setRange (0, 2, true);
        for (int i : active)
            setup.inputChannels.setBit (i);
        // The manager returns an error text, empty on success. As in any void helper, a failing
        // ASSERT leaves openDevice but not the test that called it.
        ASSERT_TRUE (dm.setAudioDeviceSetup (setup, true).isEmpty());
        ASSERT_NE (dm.getCurrentAudioDevice(), nullptr);
    }

    // Reads the box as the user sees it, in row order, so the comparisons check order as well as
    // wording.
    juce::StringArray entries (DevicePanel& page)
    {
        juce::StringArray list;
        for (int i = 0; i < page.micChannelBox.getNumItems(); ++i)
            list.add (page.micChannelBox.getItemText (i));
        return list;
    }

    VYRLookAndFeel lnf;
    AudioEngine engine;
};
} // namespace

TEST_F (DevicePanelTest, ListsTheActiveInputsAndStoresTheChoice)
{
    ReferenceLevels::instance().micInputChannel = 1;   // the microphone on input 2
    openDevice ({ "Input channel 1", "Input channel 2", "Input channel 3", "Input channel 4" }, { 1, 2 });
    DevicePanel page (engine);

    // Active bits 1 and 2 are inputs 2 and 3. Item ids count rows from one and are not input
    // numbers: input 3 is the second row and has id 2. The stored channel 1 is input 2, the first
    // row, hence selected id 1.
    EXPECT_EQ (entries (page), juce::StringArray (u ("2: 입력 2"), u ("3: 입력 3")));
    EXPECT_EQ (page.micChannelBox.getItemId (1), 2);
    EXPECT_TRUE (page.micChannelBox.isEnabled());
    EXPECT_EQ (page.micChannelBox.getSelectedId(), 1);

    // The choice is kept as the device's input number: "3: 입력 3" is input 3.
    page.micChannelBox.setSelectedId (2, juce::sendNotificationSync);
    auto& levels = ReferenceLevels::instance();
    EXPECT_EQ (levels.micInputChannel.load(), 2);
    EXPECT_EQ (engine.micInputChannel.load(), 2);
    // The default of -1 tells a key that was never written from a stored channel.
    EXPECT_EQ (levels.file->getIntValue ("micInputChannel", -1), 2);   // saved
    EXPECT_EQ (page.micChannelBox.getText(), u ("3: 입력 3"));

    // The framework's default names become Korean; others stay as named.
    EXPECT_EQ (DevicePanel::inputEntries ({ "Mic L", "b", "c", "Input channel 4" }, juce::BigInteger (0b1001)),
               juce::StringArray (juce::String ("1: Mic L"), u ("4: 입력 4")));
}

// A stored input must survive being unavailable: the page may mark it in the list, but must not
// move the microphone to another input on its own.
TEST_F (DevicePanelTest, KeepsAStoredInputThatIsSwitchedOffOrMissingAndSaysSo)
{
    auto& levels = ReferenceLevels::instance();
    levels.micInputChannel = 1;
    // Written to the file too, so that the later check of the file expects 1, a value distinct
    // from the 0 the fixture saved.
    levels.save();

    {
        // No device: one disabled placeholder, the stored channel untouched.
        DevicePanel page (engine);
        EXPECT_EQ (entries (page), juce::StringArray ({ u ("(입력 없음)") }));
        EXPECT_FALSE (page.micChannelBox.isEnabled());
        EXPECT_EQ (levels.micInputChannel.load(), 1);
    }

    // Input 2 switched off: it stays the microphone's, marked, and the hint
    // says so; input 4 does not take its place.
    openDevice ({ "Input channel 1", "Input channel 2", "Input channel 3", "Input channel 4" }, { 3 });
    DevicePanel page (engine);
    // The marked row keeps its place by input number, so input 4 is the second row, with id 2.
    EXPECT_EQ (entries (page), juce::StringArray (u ("2: 입력 2 (꺼짐)"), u ("4: 입력 4")));
    EXPECT_EQ (page.micChannelBox.getText(), u ("2: 입력 2 (꺼짐)"));
    EXPECT_TRUE (page.micChannelBox.isEnabled());
    EXPECT_EQ (page.micHint.getText(), u ("입력 2가 꺼져 있습니다 — 장치 페이지에서 켜세요."));
    EXPECT_EQ (levels.micInputChannel.load(), 1);
    EXPECT_EQ (engine.micInputChannel.load(), 1);
    EXPECT_EQ (levels.file->getIntValue ("micInputChannel", -1), 1);

    // Choosing input 4 stores it; the marked entry goes.
    page.micChannelBox.setSelectedId (2, juce::sendNotificationSync);
    // Id 2 was the row of input 4, stored as 3. With the switched-off input no longer stored, one
    // row is left and the box is disabled, as there is nothing to choose between.
    EXPECT_EQ (levels.micInputChannel.load(), 3);
    EXPECT_EQ (entries (page), juce::StringArray ({ u ("4: 입력 4") }));
    EXPECT_FALSE (page.micChannelBox.isEnabled());
    EXPECT_EQ (page.micHint.getText(), u ("장치 목록에서 활성화한 입력만 표시됩니다. 모든 측정 화면이 이 채널을 사용합니다."));

    // An input the device does not have is named as missing.
    levels.micInputChannel = 6;
    // Channel 6 is the seventh input on a device with four. It was written straight into the
    // levels, so the test asks the page to read it again.
    page.refreshInputChannels();
    EXPECT_EQ (entries (page), juce::StringArray (u ("4: 입력 4"), u ("7 (없음)")));
    EXPECT_EQ (page.micChannelBox.getText(), u ("7 (없음)"));
    EXPECT_EQ (page.micHint.getText(), u ("장치에 입력 7번이 없습니다 — 장치 페이지에서 입력을 확인하세요."));
    EXPECT_EQ (engine.micInputChannel.load(), 6);
    page.micChannelBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (levels.micInputChannel.load(), 3);

    // A device change through the manager refreshes the list (the
    // microphone on input 1, among them).
    levels.micInputChannel = 0;
    auto setup = engine.deviceManager.getAudioDeviceSetup();
    setup.inputChannels.clear();
    setup.inputChannels.setBit (0);
    setup.inputChannels.setBit (1);
    engine.deviceManager.setAudioDeviceSetup (setup, true);
    // The manager announces changes through the message loop, so the list may follow only after
    // some pumping. Channel 0 is among the new active inputs; a stored channel outside them would
    // add a marked third row.
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return page.micChannelBox.getNumItems() == 2; }));
    EXPECT_TRUE (page.micChannelBox.isEnabled());
}

// A choice that cannot be saved is used for this run all the same, and the
// hint under the box says so until a later choice is saved.
TEST_F (DevicePanelTest, AChoiceThatCannotBeSavedIsUsedAndSaidSo)
{
    auto& levels = ReferenceLevels::instance();
    levels.micInputChannel = 0;
    ASSERT_TRUE (levels.save());
    const auto settings = levels.file->getFile();
    // Kept to show that a failed save leaves the old file whole, neither cut short nor half
    // written.
    const auto before = settings.loadFileAsString();

    openDevice ({ "Input channel 1", "Input channel 2" }, { 0, 1 });
    DevicePanel page (engine);
    const auto hint = page.micHint.getText();
    {
        // The save has to fail while this limit is in force; the braces lift it before the second
        // choice, which must succeed.
        FileSizeLimit full (64);
        page.micChannelBox.setSelectedId (2, juce::sendNotificationSync);
    }
    EXPECT_EQ (page.micHint.getText(), u ("설정을 저장하지 못했습니다 -- 바뀐 값은 이번 실행 동안만 유지됩니다."));
    EXPECT_EQ (engine.micInputChannel.load(), 1);
    EXPECT_EQ (levels.micInputChannel.load(), 1);
    EXPECT_EQ (settings.loadFileAsString(), before);

    // Going back to id 1 is a real change of selection, so the box notifies and the page saves
    // again; the usual hint returns with that save.
    page.micChannelBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (page.micHint.getText(), hint);
}

TEST_F (DevicePanelTest, LevelBarColours)
{
    // The expected fractions follow (db + 60) / 60, held within 0 to 1: -36 gives 24 / 60 = 0.4
    // and -9 gives 51 / 60 = 0.85, while -90 and 6 land on the ends. The colour changes somewhere
    // between -36 and -15 dB and again between -15 and -9 dB; the exact limits are not pinned
    // here.
    struct Case { float db; float fraction; juce::uint32 colour; };
    const Case cases[] = {
        { -36.0f, 0.4f, 0xff3ddc97 }, { -15.0f, 0.75f, 0xffff9f43 }, { -9.0f, 0.85f, 0xffff5d6c },
        { -90.0f, 0.0f, 0xff3ddc97 }, { 6.0f, 1.0f, 0xffff5d6c },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (DevicePanel::meterFraction (c.db), c.fraction, 1e-6f) << c.db;
        EXPECT_EQ (DevicePanel::meterColour (c.db).getARGB(), c.colour) << c.db;
    }
}

TEST_F (DevicePanelTest, MonitorsTheMainDeviceAndRenders)
{
    openDevice ({ "Input channel 1", "Input channel 2" }, { 0, 1 });
    DevicePanel page (engine);
    page.setLoopbackEnabled (true);
    // Ids in this box are the channel plus one: id 2 is channel 1, which gets the signal below
    // while channel 0 stays silent, so a reading of the wrong input would show.
    page.loopbackChannelBox.setSelectedId (2, juce::sendNotificationSync);

    for (int width : { 1296, 860 })
    {
        page.setBounds (0, 0, width, 682);
        writePng (page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f),
                  "device_" + juce::String (width) + "_off.png");
    }

    // With nothing chosen the monitor reads the main device's input.
    page.toggleLoopbackMonitor();
    ASSERT_TRUE (page.isMonitoring());
    EXPECT_FALSE (page.isUsingLoopbackDevice());
    // One second at the device's 48000 Hz.
    EXPECT_EQ (page.loopbackMeter.getWindowSize(), 48000);
    EXPECT_TRUE (page.loopbackButton.getToggleState());
    EXPECT_EQ (page.loopbackButton.getButtonText(), u ("모니터 중지"));

    // A constant 0.1 has an RMS of 0.1, which is -20 dB. The output starts at 1.0 so that its
    // clearing can be seen.
    std::vector<float> silent (512, 0.0f), signal (512, 0.1f), out0 (512, 1.0f);
    const float* ins[2] = { silent.data(), signal.data() };
    float* outs[1] = { out0.data() };
    // Ten blocks are 5120 samples, about a ninth of the meter's window. The readout must still be
    // -20.0: an average that counted the unfilled rest as silence would give about -29.7.
    for (int b = 0; b < 10; ++b)
        page.audioDeviceIOCallbackWithContext (ins, 2, outs, 1, 512, {});
    EXPECT_EQ (out0[0], 0.0f);   // adds nothing to the output
    // The readout text is refreshed by the timer, called directly so the result does not hang on
    // timing.
    page.timerCallback();
    EXPECT_EQ (page.loopbackReadout.getText(), u ("루프백: -20.0 dBFS"));
    EXPECT_TRUE (Fonts::canDraw (page.loopbackReadout.getFont(), 0xb8e8));   // 루

    // A channel above the device's inputs reads the last one.
    page.loopbackChannelBox.setSelectedId (8, juce::sendNotificationSync);
    // The choice itself is kept as 7, not reduced to the two inputs present.
    EXPECT_EQ (page.loopbackChannel.load(), 7);

    for (int width : { 1296, 860 })
    {
        page.setBounds (0, 0, width, 682);
        writePng (page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f),
                  "device_" + juce::String (width) + "_on.png");
    }

    // Turning the toggle off keeps the monitor; leaving the page stops it.
    page.setLoopbackEnabled (false);
    EXPECT_TRUE (page.isMonitoring());
    EXPECT_FALSE (page.loopbackButton.isEnabled());
    page.stopActivity();
    EXPECT_FALSE (page.isMonitoring());
    EXPECT_FALSE (page.loopbackButton.getToggleState());
    EXPECT_EQ (page.loopbackButton.getButtonText(), u ("루프백 모니터"));
    // The last reading stays, marked as no longer live.
    EXPECT_EQ (page.loopbackReadout.getText(), u ("루프백: 꺼짐 (마지막 -20.0 dBFS)"));
}

// Works the selector's own list by keyboard, then reads the result from the device manager, not
// from the list.
TEST_F (DevicePanelTest, EveryOutputThePagesCanAssignCanBeActive)
{
    // Ticking outputs 3 to 8 in the selector's output list adds each of them;
    // none pushes out one ticked before.
    juce::StringArray outputs;
    for (int i = 1; i <= 8; ++i)
        outputs.add ("out " + juce::String (i));
    openDevice ({ "Input channel 1", "Input channel 2" }, { 0 }, outputs);
    DevicePanel page (engine);
    page.setBounds (0, 0, 1296, 682);

    juce::ListBox* outputList = nullptr;   // the first channel list of the selector lists the outputs
    // A std::function, because a lambda held in auto could not name itself for the recursion. The
    // search goes depth first and ends at the first match.
    std::function<void (juce::Component&)> find = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (outputList != nullptr)
                return;
            // Eight rows single out the output list, since the device has only two inputs; a list
            // without a model has no rows to ask for.
            if (auto* list = dynamic_cast<juce::ListBox*> (child); list != nullptr && list->getModel() != nullptr
                                                                    && list->getModel()->getNumRows() == 8)
                outputList = list;
            else
                find (*child);
        }
    };
    find (*page.deviceSelector);
    ASSERT_NE (outputList, nullptr);

    // Rows 0 and 1 are already active from openDevice, and ticking them again would switch them
    // off. Two plus the six ticked here make the eight expected.
    for (int row = 2; row < 8; ++row)
    {
        // The return key acts on the selected row, so the selection has to come first.
        outputList->selectRow (row);
        outputList->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }
    const auto active = engine.deviceManager.getAudioDeviceSetup().outputChannels;
    EXPECT_EQ (active.countNumberOfSetBits(), 8) << active.toString (2);
}

TEST_F (DevicePanelTest, SelectorRowsStayAboveTheCardsAtEveryPageSize)
{
    // The page at its smallest and at the usual size, in normal and AUTO
    // mode: every control of the device selector can be reached (scrolling
    // the selector where needed) and none lies under the microphone card.
    juce::StringArray outputs;
    for (int i = 1; i <= 8; ++i)
        outputs.add ("out " + juce::String (i));
    openDevice ({ "Input channel 1", "Input channel 2" }, { 0, 1 }, outputs);
    DevicePanel page (engine);

    for (auto size : { juce::Point<int> (956, 482), juce::Point<int> (956, 418), juce::Point<int> (1296, 682),
                       juce::Point<int> (1296, 618) })
    {
        page.setBounds (0, 0, size.x, size.y);
        const auto controls = UiTest::controlsOf (*page.deviceSelector);
        // Guards against an empty or nearly empty list, with which the checks below would pass
        // without testing anything.
        ASSERT_GE (controls.size(), 4u);
        // The page's own two controls join a copy, for the reach check only; the overlap check
        // below stays with the selector's controls.
        std::vector<UiTest::NamedControl> all (controls);
        all.push_back ({ "마이크 입력 채널", &page.micChannelBox });
        all.push_back ({ "루프백 모니터", &page.loopbackButton });
        const auto problems = UiTest::unreachableControls (page, all);
        EXPECT_TRUE (problems.isEmpty()) << size.toString() << ":\n" << problems.joinIntoString ("\n");

        for (const auto& c : controls)
        {
            // Bounds are converted to page coordinates and cut to the viewport, because a row
            // scrolled out of view is not drawn there. For such a row the rectangle is empty and
            // intersects nothing.
            const auto shown = page.getLocalArea (c.component, c.component->getLocalBounds())
                                   .getIntersection (page.selectorViewport.getBounds());
            EXPECT_FALSE (shown.intersects (page.micCard)) << c.name << " at " << size.toString();
        }
        writePng (page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f),
                  "device_" + juce::String (size.x) + "x" + juce::String (size.y) + ".png");
    }
}
