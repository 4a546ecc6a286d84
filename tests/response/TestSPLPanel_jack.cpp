// The SPL page through the loop client: output 1 reaches the microphone at
// unity gain, output 2 is muted. At 25 % volume the microphone reads the
// engine's pink noise at gain 0.0625, and the spectrum scores high against
// an applied flat target.
#include "core/PinkNoiseSource.h"
#include "pages/response/SPLPanel.h"
#include "tests/support/ArrivalSignals.h"
#include "tests/support/BandPower.h"
#include "tests/support/JackLoopFixture.h"
#include "tests/support/NoisyCar.h"
#include "tests/support/WholeCapture.h"
#include "widgets/DeviceNotice.h"
#include "widgets/HarmanGaugeComponent.h"
#include "widgets/SpectrumDisplay.h"

#include <cmath>
#include <functional>

TEST_F (JackLoopFixture, SPLPageReadsEnginePinkNoiseLevelAndScores)
{
    LoopTest::Path silent;
    silent.muted = true;
    loop->setPath (1, silent);
    UiTest::pump (200);

    SPLPanel page (*engine);
    page.setBounds (0, 0, 1296, 682);
    page.setTarget ({ 20.0f, 20000.0f }, { 0.0f, 0.0f });
    ASSERT_NEAR (engine->gain.load(), 0.0625f, 1e-6f);

    page.start();
    ASSERT_TRUE (engine->outputEnabled.load());
    UiTest::pump (1200);

    // One second of pink noise scatters by about 0.26 dB: average the
    // readings of six windows that do not overlap, as power. A window with
    // a dropped cycle holds a gap of silence: it is read again.
    double power = 0.0;
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_TRUE (LoopTest::measureWhole (*loop, [] { UiTest::pump (1050); return true; }));
        power += std::pow (10.0, page.micDbfs / 10.0);
    }
    const float measured = (float) (10.0 * std::log10 (power / 6.0));
    // What the page reads over many windows is the noise's long-term level;
    // centred on the reference, the readings' own scatter (about 0.12 dB
    // over six windows) left the tolerance little room.
    const float expected = LoopTest::pinkNoiseLongTermDb + 20.0f * std::log10 (0.0625f);
    EXPECT_NEAR (measured, expected, 0.3f);
    EXPECT_TRUE (page.readoutLabel.getText().startsWith ("SPL: "));
    EXPECT_GE (page.score, 85.0f);

    page.stopActivity();
    EXPECT_FALSE (engine->outputEnabled.load());
}

namespace
{
/** The page laid out as the window shows it and started, its target flat
    over the whole band. */
void startWithAFlatTarget (SPLPanel& page)
{
    page.setBounds (0, 0, 1296, 682);
    page.setTarget ({ 20.0f, 20000.0f }, { 0.0f, 0.0f });
    page.start();
}

/** A loaded server can starve the page's input until it stops for that:
    it is started again, as the installer would. */
void startAgainIfStarved (SPLPanel& page)
{
    if (! page.isRunning() && page.statusLabel.getText() == DeviceNotice::noInputText())
        page.start();
}

/** The car's hum and rumble, and with `voice` someone talking now and then
    (speech-like syllables, 0.05 RMS, in four stretches of up to 3 s over a
    12 s loop), for the loop client's cabin. */
std::function<float()> carSound (bool voice)
{
    std::vector<float> talk;
    if (voice)
    {
        const auto n = (size_t) (12.0 * arrivalSignals::rate);
        talk.assign (n, 0.0f);
        for (unsigned seed = 1; seed <= 4; ++seed)
        {
            const auto stretch = arrivalSignals::eventRecording ("speech", n, 700 + seed);
            for (size_t i = 0; i < n; ++i)
                talk[i] += stretch[i];
        }
    }
    return [car = FakeCar::CarNoise(), talk = std::move (talk), at = (size_t) 0]() mutable
    {
        float v = (float) car.next();
        if (! talk.empty())
        {
            v += talk[at];
            at = (at + 1) % talk.size();
        }
        return v;
    };
}
} // namespace

TEST_F (JackLoopFixture, SPLPageScoresOnlyTheNoiseItHears)
{
    // The car's own noise (hum and rumble, about -34 dBFS, louder than the
    // page's noise at 25 % volume) is always in the microphone. With the
    // output going nowhere the page never shows a score, a gauge value or
    // the target against the spectrum, and says that the noise is not heard
    // (the level stays: it is the microphone's). Through a loudspeaker, a
    // full-range one with someone talking or one that plays only a part of
    // the band, it scores.
    using LoopTest::Biquad;
    const double fs = 48000.0;
    struct Case { const char* what; bool reaches; std::vector<Biquad> filters; float gain; bool voice; };
    const Case cases[] {
        { "output to nowhere, hum and rumble", false, {}, 0.0f, false },
        { "output to nowhere, hum, rumble and a voice", false, {}, 0.0f, true },
        { "full-range loudspeaker, hum, rumble and a voice", true, { Biquad::highPass (fs, 60.0), Biquad::lowPass (fs, 18000.0) }, 1.0f, true },
        { "tweeter from 3 kHz", true, { Biquad::highPass (fs, 3000.0, 0.541), Biquad::highPass (fs, 3000.0, 1.307) }, 1.0f, false },
        // Some 4 dB over the car's hum and rumble, which lie in its band.
        { "subwoofer to 80 Hz", true, { Biquad::lowPass (fs, 80.0, 0.541), Biquad::lowPass (fs, 80.0, 1.307) }, 4.0f, false },
    };

    LoopTest::Path silent;
    silent.muted = true;
    loop->setPath (1, silent);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loop->setCabin (carSound (c.voice));
        LoopTest::Path path = silent;
        if (c.reaches)
        {
            path = {};
            path.filters = c.filters;
            path.gain = c.gain;
        }
        loop->setPath (0, path);
        UiTest::pump (200);

        SPLPanel page (*engine);
        startWithAFlatTarget (page);
        ASSERT_TRUE (page.isRunning());

        if (c.reaches)
        {
            // The first result of the transfer function comes after some 3.6 s.
            EXPECT_TRUE (UiTest::pumpUntil ([&] {
                startAgainIfStarved (page);
                return page.playedNoise == SPLPanel::NoiseHeard::heard && page.gauge->hasValue
                       && page.statusLabel.getText().startsWith (juce::String::fromUTF8 ("Harman 점수: "))
                       && ! page.chart->targetDb.empty();
            }, 30000)) << page.statusLabel.getText();
        }
        else
        {
            // Eight seconds: some 25 results of the transfer function (on a
            // loaded machine, until the first of them has come).
            juce::StringArray shown;
            const auto started = juce::Time::getMillisecondCounterHiRes();
            UiTest::pumpUntil ([&] {
                startAgainIfStarved (page);
                if (page.gauge->hasValue || page.statusLabel.getText().startsWith ("Harman"))
                    shown.addIfNotAlreadyThere (page.statusLabel.getText());
                return juce::Time::getMillisecondCounterHiRes() - started >= 8000.0
                       && page.playedNoise != SPLPanel::NoiseHeard::notYetJudged;
            }, 30000);
            EXPECT_TRUE (shown.isEmpty()) << shown.joinIntoString (", ");
            EXPECT_EQ (page.playedNoise, SPLPanel::NoiseHeard::notHeard);
            EXPECT_FALSE (page.gauge->hasValue);
            EXPECT_EQ (page.statusLabel.getText(), SPLPanel::noiseUnheardText());
            EXPECT_TRUE (page.chart->targetDb.empty());
            EXPECT_FALSE (page.targetLevelTouched);
            EXPECT_TRUE (page.readoutLabel.getText().startsWith ("SPL: "));
        }
        page.stopActivity();
    }
    loop->setCabin ({});
}

TEST_F (JackLoopFixture, SPLPageHearsASubwooferFromItsFirstJudgementOn)
{
    // A subwoofer that plays 60 ... 90 Hz, 6 dB over what the car's hum and
    // rumble bring into that band (and nothing anywhere else), with and
    // without someone talking: the page's first judgement of the noise (the
    // first result of the transfer function, 3.7 s after the start) hears
    // it, and every judgement for ten seconds after keeps it heard, with the
    // score shown.
    using LoopTest::Biquad;
    const double fs = 48000.0;
    const std::vector<Biquad> subwoofer { Biquad::highPass (fs, 60.0), Biquad::highPass (fs, 60.0),
                                          Biquad::lowPass (fs, 90.0), Biquad::lowPass (fs, 90.0) };
    // The path's gain for 6 dB over the car in 60 ... 90 Hz: the engine's
    // noise at the page's gain through the unit against the car's noise,
    // both over the same 8 s.
    const auto n = (size_t) (8.0 * fs);
    std::vector<float> noise (n), car (n);
    PinkNoiseSource (7).fill (noise.data(), (int) n, 0.0625);
    std::vector<double> state ((size_t) 4 * subwoofer.size(), 0.0);
    for (auto& v : noise)
    {
        double x = v;
        for (size_t f = 0; f < subwoofer.size(); ++f)
            x = subwoofer[f].process (x, state.data() + 4 * f);
        v = (float) x;
    }
    FakeCar::CarNoise carNoise;
    for (auto& v : car)
        v = (float) carNoise.next();
    const auto gain = (float) std::sqrt (4.0 * bandPower::of (car, 60.0, 90.0) / bandPower::of (noise, 60.0, 90.0));

    LoopTest::Path silent;
    silent.muted = true;
    loop->setPath (1, silent);
    for (bool voice : { false, true })
    {
        SCOPED_TRACE (voice ? "hum, rumble and a voice" : "hum and rumble");
        loop->setCabin (carSound (voice));
        LoopTest::Path path;
        path.filters = subwoofer;
        path.gain = gain;
        loop->setPath (0, path);
        UiTest::pump (200);

        SPLPanel page (*engine);
        startWithAFlatTarget (page);
        ASSERT_TRUE (page.isRunning());

        ASSERT_TRUE (UiTest::pumpUntil ([&] {
            startAgainIfStarved (page);
            return page.playedNoise != SPLPanel::NoiseHeard::notYetJudged;
        }, 30000));
        EXPECT_EQ (page.playedNoise, SPLPanel::NoiseHeard::heard) << page.statusLabel.getText();

        // A page that a loaded server starved of input starts again (and
        // judges anew); what counts is that no judgement says "not heard".
        int unheard = 0;
        juce::StringArray shown;
        const auto from = juce::Time::getMillisecondCounterHiRes();
        UiTest::pumpUntil ([&] {
            startAgainIfStarved (page);
            if (page.playedNoise == SPLPanel::NoiseHeard::notHeard)
            {
                ++unheard;
                shown.addIfNotAlreadyThere (page.statusLabel.getText());
            }
            return juce::Time::getMillisecondCounterHiRes() - from >= 10000.0;
        }, 30000);
        EXPECT_EQ (unheard, 0) << shown.joinIntoString (", ");
        ASSERT_TRUE (UiTest::pumpUntil ([&] {
            startAgainIfStarved (page);
            return page.playedNoise != SPLPanel::NoiseHeard::notYetJudged && page.gauge->hasValue;
        }, 30000)) << page.statusLabel.getText();
        EXPECT_EQ (page.playedNoise, SPLPanel::NoiseHeard::heard);
        EXPECT_TRUE (page.statusLabel.getText().startsWith (juce::String::fromUTF8 ("Harman 점수: "))) << page.statusLabel.getText();
        page.stopActivity();
    }
    loop->setCabin ({});
}
