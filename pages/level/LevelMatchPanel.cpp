/*
 * Builds one row for each enabled channel, lets one row be marked as the reference and shows how
 * far the other saved levels lie from it. reloadChannels copies the catalogue and
 * rebuildChannelList filters that copy by enabledIds, so a change to either reaches the rows only
 * through a rebuild, which also discards the saved levels and the reference. The buttons are child
 * components of listContent, while names, bars, levels and states are drawn in its paint method.
 * Both take their places from rowLayout and a row step of 56 px, so the two must change together.
 */
#include "pages/level/LevelMatchPanel.h"

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "core/MicCalibration.h"
#include "core/SpectrumAnalyser.h"
#include "core/Utf8.h"
#include "widgets/CardBackground.h"
#include "widgets/LevelBar.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
    juce::Font monoBold (float height)
    {
        return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::bold);
    }
}

LevelMatchPanel::LevelMatchPanel (AudioEngine& e)
    : LevelPage (e)
{
    // The list content has to exist before rebuildChannelList, which adds the row buttons to it.
    listContent = std::make_unique<ListContent> (*this);
    addAndMakeVisible (viewport);
    viewport.setViewedComponent (listContent.get(), false);
    viewport.setScrollBarsShown (true, false);

    reloadChannels();
    // Every channel starts enabled, until setEnabledChannels narrows the set.
    for (auto& c : channels)
        enabledIds.insert (c.id);
    rebuildChannelList();

    addTopControls();
    clearButton.onClick = [this] { clearSaved(); };

    referenceLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    addAndMakeVisible (referenceLabel);
}

LevelMatchPanel::~LevelMatchPanel()
{
    // Stopped here, while the rows' page is still whole, and before the viewport lets go of the
    // content it does not own.
    stopActivity();
    viewport.setViewedComponent (nullptr, false);
}

void LevelMatchPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    // The caller may pass this page's own set, in which case there is nothing to copy. The rebuild
    // runs either way, so even an unchanged set ends playback and drops the saved levels.
    if (&ids != &enabledIds)
        enabledIds = ids;
    rebuildChannelList();
}

// Refreshes only the copied list; the rows stay as they are until rebuildChannelList runs.
void LevelMatchPanel::reloadChannels()
{
    channels.clear();
    for (auto& c : ChannelCatalogue::instance().channels)
        channels.push_back ({ c.id, c.name, c.colour });
}

juce::StringArray LevelMatchPanel::getRowIds() const
{
    juce::StringArray ids;
    for (auto& r : rows)
        ids.add (r.id);
    return ids;
}

void LevelMatchPanel::rebuildChannelList()
{
    // Playback ends before the rows it points into go away; a save waiting
    // for the playing row goes with a word.
    dropWaitingSave();
    audio.playing = false;
    audio.playingRow = -1;
    referenceRow = -1;
    rows.clear();

    // Rows follow the order of channels, not the sorted order of the id set. An enabled id that
    // matches no channel gets no row.
    for (auto& c : channels)
    {
        if (enabledIds.count (c.id) == 0)
            continue;

        ChannelRow row;
        row.id = c.id;
        row.name = c.name;
        row.colour = c.colour;
        addRowButtons (row, *listContent);
        row.referenceButton = std::make_unique<juce::TextButton> (utf8 ("기준"));
        row.referenceButton->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff8c6bff));

        // The handler keeps a copy of the id rather than an index or a reference, so it does not
        // depend on the channel list, which reloadChannels may replace. toggleReference looks the
        // row up at the click.
        const auto id = c.id;
        row.referenceButton->onClick = [this, id] { toggleReference (id); };
        listContent->addAndMakeVisible (*row.referenceButton);
        rows.push_back (std::move (row));
    }

    // The new buttons have no bounds yet, and the list's height depends on the number of rows.
    resized();
    listContent->repaint();
}

juce::String LevelMatchPanel::playButtonText (const ChannelRow&, bool playing) const
{
    return utf8 (playing ? "중지" : "재생");
}

// An output picked in the box wins for every row. Otherwise the channel's assigned output counts
// if it lies in 0 to 31: an assigned 5 gives 5, while 32, a bad row or an unset assignedOutput
// gives -1, meaning no single output.
int LevelMatchPanel::rowOutput (int row) const
{
    if (const int chosen = OutputChoice::outputForId (outputBox.getSelectedId()); chosen >= 0)
        return chosen;
    if (row < 0 || row >= (int) rows.size() || ! assignedOutput)
        return -1;
    const int fixed = assignedOutput (rows[(size_t) row].id);
    return fixed >= 0 && fixed < 32 ? fixed : -1;
}

void LevelMatchPanel::rowStarting (int row)
{
    // The row's output is in place before its noise starts (and before the
    // page checks that the device can play on it).
    audio.outputIndex = rowOutput (row);
}

// The argument is not needed, because rowOutput reads the box itself.
void LevelMatchPanel::outputChosen (int)
{
    // The box's choice is stored; the row it speaks for plays on its own
    // fixed output while the box says "출력: 전체".
    if (const int row = outputRow(); row >= 0)
        audio.outputIndex = rowOutput (row);
}

// A click on the present reference removes it, and a click on another row moves it there, so at
// most one row is the reference. An id without a row changes nothing.
void LevelMatchPanel::toggleReference (const juce::String& id)
{
    const int row = findRow (id);
    if (row < 0)
        return;
    referenceRow = referenceRow == row ? -1 : row;
    // All buttons are set from referenceRow, which also puts out the one lit before.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].referenceButton->setToggleState ((int) i == referenceRow, juce::dontSendNotification);
    repaintPage();
}

// Live levels are left alone, so each row goes back to showing its live level.
void LevelMatchPanel::clearSaved()
{
    // Forgotten first, so that a save still waiting is not left over from before the clearing.
    forgetWaitingSave();
    for (auto& r : rows)
    {
        r.saved = false;
        r.savedDb = -120.0f;
        r.referenceButton->setToggleState (false, juce::dontSendNotification);
    }
    referenceRow = -1;
    repaintPage();
}

void LevelMatchPanel::repaintPage()
{
    repaint();
    listContent->repaint();
}

//==============================================================================
juce::String LevelMatchPanel::levelText (float dB)
{
    // Rows start out at -120 for no level, so anything down at -119 or below shows as a dash.
    return dB <= -119.0f ? juce::String ("--") : juce::String (dB, 1);
}

// Only the plus sign has to be added, since a negative number brings its own: 2.34 gives "+2.3"
// and -1.5 gives "-1.5".
juce::String LevelMatchPanel::differenceText (float d)
{
    return d >= 0.0f ? "+" + juce::String (d, 1) : juce::String (d, 1);
}

juce::uint32 LevelMatchPanel::differenceColour (float d)
{
    const float a = std::abs (d);
    return a < 0.5f ? VYRLookAndFeel::switchOn : a < 3.0f ? VYRLookAndFeel::caution : VYRLookAndFeel::alert;
}

// The first case that fits decides the text. The colour is written only along with a text, so the
// caller must give it a starting value for the empty case.
juce::String LevelMatchPanel::stateText (int i, juce::uint32& colour) const
{
    if (i < 0 || i >= (int) rows.size())
        return {};
    const auto& r = rows[(size_t) i];
    // A level saved before the noise was learnt that does not stand clear
    // of it is no good save: it says so, and no difference is taken to it.
    if (savedNearNoise (i))
    {
        colour = VYRLookAndFeel::caution;
        return savedNearNoiseText();
    }
    if (referenceRow >= 0 && referenceRow < (int) rows.size() && i != referenceRow)
    {
        // With a reference set, an unsaved row stays empty, since a live level is not compared.
        if (! r.saved)
            return {};
        const auto& ref = rows[(size_t) referenceRow];
        if (ref.saved && ! savedNearNoise (referenceRow))
        {
            // Row minus reference, so a plus means louder than the reference: -20.5 against -23.0
            // gives "+2.5" in the caution colour. If the reference is unsaved or too near the
            // noise, the row falls through to the plain saved text below.
            const float d = r.savedDb - ref.savedDb;
            colour = differenceColour (d);
            return differenceText (d);
        }
    }
    if (r.saved)
    {
        colour = VYRLookAndFeel::mutedText;
        return utf8 ("저장됨");
    }
    return {};
}

//==============================================================================
void LevelMatchPanel::showLevels()
{
    // Only the reference line is a label; the rows' own levels are drawn in ListContent::paint.
    // The reference shows its live level until it has a saved one.
    if (referenceRow >= 0 && referenceRow < (int) rows.size())
    {
        const auto& r = rows[(size_t) referenceRow];
        referenceLabel.setText (utf8 ("기준: ") + r.name + "  " + juce::String (r.saved ? r.savedDb : r.liveDb, 1) + " dBFS",
                                juce::dontSendNotification);
    }
    else
    {
        referenceLabel.setText ({}, juce::dontSendNotification);
    }
}

//==============================================================================
LevelMatchPanel::RowLayout LevelMatchPanel::rowLayout (int width)
{
    RowLayout l;
    const int top = 8, h = 36;
    l.strip = { 12, 12, 6, 28 };
    l.name = { 30, top, 150, h };
    // Places are worked out from the right edge, and the bar takes what is left. At width 900 the
    // buttons start at 668, the state at 568 and the value at 472, so the bar runs from 188 to
    // 464. No left edge goes below 188, which keeps the name clear. At 624 the bar's width reaches
    // 0, and the parts after it stop moving left.
    const int buttonsX = std::max (188, width - 12 - 220);
    const int stateX = std::max (188, buttonsX - 12 - 88);
    const int valueX = std::max (188, stateX - 96);
    const int barRight = std::max (188, valueX - 8);
    l.bar = { 188, top, barRight - 188, h };
    l.value = { barRight + 8, top, 96, h };
    l.state = { l.value.getRight(), top, 88, h };
    // Below a width of 624 the buttons give way from the right: at 500 they share 96 px, so play
    // keeps 72, save gets 16 and reference gets none.
    auto buttons = juce::Rectangle<int> (l.state.getRight() + 12, top, std::max (0, width - 12 - (l.state.getRight() + 12)), h);
    l.play = buttons.removeFromLeft (std::min (72, buttons.getWidth()));
    buttons.removeFromLeft (std::min (8, buttons.getWidth()));
    l.save = buttons.removeFromLeft (std::min (66, buttons.getWidth()));
    buttons.removeFromLeft (std::min (8, buttons.getWidth()));
    l.reference = buttons.removeFromLeft (std::min (58, buttons.getWidth()));
    return l;
}

void LevelMatchPanel::resized()
{
    auto area = getLocalBounds().reduced (12);
    const int rowH = std::min (46, area.getHeight());
    auto top = layOutTopControls (area.removeFromTop (rowH));
    top.removeFromLeft (std::min (12, top.getWidth()));
    referenceLabel.setBounds (top.removeFromLeft (std::min (300, top.getWidth())));
    top.removeFromLeft (std::min (12, top.getWidth()));
    statusLabel.setBounds (top);

    area.removeFromTop (std::min (12, area.getHeight()));
    const int r = area.getHeight();
    // With rows present the spectrum takes a fifth of the height, held between 120 and 200: r =
    // 700 gives 140 and r = 500 gives 120. Without rows it takes all but 108 px, which hold the
    // gaps, the noise line and the message card.
    const int s = rows.empty() ? std::max (0, r - 108) : std::min (r, juce::jlimit (120, 200, r / 5));
    spectrum->setBounds (area.removeFromBottom (s));
    area.removeFromBottom (std::min (12, area.getHeight()));
    // The noise line heads the rows.
    noiseLabel.setBounds (area.removeFromTop (std::min (noiseLineHeight, area.getHeight())));
    area.removeFromTop (std::min (6, area.getHeight()));
    viewport.setBounds (area);

    const int listW = std::max (1, viewport.getMaximumVisibleWidth());
    // The content is at least as tall as the viewport, so the message drawn when there are no rows
    // is centred in the whole visible area.
    listContent->setSize (listW, std::max (56 * (int) rows.size(), viewport.getHeight()));

    // paint calls rowLayout with the content's width, which is this same listW, so the buttons
    // line up with the drawn parts.
    const auto l = rowLayout (listW);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int y = 56 * (int) i;
        rows[i].playButton->setBounds (l.play.translated (0, y));
        rows[i].saveButton->setBounds (l.save.translated (0, y));
        rows[i].referenceButton->setBounds (l.reference.translated (0, y));
    }
}

void LevelMatchPanel::ListContent::paint (juce::Graphics& g)
{
    auto& p = page;
    const int width = getWidth();

    if (p.rows.empty())
    {
        drawCardBackground (g, getLocalBounds().toFloat(), 12.0f);
        g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
        g.setFont (15.0f);
        g.drawFittedText (utf8 ("맞출 채널이 없습니다. 준비 → 채널 구성에서 장착된 스피커를 먼저 켜세요."),
                          getLocalBounds().reduced (12), juce::Justification::centred, 2);
        return;
    }

    const auto l = rowLayout (width);
    // The engine's row counts only while it plays, so a row number left from earlier lights no
    // row.
    const int playingRow = p.audio.playing.load() ? p.audio.playingRow.load() : -1;

    for (size_t idx = 0; idx < p.rows.size(); ++idx)
    {
        const int i = (int) idx;
        const auto& r = p.rows[idx];
        const int y = 56 * i;
        // Each card is 52 px tall in a step of 56, which leaves a gap of 4.
        const auto rowArea = juce::Rectangle<float> (0.0f, (float) y, (float) width, 52.0f);
        const auto colour = juce::Colour (r.colour);

        g.setColour (juce::Colour (VYRLookAndFeel::popupBackground));
        g.fillRoundedRectangle (rowArea, 12.0f);
        if (i == playingRow)
        {
            // The cast selects the alpha scale of 0 to 255 rather than the float one of 0 to 1;
            // 0x24 is 36 of 255, about 14 percent.
            g.setColour (colour.withAlpha ((juce::uint8) 0x24));
            g.fillRoundedRectangle (rowArea, 12.0f);
            g.setColour (colour.withAlpha ((juce::uint8) 0xb2));
            g.drawRoundedRectangle (rowArea.withSizeKeepingCentre (rowArea.getWidth() - 1.0f, rowArea.getHeight() - 1.0f), 12.0f, 1.4f);
        }

        g.setColour (colour);
        g.fillRoundedRectangle (l.strip.translated (0, y).toFloat(), 3.0f);

        const bool emphasised = i == playingRow || i == p.referenceRow;
        g.setColour (juce::Colour (VYRLookAndFeel::mainText));
        g.setFont (juce::Font (15.0f, emphasised ? juce::Font::bold : juce::Font::plain));
        const auto nameArea = l.name.translated (0, y);
        g.drawFittedText (r.name, nameArea, juce::Justification::centredLeft, 1, 1.0f);
        if (i == p.referenceRow)
        {
            g.setColour (juce::Colour (VYRLookAndFeel::accent));
            g.setFont (juce::Font (12.0f, juce::Font::bold));
            // The reference mark sits at the left of the name area's lower half and the output
            // name at its right, so a row can show both.
            g.drawText (utf8 ("기준"), nameArea.withTrimmedTop (nameArea.getHeight() / 2), juce::Justification::bottomLeft, false);
        }
        // A row that plays on its channel's own output says which.
        if (const int out = p.rowOutput (i);
            out >= 0 && OutputChoice::outputForId (p.outputBox.getSelectedId()) < 0)
        {
            g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
            g.setFont (juce::Font (11.0f));
            g.drawText (OutputChoice::outputName (out), nameArea.withTrimmedTop (nameArea.getHeight() / 2),
                        juce::Justification::bottomRight, false);
        }

        // A saved level is shown even while the row plays.
        const float shown = r.saved ? r.savedDb : r.liveDb;
        // While a row plays, only showsNearNoise decides; the saved level's nearness to the noise
        // counts once it is no longer the playing row.
        if (p.showsNearNoise (i) || (i != playingRow && p.savedNearNoise (i)))
            drawNearNoise (g, l.bar.translated (0, y));
        else
            drawLevelBar (g, l.bar.translated (0, y).toFloat(), shown, colour, 14.0f, false, 0x4c);

        g.setColour (juce::Colour (r.saved ? VYRLookAndFeel::mainText : VYRLookAndFeel::secondaryText));
        g.setFont (monoBold (16.0f));
        g.drawText (levelText (shown), l.value.translated (0, y), juce::Justification::centredRight, false);

        juce::uint32 stateColour = VYRLookAndFeel::mutedText;
        const auto state = p.stateText (i, stateColour);
        if (state.isNotEmpty())
        {
            g.setColour (juce::Colour (stateColour));
            // stateText returns the saved word, the near-noise text or a difference, so whatever
            // matches neither text is a number and gets the larger mono font. A change to the
            // saved word there has to be made here too.
            const bool difference = state != utf8 ("저장됨") && state != savedNearNoiseText();
            g.setFont (difference ? monoBold (15.0f) : juce::Font (12.0f));
            g.drawText (state, l.state.translated (0, y), juce::Justification::centredRight, false);
        }
    }
}
