#include "widgets/DeviceNotice.h"

#include "core/AudioEngine.h"
#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

DeviceNotice::DeviceNotice (AudioEngine& e, juce::Label* statusLabel) noexcept
    : engine (e), label (statusLabel)
{
}

DeviceNotice::~DeviceNotice()
{
    stopTimer();
}

juce::String DeviceNotice::noInputText()
{
    return utf8 ("마이크 입력이 들어오지 않아 측정을 멈췄습니다 — 오디오 장치와 입력 연결을 확인하세요.");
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

void DeviceNotice::show (const juce::String& text)
{
    if (label != nullptr)
    {
        // A second notice over the first keeps what was there before both.
        if (! isShown() || label->getText() != shown)
        {
            previousText = label->getText();
            previousColour = label->findColour (juce::Label::textColourId);
        }
        label->setText (text, juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::caution));
    }

    shown = text;
    sawNoDevice = engine.activeDevice() == nullptr;
    startTimer (250);
    if (onChange != nullptr)
        onChange();
}

void DeviceNotice::clear()
{
    stopTimer();
    if (! isShown())
        return;

    if (label != nullptr && label->getText() == shown)
    {
        label->setText (previousText, juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, previousColour);
    }
    shown.clear();
    if (onChange != nullptr)
        onChange();
}

void DeviceNotice::timerCallback()
{
    // A device that runs since the notice was shown, say after a restart,
    // has not returned: the notice still explains the stop.
    if (engine.activeDevice() == nullptr)
        sawNoDevice = true;
    else if (sawNoDevice)
        clear();
}
