/*
 * Compares the microphone levels of six fixed speaker groups, one card per group. The constructor
 * turns the group table into rows whose buttons and value labels are children of a scrolling card
 * list, while paintCards draws the bars and saved lines around them. When a group is about to
 * play, rowStarting hands its output to the audio engine and the output box; a choice made in the
 * box comes back through outputChosen and is kept in the row. A group's index in the rows also
 * places its card and is compared with the engine's playingRow, so the order must not change while
 * the page lives.
 */
#include "pages/level/LRLevelPanel.h"

#include "core/AudioEngine.h"
#include "core/MicCalibration.h"
#include "core/SpectrumAnalyser.h"
#include "core/Utf8.h"
#include "widgets/CardBackground.h"
#include "widgets/OutputChoice.h"
#include "widgets/LevelBar.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>

namespace
{
    struct Group { const char* id; const char* name; juce::uint32 colour; };
    const Group groups[] = {
        { "fl", "앞 왼쪽", 0xff5eead4 },  { "fr", "앞 오른쪽", 0xfffbbf24 },
        { "rl", "뒤 왼쪽", 0xffa78bfa },  { "rr", "뒤 오른쪽", 0xfff87171 },
        { "ce", "센터", 0xff34d399 },     { "sub", "서브우퍼", 0xff60a5fa },
    };


}

LRLevelPanel::LRLevelPanel (AudioEngine& e)
    : LevelPage (e), cardList (std::make_unique<CardList> (*this))
{
    for (auto& grp : groups)
    {
        GroupRow row;
        row.id = grp.id;
        row.name = utf8 (grp.name);
        row.colour = grp.colour;
        addRowButtons (row, *cardList);
        row.valueLabel = std::make_unique<juce::Label> (juce::String(), "--");
        row.valueLabel->setColour (juce::Label::textColourId, juce::Colour (grp.colour));
        row.valueLabel->setJustificationType (juce::Justification::centredRight);
        row.valueLabel->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 17.0f, juce::Font::bold));
        cardList->addAndMakeVisible (*row.valueLabel);
        // Moving the row leaves its label at the same address, because the row owns it through a
        // pointer, so the card list's link to its child stays valid.
        rows.push_back (std::move (row));
    }

    // The false keeps ownership with cardList; the viewport must not delete it.
    cardsViewport.setViewedComponent (cardList.get(), false);
    cardsViewport.setScrollBarsShown (true, false);
    cardsViewport.setScrollBarThickness (8);
    addAndMakeVisible (cardsViewport);

    addTopControls();
    clearButton.onClick = [this] { clearLevels(); };
}

LRLevelPanel::~LRLevelPanel()
{
    // Activity ends while this class's members and overrides still exist; both are gone once the
    // base destructor runs.
    stopActivity();
    cardsViewport.setViewedComponent (nullptr, false);
}

// The button carries the group's name because paintCards draws none.
juce::String LRLevelPanel::playButtonText (const GroupRow& row, bool playing) const
{
    return utf8 (playing ? "중지 " : "재생 ") + row.name;
}

// The row is used as an index without a check, so it must be valid.
void LRLevelPanel::rowStarting (int row)
{
    // The group's output is in place before the noise starts, so no block
    // goes to the output of the group played before.
    const int out = rows[(size_t) row].outputIndex;
    lastPlayedRow = row;
    audio.outputIndex = out;
    outputBox.setSelectedId (OutputChoice::idForOutput (out), juce::dontSendNotification);
}

void LRLevelPanel::outputChosen (int out)
{
    // The playing group is played on that output from now on; so is the
    // group stopped because its output could not play, or stopped by the
    // user (the box still shows its output), when it plays again.
    const int row = outputRow() >= 0 ? outputRow() : lastPlayedRow;
    // Before any group has played, lastPlayedRow is -1 and the choice is kept in no row.
    if (row >= 0 && row < (int) rows.size())
        rows[(size_t) row].outputIndex = out;
}

// Resets live levels as well as saved ones, so no bar falls back to an old reading. The output
// chosen for each group stays.
void LRLevelPanel::clearLevels()
{
    forgetWaitingSave();
    for (auto& r : rows)
    {
        r.saved = false;
        r.savedDb = -120.0f;
        r.liveDb = -120.0f;
        r.hasReading = false;
        r.valueLabel->setText ("--", juce::dontSendNotification);
    }
    repaintPage();
}

void LRLevelPanel::repaintPage()
{
    repaint();
    cardList->repaint();
}

float LRLevelPanel::displayedLevel (int i) const
{
    if (i < 0 || i >= (int) rows.size())
        return -120.0f;
    const auto& r = rows[(size_t) i];
    if (audio.playing.load() && audio.playingRow.load() == i)
        return r.liveDb;
    return r.saved ? r.savedDb : r.liveDb;
}

juce::String LRLevelPanel::savedLine (int i) const
{
    if (i < 0 || i >= (int) rows.size() || ! rows[(size_t) i].saved)
        return {};
    // Outputs count from 0 inside and from 1 on screen: index 2 reads as 3, and a negative index
    // means all outputs.
    const int out = rows[(size_t) i].outputIndex;
    return utf8 ("저장됨  출력 ") + (out < 0 ? utf8 ("전체") : juce::String (out + 1));
}

//==============================================================================
void LRLevelPanel::showLevels()
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const float shown = displayedLevel ((int) i);
        // The value -120 stands for no level, and the test at -119 leaves room around it. A level
        // of -23.46 reads "-23.5 dB".
        rows[i].valueLabel->setText (shown <= -119.0f ? juce::String ("--") : juce::String (shown, 1) + " dB",
                                     juce::dontSendNotification);
    }
}

//==============================================================================
juce::Rectangle<int> LRLevelPanel::barArea (int row) const
{
    const int w = cardList->getWidth();
    // The bar fills what the controls placed in resized leave over: 192 is the play button's 180
    // plus a gap of 12, 96 is the save button's 84 plus 12, and 162 is the label's 150 plus 12. At
    // w = 900 it runs from 216 to 618, and from 498 down its width is 0. Change these numbers
    // together with those in resized.
    const int x = 24 + std::min (std::max (0, w - 48), 192);
    const int right = w - 24 - (96 + 162);
    return { x, cardTop (row) + 8, std::max (0, right - x), 34 };
}

void LRLevelPanel::paintCards (juce::Graphics& g)
{
    const int w = cardList->getWidth();

    for (size_t idx = 0; idx < rows.size(); ++idx)
    {
        const int i = (int) idx;
        const int t = cardTop (i);
        drawCardBackground (g, juce::Rectangle<float> (12.0f, (float) t, (float) std::max (0, w - 24), 50.0f), 12.0f);
        if (showsNearNoise (i))
            drawNearNoise (g, barArea (i));
        else
            drawLevelBar (g, barArea (i).toFloat(), displayedLevel (i), juce::Colour (rows[idx].colour), 18.0f, true, 0x59);

        const auto line = savedLine (i);
        if (line.isNotEmpty())
        {
            const auto lb = rows[idx].valueLabel->getBounds();
            g.setColour (juce::Colour (VYRLookAndFeel::switchOn));
            g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.5f, juce::Font::plain));
            g.drawText (line, juce::Rectangle<int> (lb.getX(), lb.getBottom(), lb.getWidth(), 16),
                        juce::Justification::centredRight, false);
        }
    }
}

void LRLevelPanel::resized()
{
    auto area = getLocalBounds().reduced (12);
    const int w = getWidth();
    auto top = layOutTopControls (area.removeFromTop (std::min (58, area.getHeight())).withHeight (std::min (46, area.getHeight())));
    top.removeFromLeft (std::min (12, top.getWidth()));
    statusLabel.setBounds (top);

    // The spectrum gives up height until the noise line and all six cards
    // fit, down to its least; below that the cards scroll.
    const int r = area.getHeight();
    // The last card needs no gap below it, hence the 8 taken off: six cards need 6 * 58 - 8 = 340
    // px.
    const int listHeight = cardPitch * (int) rows.size() - 8;
    const int preferred = std::min (r, std::max (200, (int) (0.46 * r)));
    const int least = std::min (r, minSpectrumHeight);
    const int aboveCards = 8 + noiseLineHeight + 8;
    // With r = 600 the preferred height is 276, but the cards and gaps leave 244 less the noise
    // line, so the spectrum takes that smaller height unless it falls below 120.
    spectrum->setBounds (area.removeFromTop (std::min (preferred, std::max (least, r - aboveCards - listHeight))));
    area.removeFromTop (std::min (8, area.getHeight()));
    noiseLabel.setBounds (area.removeFromTop (std::min (noiseLineHeight, area.getHeight())));
    area.removeFromTop (std::min (8, area.getHeight()));

    // The list spans the page's width so that the cards keep their 12 px
    // margins and the scroll bar runs in the right margin.
    cardsViewport.setBounds (0, area.getY(), w, std::min (area.getHeight(), listHeight));
    // The list keeps its full height even when the viewport is shorter, which is what makes the
    // cards scroll.
    cardList->setSize (w, listHeight);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int y = cardTop ((int) i) + 8;
        rows[i].playButton->setBounds (24, y, std::min (std::max (0, w - 48), 180), 34);
        const int saveW = std::min (84, std::max (0, w - 48));
        rows[i].saveButton->setBounds (w - 24 - saveW, y, saveW, 34);
        // The clamps here keep widths from going negative on a very narrow page, where the gap and
        // then the label shrink to nothing.
        const int gap = std::min (12, std::max (0, w - 24 - saveW - 24));
        const int labelRight = w - 24 - saveW - gap;
        const int labelW = std::min (150, std::max (0, labelRight - 24));
        rows[i].valueLabel->setBounds (labelRight - labelW, y, labelW, 20);
    }
}
