#pragma once

#include "core/ChannelDef.h"
#include "widgets/Motion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** A plan of the car seen from above with the microphone at the driver's
    seat and one dot per enabled channel where that kind of loudspeaker
    usually sits; a click on a dot reports its channel. While a channel is
    measured its dot sends rings towards the microphone. */
class CarPlanView : public juce::Component
{
public:
    struct Speaker
    {
        juce::String id;
        juce::String label;
        int driverType = 5;          // 0 tweeter … 4 subwoofer, 5 other
        int side = 3;                // 0 left, 1 right, 2 centre, 3 none
        juce::String group;
        int state = 0;               // 0 no result, 2 done, 3 reversed, 4 not judged or clipped
        juce::String valueText;      // "+x.xx" or empty
    };

    CarPlanView();
    ~CarPlanView() override;

    std::function<void (const juce::String&)> onSpeakerClick;

    void setSpeakers (std::vector<Speaker> newSpeakers);
    void setMeasuring (const juce::String& channelId);

    const std::vector<Speaker>& getSpeakers() const noexcept { return speakers; }
    const std::vector<juce::Point<float>>& getPositions() const noexcept { return positions; }
    const juce::String& getMeasuringId() const noexcept { return measuringId; }
    double getPulsePhase() const noexcept { return pulsePhase; }
    Motion::Ticker& getTicker() noexcept { return ticker; }

    /** Recomputes the normalised positions, moving overlapping dots rearwards. */
    void placeSpeakers();
    /** The car body in pixels. */
    juce::Rectangle<float> carBounds() const;
    /** Normalised car coordinates (x −1 left … 1 right, y −1 rear … 1 front) to pixels. */
    juce::Point<float> toScreen (juce::Point<float> normalised) const;
    /** The first speaker whose dot centre is closer than 14 px, or −1. */
    int speakerAt (juce::Point<float> pixel) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    bool step (double dt);

    std::vector<Speaker> speakers;
    std::vector<juce::Point<float>> positions;
    juce::String measuringId;
    int hoverIndex = -1;
    double pulsePhase = 0.0;
    Motion::Ticker ticker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CarPlanView)
};

/** 0 front, 1 centre, 2 rear, 3 subwoofer. */
int speakerZone (int driverType, const juce::String& group);
/** Where a speaker sits before overlaps are resolved, in normalised car coordinates. */
juce::Point<float> speakerBasePosition (const CarPlanView::Speaker& speaker);
/** −1 left, +1 right, 0 otherwise. */
int sideSign (int side);
/** "TW L", "MW RR", "TW C", "SUB" … */
juce::String speakerShortLabel (const ChannelDef& channel);
