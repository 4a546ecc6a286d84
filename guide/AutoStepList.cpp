/*
 * Builds the step rows inside a viewport and opens them as a dialog. The rows are made once from
 * AutoFlow::steps() and a copy of the states, so a verdict that changes later does not show in an
 * open list. A click passes through pickRow, which closes the dialog before the caller hears the
 * index.
 */
#include "guide/AutoStepList.h"

#include "core/Utf8.h"
#include "guide/AutoDialog.h"
#include "guide/AutoFlow.h"
#include "widgets/VYRLookAndFeel.h"

namespace
{
class Rows : public juce::Component
{
public:
    Rows (int currentIndex, std::vector<int> stepStates, std::function<void (int)> pickCallback)
        : current (currentIndex), states (std::move (stepStates)), onPick (std::move (pickCallback))
    {
        const auto& steps = AutoFlow::steps();
        for (int i = 0; i < (int) steps.size(); ++i)
        {
            const auto& step = steps[(size_t) i];
            auto label = juce::String (i + 1) + ".  " + utf8 (step.title);
            if (step.required)
                label += utf8 ("   (필수)");

            auto* row = rows.add (new juce::TextButton (label));
            row->setColour (juce::TextButton::buttonColourId,
                            i == current ? juce::Colour (VYRLookAndFeel::accent).withAlpha ((juce::uint8) 71) : juce::Colour (VYRLookAndFeel::controlFace));
            row->setColour (juce::TextButton::textColourOffId, juce::Colour (VYRLookAndFeel::mainText));
            row->onClick = [this, i] { pickRow (i); };
            addAndMakeVisible (row);
        }
        // Comes after the loop because setSize triggers resized, which places the rows that exist
        // by then. Each row takes 40 pixels and the margins 16 together: ten steps give a height
        // of 416.
        setSize (700, 16 + 40 * (int) steps.size());
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
        for (int i = 0; i < rows.size(); ++i)
        {
            // The states may be fewer than the steps; a step without one gets 3, the same value
            // the status bar starts with.
            const int state = i < (int) states.size() ? states[(size_t) i] : 3;
            g.setColour (verdictColour ((AutoFlow::Verdict::State) state));
            g.fillEllipse (10.0f, 40.0f * (float) i + 23.0f, 10.0f, 10.0f);
        }
    }

    void resized() override
    {
        // Starts at x 30 to leave the left margin to the dots, which paint draws from x 10 to 20
        // in the same 40-pixel rhythm.
        for (int i = 0; i < rows.size(); ++i)
            rows[i]->setBounds (30, 8 + 40 * i, getWidth() - 42, 34);
    }

private:
    // Closes the dialog first, then reports the row; the copy outlives this
    // component, which the dialog deletes.
    void pickRow (int index)
    {
        auto callback = onPick;
        closeEnclosingDialog (*this);
        if (callback)
            callback (index);
    }

    int current;
    std::vector<int> states;
    std::function<void (int)> onPick;
    juce::OwnedArray<juce::TextButton> rows;
};
} // namespace

std::unique_ptr<juce::Viewport> AutoStepList::createContent (int current, const std::vector<int>& states,
                                                             std::function<void (int)> onPick)
{
    auto* rows = new Rows (current, states, std::move (onPick));
    auto viewport = std::make_unique<juce::Viewport>();
    // The true hands the rows to the viewport, which deletes them with itself.
    viewport->setViewedComponent (rows, true);
    viewport->setScrollBarsShown (true, false, false, false);
    // The 20 pixels beyond the rows' 700 leave space for the vertical scroll bar. Ten steps give a
    // height of 420; from 19 steps on (776 + 4) the limit of 760 applies and the list scrolls.
    viewport->setSize (720, std::min (rows->getHeight() + 4, 760));
    return viewport;
}

void AutoStepList::show (int current, const std::vector<int>& states, std::function<void (int)> onPick)
{
    launchAutoDialog (createContent (current, states, std::move (onPick)), utf8 ("AUTO 모드 — 전체 단계"));
}
