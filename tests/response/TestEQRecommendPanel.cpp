// The EQ recommendation page without a device: its sources, the correction
// passes, the hand-over to the live EQ, the CSV table, session restores, the
// layout at two widths and a PNG of the page with a result.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/EngineFilters.h"
#include "pages/response/EQRecommendPanel.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/Fonts.h"
#include "widgets/Motion.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>
#include <limits>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

// A channel measured on 8193 bins at 48 kHz: flat at `level` with a bump of
// `bumpDb` an octave wide around `bumpHz`.
EQRecommendPanel::Measured channel (const char* id, const char* name, float level = 0.0f,
                                    float bumpHz = 1000.0f, float bumpDb = 6.0f)
{
    EQRecommendPanel::Measured m { id, u (name), std::vector<float> (8193), 48000.0 };
    for (size_t i = 0; i < m.magDb.size(); ++i)
    {
        const double hz = (double) i * 24000.0 / 8192.0;
        const double oct = hz > 0.0 ? std::log2 (hz / bumpHz) : -20.0;
        m.magDb[i] = level + bumpDb * (float) std::exp (-oct * oct * 4.0);
    }
    return m;
}

struct EqRecommendTest : ::testing::Test
{
    EqRecommendTest()
    {
        page.setSize (1100, 700);
        page.measuredProvider = [this] { return channels; };
        page.onApply = [this] (const juce::StringArray& ids, const std::array<float, 31>& gains)
        {
            appliedIds = ids;
            appliedGains = gains;
            ++applied;
        };
        page.targetBox.setSelectedId (2, juce::dontSendNotification);   // flat
    }

    juce::StringArray sourceLabels() const
    {
        juce::StringArray labels;
        for (int i = 0; i < page.sourceBox.getNumItems(); ++i)
            labels.add (page.sourceBox.getItemText (i));
        return labels;
    }

    AudioEngine engine;
    EQRecommendPanel page { engine };
    std::vector<EQRecommendPanel::Measured> channels;
    juce::StringArray appliedIds;
    std::array<float, 31> appliedGains {};
    int applied = 0;
};
} // namespace

TEST_F (EqRecommendTest, SourcesFromTheMeasuredChannels)
{
    channels = { channel ("sub_l", "Sub Left"), channel ("sub_r", "Sub Right"), channel ("fl_tw", "FL Tweeter") };
    page.refreshMeasurements();
    EXPECT_EQ (sourceLabels(), juce::StringArray (juce::String ("Sub Left"), "Sub Right", "FL Tweeter", u ("Sub 좌우 평균"),
                                                    u ("전체 채널 평균 (공통 EQ)")));
    ASSERT_EQ (page.sources.size(), 5u);
    EXPECT_EQ (EQRecommendPanel::sourceKey (page.sources[3]), "sub_l+sub_r");
    EXPECT_EQ (EQRecommendPanel::sourceKey (page.sources[4]), "*");
    EXPECT_EQ (page.sourceBox.getSelectedId(), 1);

    // A new measurement keeps the shown source when its label still exists ...
    page.sourceBox.setSelectedId (3, juce::dontSendNotification);
    channels.insert (channels.begin(), channel ("c", "Center"));
    page.refreshMeasurements();
    EXPECT_EQ (page.sourceBox.getText(), "FL Tweeter");
    // ... else the first entry; one channel gives no all-channel source.
    channels = { channel ("fr", "Front") };
    page.refreshMeasurements();
    EXPECT_EQ (sourceLabels(), juce::StringArray ("Front"));
    EXPECT_EQ (page.sourceBox.getSelectedId(), 1);

    // Bases that differ in case are not paired.
    channels = { channel ("a", "SUB L"), channel ("b", "sub R") };
    page.refreshMeasurements();
    EXPECT_EQ (sourceLabels(), juce::StringArray (juce::String ("SUB L"), "sub R", u ("전체 채널 평균 (공통 EQ)")));

    channels.clear();
    page.refreshMeasurements();
    EXPECT_EQ (page.statusLabel.getText(), u ("타임 얼라인먼트에서 채널을 먼저 측정하세요"));
    page.computeRecommendation();
    EXPECT_EQ (page.statusLabel.getText(), u ("측정된 채널이 없습니다. 타임 얼라인먼트에서 먼저 측정하세요."));
    EXPECT_FALSE (page.hasResult);
}

TEST (EqRecommendText, SideSplitAndFrequencies)
{
    using Side = EQRecommendPanel::Side;
    const struct { const char* name; Side side; const char* base; } cases[] = {
        { "Sub Left", Side::left, "Sub" },   { "Sub Right", Side::right, "Sub" }, { "Door-L", Side::left, "Door" },
        { " door_r ", Side::right, "door" }, { "FL", Side::none, "FL" },          { "L", Side::none, "L" },
        { "Mid 2L", Side::left, "Mid 2" },   { "도어 좌", Side::left, "도어" },   { "서브우", Side::none, "서브우" },
        { "Sub left", Side::left, "Sub" },   { "Tweeter", Side::none, "Tweeter" },
    };
    for (auto& c : cases)
    {
        juce::String base;
        EXPECT_EQ (EQRecommendPanel::splitChannelSide (u (c.name), base), c.side) << c.name;
        EXPECT_EQ (base, u (c.base)) << c.name;
    }

    const struct { float hz; const char* text; } freqs[] = {
        { 31.5f, "31.5" }, { 40.0f, "40" },      { 250.0f, "250" }, { 1000.0f, "1k" },
        { 1250.0f, "1.25k" }, { 12500.0f, "12.5k" }, { 16000.0f, "16k" }, { 20.0f, "20" },
    };
    for (auto& f : freqs)
        EXPECT_EQ (EQRecommendPanel::formatFrequency (f.hz), f.text) << f.hz;
}

TEST_F (EqRecommendTest, PassesAndTheHandOver)
{
    channels = { channel ("sub_l", "Sub Left", 0.0f, 1000.0f, 6.0f), channel ("fl_tw", "FL Tweeter", 0.0f, 4000.0f, 5.0f) };
    page.refreshMeasurements();

    // The toggle without history: pass 1 and no suffix.
    page.continueToggle.setToggleState (true, juce::dontSendNotification);
    page.computeRecommendation();
    ASSERT_TRUE (page.hasResult);
    EXPECT_EQ (page.round, 1);
    const auto firstStatus = page.statusLabel.getText();
    EXPECT_TRUE (firstStatus.startsWith (u ("오차 "))) << firstStatus;
    EXPECT_TRUE (firstStatus.endsWith (" dB RMS")) << firstStatus;
    const auto firstGains = page.result.gains;
    EXPECT_LT (*std::min_element (firstGains.begin(), firstGains.end()), -1.0f);   // the bump is cut

    page.applyToLiveEq();
    EXPECT_EQ (applied, 1);
    EXPECT_EQ (appliedIds, juce::StringArray ("sub_l"));
    EXPECT_EQ (appliedGains, firstGains);
    ASSERT_EQ (page.history.count ("sub_l"), 1u);
    EXPECT_EQ (page.history["sub_l"].round, 1);
    EXPECT_TRUE (page.statusLabel.getText().startsWith (u ("Sub Left — "))) << page.statusLabel.getText();
    EXPECT_TRUE (page.statusLabel.getText().endsWith (u ("밴드 적용 (1회차)")));

    // Re-measured with the EQ loaded: the bump is gone, so the next pass
    // keeps the gains that removed it and says it has converged (a design
    // that forgot them would see a flat response and take them all back).
    channels[0] = channel ("sub_l", "Sub Left", 0.0f, 1000.0f, 0.0f);
    page.computeRecommendation();
    EXPECT_EQ (page.round, 2);
    const auto status = page.statusLabel.getText();
    EXPECT_TRUE (status.endsWith (u (" dB RMS · 2회차 · 수렴 — 더 바꿀 필요 없음"))) << status;
    EXPECT_LT (page.maxChange, 1.0f);
    for (size_t b = 0; b < firstGains.size(); ++b)
        EXPECT_NEAR (page.result.gains[b], firstGains[b], 1.0f) << b;

    // Half the bump left: the pass cuts deeper and reports by how much.
    channels[0] = channel ("sub_l", "Sub Left", 0.0f, 1000.0f, 3.0f);
    page.computeRecommendation();
    EXPECT_EQ (page.round, 2);
    EXPECT_GT (page.maxChange, 1.5f);
    EXPECT_LT (page.maxChange, 4.5f);
    EXPECT_TRUE (page.statusLabel.getText().endsWith (u (" dB RMS · 2회차 · 최대 변화 ") + juce::String (page.maxChange, 1) + " dB"))
        << page.statusLabel.getText();
    EXPECT_LT (*std::min_element (page.result.gains.begin(), page.result.gains.end()),
               *std::min_element (firstGains.begin(), firstGains.end()));
    page.computeRecommendation();   // nothing stored before applying
    EXPECT_EQ (page.round, 2);
    page.applyToLiveEq();
    EXPECT_EQ (page.history["sub_l"].round, 2);

    // A source change hides the table; applying then only asks for a design.
    page.sourceBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FALSE (page.hasResult);
    page.applyToLiveEq();
    EXPECT_EQ (page.statusLabel.getText(), u ("먼저 EQ 계산을 누르세요"));
    EXPECT_EQ (applied, 2);

    // A refresh that silently moves the box to another source: the gains
    // still go to the source they were computed for.
    page.computeRecommendation();   // FL Tweeter
    ASSERT_TRUE (page.hasResult);
    const auto tweeterGains = page.result.gains;
    channels = { channel ("sub_l", "Sub Left"), channel ("x", "Other") };
    page.refreshMeasurements();
    EXPECT_EQ (page.sourceBox.getText(), "Sub Left");
    page.applyToLiveEq();
    EXPECT_EQ (appliedIds, juce::StringArray ("fl_tw"));
    EXPECT_EQ (appliedGains, tweeterGains);
    EXPECT_EQ (page.history.count ("fl_tw"), 1u);
    EXPECT_EQ (page.history["sub_l"].round, 2);
    EXPECT_TRUE (page.statusLabel.getText().startsWith (u ("FL Tweeter — ")));
}

TEST_F (EqRecommendTest, AveragesPowerOfTheChosenChannels)
{
    // Two flat channels 0 dB and 10 dB: their power mean, on the 479-point grid.
    channels = { channel ("a", "A", 0.0f, 1000.0f, 0.0f), channel ("b", "B", 10.0f, 1000.0f, 0.0f) };
    page.refreshMeasurements();
    std::vector<float> freqs, levels;
    ASSERT_TRUE (page.averageChannelResponse (page.sources.back(), freqs, levels));
    ASSERT_EQ (freqs.size(), 479u);
    EXPECT_FLOAT_EQ (freqs.front(), 20.0f);
    EXPECT_NEAR (freqs.back(), 19890.0f, 15.0f);
    const double expected = 10.0 * std::log10 ((1.0 + 10.0) / 2.0);
    for (auto l : levels)
        ASSERT_NEAR (l, expected, 1e-3);
    EQRecommendPanel::Source none { "none", juce::StringArray ("zz") };
    EXPECT_FALSE (page.averageChannelResponse (none, freqs, levels));
}

// A switched-off channel's result can still be chosen, but it reads as
// switched off, and the common EQ of all channels is the one of those that
// play.
TEST_F (EqRecommendTest, ASwitchedOffChannelIsMarkedAndLeftOutOfTheCommonEq)
{
    channels = { channel ("sub_l", "Sub Left", 0.0f, 1000.0f, 0.0f), channel ("sub_r", "Sub Right", 10.0f, 1000.0f, 0.0f),
                 channel ("fl_tw", "FL Tweeter", 20.0f, 1000.0f, 0.0f) };
    channels[2].switchedOff = true;
    page.refreshMeasurements();
    EXPECT_EQ (sourceLabels(), juce::StringArray (juce::String ("Sub Left"), "Sub Right", u ("FL Tweeter (채널 꺼짐)"),
                                                    u ("Sub 좌우 평균"), u ("전체 채널 평균 (공통 EQ)")));
    std::vector<float> freqs, levels;
    ASSERT_TRUE (page.averageChannelResponse (page.sources.back(), freqs, levels));
    const double playing = 10.0 * std::log10 ((1.0 + 10.0) / 2.0);
    for (auto l : levels)
        ASSERT_NEAR (l, playing, 1e-3);

    // A pair with a side switched off says so; with one channel left on
    // there is no common EQ; the source shown stays chosen.
    page.sourceBox.setSelectedId (2, juce::dontSendNotification);
    channels[1].switchedOff = true;
    page.refreshMeasurements();
    EXPECT_EQ (sourceLabels(), juce::StringArray (juce::String ("Sub Left"), u ("Sub Right (채널 꺼짐)"), u ("FL Tweeter (채널 꺼짐)"),
                                                    u ("Sub 좌우 평균 (꺼진 채널 포함)")));
    EXPECT_EQ (page.sourceBox.getText(), u ("Sub Right (채널 꺼짐)"));
}

TEST_F (EqRecommendTest, CsvTableAndRestores)
{
    page.hasResult = true;
    page.result.gains = {};
    EXPECT_EQ (page.tableText(), "Freq(Hz),Gain(dB),Q\n");

    const auto& centres = eqBandCentres();
    page.result.gains[2] = 2.0f;      // 31.5 Hz
    page.result.gains[17] = 0.04f;    // under 0.05: left out
    page.result.gains[28] = -3.5f;    // 12.5 kHz
    page.result.gains[30] = 0.05f;
    ASSERT_FLOAT_EQ (centres[2], 31.5f);
    ASSERT_FLOAT_EQ (centres[28], 12500.0f);
    EXPECT_EQ (page.tableText(), "Freq(Hz),Gain(dB),Q\n31.5,2.0,1.41\n12500,-3.5,1.41\n20000,0.1,1.41\n");

    // Hostile records: NaN, 1e6, 30 gains, a repeated key.
    Session::RecommendEntry hostile { "a", std::vector<float> (30, 1e6f), 2 };
    hostile.gains[3] = std::numeric_limits<float>::quiet_NaN();
    hostile.gains[4] = -std::numeric_limits<float>::infinity();
    hostile.gains[5] = -1e6f;
    Session::RecommendEntry longer { "b", std::vector<float> (40, 1.0f), 1 };
    page.restoreRecommendations ({ EQRecommendPanel::Recommendation::fromSession ({ "a", {}, 9 }),
                                   EQRecommendPanel::Recommendation::fromSession (hostile),
                                   EQRecommendPanel::Recommendation::fromSession (longer) });
    EXPECT_FALSE (page.hasResult);
    const auto records = page.exportRecommendations();
    ASSERT_EQ (records.size(), 2u);
    EXPECT_EQ (records[0].key, "a");
    EXPECT_EQ (records[0].round, 2);
    for (size_t b = 0; b < 31; ++b)
    {
        const float g = records[0].gains[b];
        EXPECT_TRUE (std::isfinite (g) && std::abs (g) <= 12.0f) << b;
    }
    EXPECT_EQ (records[0].gains[0], 12.0f);
    EXPECT_EQ (records[0].gains[3], 0.0f);
    EXPECT_EQ (records[0].gains[4], 0.0f);
    EXPECT_EQ (records[0].gains[5], -12.0f);
    EXPECT_EQ (records[0].gains[30], 0.0f);   // padded
    EXPECT_EQ (records[1].toSession().gains.size(), 31u);
}

TEST_F (EqRecommendTest, LayoutAndRender)
{
    // W = 600: chart 600 − 260 − 12 wide, the table 12 px to its right.
    page.setSize (616, 500);
    EXPECT_EQ (page.chart->getBounds(), juce::Rectangle<int> (8, 8 + 44 + 8 + 44 + 8 + 36 + 8, 328, 500 - 164));
    EXPECT_EQ (page.tableBounds, juce::Rectangle<int> (348, 156, 616 - 8 - 348, 500 - 164));
    EXPECT_EQ (page.sourceBox.getBounds(), juce::Rectangle<int> (8, 8, 220, 44));
    EXPECT_EQ (page.computeButton.getWidth(), 96);   // 600 − 220 − 160 − 100 − 3 gaps
    EXPECT_EQ (page.applyButton.getWidth(), 0);
    EXPECT_EQ (page.copyButton.getWidth(), 0);
    EXPECT_EQ (page.cutLabel.getBounds(), juce::Rectangle<int> (8, 60, 200, 22));
    EXPECT_EQ (page.cutSlider.getBounds(), juce::Rectangle<int> (8, 82, 200, 22));
    EXPECT_EQ (page.continueToggle.getBounds(), juce::Rectangle<int> (608, 60, 0, 44));

    // W = 859: "복사" narrowed by one pixel, the rest whole.
    page.setSize (875, 500);
    EXPECT_EQ (page.copyButton.getBounds(), juce::Rectangle<int> (8 + 220 + 160 + 100 + 110 + 150 + 5 * 8, 8, 79, 44));
    EXPECT_EQ (page.applyButton.getWidth(), 150);
    EXPECT_EQ (page.chart->getWidth(), 859 - 286 - 12);
    EXPECT_EQ (page.continueToggle.getBounds(), juce::Rectangle<int> (8 + 3 * 212, 60, 190, 44));
    EXPECT_EQ (page.cutLabel.getText(), u ("최대 컷 6.0 dB"));

    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    Motion::animationsEnabled = false;
    channels = { channel ("sub_l", "Sub Left", 0.0f, 1000.0f, 6.0f), channel ("sub_r", "Sub Right", 0.0f, 3000.0f, -5.0f) };
    page.setSize (1100, 680);
    page.refreshMeasurements();
    page.boostSlider.setValue (6.0, juce::sendNotificationSync);
    page.bandBox.setSelectedId (5, juce::dontSendNotification);
    page.sourceBox.setSelectedId (3, juce::dontSendNotification);
    page.computeRecommendation();
    ASSERT_TRUE (page.hasResult);
    EXPECT_EQ (page.boostLabel.getText(), u ("최대 부스트 6.0 dB"));
    juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    {
        juce::Graphics g (image);
        page.paintEntireComponent (g, true);
    }
    EXPECT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "pages", "eq_recommend.png"));
    Motion::animationsEnabled = true;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// A tweeter measured flat with a wide dip at 63 Hz (what a cabin or the
// sweep's edge leaves on a unit that plays no bass): the recommendation
// boosts nothing below its band (it suggested +3 dB at 63 Hz); the same dip
// on a woofer is boosted, and on all channels together too.
TEST_F (EqRecommendTest, BoostsOnlyWhereTheChosenUnitsPlay)
{
    channels = { channel ("fl_tw", "FL Tweeter", 0.0f, 63.0f, -8.0f), channel ("ce_wf", "Ctr Woofer", 0.0f, 63.0f, -8.0f) };
    page.refreshMeasurements();
    const auto& centres = eqBandCentres();
    auto gainAt = [&] (float hz)
    {
        for (size_t b = 0; b < centres.size(); ++b)
            if (centres[b] == hz)
                return page.result.gains[b];
        return 0.0f;
    };
    struct Case { int sourceId; bool boostsTheDip; };
    for (auto c : { Case { 1, false }, Case { 2, true }, Case { 3, true } })
    {
        SCOPED_TRACE (page.sourceBox.getItemText (c.sourceId - 1));
        page.sourceBox.setSelectedId (c.sourceId, juce::sendNotificationSync);
        page.computeRecommendation();
        ASSERT_TRUE (page.hasResult);
        EXPECT_EQ (gainAt (63.0f) > 1.0f, c.boostsTheDip) << gainAt (63.0f);
        if (c.sourceId == 1)
            for (size_t b = 0; b < centres.size(); ++b)
                if (centres[b] < 2500.0f)
                {
                    EXPECT_LE (page.result.gains[b], 0.0f) << centres[b];
                }
    }
}
