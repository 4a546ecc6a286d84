// The dashboard points page on a real JACK server (dummy back end): the loop
// client records what the page puts on the program's two outputs.
#include "tests/support/JackLoopFixture.h"

#include "pages/level/DashPositionPanel.h"
#include "tests/support/ChartTestHelpers.h"

#include <cmath>

namespace
{
struct DashJack : JackLoopFixture
{
    void SetUp() override
    {
        JackLoopFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        page = std::make_unique<DashPositionPanel> (*engine);
        page->setBounds (0, 0, 1296, 682);
    }

    void TearDown() override
    {
        page.reset();
        JackLoopFixture::TearDown();
    }

    void clickPoint (int k)
    {
        const auto p = DashPositionPanel::pointPositions (page->computeLayout().diagram)[(size_t) k];
        page->mouseDown (ChartTest::mouseAt (*page, p.x, p.y));
    }

    // Captures `samples` of both outputs while `start` begins a sound. A
    // recording that spans an overrun (a lost block on a loaded machine) is
    // made again, up to three times.
    std::vector<std::vector<float>> record (int samples, std::function<void()> start)
    {
        std::vector<std::vector<float>> out;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            page->stopActivity();
            const auto xrunsBefore = loop->xruns();
            loop->startCapture (samples);
            start();
            EXPECT_TRUE (UiTest::pumpUntil ([this] { return loop->captureDone(); }, 20000));
            out = { loop->captured (0), loop->captured (1) };
            if (loop->xruns() == xrunsBefore)
                break;
        }
        return out;
    }

    static size_t onset (const std::vector<float>& v)
    {
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] != 0.0f)
                return i;
        return v.size();
    }

    std::unique_ptr<DashPositionPanel> page;
};
} // namespace

TEST_F (DashJack, CentreSequenceOnBothOutputsWithoutGaps)
{
    ASSERT_EQ (page->getSampleRate(), loop->sampleRate());
    std::vector<float> all;
    for (int k = 0; k < 3; ++k)
        all.insert (all.end(), page->getTone (k).begin(), page->getTone (k).end());

    const auto out = record ((int) all.size() + 24000, [this] { clickPoint (2); });
    // The first tone sample is 0; the second is the first nonzero one.
    const size_t start = onset (out[0]) - 1;
    ASSERT_LT (start + all.size(), out[0].size());
    ASSERT_EQ (onset (out[1]), start + 1);
    int mismatches = 0;
    for (size_t i = 0; i < all.size(); ++i)
    {
        const float expected = all[i] * 0.8f * 0.70710677f;
        mismatches += std::abs (out[0][start + i] - expected) > 1e-6f || std::abs (out[1][start + i] - expected) > 1e-6f;
    }
    EXPECT_EQ (mismatches, 0);
    for (size_t i = start + all.size(); i < out[0].size(); ++i)
        ASSERT_EQ (out[0][i], 0.0f) << i;
}

TEST_F (DashJack, LeftPointLeavesTheRightSilentAndAnOutputOnBothSidesGetsBoth)
{
    auto out = record (40000, [this] { clickPoint (0); });
    EXPECT_LT (onset (out[0]), out[0].size());
    EXPECT_EQ (onset (out[1]), out[1].size());
    UiTest::pumpUntil ([this] { return ! page->isPlaying(); }, 10000);

    // Output 1 on for both sides, at the left-centre point: it carries l + r.
    clickPoint (1);
    page->stopActivity();
    page->getOutputToggles (false).toggle (0)->setToggleState (true, juce::dontSendNotification);
    const auto& tone = page->getTone (2);
    out = record ((int) tone.size() + 20000, [this] { page->playTone (2); });
    float l = 0, r = 0;
    DashPositionPanel::panGains (-50.0f, l, r);
    const size_t start = onset (out[0]) - 1;
    ASSERT_LT (start + tone.size(), out[0].size());
    for (size_t i = 0; i < tone.size(); i += 7)
    {
        ASSERT_NEAR (out[0][start + i], tone[i] * 0.8f * l + tone[i] * 0.8f * r, 1e-6f) << i;
        ASSERT_NEAR (out[1][start + i], tone[i] * 0.8f * r, 1e-6f) << i;
    }
}

TEST_F (DashJack, RealSoundSequencePlaysTheFiveClipsInOrder)
{
    // Short stand-in clips keep the test quick: clip k holds the level 0.1 · (k + 1).
    for (int k = 0; k < 5; ++k)
    {
        juce::AudioBuffer<float> clip (2, 3000);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (clip.getWritePointer (ch), 0.1f * (float) (k + 1) * (ch == 0 ? 1.0f : -1.0f), 3000);
        page->setClipForTest (k, std::move (clip));
    }
    clickPoint (3);
    page->stopActivity();
    UiTest::click (page->getButton (5));
    ASSERT_EQ (page->getSoundMode(), 1);
    const auto out = record (30000, [this] { UiTest::click (page->getButton (3)); });
    const size_t start = onset (out[0]);
    ASSERT_LT (start + 15000, out[0].size());
    for (int k = 0; k < 5; ++k)
        for (int i = 0; i < 3000; i += 50)
        {
            ASSERT_FLOAT_EQ (out[0][start + (size_t) (k * 3000 + i)], 0.09f * (float) (k + 1)) << k << " " << i;
            ASSERT_FLOAT_EQ (out[1][start + (size_t) (k * 3000 + i)], -0.09f * (float) (k + 1)) << k << " " << i;
        }
    EXPECT_EQ (out[0][start + 15000], 0.0f);
    EXPECT_EQ (page->getSelectedPoint(), 3);
}

TEST_F (DashJack, LeavingThePageStopsTheSoundAtOnce)
{
    clickPoint (2);
    ASSERT_TRUE (UiTest::pumpUntil ([this] { return loop->cycles() > 4; }));
    UiTest::pump (50);
    page->stopActivity();
    EXPECT_FALSE (page->isPlaying());
    EXPECT_FALSE (page->isCallbackRegistered());
    const auto out = record (4800, [] {});
    EXPECT_EQ (onset (out[0]), out[0].size());
    EXPECT_EQ (onset (out[1]), out[1].size());
}
