#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class AudioEngine;

// The strip along the bottom of the main window: the microphone's input
// level as a falling meter, a number and a scrolling envelope of the last
// 130 readings, a line describing the open audio device, and the program's
// name and version. It reads the engine 30 times a second and calls nothing.
class StatusBar : public juce::Component, private juce::Timer
{
public:
    static constexpr int historySize = 130;

    explicit StatusBar (AudioEngine& engine);
    ~StatusBar() override;

    // One reading: takes the input peak (linear, since the last reading) and
    // the device line; updates the history and the falling meter level.
    void update (float peak, const juce::String& deviceLine);

    float getDisplayLevel() const noexcept { return displayLevel; }
    const std::vector<float>& getLevelHistory() const noexcept { return levelHistory; }
    const juce::String& getDeviceText() const noexcept { return deviceText; }

    // Why the pages stopped when the device stopped under them, or what the
    // start could not read; shown before the device line until a device has
    // run for about ten seconds.
    void showNotice (const juce::String& text);
    const juce::String& getNoticeText() const noexcept { return noticeText; }

    // dBFS of a peak, −90 for silence (peak ≤ 0.000001).
    static float levelFromPeak (float peak);
    // The meter jumps up at once and falls by at most 1.2 dB per reading.
    static float fallLevel (float displayLevel, float newLevel);
    // Filled share of the meter, which spans −60 … 0 dBFS.
    static float meterFraction (float displayLevel);
    // "-12 dBFS", or "-- dBFS" at −89 and below.
    static juce::String levelText (float displayLevel);
    // A device name cut before its first "(" and trimmed.
    static juce::String shortDeviceName (const juce::String& name);
    // "48 kHz · 512 샘플   출력 <out> · 입력 <in>".
    static juce::String deviceLine (double sampleRate, int bufferSize,
                                    const juce::String& outputName, const juce::String& inputName);
    // The line for a device manager: deviceLine of its open device, or "오디오 장치 없음".
    static juce::String deviceLine (juce::AudioDeviceManager& manager);
    // "VYR 2.0.4".
    static juce::String versionText();

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    AudioEngine& engine;
    std::vector<float> levelHistory;
    float displayLevel = -90.0f;
    juce::String deviceText;
    juce::String noticeText;
    int noticeTicks = 0;                // readings with a running device since the notice

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBar)
};
