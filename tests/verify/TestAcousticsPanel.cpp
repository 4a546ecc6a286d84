#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/TransferFunctionEngine.h"
#include "pages/verify/AcousticsPanel.h"
#include "tests/support/ArrivalSignals.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/RoomMeasurement.h"
#include "tests/support/StopCase.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>
#include <functional>
#include <cstdint>
#include <random>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

/** A snapshot of a measurement that hears the noise it plays: coherence 1
    over the bins of a 16384-point frame. */
TransferFunctionSnapshot heardSnapshot (double fs = 48000.0)
{
    TransferFunctionSnapshot s;
    s.valid = true;
    s.sampleRate = fs;
    s.coherence.assign (8193, 1.0f);
    return s;
}

/** A gated response as the analyser publishes it: a few samples of rise, the
    peak, then seeded noise decaying with the given T60. */
TransferFunctionSnapshot decaySnapshot (int samplesAfterPeak, float t60Ms = 400.0f, double fs = 48000.0)
{
    auto s = heardSnapshot (fs);
    std::mt19937 rng (11);
    std::normal_distribution<float> gauss;
    s.impulse.push_back (0.01f);
    s.impulse.push_back (0.02f);
    s.impulse.push_back (1.0f);
    for (int i = 1; i < samplesAfterPeak; ++i)
        s.impulse.push_back (0.3f * gauss (rng) * std::exp (-6.908f * (float) i / (float) fs / (t60Ms / 1000.0f)));
    s.impulsePeak = 2.0f;
    return s;
}
} // namespace

TEST (Acoustics, PostPeakGate)
{
    struct Case { int order, id; float ms; };
    for (const auto c : { Case { 16, 4, 1140.5f }, Case { 17, 5, 2000.0f }, Case { 17, 6, 2301.1f }, Case { 14, 1, 200.0f },
                          Case { 14, 2, 270.1f }, Case { 14, 6, 270.1f }, Case { 12, 1, 52.5f }, Case { 12, 6, 52.5f } })
        EXPECT_NEAR (AcousticsPanel::postPeakGateMs (c.order, c.id, 48000.0), c.ms, 0.05f) << c.order << " " << c.id;

    AudioEngine engine;
    AcousticsPanel page (engine);
    EXPECT_EQ (page.getAnalysisSettings().fftOrder, 16);
    EXPECT_NEAR (page.getAnalysisSettings().impulsePostMs, 1140.5f, 0.05f);
    EXPECT_EQ (page.getAnalyser().fftOrder.load(), 16);
    page.powerBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (page.getAnalyser().fftOrder.load(), 14);
    EXPECT_NEAR (page.getAnalyser().impulsePostMs.load(), 270.1f, 0.05f);

    page.levelSlider.setValue (5.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (page.getNoiseAmplitude(), 0.0025f);
    EXPECT_EQ (page.levelLabel.getText(), juce::String ("5%"));
}

TEST (Acoustics, SnapshotsFillLabelsLinesAndResult)
{
    AudioEngine engine;
    AcousticsPanel page (engine);
    page.setBounds (0, 0, 1296, 682);

    // 15 samples from the onset: nothing changes.
    page.processSnapshot (decaySnapshot (15));
    EXPECT_FALSE (page.lastResult.valid);
    EXPECT_EQ (page.valueLabels[0].getText(), juce::String ("EDT: --"));
    page.processSnapshot (decaySnapshot (16));
    EXPECT_TRUE (page.lastResult.valid);

    // A decay of 400 ms: T20 and T30 near it, lines from (0, 0) to (T, -60).
    const auto snap = decaySnapshot (48000);
    page.processSnapshot (snap);
    ASSERT_TRUE (page.lastResult.valid);
    EXPECT_NEAR (page.lastResult.t20Ms, 400.0f, 40.0f);
    EXPECT_NEAR (page.lastResult.t30Ms, 400.0f, 40.0f);
    EXPECT_TRUE (page.valueLabels[1].getText().startsWith ("T20: 0.")) << page.valueLabels[1].getText();
    EXPECT_TRUE (page.valueLabels[1].getText().endsWith (" s"));
    // No index before the 15th result: no figure, not "0.00 - N/A".
    EXPECT_EQ (page.valueLabels[7].getText(), u ("STI (근사): --"));
    EXPECT_TRUE (page.getDecayChart().getLine (1).visible);
    EXPECT_FLOAT_EQ (page.getDecayChart().getLine (1).y1Db, -60.0f);
    EXPECT_FLOAT_EQ (page.getDecayChart().getLine (1).x1Ms, page.lastResult.t20Ms);
    EXPECT_TRUE (page.getBandStrip().getBands().empty());

    // STI and bands on the 15th result.
    for (int i = 0; i < 12; ++i)
        page.processSnapshot (snap);
    EXPECT_TRUE (page.getBandStrip().getBands().empty());
    page.processSnapshot (snap);
    EXPECT_EQ (page.getBandStrip().getBands().size(), 8u);
    EXPECT_EQ (page.lastResult.bandCentres.size(), 8u);
    EXPECT_GT (page.lastResult.sti, 0.0f);
    EXPECT_FALSE (page.valueLabels[7].getText().contains ("N/A"));

    // 16 to 31 samples: labels update and the 15th empties the bands; 32 to
    // 63: bands but STI "N/A".
    for (int i = 0; i < 14; ++i)
        page.processSnapshot (decaySnapshot (20));
    page.processSnapshot (decaySnapshot (20));
    EXPECT_TRUE (page.getBandStrip().getBands().empty());
    EXPECT_TRUE (page.lastResult.bandT20Ms.empty());
    for (int i = 0; i < 15; ++i)
        page.processSnapshot (decaySnapshot (40));
    EXPECT_FALSE (page.getBandStrip().getBands().empty());
    EXPECT_EQ (page.valueLabels[7].getText(), u ("STI (근사): --"));
}

TEST (Acoustics, NoDecayTimesFromANoiseFloor)
{
    // What the analyser publishes for a path without reverberation: 20 ms
    // of floor, the impulse, then the floor to the end of the 1140 ms gate.
    // Its backward integral used to fall through the floor: "EDT: 9.43 s"
    // on a -50 dB floor, "T30: 12.35 s" on a -80 dB floor.
    for (double floorDb : { -50.0, -80.0 })
    {
        SCOPED_TRACE (floorDb);
        auto s = heardSnapshot();
        std::mt19937 rng (5);
        std::normal_distribution<float> gauss;
        const int n = 960 + 54744;
        for (int i = 0; i < n; ++i)
            s.impulse.push_back ((float) std::pow (10.0, floorDb / 20.0) * gauss (rng));
        s.impulse[960] = 1.0f;
        s.impulsePeak = 960.0f;

        AudioEngine engine;
        AcousticsPanel page (engine);
        page.processSnapshot (s);
        ASSERT_TRUE (page.lastResult.valid);
        EXPECT_EQ (page.valueLabels[0].getText(), juce::String ("EDT: --"));
        EXPECT_EQ (page.valueLabels[1].getText(), juce::String ("T20: --"));
        EXPECT_EQ (page.valueLabels[2].getText(), juce::String ("T30: --"));
        EXPECT_EQ (page.lastResult.edtMs, 0.0f);
        EXPECT_EQ (page.lastResult.t30Ms, 0.0f);
        EXPECT_FALSE (page.getDecayChart().getLine (2).visible);

        // Nor a band decay: the octave filters' own ring-down (119 ms at
        // 63 Hz down to 1 ms at 8 kHz) used to fill the strip and the result.
        for (int i = 1; i < 15; ++i)
            page.processSnapshot (s);
        ASSERT_EQ (page.getBandStrip().getBands().size(), 8u);
        for (const auto& b : page.getBandStrip().getBands())
            EXPECT_FALSE (b.t20Valid) << b.centreHz << " Hz: " << b.t20Ms;
        EXPECT_EQ (page.lastResult.bandT20Ms, std::vector<float> (8, 0.0f));
    }
}

TEST (Acoustics, AnalysisStartsAtTheOnset)
{
    // A response rising over 3 ms before its peak: the decay starts where the
    // response first reaches 20 dB below the peak.
    std::vector<float> ir (1000, 0.0f);
    for (int i = 0; i < 144; ++i)
        ir[(size_t) (100 + i)] = (float) i / 144.0f;
    EXPECT_EQ (AcousticsPanel::onsetIndex (ir), 100 + 15);
    EXPECT_EQ (AcousticsPanel::onsetIndex ({}), 0);

    // A response whose direct sound builds up over 1.25 ms before its peak:
    // 0.05 (26 dB down) from sample 190, a ramp from 0.12 (18.4 dB down) at
    // 200 to the peak 1.0 at 260, then noise decaying with a T60 of 400 ms
    // (an integer generator, so that the reference below sees the same
    // samples). The ratios count from the onset at 200, where the response
    // first comes within 20 dB of its peak. Reference (numpy, float32 samples,
    // energies in float64, onset = first k with e[k] >= 0.01 max e):
    //   C50 6.9600 dB, C80 11.8916 dB, D50 83.2381 %, Ts 27.4687 ms
    // (from the peak they would be 6.7495, 11.7229, 82.5509 and 28.4892).
    auto snap = heardSnapshot();
    snap.impulse.assign (48000, 0.0f);
    for (int k = 190; k < 200; ++k)
        snap.impulse[(size_t) k] = 0.05f;
    for (int k = 200; k < 260; ++k)
        snap.impulse[(size_t) k] = (float) (0.12 + (k - 200) * (0.5 - 0.12) / 60.0);
    snap.impulse[260] = 1.0f;
    std::uint64_t x = 12345;
    for (int k = 261; k < 48000; ++k)
    {
        x = (1103515245u * x + 12345u) % 2147483648u;
        snap.impulse[(size_t) k] = (float) (((double) x / 2147483648.0 - 0.5) * 0.8 * std::exp (-6.908 * (k - 260) / 48000.0 / 0.4));
    }
    snap.impulsePeak = 260.0f;
    EXPECT_EQ (AcousticsPanel::onsetIndex (snap.impulse), 200);

    AudioEngine engine;
    AcousticsPanel page (engine);
    page.processSnapshot (snap);
    ASSERT_TRUE (page.lastResult.valid);
    EXPECT_NEAR (page.lastResult.c50Db, 6.9600f, 0.002f);
    EXPECT_NEAR (page.lastResult.c80Db, 11.8916f, 0.002f);
    EXPECT_NEAR (page.lastResult.d50Pct, 83.2381f, 0.002f);
    EXPECT_NEAR (page.lastResult.tsMs, 27.4687f, 0.002f);

    // Every value is read with one decimal, D50 too (not "83.2381 %").
    EXPECT_EQ (page.valueLabels[3].getText(), juce::String ("C50: 7.0 dB"));
    EXPECT_EQ (page.valueLabels[5].getText(), juce::String ("D50: 83.2 %"));
    EXPECT_EQ (page.valueLabels[6].getText(), juce::String ("Ts: 27.5 ms"));
}

TEST (Acoustics, StiTextHasAFigureOnlyWithAGrade)
{
    EXPECT_EQ (AcousticsPanel::stiText (0.0f, "N/A"), "--");
    EXPECT_EQ (AcousticsPanel::stiText (0.0f, nullptr), "--");
    EXPECT_EQ (AcousticsPanel::stiText (0.614f, "Good"), "0.61 - Good");
    EXPECT_EQ (AcousticsPanel::stiText (0.0f, "Bad"), "0.00 - Bad");   // a measured zero is a figure
}

namespace
{
/** The page's noise through a car cabin (a full-range loudspeaker, 30 ms
    late as through a device) with mains hum 20 dB under it in the
    microphone, or the microphone's noise alone (white, hum or rumble of
    5e-3 RMS): results at frames of 2^order, the page's gate at the default
    IR length. */
std::vector<TransferFunctionSnapshot> cabinResults (int order, const char* noiseAlone, unsigned seed, int count = 1)
{
    using namespace arrivalSignals;
    const auto n = roomMeasurement::samplesFor (order, count);
    const auto reference = roomMeasurement::pinkNoise (n, seed);
    std::vector<float> microphone;
    if (noiseAlone != nullptr)
        microphone = roomNoise (noiseAlone, n, seed, 5e-3);
    else
    {
        std::vector<double> path (1440, 0.0);
        const auto cabin = cascade (loudspeakerPath ("full"), cabinResponse (seed, true));
        path.insert (path.end(), cabin.begin(), cabin.end());
        microphone = convolve (reference, path);
        const auto hum = roomNoise ("hum50", n, seed, 0.005);
        for (size_t i = 0; i < n; ++i)
            microphone[i] += hum[i];
    }
    return roomMeasurement::measure (reference, microphone, order, std::vector<float> ((size_t) count, AcousticsPanel::postPeakGateMs (order, 4, 48000.0)));
}

bool sameResult (const AcousticsResult& a, const AcousticsResult& b)
{
    return a.valid == b.valid && a.edtMs == b.edtMs && a.t20Ms == b.t20Ms && a.t30Ms == b.t30Ms && a.c50Db == b.c50Db
           && a.c80Db == b.c80Db && a.d50Pct == b.d50Pct && a.tsMs == b.tsMs && a.sti == b.sti && a.bandT20Ms == b.bandT20Ms;
}
} // namespace

TEST (Acoustics, NoResultFromAMicrophoneThatHearsNothingOfTheNoise)
{
    // A measurement of a cabin, then the noise played into an output that
    // reaches no loudspeaker: the microphone hears white noise, hum or
    // rumble alone. Every value reads "--", chart and strip are empty, the
    // page says why, and the result the session and the reports read stays
    // the cabin's. When the run stops, the page shows the cabin's values
    // again and says they are the earlier measurement's.
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    AcousticsPanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    const auto cabin = cabinResults (16, nullptr, 7, 15);
    ASSERT_EQ (cabin.size(), 15u);
    for (const auto& snapshot : cabin)
        page.processSnapshot (snapshot);   // the 15th brings STI and bands
    ASSERT_TRUE (page.lastResult.valid);
    const auto kept = page.lastResult;
    juce::StringArray values;
    for (auto& label : page.valueLabels)
        values.add (label.getText());
    ASSERT_FALSE (values[7].endsWith ("N/A")) << values[7];
    const auto decay = page.getDecayChart().getDecay();
    const auto bands = page.getBandStrip().getBands().size();

    page.startButton.onClick();
    ASSERT_TRUE (page.isRunning());
    for (const char* kind : { "white", "hum50", "brown" })
        for (const auto& snapshot : cabinResults (16, kind, 11, 15))
        {
            page.processSnapshot (snapshot);
            for (size_t i = 0; i < page.valueLabels.size(); ++i)
                EXPECT_TRUE (page.valueLabels[i].getText().endsWith (": --")) << kind << ": " << page.valueLabels[i].getText();
            EXPECT_EQ (page.hintLabel.getText(), AcousticsPanel::noiseUnheardText());
            EXPECT_TRUE (sameResult (page.lastResult, kept)) << kind;
            EXPECT_TRUE (page.getDecayChart().getDecay().empty());
            EXPECT_FALSE (page.getDecayChart().getLine (1).visible);
            EXPECT_TRUE (page.getBandStrip().getBands().empty());
        }

    page.stopActivity();
    for (size_t i = 0; i < page.valueLabels.size(); ++i)
        EXPECT_EQ (page.valueLabels[i].getText(), values[(int) i]);
    EXPECT_EQ (page.getDecayChart().getDecay(), decay);
    EXPECT_EQ (page.getBandStrip().getBands().size(), bands);
    EXPECT_EQ (page.hintLabel.getText(), AcousticsPanel::earlierResultText());
    EXPECT_TRUE (sameResult (page.lastResult, kept));

    // A new measurement that hears the noise replaces the result, and the
    // hint comes back.
    page.startButton.onClick();
    page.processSnapshot (cabinResults (14, nullptr, 8).front());
    EXPECT_TRUE (page.lastResult.valid);
    EXPECT_NE (page.lastResult.c50Db, kept.c50Db);
    EXPECT_NE (page.hintLabel.getText(), AcousticsPanel::noiseUnheardText());
    page.stopActivity();
}

TEST (Acoustics, ADropoutRestartsTheAveragingAndItsFramesAreNotAnalysed)
{
    // The page runs on the fake device at frames of 2^13; its noise comes
    // back through a small room (the direct sound two blocks late, echoes
    // decaying in a comb). The device loses one block and tells of it only
    // twelve blocks later, after the analyser has averaged the gap into a
    // result and the page has taken that result: the page analyses nothing
    // with the gap in it, restarts the averaging and says so.
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    auto* device = dynamic_cast<FakeAudioDevice*> (engine.deviceManager.getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    AcousticsPanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    page.powerBox.setSelectedId (2, juce::sendNotificationSync);
    page.startButton.onClick();
    ASSERT_TRUE (page.isRunning());

    std::vector<float> history (1 << 16, 0.0f), comb (1 << 16, 0.0f);
    size_t at = 0;
    std::vector<float> o1 (512), o2 (512), in (512, 0.0f);
    float* outs[] = { o1.data(), o2.data() };
    auto deliver = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            const float* ins[] = { in.data() };
            device->deliver (page, ins, 1, outs, 2, 512);
            for (size_t i = 0; i < 512; ++i, ++at)
            {
                const size_t mask = history.size() - 1;
                history[at & mask] = o1[i];
                comb[at & mask] = history[(at - 1024) & mask] + 0.6f * comb[(at - 331) & mask];
            }
            for (size_t i = 0; i < 512; ++i)
                in[i] = comb[(at - 512 + i) & (comb.size() - 1)];
        }
    };
    auto runUntil = [&] (const std::function<bool()>& done)
    {
        for (int i = 0; i < 400 && ! done(); ++i)
        {
            deliver (8);
            UiTest::pump (15);
        }
        return done();
    };

    ASSERT_TRUE (runUntil ([&] { return page.lastResult.valid; }));
    UiTest::pump (300);   // every result published so far is analysed
    const auto before = page.lastResult;

    device->dropNextBlock (12);
    deliver (11);   // the lost block and ten more
    ASSERT_TRUE (roomMeasurement::waitFor ([&] { return page.getAnalyser().newResult.load(); }, 5000));
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page.getAnalyser().newResult.load(); }, 2000));   // the page took it
    ASSERT_EQ (device->getXRunCount(), 0);
    deliver (2);   // the device tells of the lost block
    ASSERT_EQ (device->getXRunCount(), 1);
    UiTest::pump (200);
    EXPECT_EQ (page.hintLabel.getText(), AcousticsPanel::averagingRestartedText());
    EXPECT_TRUE (sameResult (page.lastResult, before));
    EXPECT_LT (page.getAnalyser().framesAveraged(), 3);

    // The averaging starts again after the gap; its first result comes after
    // 20 frames and the hint returns.
    ASSERT_TRUE (runUntil ([&] { return ! sameResult (page.lastResult, before); }));
    EXPECT_GE (page.getAnalyser().framesAveraged(), 20);
    EXPECT_NE (page.hintLabel.getText(), AcousticsPanel::averagingRestartedText());
    page.stopActivity();
}

TEST (Acoustics, ARunStoppedKeepsItsResultAndSaysItStopped)
{
    // A run with a result stopped by leaving the page, or by the device lost
    // under it: the values stay, the button reads "시작" and the page says
    // it stopped, or why (it went on with the hint or a word of the run).
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    AcousticsPanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    const auto cabin = cabinResults (14, nullptr, 5, 2);
    const auto lost = AudioEngine::vanishedText ("fake");
    const StopCase cases[] = {
        { "left", [&] { page.stopActivity(); }, AcousticsPanel::stoppedText() },
        { "device lost", [&] { EXPECT_TRUE (page.deviceInterrupted (lost)); }, lost },
        { "stopped by the button", [&] { page.startButton.onClick(); }, AcousticsPanel::stoppedText() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        page.startButton.onClick();
        ASSERT_TRUE (page.isRunning());
        EXPECT_NE (page.hintLabel.getText(), AcousticsPanel::stoppedText());   // a new run says no more that one stopped
        page.processSnapshot (cabin[0]);
        ASSERT_TRUE (page.lastResult.valid);
        const auto kept = page.lastResult;
        const auto c50 = page.valueLabels[3].getText();
        c.stop();
        EXPECT_FALSE (page.isRunning());
        EXPECT_EQ (page.startButton.getButtonText(), juce::String::fromUTF8 ("시작"));
        EXPECT_EQ (page.hintLabel.getText(), c.said);
        EXPECT_TRUE (sameResult (page.lastResult, kept));
        EXPECT_EQ (page.valueLabels[3].getText(), c50);
    }
    EXPECT_EQ (AcousticsPanel::stoppedText(), juce::String::fromUTF8 ("중지됨"));
    page.stopActivity();   // not running: nothing changes
    EXPECT_EQ (page.hintLabel.getText(), AcousticsPanel::stoppedText());
    {
        VYRLookAndFeel lnf;
        juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
        juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
        {
            juce::Graphics g (image);
            page.paintEntireComponent (g, true);
        }
        EXPECT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "pages", "acoustics-stopped.png"));
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
}

TEST (DecayChartView, LimitsAndSteps)
{
    DecayChart chart;
    chart.setSize (800, 300);
    chart.setDecay (std::vector<float> (1000, -10.0f), 48000.0);
    EXPECT_FLOAT_EQ (chart.totalMs, 50.0f);
    for (int i = 0; i < 40; ++i)
        chart.zoomX (1.25f);
    EXPECT_FLOAT_EQ (chart.viewStartMs, -12.5f);
    EXPECT_FLOAT_EQ (chart.viewEndMs, 72.5f);
    for (int i = 0; i < 60; ++i)
        chart.zoomY (0.8f);
    EXPECT_GE (chart.viewMaxDb - chart.viewMinDb, 5.0f - 1e-4f);
    for (int i = 0; i < 60; ++i)
        chart.zoomY (1.25f);
    EXPECT_GE (chart.viewMinDb, -160.0f);
    EXPECT_LE (chart.viewMaxDb, 40.0f);
    EXPECT_FLOAT_EQ (DecayChart::niceStep (85.0f, 7), 10.0f);
    EXPECT_FLOAT_EQ (DecayChart::niceStep (0.0f, 7), 1.0f);
    EXPECT_EQ (BandRTStrip::barColour (0.35f), juce::Colour (0xffffb547));
    EXPECT_EQ (BandRTStrip::barColour (0.6f), juce::Colour (0xffff5d6c));
    EXPECT_EQ (BandRTStrip::barColour (0.2f), juce::Colour (0xff3ddc97));
}
