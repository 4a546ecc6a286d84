#include "widgets/DeviceNotice.h"

#include "core/AudioEngine.h"
#include "core/Utf8.h"

#include <utility>

DeviceNotice::DeviceNotice (AudioEngine& e, juce::Label& line, const juce::String& idleText)
    : DeviceNotice (e,
                    [&line] (const juce::String& text) { line.setText (text, juce::dontSendNotification); },
                    [&line, idleText] (const juce::String& text)
                    {
                        // The page may have said something else since.
                        if (line.getText() == text)
                            line.setText (idleText, juce::dontSendNotification);
                    })
{
}

DeviceNotice::DeviceNotice (AudioEngine& e, std::function<void (const juce::String&)> putText,
                            std::function<void (const juce::String&)> takeText)
    : engine (e), put (std::move (putText)), take (std::move (takeText))
{
    engine.deviceManager.addChangeListener (this);
}

DeviceNotice::~DeviceNotice()
{
    engine.deviceManager.removeChangeListener (this);
}

void DeviceNotice::show (const juce::String& text)
{
    clear();
    shown = text;
    untilDeviceRuns = engine.activeDevice() == nullptr;
    put (text);
}

void DeviceNotice::clear()
{
    if (shown.isEmpty())
        return;
    const auto text = std::exchange (shown, {});
    untilDeviceRuns = false;
    take (text);
}

juce::String DeviceNotice::noInputText()
{
    return utf8 ("마이크 입력이 들어오지 않아 측정을 멈췄습니다 — 오디오 장치와 입력 연결을 확인하세요.");
}

void DeviceNotice::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (untilDeviceRuns && engine.activeDevice() != nullptr)
        clear();
    if (onDeviceChange != nullptr)
        onDeviceChange();
}
