#pragma once

#include "widgets/Motion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Every enabled channel's impulse response in a lane of its own, as measured
    or with the delays to add applied (view 1 of the time-alignment page). */
class IRLanes : public juce::Component
{
public:
    struct Lane
    {
        juce::String id;
        juce::String name;
        std::vector<float> ir;          // peak scaled to ±1
        double sampleRate = 48000.0;
        int peakIndex = 0;
        float arrivalMs = 0.0f;         // arrival minus the page's reference offset
        float delayToAddMs = 0.0f;
        bool hasResult = false;
        bool inverted = false;
        bool uncertain = false;
        bool clipped = false;
        bool hidden = false;
        Motion::Smoothed fade { 0.0f, 0.0f, 0.12f };
    };

    IRLanes();
    ~IRLanes() override;

    /** Called after a mode button click with the new mode. */
    std::function<void (bool afterDelay)> onModeChanged;

    void setLanes (std::vector<Lane> newLanes);
    void setMode (bool afterDelay);
    void setProgress (const juce::String& channelId, float fraction, const juce::String& text);

    const std::vector<Lane>& getLanes() const noexcept { return lanes; }
    bool isAfterDelay() const noexcept { return afterDelay; }
    const juce::String& getProgressId() const noexcept { return progressId; }
    float getProgress() const noexcept { return progress; }
    const juce::String& getProgressText() const noexcept { return progressText; }

    void paint (juce::Graphics&) override;

private:
    std::vector<Lane> lanes;
    bool afterDelay = false;
    juce::String progressId, progressText;
    float progress = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRLanes)
};
