// The SPL page through the loop client: output 1 reaches the microphone at
// unity gain, output 2 is muted. At 25 % volume the microphone reads the
// engine's pink noise at gain 0.0625, and the spectrum scores high against
// an applied flat target.
#include "pages/response/SPLPanel.h"
#include "tests/support/ArrivalSignals.h"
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
        page.setBounds (0, 0, 1296, 682);
        page.setTarget ({ 20.0f, 20000.0f }, { 0.0f, 0.0f });
        page.start();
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
