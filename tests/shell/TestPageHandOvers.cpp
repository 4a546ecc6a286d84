// The per-unit target page's fixes land on the units it scored, through the
// shell's wiring, whatever channel the live EQ shows: saved under their ids
// in the session, the live EQ's own channel left as it was. Units scored
// together each get the correction the card lists for them in common. A
// level row that turned out to stand near the noise is not what AUTO's level
// step judges.
#include <gtest/gtest.h>

#include "core/ChannelCatalogue.h"
#include "core/EngineFilters.h"
#include "core/SessionData.h"
#include "guide/AutoFlow.h"
#include "guide/AutoJudge.h"
#include "pages/level/LevelMatchPanel.h"
#include "pages/prepare/ChannelsPanel.h"
#include "pages/response/ChannelTargetPanel.h"
#include "pages/response/LiveEQPanel.h"
#include "session/SessionPanel.h"
#include "shell/MainComponent.h"
#include "tests/support/UiTestSupport.h"

#include <cmath>
#include <map>

namespace
{
// A sweep magnitude on 8193 bins at 48 kHz: flat with a bump of bumpDb at
// centreHz, clear of the noise (30 dB).
ChannelTargetPanel::Measured sweep (const char* id, float centreHz, float bumpDb)
{
    ChannelTargetPanel::Measured m { id, id, 0xffff8800, std::vector<float> (8193), 48000.0, 30.0f };
    for (size_t i = 0; i < m.magDb.size(); ++i)
    {
        const double hz = std::max (1.0, (double) i * 24000.0 / 8192.0);
        const double oct = std::log2 (hz / centreHz);
        m.magDb[i] = bumpDb * (float) std::exp (-oct * oct * 4.0);
    }
    return m;
}

// The 31 gains the card's fixes make, each on the band nearest it in octaves.
std::vector<float> gainsOf (const std::vector<ChannelTarget::Fix>& fixes)
{
    std::vector<float> gains (31, 0.0f);
    const auto& centres = eqBandCentres();
    for (auto& fix : fixes)
    {
        size_t best = 0;
        for (size_t b = 1; b < 31; ++b)
            if (std::abs (std::log2 (centres[b] / fix.hz)) < std::abs (std::log2 (centres[best] / fix.hz)))
                best = b;
        gains[best] += fix.gainDb;
    }
    return gains;
}

std::map<juce::String, std::vector<float>> savedGains (MainComponent& main)
{
    std::map<juce::String, std::vector<float>> saved;
    for (auto& c : main.getSession()->sessionProvider().corrections.liveEq)
        saved[c.channel] = c.gains;
    return saved;
}
} // namespace

TEST (FixHandOvers, PerUnitFixesLandOnTheUnitsScored)
{
    ChannelCatalogue::instance().channels = defaultChannels();
    MainComponent main;
    main.getChannels()->setEnabledChannels ({ "fl_tw", "fl_wf", "fr_wf" });

    // The live EQ shows FL Tweeter with a correction of its own.
    auto& live = *main.getLiveEq();
    GraphicEqGains tweeter {};
    tweeter[25] = -2.0f;
    live.applyGains ({ "fl_tw" }, tweeter);
    ASSERT_EQ (live.getCurrentChannel(), "fl_tw");
    const std::vector<float> tweeterGains (tweeter.begin(), tweeter.end());

    auto& page = *main.getChannelTarget();
    page.measuredProvider = []
    {
        return std::vector<ChannelTargetPanel::Measured> { sweep ("fl_wf", 200.0f, -6.0f), sweep ("fr_wf", 80.0f, 6.0f) };
    };
    main.showPanel ("channel_target");

    // FR Woofer alone: its fixes go to it.
    page.clearSelection();
    page.toggleChannel ("fr_wf");
    ASSERT_FALSE (page.score.fixes.empty());
    ASSERT_TRUE (page.applyButton.isEnabled());
    const auto woofer = gainsOf (page.score.fixes);
    page.applyButton.onClick();
    EXPECT_EQ (main.getCurrentId(), "liveeq");
    EXPECT_EQ (live.getCurrentChannel(), juce::String ("fr_wf"));
    auto saved = savedGains (main);
    EXPECT_EQ (saved["fr_wf"], woofer);
    EXPECT_EQ (saved["fl_tw"], tweeterGains);
    EXPECT_EQ (saved.count ("fl_wf"), 0u);
    EXPECT_EQ (saved.count (""), 0u);

    // Both woofers scored together: the card's fixes, in common, to each of
    // them; the live EQ shows the first chip's.
    main.showPanel ("channel_target");
    page.clearSelection();
    page.toggleChannel ("fr_wf");
    page.toggleChannel ("fl_wf");
    ASSERT_TRUE (page.usingSum);
    ASSERT_FALSE (page.score.fixes.empty());
    EXPECT_EQ (page.fixChannels(), juce::StringArray ({ "fl_wf", "fr_wf" }));
    const auto together = gainsOf (page.score.fixes);
    ASSERT_NE (together, woofer);
    page.applyButton.onClick();
    EXPECT_EQ (live.getCurrentChannel(), juce::String ("fl_wf"));
    saved = savedGains (main);
    EXPECT_EQ (saved["fl_wf"], together);
    EXPECT_EQ (saved["fr_wf"], together);
    EXPECT_EQ (saved["fl_tw"], tweeterGains);
    EXPECT_EQ (saved.count (""), 0u);
}

TEST (LevelRowsToAuto, ARowSavedNearTheNoiseIsNotTheLevelStepsChoice)
{
    // Three rows saved on the level-match page, the first before the page
    // learnt the car's noise, which turned out 1.1 dB under it.
    ChannelCatalogue::instance().channels = defaultChannels();
    MainComponent main;
    main.getChannels()->setEnabledChannels ({ "fl_tw", "fr_tw", "sub_l" });
    auto& levelMatch = dynamic_cast<LevelMatchPanel&> (*main.getPage ("levelmatch"));
    ASSERT_EQ (levelMatch.getRowIds(), juce::StringArray ({ "fl_tw", "fr_tw", "sub_l" }));
    const float saved[] = { -40.0f, -30.0f, -28.5f };
    for (size_t i = 0; i < 3; ++i)
    {
        levelMatch.rows[i].saved = true;
        levelMatch.rows[i].savedDb = saved[i];
    }
    levelMatch.noiseDb = -41.1f;

    const auto context = main.makeAutoContext();
    ASSERT_EQ (context.matchedLevels.size(), 3u);
    EXPECT_TRUE (context.matchedLevels[0].nearNoise);
    EXPECT_FALSE (context.matchedLevels[1].nearNoise);
    EXPECT_FALSE (context.matchedLevels[2].nearNoise);

    const auto verdict = AutoFlow::judge (AutoFlow::steps()[(size_t) AutoFlow::indexOf ("levelmatch")], context);
    EXPECT_EQ (verdict.state, AutoFlow::Verdict::warning);
    EXPECT_TRUE (verdict.summary.startsWith (juce::String::fromUTF8 ("채널 간 차이 1.5 dB"))) << verdict.summary;
    const auto details = verdict.details.joinIntoString ("\n");
    EXPECT_FALSE (details.contains (juce::String::fromUTF8 ("-10.0"))) << details;
    EXPECT_TRUE (details.contains (juce::String::fromUTF8 ("배경 소음에 가까워 빼고"))) << details;
}
