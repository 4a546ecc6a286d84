/*
 * Edits a high-pass, a low-pass and a list of PEQ bands per channel, kept in settings under the
 * channel id. selectedId names the entry that the controls show and write. An edit goes through
 * entry, a filter edit may be mirrored to the paired channel, and updateResponse then redraws the
 * chart, feeds a running preview and calls onResponse. A frequency of 0 means that the filter is
 * off. Layout and data are tied: resized rebuilds the PEQ rows from the selected entry, so a PEQ
 * slider must not trigger it from its own callback.
 */
#include "pages/prepare/XoverPanel.h"

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "core/ChannelTarget.h"
#include "core/EngineFilters.h"
#include "core/Utf8.h"
#include "pages/prepare/CrossoverResponse.h"
#include "widgets/NumberEntry.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

namespace
{
/** One channel in the list: dot, name and chevron; its toggle state marks
    the selected channel. */
class ChannelRow : public juce::Button
{
public:
    ChannelRow (const juce::String& name, juce::uint32 colourArgb)
        : juce::Button (name), colour (colourArgb)
    {
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool) override
    {
        // The 2 px left free above and below keep the highlights of stacked rows 4 px apart.
        const auto area = juce::Rectangle<float> (0.0f, 2.0f, (float) getWidth(), (float) (getHeight() - 4));
        const float cy = area.getCentreY();
        const bool selected = getToggleState();

        if (selected)
        {
            g.setColour (juce::Colour (0x244fd1ffu));
            g.fillRoundedRectangle (area, 9.0f);
            g.setColour (juce::Colour (0xd94fd1ffu));
            g.drawRoundedRectangle (area.reduced (0.6f), 9.0f, 1.2f);
        }
        else if (highlighted)
        {
            g.setColour (juce::Colour (0x0decf1f6u));
            g.fillRoundedRectangle (area, 9.0f);
        }

        g.setColour (juce::Colour (colour));
        g.fillEllipse (14.0f, cy - 5.0f, 10.0f, 10.0f);

        g.setFont (juce::Font (15.0f, selected ? juce::Font::bold : juce::Font::plain));
        g.setColour (juce::Colour (selected ? VYRLookAndFeel::mainText : 0xd9ecf1f6u));
        // 34 px on the left belong to the dot and 30 px on the right to the chevron: a 184 px row
        // leaves 120 px for the name, and a longer name ends in an ellipsis.
        const float textWidth = (float) juce::jmax (0, juce::jmax (0, getWidth() - 34) - 30);
        g.drawText (getButtonText(), juce::Rectangle<float> (34.0f, area.getY(), textWidth, area.getHeight()),
                    juce::Justification::centredLeft, true);

        const float w = (float) getWidth();
        juce::Path chevron;
        chevron.startNewSubPath (w - 21.0f, cy - 5.0f);
        chevron.lineTo (w - 16.0f, cy);
        chevron.lineTo (w - 21.0f, cy + 5.0f);
        g.setColour (juce::Colour (selected ? VYRLookAndFeel::mainText : VYRLookAndFeel::secondaryText));
        g.strokePath (chevron, juce::PathStrokeType (1.6f));
    }

private:
    juce::uint32 colour;
};

/** One PEQ band of the selected channel. */
struct PeqRow : public juce::Component
{
    juce::Label label;
    juce::Slider freq { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::Slider gain { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::Slider q { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::TextButton remove { "x" };

    // The band's values are copied into the sliders and the row keeps no link to the band;
    // rebuildPEQRows attaches the callbacks that write edits back.
    PeqRow (int number, const PeqBand& band)
    {
        label.setText ("PEQ" + juce::String (number), juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
        label.setFont (juce::Font (9.5f));
        addAndMakeVisible (label);

        freq.setRange (20.0, 20000.0, 1.0);
        // Puts 1000 Hz at the middle of the travel; on a linear scale everything below it would
        // share about 5 % of the slider.
        freq.setSkewFactorFromMidPoint (1000.0);
        freq.setTextBoxStyle (juce::Slider::TextBoxRight, false, 56, 24);
        gain.setRange (-12.0, 12.0, 0.1);
        gain.setTextBoxStyle (juce::Slider::TextBoxRight, false, 48, 24);
        q.setRange (0.3, 10.0, 0.1);
        q.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 24);
        for (auto* s : { &freq, &gain, &q })
            NumberEntry::guardTextBox (*s);

        freq.setValue (band.hz, juce::dontSendNotification);
        gain.setValue (band.gainDb, juce::dontSendNotification);
        q.setValue (band.q, juce::dontSendNotification);

        for (juce::Component* c : { (juce::Component*) &freq, (juce::Component*) &gain, (juce::Component*) &q,
                                    (juce::Component*) &remove })
            addAndMakeVisible (c);
    }

    void resized() override
    {
        label.setBounds (0, 0, 42, 24);
        freq.setBounds (44, 0, 190, 24);
        gain.setBounds (238, 0, 150, 24);
        q.setBounds (392, 0, 120, 24);
        remove.setBounds (516, 0, 24, 24);
    }
};

void setUpFrequencySlider (juce::Slider& s)
{
    s.setSliderStyle (juce::Slider::LinearHorizontal);
    // 0 belongs to the range because it is the off position: setFrequencyLabel, getBand and
    // exportSettings read it as no filter.
    s.setRange (0.0, 20000.0, 1.0);
    s.setSkewFactorFromMidPoint (1000.0);
    s.setValue (0.0, juce::dontSendNotification);
    s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 96, 40);
    s.setTextBoxIsEditable (true);
    s.setTextValueSuffix (" Hz");
    NumberEntry::guardTextBox (s);
    s.setColour (juce::Slider::textBoxTextColourId, juce::Colour (VYRLookAndFeel::mainText));
    s.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (VYRLookAndFeel::controlFace));
    s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (VYRLookAndFeel::outline));
}

void fillSlopeChoices (juce::ComboBox& box)
{
    // The item id is the slope divided by 6, and the change callbacks multiply it back. Id 4, the
    // default, is 24 dB/oct as in defaultFilter.
    for (int n = 1; n <= 8; ++n)
        box.addItem (juce::String (6 * n) + " dB/oct", n);
    box.setSelectedId (4, juce::dontSendNotification);
}

void fillTypeChoices (juce::ComboBox& box)
{
    // The item id is the stored type plus 1, because a ComboBox keeps id 0 for no selection:
    // Linkwitz-Riley is type 0 and id 1.
    box.addItem ("Linkwitz-Riley", 1);
    box.addItem ("Butterworth", 2);
    box.addItem ("Bessel", 3);
    box.setSelectedId (1, juce::dontSendNotification);
}

/** A filter row: label, slider, slope and type choices in a 44-px band. */
void layoutFilterRow (juce::Rectangle<int> row, juce::Label& label, juce::Slider& slider,
                      juce::ComboBox& slope, juce::ComboBox& type)
{
    // Works from the right edge inwards and gives the slider what remains. In a 588 px row the
    // type choice gets 115 px, the slope 95 px beside a 10 px gap, the label 110 px and the slider
    // 242 px, 16 px short of the slope. The limits keep widths from going negative in a narrow
    // row.
    const int x = row.getX(), w = row.getWidth();
    const int y = row.getY() + (row.getHeight() - 44) / 2;

    const int labelWidth = juce::jmin (w, 110);
    label.setBounds (x, y, labelWidth, 44);

    const int r = juce::jmax (0, w - 110);
    const int c = juce::jmin (r / 5, 170);
    const int typeWidth = juce::jmin (r, c + 20);
    const int typeX = x + w - typeWidth;
    type.setBounds (typeX, y, typeWidth, 44);

    int remaining = juce::jmax (0, r - typeWidth);
    const int gap = juce::jmin (10, remaining);
    remaining -= gap;
    const int slopeWidth = juce::jmin (remaining, c);
    const int slopeX = typeX - gap - slopeWidth;
    slope.setBounds (slopeX, y, slopeWidth, 44);

    const int sliderX = x + labelWidth;
    slider.setBounds (sliderX, y, juce::jmax (0, slopeX - 16 - sliderX), 44);
}

/** A value of a session file made safe for the page: what its controls can
    set, so that the filter heard and drawn is the one they show. A frequency
    that is no number turns the filter off; a frequency goes onto the
    sliders' 0 … 20000 Hz in whole hertz (a filter at 1e-30 Hz is off); a
    slope onto the choices 6 … 48 dB/oct, rounded down to a step of 6 as the
    engine's sections take it; a PEQ band onto its row's 20 … 20000 Hz,
    ±12 dB and Q 0.3 … 10. */
float safeFrequency (float hz) { return std::isfinite (hz) ? std::round (juce::jlimit (0.0f, 20000.0f, hz)) : 0.0f; }
// The limit comes first, so the division sees 6 … 48: 20 becomes 18, 3 becomes 6 and 100 becomes
// 48.
int safeSlope (int slope) { return juce::jlimit (6, 48, slope) / 6 * 6; }
// A type without an item in the type choice becomes 0, the first item.
int safeType (int type) { return type == 1 || type == 2 ? type : 0; }
// Expects finite values, because a limit passes NaN through; importSettings drops such bands
// before it calls this.
PeqBand safeBand (PeqBand band)
{
    band.hz = juce::jlimit (20.0f, 20000.0f, band.hz);
    band.gainDb = juce::jlimit (-12.0f, 12.0f, band.gainDb);
    band.q = juce::jlimit (0.3f, 10.0f, band.q);
    return band;
}
} // namespace

//==============================================================================
XoverPanel::XoverPanel (AudioEngine& e)
    : addBandButton (utf8 ("EQ 밴드"), IconButton::plus),
      resetButton (utf8 ("초기화"), IconButton::circularArrow),
      linkButton (utf8 ("L/R 연결"), IconButton::link),
      previewButton (utf8 ("미리듣기"), IconButton::play),
      engine (e)
{
    chart = std::make_unique<SpectrumDisplay>();
    chart->sampleRate = 48000.0;
    chart->setFftSize (16384);
    chart->setDbRange (-60.0f, 10.0f);
    addAndMakeVisible (*chart);

    // The false leaves ownership of rowList with the panel; the viewport must not delete a member.
    rowsViewport.setViewedComponent (&rowList, false);
    rowsViewport.setScrollBarsShown (true, false);
    rowsViewport.setScrollBarThickness (8);
    addAndMakeVisible (rowsViewport);

    setUpFrequencySlider (hpfSlider);
    setUpFrequencySlider (lpfSlider);
    hpfSlider.onValueChange = [this] { filterChanged (true); };
    lpfSlider.onValueChange = [this] { filterChanged (false); };

    for (auto* label : { &hpfLabel, &lpfLabel })
    {
        label->setFont (juce::Font (16.0f, juce::Font::bold));
        addAndMakeVisible (label);
    }
    hpfLabel.setColour (juce::Label::textColourId, juce::Colour (0xff60a5fau));
    lpfLabel.setColour (juce::Label::textColourId, juce::Colour (0xfff87171u));
    setFrequencyLabel (hpfLabel, "HPF: ", 0.0);
    setFrequencyLabel (lpfLabel, "LPF: ", 0.0);

    fillSlopeChoices (hpfSlopeBox);
    fillSlopeChoices (lpfSlopeBox);
    fillTypeChoices (hpfTypeBox);
    fillTypeChoices (lpfTypeBox);

    // A slope or type choice writes its field of the selected channel.
    auto bind = [this] (juce::ComboBox& box, std::function<void (CrossoverFilter&, int id)> store)
    {
        // store is captured by value, because bind's parameter is gone by the time the box fires;
        // box refers to the member itself and stays valid.
        box.onChange = [this, &box, store]
        {
            if (selectedId.isEmpty())
                return;
            store (entry(), box.getSelectedId());
            copyToPair();
            updateResponse();
        };
    };
    // These undo the numbering of fillSlopeChoices and fillTypeChoices: slope id 8 stores 48 and
    // type id 3 stores 2.
    bind (hpfSlopeBox, [] (CrossoverFilter& f, int id) { f.hpfSlope = 6 * id; });
    bind (lpfSlopeBox, [] (CrossoverFilter& f, int id) { f.lpfSlope = 6 * id; });
    bind (hpfTypeBox, [] (CrossoverFilter& f, int id) { f.hpfType = id - 1; });
    bind (lpfTypeBox, [] (CrossoverFilter& f, int id) { f.lpfType = id - 1; });

    for (juce::Component* c : { (juce::Component*) &hpfSlider, (juce::Component*) &lpfSlider,
                                (juce::Component*) &hpfSlopeBox, (juce::Component*) &lpfSlopeBox,
                                (juce::Component*) &hpfTypeBox, (juce::Component*) &lpfTypeBox,
                                (juce::Component*) &addBandButton, (juce::Component*) &resetButton,
                                (juce::Component*) &linkButton, (juce::Component*) &previewButton })
        addAndMakeVisible (c);

    // A click does not flip the button by itself. toggleLink sets its state from linkOn, so the
    // two cannot drift apart.
    linkButton.setClickingTogglesState (false);
    linkButton.setToggleable (true);
    previewButton.setToggleable (true);

    addBandButton.onClick = [this] { addBand(); };
    resetButton.onClick = [this] { resetChannel(); };
    linkButton.onClick = [this] { toggleLink(); };
    previewButton.onClick = [this]
    {
        // previewOn decides here; the button's toggle state merely displays it.
        if (previewOn)
            stopActivity();
        else
            startPreview();
    };

    peqList.setViewedComponent (&peqContent, false);
    peqList.setScrollBarsShown (true, false);
    addChildComponent (peqList);

    previewStatus.setFont (juce::Font (12.0f));
    previewStatus.setMinimumHorizontalScale (0.7f);
    previewStatus.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    addAndMakeVisible (previewStatus);

    // Last, because it selects a channel and lays out the page, which uses the chart, the sliders
    // and the lists set up above.
    rebuildChannelButtons();
}

XoverPanel::~XoverPanel()
{
    rowsViewport.setViewedComponent (nullptr, false);
    peqRows.clear();
    rows.clear();
}

CrossoverFilter XoverPanel::defaultFilter()
{
    CrossoverFilter f;
    f.hpfHz = 0.0f;
    f.hpfSlope = 24;
    f.hpfType = 0;
    f.lpfHz = 0.0f;
    f.lpfSlope = 24;
    f.lpfType = 0;
    return f;
}

// Adds a default entry when there is none, so a call with an empty selectedId would store one
// under the empty key; the edit methods test for that first. findSettings is the lookup that adds
// nothing.
CrossoverFilter& XoverPanel::entry()
{
    auto it = settings.find (selectedId);
    if (it == settings.end())
        it = settings.emplace (selectedId, defaultFilter()).first;
    return it->second;
}

const CrossoverFilter* XoverPanel::findSettings (const juce::String& id) const
{
    auto it = settings.find (id);
    return it != settings.end() ? &it->second : nullptr;
}

void XoverPanel::setFrequencyLabel (juce::Label& label, const char* prefix, double hz)
{
    // The cast drops decimals. Slider steps of 1 Hz and the rounding in safeFrequency keep the
    // stored values whole, so the text matches them.
    label.setText (juce::String (prefix) + (hz > 0.0 ? juce::String ((juce::int64) hz) + " Hz" : utf8 ("끔")),
                   juce::dontSendNotification);
}

void XoverPanel::filterChanged (bool highPass)
{
    auto& slider = highPass ? hpfSlider : lpfSlider;
    const double value = slider.getValue();
    // The label follows the slider even without a selected channel; only the storing below needs
    // one.
    setFrequencyLabel (highPass ? hpfLabel : lpfLabel, highPass ? "HPF: " : "LPF: ", value);

    if (selectedId.isEmpty())
        return;

    (highPass ? entry().hpfHz : entry().lpfHz) = (float) value;
    copyToPair();
    updateResponse();
}

//==============================================================================
void XoverPanel::resetChannel()
{
    if (selectedId.isEmpty())
        return;

    // Replacing the whole entry also drops its PEQ bands, and the resized below takes their rows
    // off the page.
    entry() = defaultFilter();
    // Asynchronous, so filterChanged runs later for a slider that moved and sets its label to off.
    // A slider already at 0 sends nothing, and its label is right as it is.
    hpfSlider.setValue (0.0, juce::sendNotificationAsync);
    lpfSlider.setValue (0.0, juce::sendNotificationAsync);
    hpfTypeBox.setSelectedId (1, juce::dontSendNotification);
    lpfTypeBox.setSelectedId (1, juce::dontSendNotification);
    hpfSlopeBox.setSelectedId (4, juce::dontSendNotification);
    lpfSlopeBox.setSelectedId (4, juce::dontSendNotification);
    copyToPair();
    resized();
    updateResponse();
}

void XoverPanel::addBand()
{
    if (selectedId.isEmpty())
        return;

    // The new band has 0 dB gain, so the response stays as it was until the gain is moved. There
    // is no copyToPair, because PEQ bands are not shared between linked channels.
    entry().peqs.push_back ({ 1000.0f, 0.0f, 1.0f });
    resized();
    updateResponse();
}

void XoverPanel::toggleLink()
{
    linkOn = ! linkOn;
    linkButton.setToggleState (linkOn, juce::dontSendNotification);
    // Switching the link on makes the selected channel the source at once and overwrites the
    // pair's filters. Switching it off leaves both channels as they are.
    if (linkOn)
        copyToPair();
}

// Copies one way, from the selected channel to its pair, and only frequency, slope and type of
// both filters; the pair keeps its own PEQ bands. A channel without a pair changes nothing.
void XoverPanel::copyToPair()
{
    if (! linkOn || selectedId.isEmpty())
        return;

    const auto* channel = ChannelCatalogue::instance().find (selectedId);
    const juce::String pair = channel != nullptr ? channel->pairId : juce::String();
    if (pair.isEmpty())
        return;

    // Taken as a copy, so that adding the pair's entry below cannot disturb the source.
    const auto source = entry();
    auto it = settings.find (pair);
    if (it == settings.end())
        it = settings.emplace (pair, defaultFilter()).first;
    auto& p = it->second;
    p.hpfHz = source.hpfHz;
    p.hpfSlope = source.hpfSlope;
    p.hpfType = source.hpfType;
    p.lpfHz = source.lpfHz;
    p.lpfSlope = source.lpfSlope;
    p.lpfType = source.lpfType;
}

//==============================================================================
void XoverPanel::startPreview()
{
    // Without a device nothing would be heard while the button said it plays.
    if (! deviceNotice.deviceReady())
        return;

    engine.crossoverEnabled.store (true);
    // Remembers whether this preview switches the output on. stopActivity ends the output only in
    // that case, so noise that was already playing goes on.
    previewStartedOutput = ! engine.outputEnabled.load();
    if (previewStartedOutput)
    {
        // Noise the preview starts itself plays at the default level; noise
        // another page already plays keeps its level.
        engine.gain.exchange (pinkNoiseGain (defaultPinkNoiseDbfs));
        if (! engine.startOutput (1))
        {
            // The flags have to be undone here, because stopActivity does nothing while previewOn
            // is still false.
            engine.crossoverEnabled.store (false);
            previewStartedOutput = false;
            deviceNotice.show (engine.missingDeviceText());
            return;
        }
    }

    // Comes before applyPreview, which returns early while previewOn is false.
    showPreviewRunning (true);
    applyPreview();
}

void XoverPanel::showPreviewRunning (bool running)
{
    previewOn = running;
    previewButton.setToggleState (running, juce::dontSendNotification);
    previewButton.setButtonText (utf8 (running ? "미리듣기 중지" : "미리듣기"));
    previewButton.icon = running ? IconButton::stop : IconButton::play;
    previewButton.repaint();
}

// Sends the selected channel's whole filter to the engine. updateResponse calls it after an edit
// and after a channel change, so a running preview follows both.
void XoverPanel::applyPreview()
{
    if (! previewOn || selectedId.isEmpty())
        return;

    const auto e = entry();
    engine.setCrossover (e.hpfHz, e.hpfSlope, e.hpfType, e.lpfHz, e.lpfSlope, e.lpfType, e.peqs);
}

void XoverPanel::stopActivity()
{
    // Without a running preview the engine is left alone, because another page may be using its
    // output.
    if (! previewOn)
        return;

    showPreviewRunning (false);

    engine.crossoverEnabled.store (false);
    if (previewStartedOutput)
    {
        engine.stopOutput();
        previewStartedOutput = false;
    }
}

bool XoverPanel::deviceInterrupted (const juce::String& reason)
{
    return stopForDevice (previewOn, deviceNotice, reason);
}

//==============================================================================
void XoverPanel::updateResponse()
{
    if (selectedId.isEmpty())
        return;

    // Until the engine reports a rate above 0, the response is computed for 48000 Hz, the chart's
    // initial rate.
    const double rate = engine.sampleRate.load();
    const double fs = rate > 0.0 ? rate : 48000.0;
    chart->sampleRate = fs;

    crossoverResponseCurve (entry(), fs, response);
    chart->setTrace (0, response, VYRLookAndFeel::accent, utf8 ("필터 응답").toStdString(), false, false);

    applyPreview();

    // The frequencies are made from the same fs as the response, so the two lists belong together;
    // a response must not be paired with the grid of another rate.
    if (onResponse)
        onResponse (crossoverResponseFrequencies (fs), response);
}

//==============================================================================
void XoverPanel::rebuildChannelButtons()
{
    // rows and rowIds are emptied and filled together, because a row's channel is found by its
    // index.
    rows.clear();
    rowIds.clear();

    for (auto& c : ChannelCatalogue::instance().channels)
    {
        rowIds.push_back (c.id);
        auto* row = rows.add (new ChannelRow (c.name, c.colour));
        row->setToggleState (c.id == selectedId, juce::dontSendNotification);
        rowList.addAndMakeVisible (row);
        const auto id = c.id;
        row->onClick = [this, id] { selectChannel (id); };
        // Only a channel without an entry gets the default, so a rebuild keeps the settings
        // already made.
        if (settings.find (c.id) == settings.end())
            settings[c.id] = defaultFilter();
    }

    // The new rows all start visible, so the enabled set is applied again. That call also lays out
    // the page and, if the selected channel is not enabled, selects another.
    if (! enabledIds.empty())
    {
        setEnabledChannels (enabledIds);
        return;
    }

    if (! rowIds.empty())
    {
        // The selection survives a rebuild while its channel still exists; an empty or vanished id
        // falls back to the first row.
        const bool known = std::find (rowIds.begin(), rowIds.end(), selectedId) != rowIds.end();
        selectChannel (known ? selectedId : rowIds.front());
    }
    resized();
}

// An empty set shows all channels. Hiding a row leaves its channel's settings in place, and
// exportSettings still writes them.
void XoverPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    enabledIds = ids;

    for (int i = 0; i < rows.size(); ++i)
        rows[i]->setVisible (enabledIds.empty() || enabledIds.count (rowIds[(size_t) i]) > 0);

    // When the selected channel is not enabled, the first visible row takes over; with no visible
    // row the selection stays as it is.
    if (! enabledIds.empty() && enabledIds.count (selectedId) == 0)
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i]->isVisible())
            {
                selectChannel (rowIds[(size_t) i]);
                break;
            }

    resized();
}

juce::StringArray XoverPanel::getVisibleChannels() const
{
    juce::StringArray ids;
    // isVisible is the row's own flag, so the answer is the same while the page itself is not on
    // screen.
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i]->isVisible())
            ids.add (rowIds[(size_t) i]);
    return ids;
}

void XoverPanel::selectChannel (const juce::String& id)
{
    // Set before anything else, because entry, resized and updateResponse below all work on
    // selectedId.
    selectedId = id;

    for (int i = 0; i < rows.size(); ++i)
        rows[i]->setToggleState (rowIds[(size_t) i] == id, juce::dontSendNotification);

    const auto e = entry();
    // Sent without notification: otherwise filterChanged would run on a mere selection and, with
    // the link on, overwrite the pair's filter with this channel's.
    hpfSlider.setValue (e.hpfHz, juce::dontSendNotification);
    lpfSlider.setValue (e.lpfHz, juce::dontSendNotification);
    setFrequencyLabel (hpfLabel, "HPF: ", e.hpfHz);
    setFrequencyLabel (lpfLabel, "LPF: ", e.lpfHz);

    auto showSlope = [] (juce::ComboBox& box, int slope)
    {
        // A slope without an item leaves the box unchanged. importSettings brings slopes onto the
        // choices through safeSlope, so those from a session have one.
        if (slope % 6 == 0 && slope >= 6 && slope <= 48)
            box.setSelectedId (slope / 6, juce::dontSendNotification);
    };
    showSlope (hpfSlopeBox, e.hpfSlope);
    showSlope (lpfSlopeBox, e.lpfSlope);
    // The inverse of the type callbacks: types 0 and 1 give items 1 and 2, and another value shows
    // item 3.
    auto typeItem = [] (int type) { return type == 0 ? 1 : type == 1 ? 2 : 3; };
    hpfTypeBox.setSelectedId (typeItem (e.hpfType), juce::dontSendNotification);
    lpfTypeBox.setSelectedId (typeItem (e.lpfType), juce::dontSendNotification);

    const auto* channel = ChannelCatalogue::instance().find (id);
    linkButton.setEnabled (channel != nullptr && channel->pairId.isNotEmpty());

    // The number of PEQ bands differs between channels, and with it the height of the list and the
    // chart, so the page is laid out anew.
    resized();
    updateResponse();
}

//==============================================================================
void XoverPanel::importSettings (const std::vector<CrossoverSetting>& list)
{
    // Every entry goes back to the default first, also for an empty list:
    // otherwise the previous car's crossovers would live on and be saved into
    // the next car's session.
    for (auto& [id, f] : settings)
        f = defaultFilter();

    for (auto& item : list)
    {
        // Adds an entry for an id not yet in settings, so a channel that has no row on the page is
        // kept as well.
        auto& e = settings[item.channel];
        e.hpfHz = safeFrequency (item.hpfHz);
        e.hpfSlope = safeSlope (item.hpfSlope);
        e.hpfType = safeType (item.hpfType);
        e.lpfHz = safeFrequency (item.lpfHz);
        e.lpfSlope = safeSlope (item.lpfSlope);
        e.lpfType = safeType (item.lpfType);

        for (const auto& band : item.peqs)
        {
            // Such a band is dropped and not limited, because safeBand would turn a frequency of 0
            // into a real band at 20 Hz.
            if (! std::isfinite (band.hz) || ! std::isfinite (band.gainDb) || ! std::isfinite (band.q)
                || band.hz <= 0.0f || band.q <= 0.0f)
                continue;
            e.peqs.push_back (safeBand (band));
        }
    }

    // Reloads the controls from the new values; through updateResponse they also reach a running
    // preview.
    if (selectedId.isNotEmpty())
        selectChannel (selectedId);
}

std::vector<CrossoverSetting> XoverPanel::exportSettings() const
{
    std::vector<CrossoverSetting> out;
    for (auto& [id, f] : settings)
    {
        // A channel without filters and bands is not written, even when its slope or type was
        // changed; after the next import it has the default slope and type again.
        if (f.hpfHz <= 0.0f && f.lpfHz <= 0.0f && f.peqs.empty())
            continue;

        CrossoverSetting s;
        s.channel = id;
        s.hpfHz = f.hpfHz;
        s.hpfSlope = f.hpfSlope;
        s.hpfType = f.hpfType;
        s.lpfHz = f.lpfHz;
        s.lpfSlope = f.lpfSlope;
        s.lpfType = f.lpfType;
        s.peqs = f.peqs;
        out.push_back (std::move (s));
    }
    return out;
}

// On false, band is left untouched. A channel with PEQ bands alone gives false here, although
// exportSettings writes it.
bool XoverPanel::getBand (const juce::String& channelId, ChannelTarget::Band& band) const
{
    auto it = settings.find (channelId);
    if (it == settings.end())
        return false;

    const auto& f = it->second;
    if (f.hpfHz <= 0.0f && f.lpfHz <= 0.0f)
        return false;

    band.hpfHz = f.hpfHz;
    band.lpfHz = f.lpfHz;
    band.hpfSlope = f.hpfSlope;
    band.lpfSlope = f.lpfSlope;
    band.hpfType = f.hpfType;
    band.lpfType = f.lpfType;
    return true;
}

// Uses the same condition as getBand, so a channel with PEQ bands alone is not counted.
int XoverPanel::countFilteredChannels() const
{
    int n = 0;
    for (auto& [id, f] : settings)
        if (f.hpfHz > 0.0f || f.lpfHz > 0.0f)
            ++n;
    return n;
}

//==============================================================================
void XoverPanel::rebuildPEQRows()
{
    // Deletes the current rows with their sliders and buttons, so no pointer to a row may be kept
    // across this call.
    peqRows.clear();

    const CrossoverFilter* e = selectedId.isNotEmpty() ? findSettings (selectedId) : nullptr;
    const int bands = e != nullptr ? (int) e->peqs.size() : 0;
    const int listWidth = peqList.getWidth();
    const int rowWidth = juce::jmax (400, listWidth - 4);

    for (int k = 0; k < bands; ++k)
    {
        auto* row = new PeqRow (k + 1, e->peqs[(size_t) k]);
        peqRows.add (row);
        // Rows stand 26 px apart below a 2 px margin: the third starts at 2 + 52 = 54.
        row->setBounds (2, 2 + 26 * k, rowWidth, 24);
        peqContent.addAndMakeVisible (row);

        // Writes the row's three values into band k. The index holds because a removal rebuilds
        // the rows with new numbers. It ends in updateResponse and not in resized, which would
        // delete the slider being dragged.
        auto changed = [this, k, row]
        {
            auto& peqs = entry().peqs;
            if (k < (int) peqs.size())
                peqs[(size_t) k] = { (float) row->freq.getValue(), (float) row->gain.getValue(),
                                     (float) row->q.getValue() };
            updateResponse();
        };
        // Attached after the constructor has set the values, so building a row writes nothing
        // back.
        row->freq.onValueChange = changed;
        row->gain.onValueChange = changed;
        row->q.onValueChange = changed;
        row->remove.onClick = [this, k]
        {
            // The rebuild deletes this row and the function running here, so
            // only locals are used after it.
            auto* self = this;
            const int index = k;
            auto& peqs = self->entry().peqs;
            if (index < (int) peqs.size())
                peqs.erase (peqs.begin() + index);
            self->rebuildPEQRows();
            self->updateResponse();
        };
    }

    peqContent.setSize (juce::jmax (544, listWidth), bands > 0 ? 2 + 26 * bands : 4);
}

//==============================================================================
void XoverPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const auto inner = juce::Rectangle<int> (12, 12, juce::jmax (0, W - 24), juce::jmax (0, H - 24));

    listCard = inner.withWidth (juce::jmin (inner.getWidth(), 200));
    {
        // The rows stack 48 px high in the card; more than fit scroll.
        const int rowWidth = listCard.getWidth() < 17 ? 0 : listCard.getWidth() - 16;
        const int limit = juce::jmax (0, listCard.getHeight() - 20);
        int visible = 0;
        for (auto* row : rows)
            visible += row->isVisible() ? 1 : 0;
        // On a page 600 px high the limit is 556: 11 rows take 528 px and fit, 12 take 576 px and
        // scroll. The scroll bar and a 2 px gap then take 10 px off the row width.
        const bool scrolls = 48 * visible > limit;
        const int width = juce::jmax (0, rowWidth - (scrolls ? rowsViewport.getScrollBarThickness() + 2 : 0));
        rowsViewport.setBounds (listCard.getX() + 8, listCard.getY() + 10, rowWidth, limit);
        rowList.setSize (rowWidth, 48 * visible);
        int used = 0;
        for (auto* row : rows)
        {
            // A hidden row takes no space, so the visible ones close up without gaps.
            if (! row->isVisible())
                continue;
            row->setBounds (0, used, width, 48);
            used += 48;
        }
    }

    const int gap = juce::jmin (12, inner.getRight() - listCard.getRight());
    const int colX = listCard.getRight() + gap;
    const auto column = juce::Rectangle<int> (colX, inner.getY(), juce::jmax (0, inner.getRight() - colX), inner.getHeight());
    const int colW = column.getWidth();

    const int filterH = juce::jmin (inner.getHeight(), 148);
    filterCard = juce::Rectangle<int> (colX, column.getBottom() - filterH, colW, filterH);
    {
        const int v = juce::jmax (0, filterH - 36);
        // The button block gets a third of the card's inner width, at most 380 px. On a page 1200
        // px wide the column is 964 px, t is 308, the filter rows are 588 px wide, and the divider
        // at x = 846 stands in the middle of the 28 px between rows and buttons.
        const int t = juce::jmax (0, juce::jmin ((colW - 40) / 3, 380));
        const int rowW = juce::jmax (0, (colW - 40) - t - 28);
        const int rowX = colX + 20, rowY = filterCard.getY() + 18;

        layoutFilterRow ({ rowX, rowY, rowW, v / 2 }, hpfLabel, hpfSlider, hpfSlopeBox, hpfTypeBox);
        // The second row takes v - v / 2, so an odd pixel is not lost.
        layoutFilterRow ({ rowX, rowY + v / 2, rowW, v - v / 2 }, lpfLabel, lpfSlider, lpfSlopeBox, lpfTypeBox);
        dividerX = rowX + rowW + 14;

        const int gridX = rowX + rowW + 28;
        const int c1 = juce::jmax (0, juce::jmin (t, (t - 10) / 2));
        const int c2 = juce::jmax (0, t - c1 - 10);
        // In the full 148 px card v is 112, which makes two button rows of 51 px with 10 px
        // between them.
        const int h1 = juce::jmax (0, juce::jmin (v, (filterH - 46) / 2));
        const int h2 = juce::jmax (0, v - h1 - 10);
        resetButton.setBounds (gridX, rowY, c1, h1);
        addBandButton.setBounds (gridX + c1 + 10, rowY, c2, h1);
        previewButton.setBounds (gridX, rowY + h1 + 10, c1, h2);
        linkButton.setBounds (gridX + c1 + 10, rowY + h1 + 10, c2, h2);
        // The card's bottom margin, under the filter rows and the buttons.
        previewStatus.setBounds (rowX, rowY + v, juce::jmax (0, colW - 40), juce::jmin (18, juce::jmax (0, filterH - 18 - v)));
    }

    const int space = juce::jmax (0, column.getHeight() - filterH - 12);
    const auto* e = selectedId.isNotEmpty() ? findSettings (selectedId) : nullptr;
    const int bands = e != nullptr ? (int) e->peqs.size() : 0;
    int chartH = space;
    if (bands > 0)
    {
        // The list is at most three rows tall and further bands scroll. On a page 600 px high
        // space is 416; five bands give a list of 3 · 26 + 8 = 86 px, and the chart keeps 416 - 86
        // - 8 = 322 px.
        const int listH = juce::jmin (space, juce::jmin (bands, 3) * 26 + 8);
        peqList.setBounds (colX, filterCard.getY() - 12 - listH, colW, listH);
        peqList.setVisible (true);
        chartH = juce::jmax (0, space - listH - 8);
    }
    else
    {
        peqList.setVisible (false);
    }

    // Follows peqList.setBounds, because the rows take their width from the list.
    rebuildPEQRows();

    chartCard = juce::Rectangle<int> (colX, column.getY(), colW, chartH);
    chart->setBounds (chartCard.getX() + 14, chartCard.getY() + 12, juce::jmax (0, colW - 28), juce::jmax (0, chartH - 24));

    // paint draws the cards and the divider from the rectangles stored above, so a changed layout
    // needs a repaint even when the page keeps its size, as after a channel change.
    repaint();
}

void XoverPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));

    for (auto& card : { listCard, chartCard, filterCard })
    {
        if (card.isEmpty())
            continue;
        g.setColour (juce::Colour (VYRLookAndFeel::cardBackground));
        g.fillRoundedRectangle (card.toFloat(), 14.0f);
        g.setColour (juce::Colour (0x8c253a4fu));
        g.drawRoundedRectangle (card.toFloat().reduced (0.5f), 14.0f, 1.0f);
    }

    if (! filterCard.isEmpty())
    {
        const int top = filterCard.getY() + 18, bottom = filterCard.getBottom() - 18;
        // A filter card of 36 px or less has no room between its 18 px margins, so it gets no
        // divider.
        if (bottom > top)
        {
            g.setColour (juce::Colour (VYRLookAndFeel::outline));
            g.fillRect (dividerX, top, 1, bottom - top);
        }
    }
}
