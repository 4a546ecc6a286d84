/*
 * Passes the current measurement to the visible charts, freezes copies of it as saved traces, and
 * builds the list of rows that controls them. The trace's name is the key shared between
 * savedTraces and the charts, so saving and renaming keep it unique, and each change to a trace is
 * made in both places. The rows refer to traces by position, so they are thrown away and built
 * again after a trace is added, deleted, renamed or recoloured. From inside a row's own handler
 * that rebuild is queued, not called directly.
 */
#include "pages/verify/SoundMeterPanel.h"

#include "core/Utf8.h"

#include <algorithm>

// What the charts show: the live trace and the saved traces, and the source
// list that names, colours, hides and deletes them.

namespace
{
constexpr juce::uint32 liveColour = 0xff4fc3f7;
constexpr juce::uint32 savePalette[] = { 0xfffbbf24, 0xff34d399, 0xfff87171, 0xffa78bfa, 0xff60a5fa, 0xfffd8c73 };
// Begins with the six colours of savePalette in the same order, so a newly saved trace steps on
// from its own colour when its swatch is clicked.
constexpr juce::uint32 recolourPalette[] = { 0xfffbbf24, 0xff34d399, 0xfff87171, 0xffa78bfa, 0xff60a5fa,
                                             0xfffd8c73, 0xff2dd4bf, 0xfffca5a5, 0xffff6eb4, 0xffccff00 };

SMChart::Trace chartTrace (const std::vector<float>& values, double rate, float delay, float peak,
                           juce::uint32 colour, const juce::String& name, bool timeTrace)
{
    SMChart::Trace t;
    t.values = values;
    t.sampleRate = rate;
    t.delayMs = delay;
    t.peakIndex = peak;
    t.colour = colour;
    t.name = name;
    t.timeTrace = timeTrace;
    return t;
}
} // namespace

void SoundMeterPanel::feedCharts()
{
    // Only the visible charts get live data. Saved traces go to all charts in saveTrace, so a
    // chart that is shown later already has them.
    for (int i = 0; i < visibleCharts; ++i)
    {
        auto& chart = *charts[(size_t) i];
        const auto type = chart.getType();
        if (type == SMChartType::Spectrogram)
        {
            // A spectrogram gains one column per call, while the other charts have their live
            // trace replaced.
            if (! spectrum.empty())
                chart.pushSpectrogramColumn (spectrum, sampleRate.load());
            continue;
        }

        const std::vector<float>* source = nullptr;
        switch (type)
        {
            case SMChartType::Impulse:    source = &impulse; break;
            case SMChartType::Magnitude:  source = &magnitude; break;
            case SMChartType::Phase:      source = &phase; break;
            case SMChartType::Coherence:  source = &coherence; break;
            case SMChartType::GroupDelay: source = &groupDelay; break;
            default:                      source = &spectrum; break;
        }
        // Without data the chart is left alone and keeps the live trace it last received.
        if (source->empty())
            continue;

        chart.setLiveTrace (chartTrace (*source, sampleRate.load(), delayMs, impulsePeakIndex, liveColour,
                                        utf8 ("측정"), type == SMChartType::Impulse));
    }
}

void SoundMeterPanel::saveTrace()
{
    // An impulse or a magnitude is enough to save; the other curves may be empty and are then
    // skipped chart by chart below.
    if (impulse.empty() && magnitude.empty())
        return;

    SavedTrace t;
    // These are copies, so later analyser results do not alter a saved trace.
    t.impulse = impulse;
    t.magnitude = magnitude;
    t.phase = phase;
    t.coherence = coherence;
    t.groupDelay = groupDelay;
    t.delayMs = delayMs;
    t.peakIndex = impulsePeakIndex;
    t.sampleRate = sampleRate.load();
    // The index counts saves and is not turned back by deletions, so colours come round after six:
    // the seventh save has index 6 and takes colour 0 again.
    t.colour = savePalette[nextColourIndex % 6];
    ++nextColourIndex;

    // The next "저장 n" whose name is free: the charts key their curves by
    // name, so a repeated name would replace another trace's curve.
    auto taken = [this] (const juce::String& name)
    {
        return std::any_of (savedTraces.begin(), savedTraces.end(), [&] (const SavedTrace& s) { return s.name == name; });
    };
    // Starting at the count plus one usually hits a free number at once. After saving 1, 2 and 3
    // and deleting 1, the count gives 3, which is taken, so the new trace becomes 4.
    int number = (int) savedTraces.size() + 1;
    while (taken (utf8 ("저장 ") + juce::String (number)))
        ++number;
    t.name = utf8 ("저장 ") + juce::String (number);
    savedTraces.push_back (t);

    for (auto& chart : charts)
    {
        const auto type = chart->getType();
        // Charts of a type not named in the switch, the live spectrum among them, show the saved
        // magnitude.
        const std::vector<float>* source = &t.magnitude;
        switch (type)
        {
            case SMChartType::Impulse:    source = &t.impulse; break;
            case SMChartType::Phase:      source = &t.phase; break;
            case SMChartType::Coherence:  source = &t.coherence; break;
            case SMChartType::GroupDelay: source = &t.groupDelay; break;
            default: break;
        }
        if (source->empty())
            continue;

        chart->setTrace (t.name, chartTrace (*source, t.sampleRate, t.delayMs, t.peakIndex, t.colour, t.name,
                                             type == SMChartType::Impulse));
    }

    rebuildSourceRows();
}

void SoundMeterPanel::rebuildSourceRows()
{
    // The rows are detached from their parent before rows.clear() destroys them. Counting down
    // keeps the remaining child indices valid.
    for (int i = rowsContent.getNumChildComponents(); --i >= 0;)
        rowsContent.removeChildComponent (i);
    rows.clear();

    // Until the viewport has a usable width, the rows are laid out for 154 pixels.
    const int width = rowsViewport.getWidth() < 11 ? 154 : rowsViewport.getWidth() - 8;
    // The live row sits at y = 4 with index -1, as it has no entry in savedTraces. Saved rows
    // follow at 44, 84, 124 and so on, each 38 high with a gap of 2.
    addSourceRow (true, -1, utf8 ("측정"), liveColour, {}, 4, width);
    for (size_t i = 0; i < savedTraces.size(); ++i)
    {
        const auto& t = savedTraces[i];
        addSourceRow (false, (int) i, t.name, t.colour, juce::String (t.delayMs, 2) + "ms", 44 + 40 * (int) i, width);
    }

    // Three saved traces need 44 + 120 + 4 = 168 pixels; a taller viewport stretches the content
    // to its own height.
    rowsContent.setBounds (rowsContent.getX(), rowsContent.getY(), width,
                           std::max (44 + 40 * (int) savedTraces.size() + 4, rowsViewport.getHeight()));
    layOut();
}

// Builds one row and its handlers. The handlers keep the index by value, so a row matches its
// trace only until savedTraces changes order or length, which is why a rebuild has to follow. A
// live row gets just the show toggle's handler; renaming, recolouring and deleting are for saved
// traces.
void SoundMeterPanel::addSourceRow (bool live, int index, const juce::String& name, juce::uint32 colourValue,
                                    const juce::String& info, int y, int w)
{
    auto row = std::make_unique<SourceRow>();
    row->isLive = live;
    row->index = index;
    row->setBounds (0, y, w, 38);
    const juce::Colour colour (colourValue);

    row->swatch.setColour (juce::TextButton::buttonColourId, colour);
    row->swatch.setColour (juce::TextButton::buttonOnColourId, colour);
    row->swatch.setTooltip (utf8 ("눌러서 색 바꾸기"));
    row->swatch.setBounds (4, 4, 16, 16);
    row->addAndMakeVisible (row->swatch);

    row->showToggle.setButtonText (live ? "M" : "S");
    row->showToggle.setClickingTogglesState (true);
    row->showToggle.getProperties().set ("cornerRadius", 4.0);
    // The background is the same on and off; the text alone shows the state, at half opacity when
    // off.
    row->showToggle.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0d1828));
    row->showToggle.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff0d1828));
    row->showToggle.setColour (juce::TextButton::textColourOffId, colour.withAlpha ((juce::uint8) 0x80));
    row->showToggle.setColour (juce::TextButton::textColourOnId, colour);
    // Set without notification, so building a row does not count as a click.
    row->showToggle.setToggleState (live ? showLive : savedTraces[(size_t) index].visible, juce::dontSendNotification);
    row->showToggle.setBounds (22, 4, 18, 16);
    row->addAndMakeVisible (row->showToggle);

    row->nameLabel.setText (name, juce::dontSendNotification);
    row->nameLabel.setColour (juce::Label::textColourId, colour);
    row->nameLabel.setFont (juce::Font (10.0f));
    // The label ends at w - 24, just short of the delete button at w - 22. In a row 154 wide it
    // spans 42 to 130 and the button starts at 132.
    row->nameLabel.setBounds (42, 2, w - 66, 16);
    row->addAndMakeVisible (row->nameLabel);

    row->infoLabel.setText (info, juce::dontSendNotification);
    row->infoLabel.setColour (juce::Label::textColourId, juce::Colour (0xff3d5978));
    row->infoLabel.setFont (juce::Font (8.5f));
    row->infoLabel.setBounds (42, 18, w - 66, 12);
    row->addAndMakeVisible (row->infoLabel);

    // A raw pointer is enough for the handlers: they belong to components inside the row and so do
    // not outlive it. Moving the unique_ptr into rows later does not change the address.
    auto* rowPtr = row.get();
    if (live)
    {
        row->showToggle.onClick = [this, rowPtr]
        {
            showLive = rowPtr->showToggle.getToggleState();
            for (auto& chart : charts)
                chart->setShowLive (showLive);
        };
    }
    else
    {
        // A double click opens the editor, a single click does not, and losing focus keeps the
        // typed text instead of discarding it.
        row->nameLabel.setEditable (false, true, false);
        row->nameLabel.setTooltip (utf8 ("이름을 두 번 클릭하면 바꿀 수 있습니다."));
        row->nameLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xff0a1830));
        row->nameLabel.setColour (juce::Label::textWhenEditingColourId, colour);

        row->deleteButton.getProperties().set ("cornerRadius", 4.0);
        row->deleteButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
        row->deleteButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xfff87171));
        row->deleteButton.setTooltip (utf8 ("저장된 측정을 삭제합니다."));
        row->deleteButton.setBounds (w - 22, 4, 20, 30);
        row->addAndMakeVisible (row->deleteButton);

        row->showToggle.onClick = [this, rowPtr, index]
        {
            // A deletion shortens savedTraces at once but the rows are rebuilt later, so an old
            // row's index can lie past the end.
            if (index < 0 || index >= (int) savedTraces.size())
                return;
            auto& t = savedTraces[(size_t) index];
            t.visible = rowPtr->showToggle.getToggleState();
            for (auto& chart : charts)
                chart->setTraceVisible (t.name, t.visible);
        };

        row->swatch.onClick = [this, index]
        {
            if (index < 0 || index >= (int) savedTraces.size())
                return;
            auto& t = savedTraces[(size_t) index];
            const auto current = juce::Colour (t.colour).toString();
            // A colour that is not in the palette moves to the first entry; the last entry, 9,
            // wraps to 0.
            juce::uint32 next = recolourPalette[0];
            for (int i = 0; i < 10; ++i)
                if (juce::Colour (recolourPalette[i]).toString() == current)
                    next = recolourPalette[(i + 1) % 10];
            t.colour = next;
            for (auto& chart : charts)
                chart->setTraceColour (t.name, next);
            // The rows are rebuilt after this click handler has returned:
            // the button must not be deleted while it still runs.
            juce::Component::SafePointer<SoundMeterPanel> safe (this);
            // The panel may be gone when the message is delivered; the safe pointer then reads
            // null and nothing is done.
            juce::MessageManager::callAsync ([safe] { if (safe != nullptr) safe->rebuildSourceRows(); });
        };

        row->nameLabel.onTextChange = [this, rowPtr, index]
        {
            if (index < 0 || index >= (int) savedTraces.size())
                return;
            auto& t = savedTraces[(size_t) index];
            const auto typed = rowPtr->nameLabel.getText().trim();
            // An unchanged name leaves before the clash test and causes no rename or rebuild.
            if (typed == t.name)
                return;

            // An empty name, or one that another trace already carries, puts
            // the stored name back: the charts key their curves by name.
            const bool clash = std::any_of (savedTraces.begin(), savedTraces.end(),
                                            [&] (const SavedTrace& s) { return &s != &t && s.name == typed; });
            if (typed.isEmpty() || clash)
            {
                rowPtr->nameLabel.setText (t.name, juce::dontSendNotification);
                return;
            }

            // The old name is copied before it is overwritten, because the charts need it to find
            // the curve they are to rename.
            const auto old = t.name;
            t.name = typed;
            for (auto& chart : charts)
                chart->renameTrace (old, typed);
            juce::Component::SafePointer<SoundMeterPanel> safe (this);
            juce::MessageManager::callAsync ([safe] { if (safe != nullptr) safe->rebuildSourceRows(); });
        };

        row->deleteButton.onClick = [this, index]
        {
            if (index < 0 || index >= (int) savedTraces.size())
                return;
            // The name is copied, not referenced, since the erase below destroys or overwrites the
            // trace that holds it.
            const auto name = savedTraces[(size_t) index].name;
            for (auto& chart : charts)
                chart->removeTrace (name);
            // Later traces move down by one here, so the rows' indices and positions have to be
            // renewed by the queued rebuild.
            savedTraces.erase (savedTraces.begin() + index);
            juce::Component::SafePointer<SoundMeterPanel> safe (this);
            juce::MessageManager::callAsync ([safe] { if (safe != nullptr) safe->rebuildSourceRows(); });
        };
    }

    // rowsContent only displays the row; ownership goes to the rows vector.
    rowsContent.addAndMakeVisible (*row);
    rows.push_back (std::move (row));
}
