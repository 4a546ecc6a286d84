#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A one-of-N choice drawn as a row of joined text buttons on a dark tray.
class Segmented : public juce::Component
{
public:
    Segmented();
    ~Segmented() override;

    // Called with the chosen index on every click, also on the selected one.
    std::function<void (int)> onChange;

    // Replaces the options; the selection is kept, clamped into range, without notification.
    void setOptions (const juce::StringArray& names);

    // Any index is accepted; one outside the options turns every segment off.
    void setSelectedIndex (int index, bool notify);
    int getSelectedIndex() const noexcept { return selected; }

    // Smallest width at which every segment gets its text width plus 22.
    int getIdealWidth() const;

    int getNumSegments() const noexcept { return segments.size(); }
    juce::TextButton* getSegment (int i) const noexcept { return segments[i]; }

    void paint (juce::Graphics&) override;
    void resized() override;

    // Width of a segment's text in the default typeface at 13 pixels.
    static float textWidth (const juce::String& text);

private:
    juce::OwnedArray<juce::TextButton> segments;
    int selected = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Segmented)
};
