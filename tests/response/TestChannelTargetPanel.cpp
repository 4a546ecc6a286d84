// The per-unit target page without a device: chips, selection and outputs,
// the band of several units, the texts of the info line, the unit average,
// the hand-over, a unit on the target at any level and gain, a woofer in a
// car's hum (on a fake device whose blocks the test delivers), the layout of
// the cards and a PNG of the page.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "core/CurveTools.h"
#include "guide/ChannelDisplayName.h"
#include "pages/response/ChannelTargetPanel.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/NoisyCar.h"
#include "tests/support/StopCase.h"
#include "tests/support/SyntheticUnit.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/DeviceNotice.h"
#include "widgets/Motion.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

// A sweep magnitude on 8193 bins at 48 kHz: flat with a bump at 1 kHz.
ChannelTargetPanel::Measured sweep (const char* id, float snr = 0.0f, float bumpDb = 4.0f)
{
    ChannelTargetPanel::Measured m { id, id, 0xffff8800, std::vector<float> (8193), 48000.0, snr };
    for (size_t i = 0; i < m.magDb.size(); ++i)
    {
        const double hz = std::max (1.0, (double) i * 24000.0 / 8192.0);
        const double oct = std::log2 (hz / 1000.0);
        m.magDb[i] = bumpDb * (float) std::exp (-oct * oct * 4.0);
    }
    return m;
}

ChannelTarget::Band band (float hp, float lp)
{
    ChannelTarget::Band b;
    b.hpfHz = hp;
    b.lpfHz = lp;
    return b;
}

struct ChannelTargetTest : ::testing::Test
{
    ChannelTargetTest()
    {
        ChannelCatalogue::instance().channels = defaultChannels();
        page.setSize (1200, 860);
        page.measuredProvider = [this] { return sweeps; };
        page.bandProvider = [this] (const juce::String& id, ChannelTarget::Band& b)
        {
            auto it = bands.find (id);
            if (it == bands.end())
                return false;
            b = it->second;
            return true;
        };
    }

    AudioEngine engine;
    ChannelTargetPanel page { engine };
    std::vector<ChannelTargetPanel::Measured> sweeps;
    std::map<juce::String, ChannelTarget::Band> bands;
};
} // namespace

TEST_F (ChannelTargetTest, ChipsSelectionAndOutputs)
{
    page.refreshMeasurements();
    EXPECT_TRUE (page.entries.empty());
    EXPECT_EQ (page.statusLabel.getText(), u ("Channels 화면에서 채널을 먼저 선택해 주세요."));

    // An unknown measured id gets a "기타" chip in the measurement's colour.
    sweeps = { sweep ("my_horn") };
    page.setEnabledChannels ({ "fl_tw", "fl_mw", "fr_tw", "fr_mw" });
    page.refreshMeasurements();
    ASSERT_EQ (page.entries.size(), 5u);
    EXPECT_EQ (page.entries.back().id, "my_horn");
    EXPECT_EQ (page.entries.back().name, "my_horn");
    EXPECT_EQ (page.entries.back().colour, 0xffff8800u);
    EXPECT_EQ (page.groupBoxes.size(), 3);   // Front Left, Front Right, 기타
    EXPECT_EQ (page.selected, (std::set<juce::String> { "fl_tw" }));   // the first chip

    // Outputs set one chip at a time: fl_tw on 1, fl_mw on 3, fr_tw all.
    for (auto [id, outputId] : { std::pair<const char*, int> { "fl_tw", 2 }, { "fl_mw", 4 }, { "fr_tw", 1 } })
    {
        page.clearSelection();
        page.toggleChannel (id);
        EXPECT_TRUE (page.outputBox.isEnabled());
        page.outputBox.setSelectedId (outputId, juce::sendNotificationSync);
    }
    page.clearSelection();
    EXPECT_EQ (page.statusLabel.getText(), u ("잴 채널을 하나 이상 눌러 주세요. 두 개 이상 고르면 함께 울려서 잽니다."));
    for (auto* id : { "fl_tw", "fl_mw", "fr_tw" })
        page.toggleChannel (id);
    EXPECT_FALSE (page.outputBox.isEnabled());
    EXPECT_EQ (page.outputBox.getText(), u ("출력 2개"));
    EXPECT_EQ (page.outputMask.load(), 0b101u);
    EXPECT_EQ (page.selectionLabel(), "FL Tweeter + FL Midwoofer " + u ("외 1개"));
    page.toggleChannel ("fr_mw");
    EXPECT_EQ (page.selectionLabel(), "FL Tweeter + FL Midwoofer " + u ("외 2개"));

    // An output on channel 32 and up stays within the unsigned mask.
    page.entries[0].outputChannel = 40;
    EXPECT_EQ (page.computeOutputMask() & 0x80000000u, 0x80000000u);

    // Tilt is kept per combination.
    page.tiltBox.setSelectedId (2, juce::sendNotificationSync);
    page.clearSelection();
    page.toggleChannel ("fl_tw");
    EXPECT_EQ (page.tiltBox.getSelectedId(), 1);

    // A rebuild keeps surviving outputs; play with nothing selected starts nothing.
    page.rebuildChannels();
    EXPECT_EQ (page.entries[0].outputChannel, 40);
    page.clearSelection();
    page.playButton.setToggleState (true, juce::dontSendNotification);
    page.playClicked();
    EXPECT_FALSE (page.playButton.getToggleState());
    EXPECT_FALSE (page.running.load());
}

TEST (ChannelTargetText, LabelsBandsAndNames)
{
    const struct { float hz; const char* text; } labels[] = {
        { 2500.0f, "2.50k" }, { 12000.0f, "12.0k" }, { 80.0f, "80" }, { 80.5f, "81" }, { 1000.0f, "1.00k" },
    };
    for (auto& l : labels)
        EXPECT_EQ (ChannelTargetPanel::frequencyLabel (l.hz), l.text) << l.hz;

    const auto combined = ChannelTargetPanel::combineBands ({ band (80.0f, 2000.0f), band (2000.0f, 0.0f) });
    EXPECT_EQ (combined.hpfHz, 80.0f);
    EXPECT_EQ (combined.lpfHz, 0.0f);
    EXPECT_EQ (ChannelTargetPanel::combineBands ({ band (80.0f, 2000.0f), band (60.0f, 3000.0f) }).lpfHz, 3000.0f);

    EXPECT_EQ (ChannelTargetPanel::bandSourceText (0), u ("크로스오버 설정 기준"));
    EXPECT_EQ (ChannelTargetPanel::bandSourceText (1), u ("측정에서 읽은 대역"));
    EXPECT_EQ (ChannelTargetPanel::bandSourceText (2), u ("기본값 기준"));

    EXPECT_EQ (channelDisplayName ("fl_tw", "edited"), u ("프론트 좌측 트위터"));
    EXPECT_EQ (channelDisplayName ("nothing_known", ""), "nothing_known");
}

TEST_F (ChannelTargetTest, ScoreInfoAverageAndHandOver)
{
    std::vector<std::pair<float, float>> handed;
    page.onApplyFixes = [&handed] (const std::vector<std::pair<float, float>>& pairs) { handed = pairs; };

    bands["fl_tw"] = band (3000.0f, 0.0f);
    bands["fl_mw"] = band (80.0f, 4000.0f);
    sweeps = { sweep ("fl_tw", 0.0f), sweep ("fl_mw", 11.9f, 6.0f) };
    page.setEnabledChannels ({ "fl_tw", "fl_mw" });
    page.refreshMeasurements();
    ASSERT_EQ (page.selected, (std::set<juce::String> { "fl_tw" }));
    ASSERT_TRUE (page.score.valid);
    EXPECT_TRUE (page.infoLabel.getText().startsWith (u ("스윕 측정값 · 크로스오버 설정 기준   HP 3.00kHz · LP 없음")))
        << page.infoLabel.getText();

    // The unit at 11.9 dB does not count in the average.
    EXPECT_EQ (page.unitCount, 1);
    EXPECT_TRUE (page.averageLabel.getText().endsWith (u ("점  ·  측정된 유닛 1개")));

    // The midwoofer alone: its sweep is too quiet, no fixes, no hand-over.
    page.clearSelection();
    page.toggleChannel ("fl_mw");
    EXPECT_TRUE (page.tooQuiet);
    EXPECT_TRUE (page.score.fixes.empty());
    EXPECT_FALSE (page.applyButton.isEnabled());
    EXPECT_TRUE (page.statusLabel.getText().startsWith (u ("소리가 너무 작습니다 — 소음보다 11.9 dB 클 뿐입니다 (채점에는 12 dB")))
        << page.statusLabel.getText();

    // Both together: the power sum, the widest band, a level in the info line.
    page.toggleChannel ("fl_tw");
    EXPECT_TRUE (page.usingSum);
    EXPECT_TRUE (page.infoLabel.getText().contains (u ("HP 80Hz · LP 없음"))) << page.infoLabel.getText();
    page.levelSlider.setValue (1.5, juce::sendNotificationSync);
    EXPECT_TRUE (page.infoLabel.getText().endsWith (u ("   ·  목표 레벨 +1.5 dB"))) << page.infoLabel.getText();

    // A sweep with fixes hands them over in order.
    sweeps[1].snrDb = 30.0f;
    page.refreshMeasurements();
    page.clearSelection();
    page.toggleChannel ("fl_mw");
    ASSERT_FALSE (page.score.fixes.empty());
    EXPECT_TRUE (page.applyButton.isEnabled());
    EXPECT_TRUE (page.statusLabel.getText().isEmpty());
    page.applyFixes();
    ASSERT_EQ (handed.size(), page.score.fixes.size());
    EXPECT_EQ (handed[0].first, page.score.fixes[0].hz);
    EXPECT_EQ (handed[0].second, page.score.fixes[0].gainDb);
}

// Units of the test's own making, measured by a real 20 Hz ... 20 kHz sweep
// as the time-alignment page measures them: the page proposes fixes only
// where the unit plays (its crossover band where one is set, else where its
// response stands within reach of the target), never in a band reaching past
// the sweep's edges, and no boost above what the live EQ applies. A flat
// tweeter used to get +8.0 dB at 20 Hz, +5.5 at 25 Hz and +3.0 at 40 Hz (the
// sweep's fade read as its roll-off, "LP 17.6kHz"), a woofer's broad dip a
// boost of +6.
TEST_F (ChannelTargetTest, FixesOnlyWhereTheUnitPlaysAndWithinTheLiveEqBoost)
{
    using LoopTest::Biquad;
    constexpr double fs = 48000.0;
    struct Case
    {
        const char* name;
        const char* id;
        std::vector<Biquad> filters;
        float crossoverHp, crossoverLp;   // 0 and 0: no crossover setting
        int sweepMs;
        float boostFrom, boostTo;         // where a boost may fall
    };
    const auto hp2 = Biquad::highPass (fs, 2000.0);
    const Case cases[] {
        { "flat tweeter, 0.5 s sweep", "fl_tw", {}, 0, 0, 500, 2500.0f, 16000.0f },
        { "flat tweeter, 1 s sweep", "fl_tw", {}, 0, 0, 1000, 2500.0f, 16000.0f },
        { "tweeter rolling off at 2 kHz with a broad dip", "fl_tw", { hp2, Biquad::peaking (fs, 6000.0, 0.7, -7.0) }, 0, 0, 1000,
          2000.0f, 16000.0f },
        { "the same tweeter crossed at 3 kHz", "fl_tw", { hp2, Biquad::peaking (fs, 6000.0, 0.7, -7.0) }, 3000, 0, 1000,
          3780.0f, 16000.0f },
        { "woofer 60 Hz ... 2 kHz with a broad dip", "ce_wf",
          { Biquad::highPass (fs, 60.0), Biquad::highPass (fs, 60.0), Biquad::lowPass (fs, 2000.0), Biquad::lowPass (fs, 2000.0),
            Biquad::peaking (fs, 300.0, 0.7, -7.0) }, 0, 0, 1000, 50.0f, 2000.0f },
        { "the same woofer crossed at 60 Hz and 2 kHz", "ce_wf",
          { Biquad::highPass (fs, 60.0), Biquad::highPass (fs, 60.0), Biquad::lowPass (fs, 2000.0), Biquad::lowPass (fs, 2000.0),
            Biquad::peaking (fs, 300.0, 0.7, -7.0) }, 60, 2000, 1000, 75.6f, 1587.5f },
        { "flat full range, 0.5 s sweep", "my_fullrange", { Biquad::peaking (fs, 2000.0, 0.7, -6.0) }, 0, 0, 500, 25.0f, 16000.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoopTest::SyntheticUnit unit;
        unit.filters = c.filters;
        bands.clear();
        if (c.crossoverHp > 0.0f || c.crossoverLp > 0.0f)
            bands[c.id] = band (c.crossoverHp, c.crossoverLp);
        sweeps = { { c.id, c.id, 0xffff8800, unit.sweptMagnitude (c.sweepMs), fs, 40.0f } };
        ASSERT_FALSE (sweeps[0].magDb.empty());
        page.setEnabledChannels ({ c.id });
        page.refreshMeasurements();
        page.clearSelection();
        page.toggleChannel (c.id);
        ASSERT_TRUE (page.score.valid);

        // The sweep's edges are no cut-offs of the unit: a unit that rolls
        // off nowhere inside them shows its crossover band or its default.
        if (c.filters.size() <= 1 && c.crossoverHp <= 0.0f)
        {
            EXPECT_TRUE (page.infoLabel.getText().contains (u ("LP 없음"))) << page.infoLabel.getText();
        }
        LoopTest::expectFixesWithin (page.score.fixes, c.boostFrom, c.boostTo);
    }
}

// Each sweep result is analysed once (its band averages and the band read
// from it): a rebuild, a rescore, a new target or a new selection do not
// analyse it again; a new result is analysed, and only it. Opening the page
// held the window half a second for 19 long sweeps, all analysed anew at
// every rebuild, once more for the unit average.
TEST_F (ChannelTargetTest, SweepResultsAreAnalysedOncePerResult)
{
    sweeps = { sweep ("fl_tw", 30.0f), sweep ("fl_mw", 30.0f, 6.0f), sweep ("ce_wf", 30.0f, -5.0f) };
    page.setEnabledChannels ({ "fl_tw", "fl_mw", "ce_wf" });
    page.refreshMeasurements();
    EXPECT_EQ (page.measuredAnalyses, 3);
    ASSERT_EQ (page.unitCount, 3);
    const auto firstScore = page.score;
    const float firstSum = page.unitSum;

    page.refreshMeasurements();   // the page shown again
    page.rebuildChannels();
    page.toggleChannel ("fl_mw");
    page.toggleChannel ("fl_mw");
    page.setTarget ({ 20.0f, 20000.0f }, { 0.0f, 0.0f });
    page.setTarget ({}, {});
    page.levelSlider.setValue (2.0, juce::sendNotificationSync);
    page.levelSlider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (page.measuredAnalyses, 3);
    EXPECT_EQ (page.score.score, firstScore.score);
    EXPECT_EQ (page.score.fixes.size(), firstScore.fixes.size());
    EXPECT_EQ (page.unitSum, firstSum);

    // A result measured again is analysed again; the others are kept.
    sweeps[1] = sweep ("fl_mw", 30.0f, 3.0f);
    page.refreshMeasurements();
    EXPECT_EQ (page.measuredAnalyses, 4);
    page.clearSelection();
    page.toggleChannel ("fl_mw");
    const auto* kept = page.bandsOf (page.getMeasurements()[1]);
    ASSERT_NE (kept, nullptr);

    // The analysis gives what the spectrum gives bin by bin.
    const auto& m = page.getMeasurements()[1];
    const double bin = m.sampleRate / 2.0 / (double) (m.magDb.size() - 1);
    for (float f : { 25.0f, 440.0f, 1000.0f, 6300.0f, 19000.0f })
        EXPECT_NEAR (kept->powers.bandAverageDb (m.magDb, bin, f, 1.0f / 3.0f), bandAverageDb (m.magDb, bin, f, 1.0f / 3.0f), 1e-4f)
            << f;
}

// A measured unit whose channel is switched off on the channels page is
// listed marked, as the time-alignment page marks it, and is not counted in
// the unit average (it used to be listed plain and counted).
TEST_F (ChannelTargetTest, SwitchedOffUnitsAreMarkedAndNotCounted)
{
    bands["fl_tw"] = band (3000.0f, 0.0f);
    bands["fl_mw"] = band (80.0f, 4000.0f);
    sweeps = { sweep ("fl_tw", 30.0f), sweep ("fl_mw", 30.0f, 6.0f) };
    page.setEnabledChannels ({ "fl_tw" });
    page.refreshMeasurements();
    ASSERT_EQ (page.entries.size(), 2u);
    ASSERT_EQ (page.chips.size(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const bool off = page.entries[(size_t) i].id == "fl_mw";
        EXPECT_EQ (page.entries[(size_t) i].switchedOff, off);
        EXPECT_EQ (page.chips[i]->name.contains (u ("꺼짐")), off) << page.chips[i]->name;
    }
    EXPECT_EQ (page.unitCount, 1);
    EXPECT_TRUE (page.averageLabel.getText().endsWith (u ("측정된 유닛 1개"))) << page.averageLabel.getText();

    // Still scored when chosen, and counted once switched on again.
    page.clearSelection();
    page.toggleChannel ("fl_mw");
    EXPECT_TRUE (page.score.valid);
    page.setEnabledChannels ({ "fl_tw", "fl_mw" });
    EXPECT_EQ (page.unitCount, 2);
    for (auto* chip : page.chips)
        EXPECT_FALSE (chip->name.contains (u ("꺼짐"))) << chip->name;
}

// A unit's live response on 8193 bins at 48 kHz: fourth-order high- and
// low-pass slopes at hp and lp.
std::vector<float> passBand (double hp, double lp)
{
    std::vector<float> dB (8193);
    for (size_t i = 0; i < dB.size(); ++i)
    {
        const double f = std::max (1.0, (double) i * 24000.0 / 8192.0);
        dB[i] = (float) (-10.0 * std::log10 (1.0 + std::pow (hp / f, 8.0)) - 10.0 * std::log10 (1.0 + std::pow (f / lp, 8.0)));
    }
    return dB;
}

// The microphone's spectrum of pink noise through a unit of that response:
// falling 10·log10(f / 1000) dB from bin to bin.
std::vector<float> asPinkNoise (std::vector<float> response)
{
    for (size_t i = 0; i < response.size(); ++i)
        response[i] -= (float) (10.0 * std::log10 (std::max<double> ((double) i, 1.0) * 24000.0 / 8192.0 / 1000.0));
    return response;
}

TEST_F (ChannelTargetTest, LiveMeasurementKeepsTheBandFirstReadFromIt)
{
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));   // a page starts only on a device
    // No crossover setting: the band is read from the live spectrum. As the
    // average moves on, the band stays the one first read, so that the
    // scoring range and the fixes do not wander; a new start reads it again.
    page.setEnabledChannels ({ "fl_mw" });
    page.refreshMeasurements();
    const auto key = page.selectionKey();
    const auto first = passBand (200.0, 3000.0), later = passBand (500.0, 8000.0);
    ChannelTarget::Band firstBand, laterBand;
    ASSERT_TRUE (ChannelTarget::detectBand (first, 48000.0, firstBand));
    ASSERT_TRUE (ChannelTarget::detectBand (later, 48000.0, laterBand));
    ASSERT_GT (std::abs (laterBand.hpfHz - firstBand.hpfHz), 100.0f);
    auto showLive = [&] (const std::vector<float>& spectrum)
    {
        auto& state = page.live[key];
        state.spectrum = asPinkNoise (spectrum);
        state.frames = std::max (30, state.frames + 3);
        page.refreshScore();
        ASSERT_TRUE (page.usingLive);
        ASSERT_EQ (page.bandSource, 1);
    };
    auto hpText = [] (const ChannelTarget::Band& b) { return "HP " + ChannelTargetPanel::frequencyLabel (b.hpfHz) + "Hz"; };

    showLive (first);
    EXPECT_TRUE (page.infoLabel.getText().contains (hpText (firstBand))) << page.infoLabel.getText();
    showLive (later);
    EXPECT_TRUE (page.infoLabel.getText().contains (hpText (firstBand))) << page.infoLabel.getText();
    EXPECT_EQ (page.live[key].band.lpfHz, firstBand.lpfHz);

    page.startMeasurement();
    page.stopMeasurement();
    showLive (later);
    EXPECT_TRUE (page.infoLabel.getText().contains (hpText (laterBand))) << page.infoLabel.getText();
}

TEST_F (ChannelTargetTest, PinkNoiseOfAUnitScoresOnThePageAsItsSweep)
{
    // A woofer of 60 Hz ... 2 kHz with a 6 dB peak at 250 Hz. From its sweep
    // it scores about 85; from two seconds of pink noise at the microphone
    // (-55 dBFS and lower, as the page's noise plays it) it scores the same
    // within a few points, on the gauge, in the unit average and in what the
    // page hands the guided mode, and its curve is drawn on the target. The level of
    // the microphone used to be scored: 0 points, fixes of +78 dB.
    using LoopTest::Biquad;
    LoopTest::SyntheticUnit unit;
    unit.filters = { Biquad::peaking (48000.0, 250.0, 1.4, 6.0), Biquad::highPass (48000.0, 60.0), Biquad::highPass (48000.0, 60.0),
                     Biquad::lowPass (48000.0, 2000.0), Biquad::lowPass (48000.0, 2000.0) };
    bands["fl_wf"] = band (60.0f, 2000.0f);
    sweeps = { { "fl_wf", "fl_wf", 0xffff8800, unit.sweepMagnitude(), 48000.0, 40.0f } };
    page.setEnabledChannels ({ "fl_wf" });
    page.refreshMeasurements();
    ASSERT_EQ (page.selected, (std::set<juce::String> { "fl_wf" }));
    ASSERT_TRUE (page.score.valid);
    ASSERT_FALSE (page.usingLive);
    const auto swept = page.score;
    const auto sweptDrawn = page.chart->traces[0].values;
    EXPECT_GT (swept.score, 75.0f);
    EXPECT_LT (swept.score, 95.0f);
    ASSERT_FALSE (swept.fixes.empty());

    auto& state = page.live["fl_wf"];
    state.spectrum = unit.liveSpectrum (60, 0.5f);
    state.noise.assign (state.spectrum.size(), -140.0f);
    state.frames = 60;
    state.noiseFrames = 20;
    page.refreshScore();
    ASSERT_TRUE (page.usingLive);
    ASSERT_TRUE (page.score.valid);
    EXPECT_FALSE (page.tooQuiet);
    EXPECT_LT (page.signalDbfs, -50.0f);
    EXPECT_NEAR (page.score.score, swept.score, 3.0f);
    EXPECT_TRUE (page.gauge->hasValue);
    ASSERT_FALSE (page.score.fixes.empty());
    EXPECT_EQ (page.score.fixes[0].hz, swept.fixes[0].hz);
    EXPECT_NEAR (page.score.fixes[0].gainDb, swept.fixes[0].gainDb, 1.0f);
    for (const auto& fix : page.score.fixes)
        EXPECT_LT (std::abs (fix.gainDb), 8.0f) << fix.hz;

    ASSERT_EQ (page.unitCount, 1);
    EXPECT_NEAR (page.unitSum, page.score.score, 0.01f);
    ASSERT_EQ (page.liveResults.count ("fl_wf"), 1u);
    EXPECT_FALSE (page.liveResults["fl_wf"].tooQuiet);
    EXPECT_EQ (page.liveResults["fl_wf"].score.score, page.unitSum);

    // The curve is drawn where it was judged: moved onto the target, where
    // the sweep was drawn (a third of an octave around 500 Hz; the
    // microphone's level lay 60 dB below it).
    const auto& drawn = page.chart->traces[0].values;
    ASSERT_EQ (drawn.size(), 8193u);
    ASSERT_EQ (sweptDrawn.size(), 8193u);
    const double bin = 24000.0 / 8192.0;
    EXPECT_NEAR (bandAverageDb (drawn, bin, 500.0f, 1.0f / 3.0f), bandAverageDb (sweptDrawn, bin, 500.0f, 1.0f / 3.0f), 1.5f);
}

TEST_F (ChannelTargetTest, AUnitOnTheTargetScoresAtEveryLevelAndGain)
{
    // A tweeter that follows the target exactly: the target dips 4 dB at
    // 8 kHz, the unit is that dip through its crossover's high-pass (LR24 at
    // 2.5 kHz). Whatever the amplifier's gain and the level the user gives
    // the target, it is on the target: no fix, the same high score on the
    // gauge and in the average, live and from its sweep. The level used to
    // count as a deviation that no gain could clear (75 points and
    // "+3.0 dB" at +3 dB, 0 points at +12 dB).
    using LoopTest::Biquad;
    const auto dip = Biquad::peaking (48000.0, 8000.0, 1.0, -4.0);
    std::vector<float> targetHz, targetDipDb;
    for (int i = 0; i <= 300; ++i)
    {
        targetHz.push_back (20.0f * std::pow (1000.0f, (float) i / 300.0f));
        targetDipDb.push_back ((float) dip.magnitudeDb (targetHz.back(), 48000.0));
    }
    LoopTest::SyntheticUnit unit;
    unit.filters = { dip, Biquad::highPass (48000.0, 2500.0), Biquad::highPass (48000.0, 2500.0) };
    bands["fl_tw"] = band (2500.0f, 0.0f);
    page.setTarget (targetHz, targetDipDb);
    page.setEnabledChannels ({ "fl_tw" });

    for (const float gainDb : { -20.0f, -10.0f, 0.0f, 10.0f, 20.0f })
    {
        sweeps = { { "fl_tw", "fl_tw", 0xffff8800, unit.sweepMagnitude(), 48000.0, 40.0f } };
        for (auto& v : sweeps[0].magDb)
            v += gainDb;
        page.refreshMeasurements();
        ASSERT_EQ (page.selected, (std::set<juce::String> { "fl_tw" }));
        const auto liveSpectrum = unit.liveSpectrum (60, std::pow (10.0f, gainDb / 20.0f));

        for (const bool live : { false, true })
        {
            page.live.erase ("fl_tw");
            if (live)
            {
                auto& state = page.live["fl_tw"];
                state.spectrum = liveSpectrum;
                state.noise.assign (liveSpectrum.size(), -140.0f);
                state.frames = 60;
                state.noiseFrames = 20;
            }
            for (const float level : { -20.0f, -12.0f, -6.0f, -3.0f, 0.0f, 3.0f, 6.0f, 12.0f, 20.0f })
            {
                page.levelSlider.setValue (level, juce::sendNotificationSync);
                SCOPED_TRACE (juce::String (live ? "live" : "sweep") + " gain " + juce::String (gainDb) + " level "
                              + juce::String (level));
                ASSERT_EQ (page.usingLive, live);
                ASSERT_TRUE (page.score.valid);
                EXPECT_GE (page.score.score, 95.0f);
                EXPECT_TRUE (page.score.fixes.empty()) << page.score.fixes[0].hz << " Hz " << page.score.fixes[0].gainDb;
                EXPECT_TRUE (page.gauge->hasValue);
                EXPECT_EQ (page.gauge->score, page.score.score);
                ASSERT_EQ (page.unitCount, 1);
                EXPECT_EQ (page.unitSum, page.score.score);
            }
        }
    }
}

TEST_F (ChannelTargetTest, TheAverageCountsTheScoresTheGaugeShowed)
{
    // Two units, each looked at alone with its own tilt and level: the
    // tweeter from its sweep, the woofer from two seconds of pink noise.
    // The average is the mean of what the gauge showed for each; it used to
    // score them again without the tilt and level set for them.
    using LoopTest::Biquad;
    LoopTest::SyntheticUnit woofer;
    woofer.filters = { Biquad::peaking (48000.0, 400.0, 1.4, 3.0), Biquad::highPass (48000.0, 60.0), Biquad::highPass (48000.0, 60.0),
                       Biquad::lowPass (48000.0, 2000.0), Biquad::lowPass (48000.0, 2000.0) };
    bands["fl_tw"] = band (3000.0f, 0.0f);
    bands["fl_wf"] = band (60.0f, 2000.0f);
    sweeps = { sweep ("fl_tw", 30.0f) };
    page.setEnabledChannels ({ "fl_tw", "fl_wf" });
    page.refreshMeasurements();

    auto showAlone = [this] (const char* id, int tiltId, float level)
    {
        page.clearSelection();
        page.toggleChannel (id);
        page.tiltBox.setSelectedId (tiltId, juce::sendNotificationSync);
        page.levelSlider.setValue (level, juce::sendNotificationSync);
        EXPECT_TRUE (page.gauge->hasValue) << id;
        return page.gauge->score;
    };
    const float tweeter = showAlone ("fl_tw", 3, 3.0f);

    auto& state = page.live["fl_wf"];
    state.spectrum = woofer.liveSpectrum (60, 0.5f);
    state.noise.assign (state.spectrum.size(), -140.0f);
    state.frames = 60;
    state.noiseFrames = 20;
    const float wooferScore = showAlone ("fl_wf", 2, -6.0f);
    ASSERT_TRUE (page.usingLive);

    // A live result of the two together does not count.
    page.live["fl_tw+fl_wf"] = state;

    for (const char* id : { "fl_tw", "fl_wf" })
    {
        page.clearSelection();
        page.toggleChannel (id);
        ASSERT_EQ (page.unitCount, 2) << id;
        EXPECT_FLOAT_EQ (page.unitSum, tweeter + wooferScore) << id;
        EXPECT_EQ (page.averageLabel.getText(), u ("유닛 평균 ") + juce::String ((int) std::round ((tweeter + wooferScore) / 2.0f))
                                                    + u ("점  ·  측정된 유닛 2개"));
    }
    EXPECT_EQ (page.liveResults["fl_wf"].score.score, wooferScore);
}

namespace
{
/** The engine and the page on one device block, as the device manager runs
    them: the engine analyses the microphone, the page plays its noise. */
struct EngineAndPage : juce::AudioIODeviceCallback
{
    EngineAndPage (AudioEngine& e, ChannelTargetPanel& p) : engine (e), page (p) {}
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        engine.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
        page.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
    AudioEngine& engine;
    ChannelTargetPanel& page;
};
} // namespace

TEST_F (ChannelTargetTest, AWooferInHumGetsNoFixFromTheHum)
{
    // A woofer (LR24 at 35 Hz and 2 kHz, a 6 dB peak at 500 Hz) on output 1
    // of a car with mains hum at 50, 100 and 150 Hz and a low rumble, both
    // louder there than the woofer. The page records the cabin in its silent
    // phase, then plays: the hum and the rumble are not the woofer's, so no
    // fix comes from them, while the peak, where the woofer stands clear of
    // the noise, gets its cut. The hum used to be cut as the woofer's
    // (50 Hz -11.0 dB, 100 Hz -7.0 dB, 160 Hz -5.5 dB).
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    using LoopTest::Biquad;
    FakeCar::NoisyCar car;
    car.units[0] = { Biquad::peaking (48000.0, 500.0, 1.4, 6.0), Biquad::highPass (48000.0, 35.0), Biquad::highPass (48000.0, 35.0),
                     Biquad::lowPass (48000.0, 2000.0), Biquad::lowPass (48000.0, 2000.0) };
    car.gains[0] = 3.0f;
    bands["fl_wf"] = band (35.0f, 2000.0f);
    page.setTarget ({ 20.0f, 20000.0f }, { 0.0f, 0.0f });
    page.setEnabledChannels ({ "fl_wf" });
    page.outputBox.setSelectedId (2, juce::sendNotificationSync);   // output 1
    FakeAudioDevice device (48000.0, FakeCar::NoisyCar::block);
    page.audioDeviceAboutToStart (&device);

    EngineAndPage both (engine, page);
    const auto timer = [this] { page.timerCallback(); };
    const auto& state = page.live["fl_wf"];
    auto measure = [&]
    {
        page.playButton.setToggleState (true, juce::dontSendNotification);
        page.playClicked();
        ASSERT_TRUE (page.running.load());
        for (int i = 0; i < 50 && page.noisePhase.load(); ++i)
            car.run (both, 0.1, timer, 1.0 / 30.0);
        ASSERT_FALSE (page.noisePhase.load());
        for (int i = 0; i < 100 && state.frames < ChannelTargetPanel::liveFrames + 30; ++i)
            car.run (both, 0.1, timer, 1.0 / 30.0);
        ASSERT_GE (state.frames, ChannelTargetPanel::liveFrames + 30);
        page.stopActivity();
    };

    // The second measurement starts at once after the first, with the
    // woofer's noise still in the microphone's last analysis: the silent
    // phase records the cabin, not that noise (which made the woofer too
    // quiet to score, 10.6 dB over the "cabin").
    for (const char* run : { "first", "again at once" })
    {
        SCOPED_TRACE (run);
        measure();
        if (HasFatalFailure())
            return;

        const double bin = 24000.0 / 8192.0;
        EXPECT_GT (bandAverageDb (state.spectrum, bin, 500.0f, 1.0f / 3.0f) - bandAverageDb (state.noise, bin, 500.0f, 1.0f / 3.0f),
                   20.0f);
        ASSERT_TRUE (page.usingLive);
        ASSERT_TRUE (page.score.valid);
        EXPECT_FALSE (page.tooQuiet) << page.snrDb;
        EXPECT_TRUE (page.gauge->hasValue);
        for (const auto& fix : page.score.fixes)
            for (float hum : { 50.0f, 100.0f, 160.0f })
                EXPECT_NE (fix.hz, hum) << fix.gainDb;
        bool peakCut = false;
        for (const auto& fix : page.score.fixes)
            peakCut = peakCut || (fix.hz == 500.0f && fix.gainDb <= -2.5f);
        EXPECT_TRUE (peakCut);
    }
}

TEST_F (ChannelTargetTest, BlocksLongerThanTheNoiseBufferAreFilledWhole)
{
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));   // a page starts only on a device
    // The device starts with 2048-sample pieces; a block of 5000 gets pink
    // noise over its whole length on every output, piece after piece, not
    // one piece repeated.
    page.setEnabledChannels ({ "fl_mw" });
    page.refreshMeasurements();
    FakeAudioDevice device (48000.0, 512);
    page.audioDeviceAboutToStart (&device);
    page.startMeasurement();
    page.noisePhase = false;
    std::vector<float> a (5000, 1.0f), b (5000, 1.0f);
    float* outs[] = { a.data(), b.data() };
    page.audioDeviceIOCallbackWithContext (nullptr, 0, outs, 2, 5000, {});
    page.stopMeasurement();

    EXPECT_EQ (a, b);
    auto rmsDb = [&] (int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += (double) a[(size_t) i] * a[(size_t) i];
        return 10.0 * std::log10 (sum / (to - from) + 1e-30);
    };
    const double whole = rmsDb (0, 5000);
    EXPECT_GT (whole, -60.0);
    // Pink noise holds much of its power in the lowest octaves, so a piece
    // of 43 ms strays 3-4 dB from the whole now and then; a piece left
    // unfilled (silent, or the 0 dB it held) is 30 dB off.
    for (auto [from, to] : { std::pair<int, int> { 0, 2048 }, { 2048, 4096 }, { 4096, 5000 } })
        EXPECT_NEAR (rmsDb (from, to), whole, 8.0) << from;
    EXPECT_FALSE (std::equal (a.begin(), a.begin() + 900, a.begin() + 2048)) << "the second piece repeats the first";
    EXPECT_FALSE (std::equal (a.begin(), a.begin() + 900, a.begin() + 4096));
}

TEST_F (ChannelTargetTest, ARunStoppedPartWayPutsBackTheLiveResultBeforeIt)
{
    // A unit scored live, then new runs of it stopped before they have a
    // result of their own: by leaving the page, by the device lost, by the
    // input gone (the fake device delivers no block) and by another
    // selection. Each time the page shown again scores the earlier result,
    // counts it in the unit average and says why it stopped (the score went
    // to "--" and the average away).
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    bands["fl_mw"] = band (200.0f, 3000.0f);
    page.setEnabledChannels ({ "fl_mw", "fl_tw" });
    page.refreshMeasurements();
    page.clearSelection();
    page.toggleChannel ("fl_mw");
    auto& earlier = page.live["fl_mw"];
    earlier.spectrum = asPinkNoise (passBand (200.0, 3000.0));
    earlier.frames = 40;
    page.refreshScore();
    ASSERT_TRUE (page.usingLive);
    ASSERT_TRUE (page.gauge->hasValue);
    const float before = page.score.score;
    const auto average = page.averageLabel.getText();
    ASSERT_TRUE (average.startsWith (u ("유닛 평균 "))) << average;

    const auto lost = AudioEngine::vanishedText ("fake");
    const StopCase cases[] = {
        { "left", [this] { page.stopActivity(); }, ChannelTargetPanel::stoppedText() },
        { "device lost", [&] { EXPECT_TRUE (page.deviceInterrupted (lost)); }, lost },
        { "input gone", [this] { EXPECT_TRUE (UiTest::pumpUntil ([this] { return ! page.running.load(); }, 5000)); },
          DeviceNotice::noInputText() },
        { "another selection", [this] { page.toggleChannel ("fl_tw"); page.toggleChannel ("fl_tw"); },
          ChannelTargetPanel::stoppedText() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        page.playButton.setToggleState (true, juce::dontSendNotification);
        page.playClicked();
        ASSERT_TRUE (page.running.load());
        ASSERT_EQ (page.live["fl_mw"].frames, 0);
        c.stop();
        page.refreshMeasurements();   // the shell, showing the page again
        EXPECT_FALSE (page.running.load());
        EXPECT_FALSE (page.callback.isAdded());
        EXPECT_TRUE (page.usingLive);
        EXPECT_EQ (page.score.score, before);
        EXPECT_TRUE (page.gauge->hasValue);
        EXPECT_EQ (page.averageLabel.getText(), average);
        EXPECT_EQ (page.statusLabel.getText(), c.said);
    }
    EXPECT_EQ (ChannelTargetPanel::stoppedText(), u ("중지됨"));
    {
        VYRLookAndFeel lnf;
        juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
        page.stopActivity();
        page.refreshScore();
        juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
        {
            juce::Graphics g (image);
            page.paintEntireComponent (g, true);
        }
        EXPECT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "pages", "channel_target-stopped.png"));
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // A combination measured for the first time and left has nothing to put
    // back: no score of its empty run, and it says it stopped.
    page.toggleChannel ("fl_tw");
    page.playButton.setToggleState (true, juce::dontSendNotification);
    page.playClicked();
    ASSERT_TRUE (page.running.load());
    page.stopActivity();
    EXPECT_EQ (page.live.count (page.selectionKey()), 0u);
    EXPECT_FALSE (page.gauge->hasValue);
    EXPECT_EQ (page.statusLabel.getText(), ChannelTargetPanel::stoppedText());
}

// The signal-to-noise ratio is written with one decimal, as every figure
// on the page (it read "12.7789 dB").
TEST_F (ChannelTargetTest, SignalToNoiseWithOneDecimal)
{
    bands["fl_mw"] = band (200.0f, 3000.0f);
    page.setEnabledChannels ({ "fl_mw" });
    page.refreshMeasurements();
    auto& state = page.live[page.selectionKey()];
    state.spectrum = asPinkNoise (passBand (200.0, 3000.0));
    state.frames = 40;
    state.noise = state.spectrum;
    for (auto& v : state.noise)
        v -= 12.7789f;
    state.noiseFrames = 20;
    page.refreshScore();
    ASSERT_TRUE (page.usingLive);
    ASSERT_NEAR (page.snrDb, 12.7789f, 1.0e-3f);
    EXPECT_TRUE (page.infoLabel.getText().endsWith (u ("신호 대 잡음 12.8 dB"))) << page.infoLabel.getText();
    EXPECT_TRUE (page.statusLabel.getText().startsWith (u ("신호가 소음보다 12.8 dB 큽니다."))) << page.statusLabel.getText();
}

TEST_F (ChannelTargetTest, CardsLayoutAndRender)
{
    // The fix card needs more than 200 px: left out at W 557, drawn at 558.
    page.setSize (589, 700);
    EXPECT_TRUE (page.fixCard.isEmpty());
    EXPECT_EQ (page.chartCard.getWidth(), (int) (0.62 * 557));
    page.setSize (590, 700);
    EXPECT_FALSE (page.fixCard.isEmpty());
    EXPECT_EQ (page.chartCard.getWidth(), (int) (0.62 * 558));

    // Chart card heights by R below the hint (no boxes): R - 166, else 220;
    // a page too low for that and the rows under the chart scrolls, with the
    // row of controls whole under the chart and the gauge inside it.
    for (auto [R, C] : { std::pair<int, int> { 500, 334 }, { 386, 220 }, { 300, 220 }, { 200, 220 }, { 100, 220 } })
    {
        page.setSize (900, R + 32 + 42);
        EXPECT_EQ (page.chartCard.getHeight(), C) << R;
        EXPECT_EQ (page.chartCard.getY(), 16 + 42);
        EXPECT_EQ (page.playButton.getBounds().getBottom(), 16 + 42 + C + 12 + 46 - 4) << R;
        EXPECT_TRUE (page.chart->getBounds().contains (page.gauge->getBounds())) << R;
        EXPECT_EQ (page.content.getHeight(), std::max (page.getHeight(), 32 + 42 + 220 + 166)) << R;
        EXPECT_TRUE (page.content.getBounds().contains (page.playButton.getBounds()));
    }

    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    Motion::animationsEnabled = false;
    bands["fl_mw"] = band (80.0f, 4000.0f);
    sweeps = { sweep ("fl_mw", 30.0f, 6.0f), sweep ("fl_tw", 30.0f) };
    page.onApplyFixes = [] (const std::vector<std::pair<float, float>>&) {};
    page.setSize (1200, 860);
    page.setEnabledChannels ({ "fl_tw", "fl_mw", "fr_tw", "sub_l" });
    page.refreshMeasurements();
    page.clearSelection();
    page.toggleChannel ("fl_mw");
    ASSERT_FALSE (page.score.fixes.empty());
    juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    {
        juce::Graphics g (image);
        page.paintEntireComponent (g, true);
    }
    EXPECT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "pages", "channel_target.png"));
    Motion::animationsEnabled = true;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
