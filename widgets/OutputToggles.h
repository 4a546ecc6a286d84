#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/OutputToggleList.h"

#include <memory>
#include <vector>

/** One side's output selection of the imaging, channel-centre and dashboard
    pages: a caption and one toggle "출력 k" per switched-on output of the
    device in a scrolling grid of 96 × 24 cells. k is the device's own output
    number, so with output 3 switched off the toggles read 출력 1, 출력 2,
    출력 4. The page owns one per side and adds it as a child; a sound of
    that side goes to every output whose toggle is on. */
class OutputToggles : public juce::Component
{
public:
    explicit OutputToggles (const juce::String& caption);

    /** One toggle for each of `outputs` (device numbers from 0, ascending);
        only the toggle of output initiallyOn (counted from 1) starts on. */
    void build (const std::vector<int>& outputs, int initiallyOn);

    /** One toggle for each of `outputs`, keeping the toggles of outputs
        still listed as they are: outputs added start off, a choice of an
        output that went is dropped. False, nothing changed, when the list
        is the one already shown. */
    bool resize (const std::vector<int>& outputs);

    /** The outputs (device numbers from 0) whose toggle is on, ascending. */
    std::vector<int> selected() const;

    /** The switched-on outputs of the engine's open device (device numbers
        from 0, ascending), at least two: a device with fewer is offered the
        lowest outputs besides; outputs 1 and 2 without a device. */
    static std::vector<int> outputsOf (juce::AudioDeviceManager& manager);

    /** The same for the device open in manager, or none when no device is
        open: a page whose device went keeps its toggles for when it comes
        back. */
    static std::vector<int> activeOutputsOf (juce::AudioDeviceManager& manager);

    /** The toggle at index (in list order), nullptr past the end. */
    juce::ToggleButton* toggle (int index) const;
    int size() const noexcept { return (int) list.size(); }

    void resized() override;

    /** Space between the caption and the toggles. */
    int captionGap = 0;

private:
    juce::Label caption;
    juce::Viewport viewport;
    juce::Component holder;
    OutputToggleList list;
};
