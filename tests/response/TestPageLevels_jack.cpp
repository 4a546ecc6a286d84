// The engine's gain is one value that every page playing the engine's pink
// noise shares. After the reference-level page has played at its maximum
// (−6 dBFS), each page that starts the noise must play at its own level from
// its first block on: the SPL and live-EQ pages at their volume (25 %), the
// pages without a level control (RTA transfer function, spectrogram,
// crossover preview) at −20 dBFS. The loop client records what leaves the
// program's first output.
#include "core/EngineFilters.h"
#include "core/ReferenceLevels.h"
#include "pages/prepare/ReferenceLevelPanel.h"
#include "pages/prepare/XoverPanel.h"
#include "pages/response/LiveEQPanel.h"
#include "pages/response/RTAPanel.h"
#include "pages/response/SPLPanel.h"
#include "pages/response/SpectrogramPanel.h"
#include "tests/support/JackLoopFixture.h"

#include <cmath>
#include <functional>

namespace
{
double rmsDb (const std::vector<float>& x, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (sum / (double) count + 1e-30);
}
} // namespace

TEST_F (JackLoopFixture, PagesStartTheEngineNoiseAtTheirOwnLevel)
{
    ReferenceLevels::instance().resetToDefaults();

    SPLPanel spl (*engine);
    LiveEQPanel liveEq (*engine);
    RTAPanel rta (*engine);
    SpectrogramPanel spectrogram (*engine);
    XoverPanel xover (*engine);
    rta.modeBox.setSelectedId (2, juce::sendNotificationSync);   // transfer function
    UiTest::pump (50);   // the live EQ posts its start volume
    ASSERT_EQ (spl.volumeSlider.getValue(), 25.0);
    ASSERT_EQ (liveEq.volumeSlider.getValue(), 25.0);

    const float volume25 = pinkNoiseRms() + 20.0f * std::log10 (0.0625f);   // −38.2 dBFS
    struct Case
    {
        const char* page;
        std::function<void()> start, stop;
        float expectedDbfs;
    };
    const Case cases[] = {
        { "spl", [&] { spl.start(); }, [&] { spl.stopActivity(); }, volume25 },
        { "liveeq", [&] { liveEq.playClicked(); }, [&] { liveEq.stopActivity(); }, volume25 },
        { "rta transfer", [&] { rta.startMeasurement(); }, [&] { rta.stopActivity(); }, defaultPinkNoiseDbfs },
        { "spectrogram", [&] { spectrogram.togglePink(); }, [&] { spectrogram.stopActivity(); }, defaultPinkNoiseDbfs },
        { "crossover preview", [&] { xover.startPreview(); }, [&] { xover.stopActivity(); }, defaultPinkNoiseDbfs },
    };

    // Waits for JACK cycles rather than time: on a loaded machine without
    // real-time scheduling the cycles can lag far behind the clock.
    auto waitCycles = [&] (uint64_t n)
    {
        const auto target = loop->cycles() + n;
        return UiTest::pumpUntil ([&] { return loop->cycles() >= target; }, 5000);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.page);
        {
            ReferenceLevelPanel reference (*engine);
            reference.outputRefSlider.setValue (reference.outputRefSlider.getMaximum(), juce::sendNotificationSync);
            reference.toggleReference();
            ASSERT_TRUE (waitCycles (10));
            reference.stopActivity();
        }
        ASSERT_FALSE (engine->outputEnabled.load());
        ASSERT_TRUE (waitCycles (4));   // its last blocks have passed the loop

        loop->startCapture (36000);
        ASSERT_TRUE (waitCycles (3));   // a few silent blocks before the start
        c.start();
        ASSERT_TRUE (engine->outputEnabled.load());
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return loop->captureDone(); }, 5000));
        c.stop();
        EXPECT_FALSE (engine->outputEnabled.load());

        const auto out = loop->captured (0);
        size_t first = 0;
        while (first < out.size() && out[first] == 0.0f)
            ++first;
        ASSERT_GE (first, 512u) << "the capture did not begin in silence";
        ASSERT_LT (first + 19200, out.size()) << "the noise did not start";

        // The wrong level lies 14 dB or more above. Pink noise wanders with
        // its bass: over 1024 samples its level stays within −3.4 … +6.8 dB
        // of the long-term one, over 0.4 s within ±1.5 dB (scipy, 600 s).
        const double head = rmsDb (out, first, 1024);
        EXPECT_GT (head, c.expectedDbfs - 5.0) << "first samples";
        EXPECT_LT (head, c.expectedDbfs + 8.0) << "first samples";
        EXPECT_NEAR (rmsDb (out, first, 19200), c.expectedDbfs, 2.0);
    }
}
