#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** A plan of the car seen from above with one dot per enabled channel; a
    click on a dot reports its channel. */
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
    const juce::String& getMeasuringId() const noexcept { return measuringId; }

    void paint (juce::Graphics&) override;

private:
    std::vector<Speaker> speakers;
    juce::String measuringId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CarPlanView)
};
