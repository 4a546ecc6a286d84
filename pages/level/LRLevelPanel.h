#pragma once

#include "pages/level/LevelPage.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class AudioEngine;

/** A speaker group of the left/right level page: the output chosen for it
    (while it played, or after it was stopped because its output could not
    play) and the label of its value. */
struct LRLevelGroupRow : LevelPageRow
{
    int outputIndex = -1;
    std::unique_ptr<juce::Label> valueLabel;
};

/** The page "lr_level": the left/right level comparison.

    The twin of the level-matching page for six fixed speaker groups: one
    group at a time plays the page's own pink noise on the output chosen for
    that group, the microphone level is saved per group, and the
    bars of the six groups sit on one scale. No differences are computed. */
class LRLevelPanel : public LevelPage<LRLevelGroupRow>
{
public:
    using GroupRow = LRLevelGroupRow;

    explicit LRLevelPanel (AudioEngine& engine);
    ~LRLevelPanel() override;

    void clearLevels();

    /** −120 outside the rows; the live level of the playing group; else the
        saved level when saved, else the live one. */
    float displayedLevel (int row) const;

    /** The line under a saved group's value: "저장됨  출력 전체" or
        "저장됨  출력 n"; empty when not saved. */
    juce::String savedLine (int row) const;

    /** Top of group i's card within the card list. */
    static int cardTop (int row) noexcept { return cardPitch * row; }

    /** The lowest the spectrum goes to make room for the cards; below it the
        cards scroll. */
    static constexpr int minSpectrumHeight = 120;
    static constexpr int cardPitch = 58;

    /** The six cards with their buttons and values, in a viewport under the
        spectrum. */
    juce::Viewport& getCardsViewport() noexcept { return cardsViewport; }
    juce::Component& getCardList() noexcept { return *cardList; }

    void resized() override;

private:
    struct CardList : juce::Component
    {
        explicit CardList (LRLevelPanel& p) : page (p) {}
        void paint (juce::Graphics& g) override { page.paintCards (g); }
        LRLevelPanel& page;
    };

    juce::String playButtonText (const GroupRow& row, bool playing) const override;
    void showLevels() override;
    void rowStarting (int row) override;
    void outputChosen (int output) override;
    void repaintPage() override;
    juce::Rectangle<int> barArea (int row) const;
    void paintCards (juce::Graphics& g);

    int lastPlayedRow = -1;   // the group the output box showed last when it played
    std::unique_ptr<CardList> cardList;
    juce::Viewport cardsViewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LRLevelPanel)
};
