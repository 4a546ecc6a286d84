// The crossover preview end to end on a private JACK server: the page's
// pink noise goes out through the engine's crossover, one loop path carries
// output 1 back to the microphone input, and the engine's transfer function
// (reference = the noise before the crossover) must show the page's curve.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "pages/prepare/XoverPanel.h"
#include "tests/support/LoopClient.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WholeCapture.h"

#include <chrono>
#include <functional>
#include <optional>
#include <cmath>
#include <cstdio>
#include <thread>

namespace
{
bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    return UiTest::pumpUntil (condition, timeoutMs);
}
} // namespace

TEST (XoverPanelJack, PreviewSoundsLikeTheChartAndEndsWithThePage)
{
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "needs the private JACK server of tests/with_jack.sh";

    ChannelCatalogue::instance().channels = defaultChannels();

    LoopTest::LoopClient loop;
    ASSERT_TRUE (loop.isOpen());
    auto engine = std::make_unique<AudioEngine>();
    engine->initialiseDevice();
    ASSERT_NE (engine->deviceManager.getCurrentAudioDevice(), nullptr);
    ASSERT_GT (loop.connectProgram(), 0);

    // One path: output 1 to the microphone input, nothing else.
    for (int k = 1; k < 8; ++k)
    {
        LoopTest::Path off;
        off.muted = true;
        loop.setPath (k, off);
    }
    loop.setPath (0, LoopTest::Path {});

    {
        XoverPanel page (*engine);
        CrossoverSetting s;
        s.channel = "fl_mw";
        s.hpfHz = 200.0f;  s.hpfSlope = 24; s.hpfType = 0;
        s.lpfHz = 3000.0f; s.lpfSlope = 24; s.lpfType = 1;
        s.peqs = { { 1000.0f, 4.0f, 1.5f } };
        page.importSettings ({ s });
        page.selectChannel ("fl_mw");

        // "미리듣기" with the engine silent starts its pink noise through the
        // crossover.
        engine->acquireTransferFunction();
        ASSERT_FALSE (engine->outputEnabled.load());
        page.previewButton.triggerClick();
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return page.isPreviewOn(); }));
        EXPECT_TRUE (engine->outputEnabled.load());
        EXPECT_EQ (engine->mode.load(), 1);
        EXPECT_TRUE (engine->crossoverEnabled.load());
        EXPECT_EQ (page.previewButton.getButtonText(), juce::String::fromUTF8 ("미리듣기 중지"));
        EXPECT_EQ (page.previewButton.icon, IconButton::stop);

        // Let the averages settle on the filtered signal, then compare. A
        // block the loaded test server lost lies in the averages as a
        // misaligned frame, which no analyser can see through: such an
        // estimate is taken again. A sanitized build may overrun on every
        // try (its callback is several times slower); there the figures are
        // left to the plain build and the run checks the rest.
        auto cleanEstimate = [&] (int settleMs) -> std::optional<TransferFunctionSnapshot>
        {
            TransferFunctionSnapshot snap;
            const auto whole = LoopTest::measureWhole (loop, [&] {
                engine->transferFunction->reset();
                if (! waitFor ([&] { return engine->transferFunction->newResult.load(); }, 40000))
                    return false;
                std::this_thread::sleep_for (std::chrono::milliseconds (settleMs));
                snap = engine->transferFunction->getSnapshot();
                std::this_thread::sleep_for (std::chrono::milliseconds (20));   // late overrun reports
                return true;
            }, {}, [&] { return snap.valid; });
            if (whole)
                return snap;
            EXPECT_TRUE (TestTiming::sanitized()) << whole.message();
            return std::nullopt;
        };

        const auto estimate = cleanEstimate (1500);
        if (estimate.has_value())
        {
            const auto& snap = *estimate;
            const auto& curve = page.getResponse();
            ASSERT_EQ (curve.size(), 8193u);
            const double binHz = 48000.0 / 16384.0;
            const double tfBinHz = snap.sampleRate / 2.0 / (double) (snap.magnitudeDb.size() - 1);
            // Compared in sixth-octave bands, where a single bin of the estimate
            // would scatter by a fraction of a dB.
            int compared = 0;
            double worst[2] = { 0.0, 0.0 };
            for (double centre = 100.0; centre <= 10000.0; centre *= std::pow (2.0, 1.0 / 6.0))
            {
                double measured = 0.0, drawn = 0.0;
                int n = 0;
                for (size_t k = 1; k < snap.magnitudeDb.size(); ++k)
                {
                    const double f = (double) k * tfBinHz;
                    if (f < centre * std::pow (2.0, -1.0 / 12.0) || f > centre * std::pow (2.0, 1.0 / 12.0))
                        continue;
                    measured += snap.magnitudeDb[k];
                    drawn += curve[(size_t) std::lround (f / binHz)];
                    ++n;
                }
                if (n == 0 || drawn / n <= -30.0)
                    continue;
                measured /= n;
                drawn /= n;
                // The engine's filters are digital: toward half the sample rate
                // they fall faster than the analog curve drawn (about 1 dB at
                // -20 dB near 5.3 kHz, 2 dB at -29 dB near 7 kHz); from -15 dB
                // down that gap alone reaches the 1 dB of the flat part.
                const double tolerance = drawn > -15.0 ? 1.0 : 2.5;
                EXPECT_NEAR (measured, drawn, tolerance) << centre << " Hz";
                worst[drawn > -15.0 ? 0 : 1] = std::max (worst[drawn > -15.0 ? 0 : 1], std::abs (measured - drawn));
                ++compared;
            }
            EXPECT_GT (compared, 25);
            std::printf ("largest deviation: %.2f dB above -15 dB, %.2f dB from -15 to -30 dB\n", worst[0], worst[1]);

            // A channel switch changes what the engine plays: the tweeter has no
            // filter, so 100 Hz (-14 dB above) comes through unfiltered.
            const size_t bin100 = (size_t) std::lround (100.0 / tfBinHz);
            EXPECT_LT (snap.magnitudeDb[bin100], -10.0f);
            page.selectChannel ("fl_tw");
            const auto flat = cleanEstimate (500);
            if (flat.has_value())
            {
                EXPECT_NEAR (flat->magnitudeDb[bin100], 0.0f, 3.0f);
                EXPECT_NEAR (flat->magnitudeDb[bin100 * 50], 0.0f, 3.0f);
            }
        }
        else
        {
            page.selectChannel ("fl_tw");
        }

        // Leaving the page stops the noise it started.
        page.stopActivity();
        EXPECT_FALSE (page.isPreviewOn());
        EXPECT_FALSE (engine->outputEnabled.load());
        EXPECT_FALSE (engine->crossoverEnabled.load());
        EXPECT_EQ (page.previewButton.getButtonText(), juce::String::fromUTF8 ("미리듣기"));

        // With the engine already playing, leaving clears only the crossover.
        ASSERT_TRUE (engine->startOutput (1));
        page.startPreview();
        EXPECT_TRUE (engine->crossoverEnabled.load());
        page.stopActivity();
        EXPECT_TRUE (engine->outputEnabled.load());
        EXPECT_FALSE (engine->crossoverEnabled.load());
        engine->stopOutput();
        engine->releaseTransferFunction();
    }

    engine->shutdown();
    engine.reset();
}
