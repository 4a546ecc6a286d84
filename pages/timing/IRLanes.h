#pragma once

#include "widgets/CurveColumns.h"
#include "widgets/Motion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Every enabled channel's impulse response in a lane of its own on one
    common millisecond axis, as measured ("측정 그대로") or shifted by each
    channel's delay to add ("지연 적용 후"), where all peaks meet on one line
    (view 1 of the time-alignment page). */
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
        bool stale = false;             // its delay was corrected otherwise than the others': no delay to add
        bool needsLoopback = false;     // it arrived too early to be measured: no delay to add until a loopback calibration
        Motion::Smoothed fade { 0.0f, 0.0f, 0.12f };
    };

    /** The common time axis of the lanes. */
    struct Axis
    {
        double t0 = 0.0, t1 = 10.0, step = 1.0;
    };

    IRLanes();
    ~IRLanes() override;

    /** Called after a mode button click with the new mode. */
    std::function<void (bool afterDelay)> onModeChanged;

    void setLanes (std::vector<Lane> newLanes);
    void setMode (bool afterDelay);
    void setProgress (const juce::String& channelId, float fraction, const juce::String& text);

    const std::vector<Lane>& getLanes() const noexcept { return lanes; }
    bool isAfterDelay() const noexcept { return modeBlend.target > 0.5f; }
    float getBlend() const noexcept { return modeBlend.current; }
    const juce::String& getProgressId() const noexcept { return progressId; }
    float getProgress() const noexcept { return progress; }
    const juce::String& getProgressText() const noexcept { return progressText; }
    Motion::Ticker& getTicker() noexcept { return ticker; }
    juce::TextButton& getMeasuredButton() noexcept { return measuredButton; }
    juce::TextButton& getAfterDelayButton() noexcept { return afterDelayButton; }

    /** The lane plot rectangle for the current size. */
    juce::Rectangle<float> plotArea() const;

    /** Time range and grid step for lanes (those with a result and an
        arrival to show count: showsArrival). */
    static Axis axisFor (const std::vector<Lane>& lanes);

    /** Whether a lane's response is placed on the time axis: it has a
        result with an arrival to show (showsArrival). */
    static bool placedOnAxis (const Lane& lane);

    /** The text beside a lane's peak, as measured (its arrival, arrivalText)
        or after the delays (its delay to add, or why it has none). */
    static juce::String peakLabel (const Lane& lane, bool afterDelay);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    bool step (double dt);

    /** What every step of paint needs of the plot: the time axis, the lane
        geometry and the blend towards "after the delays". */
    struct PaintFrame
    {
        double t0 = 0.0, span = 1.0; // the axis, ms
        float pw = 0.0f, bottom = 0.0f;
        float blend = 0.0f;
        float laneHeight = 0.0f, amplitude = 0.0f, lift = 0.0f;
        float xOf (double t) const;
    };

    // The steps of paint.
    void paintTitle (juce::Graphics&) const;
    void paintTimeGrid (juce::Graphics&, const PaintFrame&, const Axis&) const;
    void paintMeetingLine (juce::Graphics&, const PaintFrame&) const;
    void paintLane (juce::Graphics&, const PaintFrame&, const Lane&, float centreY,
                    std::vector<juce::Point<float>>& points, std::vector<CurveColumns::Column>& columns) const;
    void paintLaneTrace (juce::Graphics&, const PaintFrame&, const Lane&, float centreY, double peakMs, float traceEnd,
                         juce::Rectangle<int> band, juce::Colour, float opacity,
                         std::vector<juce::Point<float>>& points, std::vector<CurveColumns::Column>& columns) const;
    void paintLanePeak (juce::Graphics&, const PaintFrame&, const Lane&, float centreY, float peakX,
                        juce::Colour, float opacity) const;

    std::vector<Lane> lanes;
    juce::String progressId, progressText;
    float progress = 0.0f;
    Motion::Smoothed modeBlend { 0.0f, 0.0f, 0.22f };
    juce::TextButton measuredButton, afterDelayButton;
    Motion::Ticker ticker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRLanes)
};
