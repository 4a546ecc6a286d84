/*
 * Keeps one button per listed output in two parallel vectors: the toggle at a position belongs to
 * the number at the same position. follow() replaces both together and moves surviving buttons
 * across so that they keep their state; the lookups rely on the shared position. The holder given
 * to clear() must be the one follow() added the buttons to.
 */
#include "widgets/OutputToggleList.h"

#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>

bool OutputToggleList::follow (const std::vector<int>& outputs, juce::Component& holder)
{
    if (outputs == numbers)
        return false;

    std::vector<std::unique_ptr<juce::ToggleButton>> kept;
    kept.reserve (outputs.size());
    for (int output : outputs)
    {
        const auto at = std::find (numbers.begin(), numbers.end(), output);
        if (at != numbers.end())
        {
            // Moving leaves a null in toggles, which tells the loop below which buttons were kept.
            // Going from {0, 1, 3} to {0, 3}, only the button of 1 is still non-null there.
            kept.push_back (std::move (toggles[(size_t) (at - numbers.begin())]));
            continue;
        }
        auto t = std::make_unique<juce::ToggleButton> (utf8 ("출력 ") + juce::String (output + 1));
        t->setColour (juce::ToggleButton::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
        holder.addAndMakeVisible (*t);
        kept.push_back (std::move (t));
    }

    for (auto& gone : toggles)
        if (gone != nullptr)
            holder.removeChildComponent (gone.get());
    toggles = std::move (kept);
    numbers = outputs;
    return true;
}

void OutputToggleList::clear (juce::Component& holder)
{
    for (auto& t : toggles)
        holder.removeChildComponent (t.get());
    toggles.clear();
    numbers.clear();
}

std::vector<int> OutputToggleList::selected() const
{
    std::vector<int> on;
    for (size_t i = 0; i < toggles.size(); ++i)
        if (toggles[i]->getToggleState())
            on.push_back (numbers[i]);
    return on;
}

juce::ToggleButton* OutputToggleList::toggleOf (int output) const
{
    const auto at = std::find (numbers.begin(), numbers.end(), output);
    return at != numbers.end() ? toggles[(size_t) (at - numbers.begin())].get() : nullptr;
}
