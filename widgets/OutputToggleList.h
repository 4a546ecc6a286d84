#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** Toggles "출력 k", one per device output of a list, in the list's order.
    An output is the device's own number (from 0, shown from 1), whatever
    outputs the device has switched off, so a toggle names the output it
    plays on. The owner lays the toggles out; the list adds them to the
    holder it is given and takes them off it again. */
class OutputToggleList
{
public:
    /** One toggle per output of `outputs` (ascending device numbers): the
        toggles of outputs still listed stay as they are, a new output's
        toggle starts off and is added to holder, and the toggle of an
        output no longer listed goes, with its choice. False, nothing
        changed, when the list is the one already shown. */
    bool follow (const std::vector<int>& outputs, juce::Component& holder);

    /** Removes every toggle from holder. */
    void clear (juce::Component& holder);

    /** The outputs whose toggle is on, ascending. */
    std::vector<int> selected() const;

    /** The outputs listed, ascending. */
    const std::vector<int>& outputs() const noexcept { return numbers; }

    /** The toggle of output `output`, or nullptr when it is not listed. */
    juce::ToggleButton* toggleOf (int output) const;

    size_t size() const noexcept { return toggles.size(); }
    juce::ToggleButton* operator[] (size_t index) const { return toggles[index].get(); }

private:
    std::vector<std::unique_ptr<juce::ToggleButton>> toggles;
    std::vector<int> numbers;
};
