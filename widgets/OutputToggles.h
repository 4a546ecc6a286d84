#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** One side's output selection of the imaging, channel-centre and dashboard
    pages: a caption and one toggle "출력 k" per output channel in a scrolling
    grid of 96 × 24 cells. The page owns one per side and adds it as a child;
    a sound of that side goes to every output whose toggle is on. */
class OutputToggles : public juce::Component
{
public:
    explicit OutputToggles (const juce::String& caption);

    /** count toggles (at least two) for outputs 1 … count; only output
        initiallyOn (1-based) starts on. */
    void build (int count, int initiallyOn);

    /** count toggles (at least two) for outputs 1 … count, keeping the
        toggles that still exist as they are: outputs added start off, a
        choice of an output that went is dropped. False, nothing changed,
        when there already are that many. */
    bool resize (int count);

    /** The 0-based indices of the outputs that are on, in list order. */
    std::vector<int> selected() const;

    /** The output count of the engine's open device (at least 2). */
    static int outputCountOf (juce::AudioDeviceManager& manager);

    /** The active outputs of the device open in manager (at least 2), or 0
        when none is open: a page whose device went keeps its toggles for
        when it comes back. */
    static int activeOutputsOf (juce::AudioDeviceManager& manager);

    juce::ToggleButton* toggle (int index) const;
    int size() const noexcept { return (int) toggles.size(); }

    void resized() override;

    /** Space between the caption and the toggles. */
    int captionGap = 0;

private:
    void addToggle (bool on);

    juce::Label caption;
    juce::Viewport viewport;
    juce::Component holder;
    std::vector<std::unique_ptr<juce::ToggleButton>> toggles;
};
