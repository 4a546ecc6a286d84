/*
 * Keeps one message about the audio device on display and withdraws it once it is out of date. An
 * empty `shown` stands for no notice; show() fills it and clear() empties it, on a label or
 * through put and take. Changes of the device reach changeListenerCallback(), which clears the
 * notice after an absence followed by a return.
 */
#include "widgets/DeviceNotice.h"

#include "core/AudioEngine.h"
#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <utility>

DeviceNotice::DeviceNotice (AudioEngine& e, juce::Label* statusLabel, std::optional<juce::String> idle)
    : engine (e), label (statusLabel), idleText (std::move (idle))
{
    engine.deviceManager.addChangeListener (this);
}

DeviceNotice::DeviceNotice (AudioEngine& e, std::function<void (const juce::String&)> putText,
                            std::function<void (const juce::String&)> takeText)
    : engine (e), put (std::move (putText)), take (std::move (takeText))
{
    engine.deviceManager.addChangeListener (this);
}

DeviceNotice::~DeviceNotice()
{
    // The engine has to outlive the notice, as its device manager is still used here.
    engine.deviceManager.removeChangeListener (this);
}

juce::String DeviceNotice::noInputText()
{
    return utf8 ("마이크 입력이 들어오지 않아 측정을 멈췄습니다 — 오디오 장치와 입력 연결을 확인하세요.");
}

juce::String DeviceNotice::eventText()
{
    return utf8 ("측정 중 충격음이 들어왔습니다 — 다시 측정하세요");
}

bool DeviceNotice::deviceReady()
{
    if (engine.ensureDevice())
    {
        clear();
        return true;
    }
    show (engine.missingDeviceText());
    return false;
}

bool DeviceNotice::micReady()
{
    if (! deviceReady())
        return false;
    // deviceReady() has already removed an older notice, so only a microphone problem found now is
    // shown.
    if (const auto problem = engine.micProblem(); problem.isNotEmpty())
    {
        show (problem);
        return false;
    }
    return true;
}

void DeviceNotice::show (const juce::String& text)
{
    if (label != nullptr)
    {
        // A second notice over the first keeps what was there before both.
        if (! isShown() || label->getText() != shown)
            previousText = label->getText();
        // Saved once per notice: at a second show() the label already has the caution colour, and
        // clear() would bring that back.
        if (! colourTaken)
            previousColour = label->findColour (juce::Label::textColourId);
        colourTaken = true;
        label->setText (text, juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::caution));
    }
    else
    {
        if (isShown() && take != nullptr)
            take (shown);
        if (put != nullptr)
            put (text);
    }

    shown = text;
    // With a device running now, it must first be seen missing before its return can clear the
    // notice.
    sawNoDevice = engine.activeDevice() == nullptr;
    if (onChange != nullptr)
        onChange();
}

void DeviceNotice::clear()
{
    if (! isShown())
        return;
    // Emptied before the callbacks below, so a clear() called from one of them returns at once.
    const auto text = std::exchange (shown, {});
    sawNoDevice = false;

    if (label != nullptr)
    {
        // The page may have written something else there since.
        if (label->getText() == text)
            label->setText (idleText.value_or (previousText), juce::dontSendNotification);
        // A colour the page has set since is left alone.
        if (colourTaken && label->findColour (juce::Label::textColourId) == juce::Colour (VYRLookAndFeel::caution))
            label->setColour (juce::Label::textColourId, previousColour);
        colourTaken = false;
    }
    else if (take != nullptr)
    {
        take (text);
    }

    if (onChange != nullptr)
        onChange();
}

void DeviceNotice::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The device manager tells of a device that stops or closes and of one
    // that starts. A device that runs since the notice was shown, say after
    // a restart, has not returned: the notice still explains the stop.
    if (isShown())
    {
        if (engine.activeDevice() == nullptr)
            sawNoDevice = true;
        else if (sawNoDevice)
            clear();
    }
    if (onDeviceChange != nullptr)
        onDeviceChange();
}
