/*
 * Offers the main device's active inputs as the microphone choice, hands that choice to
 * ReferenceLevels and the engine, and meters a loopback input. The microphone list is rebuilt
 * whenever the engine's device manager reports a change. While the monitor runs, the audio
 * callback fills loopbackMeter and tells inputWatchdog of arriving blocks, and a timer on the
 * message thread reads both to update the readout and the level bar. Which of the two callback
 * registrations is added decides whether the main or the separate loopback device feeds the meter,
 * and stopping undoes that same one.
 */
#include "pages/prepare/DevicePanel.h"

#include "core/AudioEngine.h"
#include "core/InputRoute.h"
#include "core/ReferenceLevels.h"
#include "core/Utf8.h"
#include "widgets/CardFrame.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>

namespace
{
constexpr juce::uint32 outlineColour = VYRLookAndFeel::frame;

const char* const micHintText = "장치 목록에서 활성화한 입력만 표시됩니다. 모든 측정 화면이 이 채널을 사용합니다.";

const char* const noDeviceText = "오디오 장치를 찾지 못했습니다. 오디오 인터페이스에서 JACK 서버를 시작하세요 (README 참고).\n"
                                 "서버가 뜬 뒤 측정을 시작하면 장치가 열립니다.";
constexpr int noticeHeight = 56;

void paintCard (juce::Graphics& g, juce::Rectangle<int> card, int titleHeight, const juce::String& title)
{
    drawCardFrame (g, card.toFloat(), 16.0f, VYRLookAndFeel::popupBackground, outlineColour);
    g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText (title, card.reduced (14, 4).withHeight (titleHeight), juce::Justification::centredLeft);
}
} // namespace

// loopbackRun is given loopbackButton, and deviceNotice the address of loopbackReadout. The class
// declares both widgets ahead of their users, so they are built first and destroyed last; keep
// that order in the header.
DevicePanel::DevicePanel (AudioEngine& e)
    : engine (e),
      loopbackRun (loopbackButton, utf8 ("루프백 모니터"), utf8 ("모니터 중지"),
                   [this] { startLoopbackMonitor(); }, [this] { stopLoopbackMonitor(); }),
      mainDeviceCallback (e.deviceManager, *this),
      loopbackDeviceCallback (loopbackDeviceManager, *this),
      deviceNotice (e, &loopbackReadout)
{
    // Up to eight outputs, as many as the pages can assign a channel to.
    deviceSelector = std::make_unique<juce::AudioDeviceSelectorComponent> (engine.deviceManager, 0, 2, 0, 8,
                                                                           false, false, false, false);
    // The false leaves ownership with deviceSelector, so the viewport does not delete the
    // selector.
    selectorViewport.setViewedComponent (deviceSelector.get(), false);
    selectorViewport.setScrollBarsShown (true, false);
    selectorViewport.setScrollBarThickness (8);
    addAndMakeVisible (selectorViewport);

    noDeviceNotice.setText (utf8 (noDeviceText), juce::dontSendNotification);
    noDeviceNotice.setFont (juce::Font (14.0f, juce::Font::bold));
    noDeviceNotice.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::caution));
    noDeviceNotice.setJustificationType (juce::Justification::centredLeft);
    noDeviceNotice.setMinimumHorizontalScale (1.0f);
    // Added hidden; refreshInputChannels() shows it when it finds no open device.
    addChildComponent (noDeviceNotice);

    micChannelLabel.setText (utf8 ("마이크 입력 채널"), juce::dontSendNotification);
    micChannelLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    addAndMakeVisible (micChannelLabel);

    micChannelBox.onChange = [this] { storeMicChannel(); };
    addAndMakeVisible (micChannelBox);

    micHint.setText (utf8 (micHintText), juce::dontSendNotification);
    micHint.setFont (juce::Font (12.0f));
    micHint.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    addAndMakeVisible (micHint);

    loopbackToggle.setButtonText (utf8 ("루프백 사용 (레벨 모니터)"));
    loopbackToggle.setColour (juce::ToggleButton::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    loopbackToggle.onClick = [this] { setLoopbackEnabled (loopbackToggle.getToggleState()); };
    addAndMakeVisible (loopbackToggle);

    loopbackDeviceBox.onChange = [this] { restartLoopbackMonitor(); };
    loopbackDeviceBox.setEnabled (false);
    addAndMakeVisible (loopbackDeviceBox);

    // Ids run from 1 because a JUCE combo box uses id 0 for "nothing selected";
    // setLoopbackChannel() takes the 1 off again.
    for (int i = 1; i <= 8; ++i)
        loopbackChannelBox.addItem (utf8 ("채널 ") + juce::String (i), i);
    loopbackChannelBox.setSelectedId (1, juce::dontSendNotification);
    loopbackChannelBox.onChange = [this] { setLoopbackChannel(); };
    loopbackChannelBox.setEnabled (false);
    addAndMakeVisible (loopbackChannelBox);

    loopbackButton.setEnabled (false);
    addAndMakeVisible (loopbackButton);

    loopbackHint.setText (utf8 ("루프백은 재생 신호를 디지털로 되받아 여기에 레벨을 보여줍니다.\n"
                                "JACK 연결로 만들기: 이 프로그램의 출력 포트 out_1을 입력 포트 in_1에 잇습니다 (jack_connect 등)."),
                          juce::dontSendNotification);
    loopbackHint.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    loopbackHint.setJustificationType (juce::Justification::topLeft);
    loopbackHint.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (loopbackHint);

    loopbackReadout.setText (utf8 ("루프백: -- dBFS"), juce::dontSendNotification);
    loopbackReadout.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::accent));
    loopbackReadout.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::bold));
    addAndMakeVisible (loopbackReadout);

    // Has to come after the selector and the labels are set up, because it can run resized(),
    // which uses deviceSelector.
    refreshInputChannels();
    engine.deviceManager.addChangeListener (this);

    // Id 1 stands for the main device, and device name i gets id i + 2, so the first name has id
    // 2. startLoopbackMonitor() relies on this split. An empty name is left out without shifting
    // the ids of the others.
    loopbackDeviceBox.addItem (utf8 ("(루프백 장치 선택)"), 1);
    if (engine.deviceManager.getCurrentAudioDevice() != nullptr)
        if (auto* type = engine.deviceManager.getCurrentDeviceTypeObject())
        {
            const auto names = type->getDeviceNames (true);
            for (int i = 0; i < names.size(); ++i)
                if (names[i].isNotEmpty())
                    loopbackDeviceBox.addItem (names[i], i + 2);
        }
}

DevicePanel::~DevicePanel()
{
    // The viewport lets go of the selector, the listener is removed and a running monitor is
    // stopped while all members still exist, so that no callback reaches a half-destroyed panel.
    selectorViewport.setViewedComponent (nullptr, false);
    engine.deviceManager.removeChangeListener (this);
    if (isMonitoring())
        stopLoopbackMonitor();
    loopbackDeviceManager.closeAudioDevice();
}

//==============================================================================
juce::StringArray DevicePanel::inputEntries (const juce::StringArray& names, const juce::BigInteger& active)
{
    juce::StringArray entries;
    // The highest bit is -1 when no input is active, so the loop does not run and the list comes
    // back empty.
    const int highest = active.getHighestBit();
    for (int i = 0; i <= highest; ++i)
        if (active[i])
            entries.add (InputRoute::entryText (i, names));
    return entries;
}

// Rebuilds the box around the stored input and never puts another in its place. The box is changed
// without notifications throughout: its onChange is storeMicChannel(), which saves and then calls
// this method again.
void DevicePanel::refreshInputChannels()
{
    auto& levels = ReferenceLevels::instance();
    const int stored = levels.micInputChannel.load();

    auto* device = engine.deviceManager.getCurrentAudioDevice();

    // Lays out again only when the notice appears or goes, since that changes the height left for
    // the selector.
    if (noDeviceNotice.isVisible() != (device == nullptr))
    {
        noDeviceNotice.setVisible (device == nullptr);
        resized();
        repaint();
    }

    micChannelBox.clear (juce::dontSendNotification);
    micInputs.clear();
    // The microphone's input stays what it is: the engine keeps it too.
    engine.micInputChannel.store (stored);

    // The placeholder gets id 1 while micInputs stays empty, so storeMicChannel() finds that id
    // out of range and saves nothing.
    if (device == nullptr || device->getActiveInputChannels().isZero())
    {
        micChannelBox.addItem (utf8 ("(입력 없음)"), 1);
        micChannelBox.setSelectedId (1, juce::dontSendNotification);
        micChannelBox.setEnabled (false);
        micChannelChoice = 0;
        showMicProblem ({});
        return;
    }

    // The switched-on inputs in device order; the chosen one among them
    // even when it is off or missing, marked so.
    const auto names = device->getInputChannelNames();
    const auto active = device->getActiveInputChannels();
    const auto problem = engine.micProblem();
    // The upper bound includes stored, so the loop also reaches a choice beyond the last active
    // input. With inputs 0 and 2 active and 5 stored, micInputs becomes 0, 2, 5.
    for (int i = 0; i <= std::max (active.getHighestBit(), stored); ++i)
        if (active[i] || i == stored)
            micInputs.push_back (i);

    for (size_t k = 0; k < micInputs.size(); ++k)
    {
        const int input = micInputs[k];
        auto text = InputRoute::entryText (input, names);
        // A number the device still has a name for is an input switched off; one past the end of
        // the names is an input this device does not have.
        if (input == stored && problem.isNotEmpty())
            text << (input < names.size() ? utf8 (" (꺼짐)") : utf8 (" (없음)"));
        micChannelBox.addItem (text, (int) k + 1);
    }
    // With a single entry there is nothing to choose between.
    micChannelBox.setEnabled (micInputs.size() > 1);

    // Turns the input number back into an entry id: with micInputs 0, 2, 5 and 5 stored, the
    // position is 2 and the id 3.
    const auto at = std::find (micInputs.begin(), micInputs.end(), stored);
    micChannelChoice = (int) (at - micInputs.begin()) + 1;
    micChannelBox.setSelectedId (micChannelChoice, juce::dontSendNotification);
    showMicProblem (problem);
}

void DevicePanel::showMicProblem (const juce::String& problem)
{
    // The hint says why the chosen input records nothing, until it is there;
    // a choice that could not be saved says that instead while it stands.
    if (problem.isNotEmpty())
    {
        micHint.setText (problem, juce::dontSendNotification);
        micHint.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::caution));
    }
    else if (micHint.getText() != utf8 (ReferenceLevels::notSavedText))
    {
        micHint.setText (utf8 (micHintText), juce::dontSendNotification);
        micHint.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    }
}

// The hint is written before the list is rebuilt because showMicProblem() reads it back. An empty
// text gives way to the usual hint, the not-saved text is left standing, and a problem with the
// chosen input replaces either.
void DevicePanel::storeMicChannel()
{
    micChannelChoice = micChannelBox.getSelectedId();
    if (micChannelChoice < 1 || micChannelChoice > (int) micInputs.size())
        return;   // the placeholder of no input
    const int channel = micInputs[(size_t) micChannelChoice - 1];
    auto& levels = ReferenceLevels::instance();
    levels.micInputChannel = channel;
    engine.micInputChannel = channel;
    // A channel that could not be saved is still used for this run; the hint
    // under the box says so until a later choice is saved.
    micHint.setText (levels.save() ? juce::String() : utf8 (ReferenceLevels::notSavedText), juce::dontSendNotification);
    micHint.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    // An entry that stood for an input switched off goes once another is chosen.
    refreshInputChannels();
}

// JUCE delivers change messages on the message thread, so the box can be rebuilt right here.
void DevicePanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshInputChannels();
}

//==============================================================================
void DevicePanel::setLoopbackEnabled (bool enabled)
{
    loopbackEnabled = enabled;
    loopbackDeviceBox.setEnabled (enabled);
    loopbackChannelBox.setEnabled (enabled);
    loopbackButton.setEnabled (enabled);
}

void DevicePanel::setLoopbackChannel()
{
    // Ids 1 to 8 become inputs 0 to 7, and an empty selection (id 0, giving -1) is held at 0. The
    // value is atomic because the audio callback loads it for each block, so a new channel takes
    // effect without a restart of the monitor.
    loopbackChannel.store (juce::jlimit (0, 7, loopbackChannelBox.getSelectedId() - 1));
}

void DevicePanel::restartLoopbackMonitor()
{
    loopbackRun.restart();
}

void DevicePanel::toggleLoopbackMonitor()
{
    loopbackRun.toggle();
}

// Ends in one of two states: callback added, watchdog armed, toggle on and timer running, or the
// toggle set back to off with the reason shown. A call while the monitor runs changes nothing.
void DevicePanel::startLoopbackMonitor()
{
    if (isMonitoring())
        return;

    const int choice = loopbackDeviceBox.getSelectedId();
    deviceNotice.clear();

    // No callback can push into the meter here.
    loopbackMeter.clear();

    // Covers the first entry (id 1) as well as an empty selection (id 0); both mean the main
    // device.
    if (choice < 2)
    {
        // Registered with no device open, the monitor would wait for ever.
        if (! engine.ensureDevice())
        {
            deviceNotice.show (utf8 ("루프백: ") + engine.missingDeviceText());
            loopbackRun.setRunning (false);
            return;
        }
        mainDeviceCallback.set (true);
    }
    else
    {
        const auto name = loopbackDeviceBox.getText();
        auto error = loopbackDeviceManager.initialise (2, 0, nullptr, false, name);

        // On Linux a failed open can come back with an empty error, and a
        // name the framework does not find makes it open the default device
        // instead: either counts as a failure, named by the device.
        if (error.isEmpty()
            && (loopbackDeviceManager.getCurrentAudioDevice() == nullptr
                || loopbackDeviceManager.getAudioDeviceSetup().inputDeviceName != name))
            error = name;

        if (error.isNotEmpty())
        {
            // The failed attempt may have opened a different device, which must not stay open.
            loopbackDeviceManager.closeAudioDevice();
            loopbackReadout.setText (utf8 ("루프백: 열 수 없음 ") + error, juce::dontSendNotification);
            // The run toggle flipped itself on the click: nothing runs, so it shows off.
            loopbackRun.setRunning (false);
            return;
        }

        // Added only once the open device is known to be the chosen one. From here
        // isUsingLoopbackDevice() is true, which is how stopLoopbackMonitor() knows what to undo.
        loopbackDeviceCallback.set (true);
    }

    // Armed before the timer starts, because timerCallback() stops the monitor as soon as it finds
    // the watchdog expired.
    inputWatchdog.armStream();
    loopbackRun.setRunning (true);
    // 66 ms gives about 15 readings a second.
    startTimer (66);
}

void DevicePanel::stopLoopbackMonitor()
{
    if (isUsingLoopbackDevice())
    {
        // The callback comes off before its device is closed. This also turns
        // isUsingLoopbackDevice() false, so the branch has to be chosen before it.
        loopbackDeviceCallback.set (false);
        loopbackDeviceManager.closeAudioDevice();
    }
    else
    {
        mainDeviceCallback.set (false);
    }

    stopTimer();
    loopbackRun.setRunning (false);

    // The last reading stays, marked as no longer live.
    const float last = loopbackMeter.getLevelDb();
    // Only a level above -120 dB counts as a reading worth keeping: -23.4 stays on show as the
    // last value, while anything at or below the limit leaves just the "off" text.
    loopbackReadout.setText (last > -120.0f ? utf8 ("루프백: 꺼짐 (마지막 ") + juce::String (last, 1) + " dBFS)"
                                            : utf8 ("루프백: 꺼짐"),
                             juce::dontSendNotification);
    // Removes the level bar, which paint() draws only while the monitor runs.
    repaint();
}

void DevicePanel::stopActivity()
{
    if (isMonitoring())
        stopLoopbackMonitor();
}

// Returns true only when the loss of the main device stopped this monitor; a monitor on the
// loopback device is left alone.
bool DevicePanel::deviceInterrupted (const juce::String& reason)
{
    // A restart of the main device keeps the monitor (it is prepared again);
    // a device gone stops it.
    if (! isMonitoring() || isUsingLoopbackDevice() || engine.activeDevice() != nullptr)
        return false;
    // Stopping writes its own text to the readout, so the reason is shown after it and not before.
    stopLoopbackMonitor();
    deviceNotice.show (utf8 ("루프백: ") + reason);
    return true;
}

//==============================================================================
void DevicePanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // JUCE calls this before the first block and again after a device restart, so the meter is
    // prepared for the settings in force, whichever of the two devices calls.
    loopbackMeter.prepare (device);
}

void DevicePanel::audioDeviceError (const juce::String&)
{
    // The loopback device failed or went away: the monitor stops on the
    // message thread and names it (the main device's loss comes through
    // deviceInterrupted).
    juce::Component::SafePointer<DevicePanel> safe (this);
    // The error may be reported off the message thread, where labels and timers must not be
    // touched. The safe pointer turns null if the panel is deleted before the posted call runs.
    juce::MessageManager::callAsync ([safe]
    {
        // By the time this runs, the monitor may have been stopped or started again on the main
        // device, so both conditions are checked anew.
        if (safe == nullptr || ! safe->isMonitoring() || ! safe->isUsingLoopbackDevice())
            return;
        auto* device = safe->loopbackDeviceManager.getCurrentAudioDevice();
        // The name is taken first because stopping closes the device it comes from.
        const auto name = device != nullptr ? device->getName() : juce::String();
        safe->stopLoopbackMonitor();
        safe->deviceNotice.show (utf8 ("루프백: ") + AudioEngine::vanishedText (name));
    });
}

void DevicePanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                    float* const* outputs, int numOutputs,
                                                    int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // Runs on the audio thread and touches only the meter, the atomic channel number and the
    // watchdog. A null result is not reported as an arrived block, so a running device that yields
    // no input still ends in the time-out.
    if (loopbackMeter.process (inputs, numInputs, outputs, numOutputs, numSamples, loopbackChannel.load()) != nullptr)
        inputWatchdog.blockArrived();
}

void DevicePanel::timerCallback()
{
    // Checked before the readout is updated, and followed by a return, so that a level does not
    // overwrite the message.
    if (inputWatchdog.expired())
    {
        stopLoopbackMonitor();
        deviceNotice.show (utf8 ("루프백: 입력이 들어오지 않아 모니터를 멈췄습니다 — 오디오 장치와 입력 연결을 확인하세요."));
        return;
    }

    loopbackReadout.setText (utf8 ("루프백: ") + juce::String (loopbackMeter.getLevelDb(), 1) + " dBFS",
                             juce::dontSendNotification);
    repaint();
}

//==============================================================================
float DevicePanel::meterFraction (float levelDb)
{
    // Maps -60 to 0 dB onto 0 to 1 and holds levels outside at the ends: -30 dB gives 0.5.
    return juce::jlimit (0.0f, 1.0f, (levelDb + 60.0f) / 60.0f);
}

juce::Colour DevicePanel::meterColour (float levelDb)
{
    const float q = meterFraction (levelDb);
    // The limits lie at about -24 dB (36 / 60 = 0.6) and -9 dB (51 / 60 = 0.85).
    return juce::Colour (q < 0.6f ? VYRLookAndFeel::switchOn : q < 0.85f ? VYRLookAndFeel::caution : VYRLookAndFeel::alert);
}

void DevicePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));

    // The rectangle is set in resized() and is empty while the notice is hidden.
    if (! noticeCard.isEmpty())
        drawCardFrame (g, noticeCard.toFloat(), 12.0f, VYRLookAndFeel::popupBackground, VYRLookAndFeel::caution);

    paintCard (g, micCard, 18, utf8 ("측정 마이크"));

    const auto loopCard = getLocalBounds().removeFromBottom (200).reduced (6);
    paintCard (g, loopCard, 28, utf8 ("루프백 설정 (레벨 모니터)"));

    if (isMonitoring())
    {
        // Placed right under the readout: resized() starts the loopback area 201 pixels above the
        // bottom, its rows take 146 and the readout 20, which ends 35 above the bottom, and the
        // bar begins at 34. Changing a row height there means moving the bar here.
        const auto bar = juce::Rectangle<int> (16, getHeight() - 34, std::max (0, getWidth() - 32), 20).toFloat();
        g.setColour (juce::Colour (VYRLookAndFeel::controlFace));
        g.fillRoundedRectangle (bar, 8.0f);

        const float level = loopbackMeter.getLevelDb();
        const auto inner = bar.reduced (2.0f);
        const float width = inner.getWidth() * meterFraction (level);
        // A level at or below -60 dB has no width, so only the empty track is drawn.
        if (width > 0.0f)
        {
            g.setColour (meterColour (level));
            g.fillRoundedRectangle (inner.withWidth (width), 6.0f);
        }

        g.setColour (juce::Colour (outlineColour));
        g.drawRoundedRectangle (bar, 8.0f, 1.0f);
    }
}

void DevicePanel::resized()
{
    auto area = getLocalBounds().reduced (6);

    // The two cards take their fixed heights from the bottom first; the notice and the selector
    // share what is left.
    auto loopArea = area.removeFromBottom (195);
    auto micArea = area.removeFromBottom (88);
    noticeCard = {};
    if (noDeviceNotice.isVisible())
    {
        // Held to the remaining height so that a low window gives a smaller notice and not one
        // that overlaps the cards.
        noticeCard = area.removeFromTop (std::min (noticeHeight, area.getHeight()));
        noDeviceNotice.setBounds (noticeCard.reduced (14, 4));
        area.removeFromTop (std::min (6, area.getHeight()));
    }
    // The selector takes the height its rows need (it sizes itself to them)
    // and scrolls inside the space above the cards.
    selectorViewport.setBounds (area);
    // Leaves the scroll bar's width free: an area 600 wide gives the selector 592, so nothing runs
    // under the bar. The selector's current height is passed back, at least 1.
    deviceSelector->setSize (std::max (0, area.getWidth() - selectorViewport.getScrollBarThickness()),
                             std::max (1, deviceSelector->getHeight()));

    // 88 less 5 at each end makes a card 78 high, and 4 more at each end leaves 70 for the title's
    // 18, the row's 30 and the hint's 18.
    micCard = micArea.reduced (0, 5);
    {
        auto inner = micCard.reduced (14, 4);
        inner.removeFromTop (18);
        auto row = inner.removeFromTop (30);
        micChannelLabel.setBounds (row.removeFromLeft (120));
        const auto boxArea = row.removeFromLeft (std::min (260, row.getWidth()));
        micChannelBox.setBounds (boxArea.withSizeKeepingCentre (boxArea.getWidth(), 28));
        micHint.setBounds (inner.removeFromTop (18));
    }

    {
        auto inner = loopArea.reduced (10, 0);
        // Clears the title that paint() draws at the top of the card with a height of 28.
        inner.removeFromTop (32);
        loopbackToggle.setBounds (inner.removeFromTop (34));
        auto row = inner.removeFromTop (34).reduced (0, 3);
        loopbackDeviceBox.setBounds (row.removeFromLeft (252));
        row.removeFromLeft (8);
        loopbackChannelBox.setBounds (row.removeFromLeft (112));
        row.removeFromLeft (8);
        loopbackButton.setBounds (row.removeFromLeft (122));
        loopbackHint.setBounds (inner.removeFromTop (46));
        loopbackReadout.setBounds (inner.removeFromTop (20));
    }
}
