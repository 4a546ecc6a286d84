// The live-EQ page without a device: per-channel gains and both hand-overs,
// session restores, the correction steps of both paths against hand-made
// deviations, the hidden page's tick, the transfer-function claim, the layout
// of the worked example, and PNGs of the page.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "core/EngineFilters.h"
#include "core/ResponseLevels.h"
#include "pages/response/LiveEQPanel.h"
#include "tests/support/ChartTestHelpers.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/Fonts.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

constexpr int band1k = 17;   // eqBandCentres()[17] = 1000 Hz

GraphicEqGains bandGains (std::initializer_list<std::pair<int, float>> bands)
{
    GraphicEqGains g {};
    for (auto& [b, dB] : bands)
        g[(size_t) b] = dB;
    return g;
}

// A target on the 31 band centres that makes a flat response deviate by
// exactly `deviation` dB in one band and by −deviation / 20 in the others
// (the offset is the mean over the 21 bands from 100 Hz to 10 kHz).
void targetForDeviation (LiveEQPanel& page, int band, float deviation, float raise = 0.0f)
{
    std::vector<float> freqs (eqBandCentres().begin(), eqBandCentres().end()), dB (31, raise);
    dB[(size_t) band] = raise - deviation * 21.0f / 20.0f;
    page.setTarget (freqs, dB);
}

TransferFunctionSnapshot flatSnapshot (float coherence)
{
    TransferFunctionSnapshot s;
    s.magnitudeDb.assign (8193, 0.0f);
    s.phaseDeg.assign (8193, 0.0f);
    s.coherence.assign (8193, coherence);
    s.sampleRate = 48000.0;
    s.valid = true;
    return s;
}

struct LiveEqTest : ::testing::Test
{
    LiveEqTest()
    {
        ChannelCatalogue::instance().channels = defaultChannels();
        // Playback starts only on a device: the test's own, which plays nothing.
        EXPECT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
        page = std::make_unique<LiveEQPanel> (engine);
        page->stopTimer();   // ticks are driven by hand
    }

    // The page plays with the EQ on and "자동 EQ" on.
    void playWithAutoEq()
    {
        page->setVisible (true);
        page->playClicked();
        ASSERT_TRUE (page->playing);
        page->toggleAutoEq();
        ASSERT_TRUE (page->autoEq);
        ASSERT_TRUE (engine.eqEnabled.load());
    }

    AudioEngine engine;
    std::unique_ptr<LiveEQPanel> page;
};
} // namespace

TEST_F (LiveEqTest, ExportRestoreAndHandOvers)
{
    // Export: an entry all strictly inside ±0.05 dB is dropped, else kept whole.
    page->gains = bandGains ({ { 5, 0.04f } });
    EXPECT_TRUE (page->exportChannelGains().empty());
    page->gains = bandGains ({ { 5, 0.05f }, { 6, 0.01f } });
    auto exported = page->exportChannelGains();
    ASSERT_EQ (exported.size(), 1u);
    EXPECT_EQ (exported[""], page->gains);

    // Frequency hand-over: the nearest band, accumulated and clamped, all
    // other bands flat whatever they held.
    const struct { std::vector<std::pair<float, float>> pairs; int band; float dB; } frequencyCases[] = {
        { { { 1000.0f, 8.0f }, { 1100.0f, 8.0f } }, band1k, 12.0f },
        { { { 22.36f, -3.0f } }, 0, -3.0f },
        { { { 0.0f, 2.0f } }, 0, 2.0f },
        { { { -50.0f, 2.0f } }, 0, 2.0f },
        { { { 1000.0f, -20.0f } }, band1k, -12.0f },
        { { { 1000.0f, std::numeric_limits<float>::quiet_NaN() }, { 1000.0f, 1.0f } }, band1k, 1.0f },
    };
    for (auto& c : frequencyCases)
    {
        page->gains = bandGains ({ { 3, 5.0f }, { 20, -4.0f } });
        page->applyFrequencyGains (c.pairs);
        for (int b = 0; b < 31; ++b)
            EXPECT_FLOAT_EQ (page->gains[(size_t) b], b == c.band ? c.dB : 0.0f) << c.pairs[0].first << " band " << b;
        EXPECT_EQ (engine.eqGains, page->gains);
        EXPECT_TRUE (page->eqOn);
        EXPECT_EQ (page->getEqButtonText(), u ("EQ: 켬"));
    }

    // Recommendation hand-over to a listed and to unlisted channels; the
    // values are made safe first (non-finite → 0, ±12 dB).
    auto handed = bandGains ({ { 2, 20.0f }, { 4, -30.0f }, { 9, 2.5f } });
    handed[7] = std::numeric_limits<float>::quiet_NaN();
    handed[8] = std::numeric_limits<float>::infinity();
    page->applyGains ({ "fl_tw", "fr_tw" }, handed);
    const auto safe = bandGains ({ { 2, 12.0f }, { 4, -12.0f }, { 9, 2.5f } });
    EXPECT_EQ (page->currentChannelId, "fl_tw");
    EXPECT_EQ (page->getSelectedItemId(), page->getListedChannels().indexOf ("fl_tw") + 2);
    EXPECT_EQ (page->channelGains["fl_tw"], safe);
    EXPECT_EQ (page->channelGains["fr_tw"], safe);
    EXPECT_EQ (engine.eqGains, safe);
    page->applyGains ({ "nowhere" }, safe);
    EXPECT_EQ (page->currentChannelId, "");
    EXPECT_EQ (page->getSelectedItemId(), 1);
    EXPECT_EQ (page->channelGains[""], safe);

    // A restore with an entry for the empty id stays on "(채널 없음)"; one
    // without takes the first listed channel that has an entry.
    auto broken = bandGains ({ { 1, 15.0f } });
    broken[0] = std::numeric_limits<float>::quiet_NaN();
    page->restoreChannelGains ({ { "", bandGains ({ { 3, 1.0f } }) }, { "fl_tw", bandGains ({ { 4, 2.0f } }) } }, false);
    EXPECT_EQ (page->getSelectedItemId(), 1);
    EXPECT_EQ (page->gains, bandGains ({ { 3, 1.0f } }));
    EXPECT_FALSE (page->eqOn);
    EXPECT_FALSE (engine.eqEnabled.load());
    EXPECT_EQ (page->getEqButtonText(), u ("EQ: 끔"));
    page->restoreChannelGains ({ { "fr_tw", broken }, { "zz_unknown", bandGains ({ { 2, 1.0f } }) } }, true);
    EXPECT_EQ (page->currentChannelId, "fr_tw");
    EXPECT_EQ (page->gains, bandGains ({ { 1, 12.0f } }));
    EXPECT_EQ (engine.eqGains, page->gains);
    EXPECT_TRUE (engine.eqEnabled.load());
}

TEST_F (LiveEqTest, ChannelSelectorResetAndCatalogue)
{
    // Editing, reset, switching away and back: the reset channel is flat and
    // has no entry until edited again.
    const int itemTw = page->getListedChannels().indexOf ("fl_tw") + 2;
    const int itemMw = page->getListedChannels().indexOf ("fl_mw") + 2;
    page->channelBox.setSelectedId (itemTw, juce::sendNotificationSync);
    page->editor->onBandChanged (4, 3.0f);
    EXPECT_EQ (page->channelGains["fl_tw"][4], 3.0f);
    EXPECT_EQ (engine.eqGains[4], 3.0f);
    page->resetButton.triggerClick();
    UiTest::pump (20);
    EXPECT_EQ (page->channelGains.count ("fl_tw"), 0u);
    EXPECT_EQ (engine.eqGains, GraphicEqGains {});
    page->channelBox.setSelectedId (itemMw, juce::sendNotificationSync);
    page->channelBox.setSelectedId (itemTw, juce::sendNotificationSync);
    EXPECT_EQ (page->gains, GraphicEqGains {});
    EXPECT_EQ (page->exportChannelGains().count ("fl_tw"), 0u);

    // An enabled set naming no catalogue channel lists only "(채널 없음)";
    // a channel without a name keeps its position but gets no item.
    page->setEnabledChannels ({ "nothing" });
    EXPECT_EQ (page->channelBox.getNumItems(), 1);
    EXPECT_EQ (page->currentChannelId, "");
    auto& channels = ChannelCatalogue::instance().channels;
    channels[1].name = {};
    page->setEnabledChannels ({});
    EXPECT_EQ ((int) page->listedChannelIds.size(), (int) channels.size());
    EXPECT_EQ (page->channelBox.getNumItems(), (int) channels.size());   // "(채널 없음)" + all but one
    EXPECT_EQ (page->channelBox.getItemId (2), 4);                         // channel 2 sits at item 4
    EXPECT_EQ (page->channelBox.getItemText (2), channels[2].name);

    // Removing the current channel keeps the gains; the next store files them
    // under the empty id.
    page->channelBox.setSelectedId (4, juce::sendNotificationSync);
    page->editor->onBandChanged (6, -2.0f);
    const auto removedId = channels[2].id;
    channels.erase (channels.begin() + 2);
    page->refreshChannels();
    EXPECT_EQ (page->getSelectedItemId(), 1);
    EXPECT_EQ (page->gains[6], -2.0f);
    EXPECT_EQ (engine.eqGains[6], -2.0f);
    page->storeChannelGains();
    EXPECT_EQ (page->channelGains[""][6], -2.0f);
}

TEST_F (LiveEqTest, TransferFunctionStepsAndCoherenceWeight)
{
    playWithAutoEq();
    page->toggleTransferMode();
    // One result: the settling wait of the step before is over.
    auto step = [&] (const TransferFunctionSnapshot& s, bool noSignal = false)
    {
        page->resultsToSettle = 0;
        page->correct (nullptr, nullptr, s, noSignal);
    };

    // Steps for a deviation at full coherence (≥ 0.7) and half weight at 0.5.
    const struct { float deviation, coherence, step; } cases[] = {
        { 4.0f, 0.9f, -1.5f }, { 2.0f, 0.7f, -1.4f }, { 0.8f, 1.0f, -0.56f }, { 0.79f, 1.0f, 0.0f },
        { 2.0f, 0.5f, -0.7f }, { 4.0f, 0.3f, 0.0f }, { -1.0f, 1.0f, 0.7f },
    };
    for (auto& c : cases)
    {
        page->applyGains ({}, GraphicEqGains {});
        targetForDeviation (*page, band1k, c.deviation);
        step (flatSnapshot (c.coherence));
        for (int b = 0; b < 31; ++b)
            EXPECT_NEAR (page->gains[(size_t) b], b == band1k ? c.step : 0.0f, 1e-4f) << c.deviation << " " << c.coherence << " band " << b;
    }

    // A band 5 dB too quiet rises 1.5, 3.0 and stops; a target raised 6 dB
    // everywhere makes no difference.
    page->applyGains ({}, GraphicEqGains {});
    targetForDeviation (*page, band1k, -5.0f, 6.0f);
    for (float expected : { 1.5f, 3.0f, 3.0f })
    {
        step (flatSnapshot (1.0f));
        EXPECT_FLOAT_EQ (page->gains[band1k], expected);
    }
    EXPECT_EQ (page->channelGains[""][band1k], 3.0f);   // stored under the current channel
    EXPECT_EQ (engine.eqGains[band1k], 3.0f);

    // Set to +4 by hand it is never raised, and a later cut lowers it normally.
    page->editor->onBandChanged (band1k, 4.0f);
    step (flatSnapshot (1.0f));
    EXPECT_FLOAT_EQ (page->gains[band1k], 4.0f);
    targetForDeviation (*page, band1k, 4.0f);
    step (flatSnapshot (1.0f));
    EXPECT_FLOAT_EQ (page->gains[band1k], 2.5f);

    // No signal, no snapshot, the EQ off or the page not playing: no step.
    const auto before = page->gains;
    step (flatSnapshot (1.0f), true);
    step (TransferFunctionSnapshot {});
    engine.eqEnabled.store (false);
    step (flatSnapshot (1.0f));
    engine.eqEnabled.store (true);
    page->playing = false;
    step (flatSnapshot (1.0f));
    EXPECT_EQ (page->gains, before);

    // After a step the next results are waited out while the averaged
    // transfer function catches up with the new gains.
    page->playing = true;
    page->applyGains ({}, GraphicEqGains {});
    step (flatSnapshot (1.0f));
    const float first = page->gains[band1k];
    EXPECT_LT (first, 0.0f);
    for (int i = 0; i < LiveEQPanel::settleResults; ++i)
        page->correct (nullptr, nullptr, flatSnapshot (1.0f), false);
    EXPECT_EQ (page->gains[band1k], first);
    page->correct (nullptr, nullptr, flatSnapshot (1.0f), false);
    EXPECT_LT (page->gains[band1k], first);
}

TEST_F (LiveEqTest, MicrophonePathAveragesThirtyTicks)
{
    playWithAutoEq();
    ASSERT_FALSE (page->transferMode);
    const std::vector<float> ref (8193, -20.0f), mic (8193, -30.0f);
    targetForDeviation (*page, band1k, 4.0f);

    for (int tick = 1; tick <= 29; ++tick)
        page->correct (&ref, &mic, {}, false);
    EXPECT_EQ (page->gains, GraphicEqGains {});
    EXPECT_EQ (page->micFrames.size(), 29u);
    page->correct (&ref, &mic, {}, false);
    EXPECT_TRUE (page->micFrames.empty());
    EXPECT_TRUE (page->referenceFrames.empty());
    // Step −1.5, then the neighbour pass: 0.85 of it stays, 0.075 reaches each neighbour.
    EXPECT_NEAR (page->gains[band1k], -1.275f, 1e-5f);
    EXPECT_NEAR (page->gains[band1k - 1], -0.1125f, 1e-5f);
    EXPECT_NEAR (page->gains[band1k + 1], -0.1125f, 1e-5f);
    EXPECT_EQ (page->gains[band1k + 2], 0.0f);

    // A generated signal below −80 dB: the 30 frames go without a step.
    page->applyGains ({}, GraphicEqGains {});
    const std::vector<float> quietRef (8193, -81.0f);
    for (int tick = 1; tick <= 30; ++tick)
        page->correct (&quietRef, &mic, {}, false);
    EXPECT_TRUE (page->micFrames.empty());
    EXPECT_EQ (page->gains, GraphicEqGains {});

    // A usable noise floor 9.9 dB under the microphone: no band counts.
    // At 10 dB under, the band is corrected again.
    page->noiseFrames = 10;
    for (float margin : { 9.9f, 10.0f })
    {
        page->noiseFloorDb.assign (8193, -30.0f - margin);
        for (int tick = 1; tick <= 30; ++tick)
            page->correct (&ref, &mic, {}, false);
        EXPECT_EQ (page->gains[band1k] < 0.0f, margin >= 10.0f) << margin;
    }

    // A floor learnt over fewer than 10 ticks does not count.
    page->applyGains ({}, GraphicEqGains {});
    page->noiseFrames = 9;
    page->noiseFloorDb.assign (8193, -30.0f);
    for (int tick = 1; tick <= 30; ++tick)
        page->correct (&ref, &mic, {}, false);
    EXPECT_LT (page->gains[band1k], 0.0f);
}

TEST_F (LiveEqTest, HiddenTickLeavesGainsFloorAndTransferResultAlone)
{
    playWithAutoEq();
    page->toggleTransferMode();
    targetForDeviation (*page, band1k, 4.0f);

    std::vector<float> block (16384);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (auto& x : block)
        x = noise (rng);
    engine.referenceAnalyser->push (block.data(), (int) block.size());
    engine.micAnalyser->push (block.data(), (int) block.size());

    // Hidden (another page shown): the result flag stays for the other page,
    // no gain moves and no floor is learnt, with the output on or off.
    page->setVisible (false);
    engine.transferFunction->newResult.store (true);
    for (int i = 0; i < 40; ++i)
        page->timerCallback();
    EXPECT_TRUE (engine.transferFunction->newResult.load());
    EXPECT_EQ (page->gains, GraphicEqGains {});
    engine.stopOutput();
    for (int i = 0; i < 5; ++i)
        page->timerCallback();
    EXPECT_TRUE (page->noiseFloorDb.empty());
    EXPECT_EQ (page->noiseFrames, 0);

    // Visible and silent: the floor is learnt, the result flag is taken.
    page->setVisible (true);
    for (int i = 0; i < 3; ++i)
        page->timerCallback();
    EXPECT_EQ (page->noiseFrames, 3);
    EXPECT_EQ (page->noiseFloorDb.size(), 8193u);
    EXPECT_FALSE (engine.transferFunction->newResult.load());
}

TEST_F (LiveEqTest, TransferFunctionClaimIsHeldOnce)
{
    page->setVisible (true);
    // View on while silent claims nothing; play claims, stop releases.
    page->toggleTransferMode();
    EXPECT_EQ (engine.tfUsers, 0);
    EXPECT_TRUE (page->strip->isVisible());
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        page->playClicked();
        EXPECT_EQ (engine.tfUsers, 1);
        page->toggleTransferMode();   // off while playing: released
        EXPECT_EQ (engine.tfUsers, 0);
        page->toggleTransferMode();   // on again: claimed once
        page->toggleTransferMode();
        page->toggleTransferMode();
        EXPECT_EQ (engine.tfUsers, 1);
        page->playClicked();
        EXPECT_EQ (engine.tfUsers, 0);
        EXPECT_FALSE (engine.outputEnabled.load());
    }

    // The device stops the output under the page: the claim goes back at the
    // next tick, and a stop after that releases nothing more.
    page->playClicked();
    EXPECT_EQ (engine.tfUsers, 1);
    engine.outputEnabled.store (false);   // what audioDeviceStopped does
    page->timerCallback();
    EXPECT_EQ (engine.tfUsers, 0);
    engine.acquireTransferFunction();     // another page's claim stays untouched
    page->stopActivity();
    page->playClicked();
    EXPECT_EQ (engine.tfUsers, 2);
    page->stopActivity();
    EXPECT_EQ (engine.tfUsers, 1);
    engine.releaseTransferFunction();
}

TEST_F (LiveEqTest, VolumeSourceAndFileFailures)
{
    // Start value: 25 % (from a gain of 0.064), the engine at 0.0625 once the
    // posted change has run.
    EXPECT_EQ (page->volumeSlider.getValue(), 25.0);
    EXPECT_EQ (page->volumeText.getText(), u ("25%  -24.1 dB"));
    UiTest::pumpUntil ([&] { return engine.gain.load() == 0.0625f; }, 2000);
    EXPECT_FLOAT_EQ (engine.gain.load(), 0.0625f);

    page->volumeSlider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (engine.gain.load(), 0.0f);
    EXPECT_EQ (page->volumeText.getText(), u ("0%  mute"));

    // Cancelling the first browse returns the source to pink noise.
    page->sourceBox.setSelectedId (2, juce::dontSendNotification);
    page->handleChosenFile (juce::File());
    EXPECT_EQ (page->sourceBox.getSelectedId(), 1);

    // An unreadable file: the red message with the file's name.
    auto bad = juce::File::createTempFile ("not-audio.wav");
    bad.replaceWithText ("no audio here");
    page->handleChosenFile (bad);
    EXPECT_EQ (page->fileLabel.getText(), u ("불러오기 실패: ") + bad.getFileName());
    EXPECT_EQ (page->fileLabel.findColour (juce::Label::textColourId), juce::Colour (0xffff5d6c));
    EXPECT_FALSE (engine.outputEnabled.load());
    bad.deleteFile();

    // "음원 파일" without a file: the transport row shows "파일 없음".
    page->sourceBox.setSelectedId (2, juce::dontSendNotification);
    page->refreshTransport();
    EXPECT_TRUE (page->timeLabel.isVisible());
    EXPECT_FALSE (page->positionSlider.isEnabled());
    EXPECT_EQ (page->timeLabel.getText(), u ("파일 없음"));
}

TEST_F (LiveEqTest, LayoutOfTheWorkedExample)
{
    page->setBounds (0, 0, 1296, 682);
    using R = juce::Rectangle<int>;
    const struct { juce::Component* c; R r; } places[] = {
        { &page->sourceBox, { 8, 8, 126, 36 } },      { &page->browseButton, { 138, 8, 24, 36 } },
        { &page->volumeSlider, { 166, 8, 116, 36 } }, { &page->volumeText, { 286, 8, 84, 36 } },
        { &page->smoothingBox, { 374, 8, 86, 36 } },  { &page->barsButton, { 464, 8, 56, 36 } },
        { &page->crossoverButton, { 524, 8, 56, 36 } }, { &page->transferButton, { 584, 8, 86, 36 } },
        { &page->fileLabel, { 674, 8, 302, 36 } },    { &page->delayLabel, { 980, 8, 84, 36 } },
        { &page->delayBox, { 1068, 8, 108, 36 } },    { &page->playButton, { 1190, 2, 100, 36 } },
        { page->chart.get(), { 6, 50, 1284, 281 } },  { page->gauge.get(), { 1168, 60, 112, 112 } },
        { &page->eqButton, { 8, 339, 84, 30 } },      { &page->autoButton, { 96, 339, 92, 30 } },
        { &page->resetButton, { 192, 339, 72, 30 } }, { &page->channelBox, { 268, 339, 136, 30 } },
        { page->editor.get(), { 6, 373, 1284, 303 } },
    };
    for (auto& p : places)
        EXPECT_EQ (p.c->getBounds(), p.r) << p.c->getName() << " " << p.c->getBounds().toString();
    EXPECT_TRUE (page->fileLabel.isVisible());

    // File mode: the transport row moves everything below it by 32 px.
    page->sourceBox.setSelectedId (2, juce::dontSendNotification);
    page->refreshTransport();
    page->resized();
    EXPECT_EQ (page->eqButton.getY(), 357);
    EXPECT_EQ (page->chart->getY(), 82);
    EXPECT_EQ (page->positionSlider.getBounds(), R (80, 50, 1098, 26));
    EXPECT_EQ (page->timeLabel.getBounds(), R (1182, 50, 106, 26));
    page->sourceBox.setSelectedId (1, juce::dontSendNotification);
    page->resized();
    EXPECT_EQ (page->eqButton.getY(), 339);

    // Transfer-function view: a 90 px strip under a 187 px chart; the gauge at its minimum.
    page->toggleTransferMode();
    EXPECT_EQ (page->strip->getBounds(), R (6, 241, 1284, 90));
    EXPECT_EQ (page->chart->getBounds(), R (6, 50, 1284, 187));
    EXPECT_EQ (page->gauge->getWidth(), 110);

    // Narrow pages: no file label below 1100 px, nothing negative.
    for (int w : { 1099, 700, 200, 12, 0 })
    {
        page->setSize (w, 400);
        EXPECT_FALSE (page->fileLabel.isVisible()) << w;
        for (auto* child : page->getChildren())
            EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0) << w;
    }
}

TEST (HarmanGauge, ColoursTextsAndDrawing)
{
    const struct { float score; juce::uint32 colour; } colours[] = {
        { 70.0f, 0xffff9f43 }, { 70.01f, 0xff3ddc97 }, { 40.0f, 0xffff5d6c }, { 40.01f, 0xffff9f43 }, { 100.0f, 0xff3ddc97 },
    };
    for (auto& c : colours)
        EXPECT_EQ (HarmanGaugeComponent::scoreColour (c.score), c.colour) << c.score;

    Fonts::installDefault();
    HarmanGaugeComponent gauge;
    gauge.setSize (300, 200);
    const auto geo = gauge.getGeometry();
    EXPECT_FLOAT_EQ (geo.radius, 68.0f);
    EXPECT_EQ (geo.numberBox.getWidth(), 136);
    EXPECT_EQ (geo.numberBox.getHeight(), 34);
    EXPECT_EQ (gauge.numberText(), "--");
    EXPECT_EQ (gauge.captionText(), u ("신호 없음"));

    gauge.setScore (69.9f);
    EXPECT_EQ (gauge.numberText(), "69");
    EXPECT_EQ (gauge.captionText(), "HARMAN SCORE");
    juce::Image image (juce::Image::ARGB, 300, 200, true);
    {
        juce::Graphics g (image);
        gauge.paint (g);
    }
    // Transparent outside the backdrop circle; the orange needle near its tip.
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);
    const float angle = juce::MathConstants<float>::pi * (0.75f + 1.5f * 0.699f);
    const auto tip = juce::Point<float> (150.0f + 0.6f * 68.0f * std::sin (angle), 100.0f - 0.6f * 68.0f * std::cos (angle));
    EXPECT_EQ (image.getPixelAt ((int) tip.x, (int) tip.y).withAlpha ((juce::uint8) 255), juce::Colour (0xffff9f43));
    EXPECT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "pages", "harman-gauge-69.png"));

    gauge.clear();
    EXPECT_EQ (gauge.score, 69.9f);
    EXPECT_EQ (gauge.numberText(), "--");
}

// One analyser frame (16384 samples) of a 1 kHz sine at `amplitude`.
std::vector<float> sineFrame (float amplitude)
{
    std::vector<float> frame (16384);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = amplitude * (float) std::sin (2.0 * M_PI * 1000.0 * (double) i / 48000.0);
    return frame;
}

// The largest value of a chart trace.
float peakOf (const SpectrumTrace& trace)
{
    return trace.values.empty() ? -1000.0f : *std::max_element (trace.values.begin(), trace.values.end());
}

TEST_F (LiveEqTest, GraphDelayShowsTheReferenceThatOld)
{
    // Three generated spectra 20 dB apart, 130 ms from each other; with a
    // display delay of 100 ms each tick draws the newest one at least 100 ms
    // old, the newest one while none is that old, and without delay the newest.
    page->setVisible (true);
    page->delayBox.setSelectedId (6, juce::sendNotificationSync);   // 100 ms
    ASSERT_EQ (page->displayDelayMs, 100);
    auto& reference = *engine.referenceAnalyser;
    auto tickWith = [&] (float amplitude)
    {
        const auto frame = sineFrame (amplitude);
        reference.push (frame.data(), (int) frame.size());
        page->timerCallback();
        return peakOf (page->chart->traces[0]);
    };
    const float first = tickWith (0.5f);
    juce::Thread::sleep (130);
    EXPECT_NEAR (tickWith (0.05f), first, 0.1f);            // the first is 130 ms old
    juce::Thread::sleep (130);
    EXPECT_NEAR (tickWith (0.005f), first - 20.0f, 0.1f);   // the second is
    page->delayBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_NEAR (tickWith (0.005f), first - 40.0f, 0.1f);
}

TEST_F (LiveEqTest, CrossoverOverlayIsDrawnWhereItsFrequenciesLie)
{
    // The crossover page's response: a fourth-order Linkwitz-Riley low-pass at
    // 2 kHz on its bin grid, -6.02 dB at 2 kHz and -24.1 dB at 4 kHz.
    std::vector<float> freqs (8193), dB (8193);
    for (size_t k = 0; k < freqs.size(); ++k)
    {
        freqs[k] = (float) k * 48000.0f / 16384.0f;
        dB[k] = (float) (-20.0 * std::log10 (1.0 + std::pow (freqs[k] / 2000.0, 4.0)));
    }
    page->setBounds (0, 0, 1296, 682);
    page->setVisible (true);
    auto& chart = *page->chart;
    const auto yellow = juce::Colour (0xfffbbf24);
    auto curveYAt = [&] (float hz)
    {
        const auto image = ChartTest::render (chart);
        const int x = (int) chart.frequencyToX (hz);
        return (float) ChartTest::boundsOf (image, yellow, chart.getPlotArea().withX (x).withWidth (1), 12).getCentreY();
    };

    page->toggleCrossover();   // before any response: nothing to draw
    EXPECT_TRUE (chart.traces[2].values.empty());
    page->setCrossoverCurve (freqs, dB);   // drawn at once
    for (float hz : { 2000.0f, 4000.0f })
        EXPECT_NEAR (curveYAt (hz), chart.dbToY ((float) (-20.0 * std::log10 (1.0 + std::pow (hz / 2000.0, 4.0)))), 2.0f) << hz;

    page->toggleBars();   // the spectra become bars, the overlay stays a line
    EXPECT_NEAR (curveYAt (2000.0f), chart.dbToY (-6.02f), 2.0f);

    page->toggleCrossover();
    EXPECT_TRUE (chart.traces[2].values.empty());
    page->setCrossoverCurve (freqs, dB);   // kept, not drawn while off
    EXPECT_TRUE (chart.traces[2].values.empty());
    page->toggleCrossover();
    EXPECT_NEAR (curveYAt (2000.0f), chart.dbToY (-6.02f), 2.0f);
}

TEST_F (LiveEqTest, ScoreNeedsFiftyDecibelsBelowFullScaleAndStartsAfreshAfterSilence)
{
    // Microphone frames scaled to a chosen level, the sum of the bin powers
    // from 100 Hz to 10 kHz.
    page->setVisible (true);
    auto& mic = *engine.micAnalyser;
    std::mt19937 rng (5);
    std::normal_distribution<float> gauss;
    std::vector<float> white (16384), dull (16384);
    float low = 0.0f;
    for (size_t i = 0; i < white.size(); ++i)
    {
        white[i] = gauss (rng);
        dull[i] = low = 0.97f * low + 0.03f * gauss (rng);
    }
    auto levelOf = [&] (const std::vector<float>& frame)
    {
        std::vector<float> spectrum;
        mic.push (frame.data(), (int) frame.size());
        mic.getLatest (spectrum);
        double power = 0.0;
        for (size_t k = 0; k < spectrum.size(); ++k)
            if (const double f = (double) k * 24000.0 / 8192.0; f >= 100.0 && f <= 10000.0)
                power += std::pow (10.0, 0.1 * spectrum[k]);
        return 10.0 * std::log10 (power);
    };
    auto tickAt = [&] (const std::vector<float>& frame, double levelDb)
    {
        auto scaled = frame;
        const float gain = (float) std::pow (10.0, (levelDb - levelOf (frame)) / 20.0);
        for (auto& x : scaled)
            x *= gain;
        mic.push (scaled.data(), (int) scaled.size());
        page->timerCallback();
        EXPECT_NEAR (page->lastLevelDb, levelDb, 0.01) << "the page measures the level as set";
    };

    tickAt (dull, -40.0);
    ASSERT_TRUE (page->gauge->hasValue);
    const float dullScore = page->scoreSmoothed;
    tickAt (white, -49.95);   // still a signal: blended into the score
    EXPECT_TRUE (page->gauge->hasValue);
    EXPECT_NE (page->scoreSmoothed, dullScore);
    tickAt (white, -50.05);   // no signal: no score
    EXPECT_FALSE (page->gauge->hasValue);
    EXPECT_FALSE (page->scoreValid);
    tickAt (dull, -40.0);     // the score starts again from this frame alone
    EXPECT_TRUE (page->gauge->hasValue);
    EXPECT_FLOAT_EQ (page->scoreSmoothed, dullScore);
}

TEST_F (LiveEqTest, RendersBothViews)
{
    Fonts::installDefault();
    VYRLookAndFeel lnf;
    page->setLookAndFeel (&lnf);
    page->setBounds (0, 0, 1296, 682);
    page->setVisible (true);

    std::vector<float> freqs, dB;
    for (int i = 0; i < 301; ++i)
    {
        const float f = 20.0f * std::pow (1000.0f, (float) i / 300.0f);
        freqs.push_back (f);
        dB.push_back (6.0f / (1.0f + std::pow (f / 100.0f, 2.0f)) - 3.0f * std::log2 (std::max (f, 2000.0f) / 2000.0f));
    }
    page->setTarget (freqs, dB);
    page->restoreChannelGains ({ { "fl_mw", bandGains ({ { 7, -1.5f }, { 8, -3.5f }, { 9, -1.0f }, { band1k, 1.5f } }) } }, true);

    std::vector<float> block (16384);
    std::mt19937 rng (3);
    std::normal_distribution<float> noise (0.0f, 0.1f);
    juce::IIRFilter room;
    room.setCoefficients (juce::IIRCoefficients::makePeakFilter (48000.0, 120.0, 2.0, 2.0));
    for (int j = 0; j < 4; ++j)
    {
        for (auto& x : block)
            x = noise (rng);
        engine.referenceAnalyser->push (block.data(), (int) block.size());
        room.processSamples (block.data(), (int) block.size());
        engine.micAnalyser->push (block.data(), (int) block.size());
        page->timerCallback();
    }
    EXPECT_TRUE (page->gauge->hasValue);
    EXPECT_EQ (page->chart->traces[0].label, u ("원신호").toStdString());
    EXPECT_EQ (page->chart->traces[1].label, u ("마이크").toStdString());
    auto image = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "pages", "liveeq.png"));

    page->toggleTransferMode();
    auto snapshot = flatSnapshot (0.9f);
    for (size_t k = 0; k < snapshot.magnitudeDb.size(); ++k)
    {
        const float f = (float) k * 48000.0f / 16384.0f;
        snapshot.magnitudeDb[k] = 6.0f / (1.0f + std::pow ((f - 120.0f) / 40.0f, 2.0f)) - 30.0f;
        snapshot.phaseDeg[k] = std::fmod (f * 0.05f, 360.0f) - 180.0f;
        snapshot.coherence[k] = f < 60.0f ? 0.4f : 0.95f;
    }
    page->strip->setData (snapshot.phaseDeg, snapshot.coherence, 48000.0);
    page->chart->setTraceXY (1, std::vector<float> (freqs.begin(), freqs.begin() + 100), std::vector<float> (100, -30.0f),
                             0xffffd60a, u ("마이크 (H1)").toStdString());
    auto tfImage = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (UiTest::writePng (tfImage, juce::File (VYR_TEST_OUTPUT_DIR), "pages", "liveeq-transfer.png"));
    page->setLookAndFeel (nullptr);
}
