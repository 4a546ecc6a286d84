// The dashboard points page on a real JACK server (dummy back end): the loop
// client records what the page puts on the program's two outputs.
#include "tests/support/JackLoopFixture.h"

#include "pages/level/DashPositionPanel.h"
#include "tests/support/ChartTestHelpers.h"
#include "tests/support/WholeCapture.h"

#include <cmath>
#include <cstdlib>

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

    using Outputs = std::vector<std::vector<float>>;

    // Captures `samples` of both outputs while `start` begins a sound. A
    // recording that spans an overrun, or that `clean` rejects (a block lost
    // on a loaded machine shifts everything after it), is made again; the
    // last one is returned.
    Outputs record (int samples, std::function<void()> start, std::function<bool (const Outputs&)> clean = nullptr)
    {
        Outputs out;
        EXPECT_TRUE (LoopTest::measureWhole (*loop, [&]
        {
            page->stopActivity();
            loop->startCapture (samples);
            start();
            const bool done = UiTest::pumpUntil ([this] { return loop->captureDone(); }, 20000);
            out = { loop->captured (0), loop->captured (1) };
            return done;
        }, {}, [&] { return clean == nullptr || clean (out); }));
        return out;
    }

    static size_t onset (const std::vector<float>& v)
    {
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] != 0.0f)
                return i;
        return v.size();
    }

    // Whether `got`, from `start` on, is `expected` · scale block by block and
    // silent after it. On a loaded machine the transport may lose blocks (the
    // loop client missed a cycle: the sound skips whole blocks forward) or
    // spoil them (the program missed one: a block that matches nothing, then
    // the sound goes on), at most 16 in all; the exact sample-by-sample
    // sequence is checked with synthetic blocks in TestDashPositionPanel.
    // A sanitized build (VYR_TEST_SLOWDOWN) misses that many times more.
    bool follows (const std::vector<float>& got, size_t start, const std::vector<float>& expected, float scale) const
    {
        const size_t bs = (size_t) loop->blockSize();
        const int allowance = 16 * TestTiming::slowdown();
        int used = 0;
        auto blockMatches = [&] (size_t at, size_t from)
        {
            for (size_t i = 0; i < bs && from + i < expected.size(); ++i)
                if (at + i >= got.size() || std::abs (got[at + i] - expected[from + i] * scale) > 1e-6f)
                    return false;
            return true;
        };
        size_t at = start, from = 0;
        while (from < expected.size())
        {
            int skip = 0;
            while (skip <= allowance - used && ! blockMatches (at, from + (size_t) skip * bs))
                ++skip;
            if (skip > allowance - used)
            {
                if (++used > allowance || at >= got.size())
                    return false;
                at += bs;   // a spoilt block
                continue;
            }
            used += skip;
            from += (size_t) (skip + 1) * bs;
            at += bs;
        }
        for (size_t i = at - std::min (at, from - expected.size()); i < got.size(); ++i)
            if (got[i] != 0.0f)
                return false;
        return true;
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

    // The first tone sample is 0; the second is the first nonzero one.
    auto backToBack = [this, &all] (const Outputs& out)
    {
        const size_t start = onset (out[0]) - 1;
        return start < out[0].size() && onset (out[1]) == start + 1
               && follows (out[0], start, all, 0.8f * 0.70710677f) && follows (out[1], start, all, 0.8f * 0.70710677f);
    };
    const auto out = record ((int) all.size() + 24000, [this] { clickPoint (2); }, backToBack);
    EXPECT_TRUE (backToBack (out));
}

TEST_F (DashJack, LeftPointLeavesTheRightSilentAndAnOutputOnBothSidesGetsBoth)
{
    auto out = record (40000, [this] { clickPoint (0); });
    EXPECT_LT (onset (out[0]), out[0].size());
    EXPECT_EQ (onset (out[1]), out[1].size());
    UiTest::pumpUntil ([this] { return ! page->isPlaying(); }, 10000);

    // Output 1 on for both sides, at the left-centre point: it carries l + r,
    // output 2 carries r, from one onset (the tone's first sample is 0).
    clickPoint (1);
    page->stopActivity();
    page->getOutputToggles (false).toggle (0)->setToggleState (true, juce::dontSendNotification);
    const auto& tone = page->getTone (2);
    float l = 0, r = 0;
    DashPositionPanel::panGains (-50.0f, l, r);
    auto bothSides = [&] (const Outputs& got)
    {
        const size_t start = onset (got[0]) - 1;
        return start < got[0].size() && onset (got[1]) == start + 1
               && follows (got[0], start, tone, 0.8f * (l + r)) && follows (got[1], start, tone, 0.8f * r);
    };
    out = record ((int) tone.size() + 20000, [this] { page->playTone (2); }, bothSides);
    EXPECT_TRUE (bothSides (out));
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
    std::vector<float> left, right;
    for (int k = 0; k < 5; ++k)
    {
        left.insert (left.end(), 3000, 0.1f * (float) (k + 1));
        right.insert (right.end(), 3000, -0.1f * (float) (k + 1));
    }
    auto inOrder = [&] (const Outputs& out)
    {
        const size_t start = onset (out[0]);
        return start < out[0].size() && follows (out[0], start, left, 0.9f) && follows (out[1], start, right, 0.9f);
    };
    const auto out = record (30000, [this] { UiTest::click (page->getButton (3)); }, inOrder);
    EXPECT_TRUE (inOrder (out));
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
