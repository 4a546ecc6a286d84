// The imaging page analyses a long side's recording off the message thread:
// the blocks of a megabyte or more that the analysis asks for (the
// deconvolution's transforms) are counted on the thread that asks. A file of
// its own for the counting allocator.
#include <gtest/gtest.h>

#include "tests/support/CountingAllocator.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"

#include "core/AudioEngine.h"
#include "pages/level/ImagingPanel.h"

#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

namespace
{
constexpr size_t large = 1 << 20;

// Other threads' blocks are counted while `counting`, the message thread's
// while `countingHere` (the timer ticks that end a side's recording).
std::atomic<bool> counting { false }, countingHere { false };
std::atomic<std::thread::id> messageThread;
std::atomic<int> onMessageThread { 0 }, onOtherThreads { 0 };
} // namespace

void noteAllocation (size_t size) noexcept
{
    if (size < large || ! counting.load())
        return;
    if (std::this_thread::get_id() != messageThread.load())
        ++onOtherThreads;
    else if (countingHere.load())
        ++onMessageThread;
}

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

/** The page on a 48 kHz device of 512-sample blocks, measuring with 5 s
    sweeps (a side's recording is then 1.1 MB, its deconvolution's transform
    4 MB), or with sweeps of the seconds given. */
struct Bench
{
    explicit Bench (int seconds = 5)
    {
        page->setBounds (0, 0, 1296, 682);
        page->lengthBox.setSelectedId (seconds, juce::dontSendNotification);
        page->audioDeviceAboutToStart (&device);
    }

    AudioEngine engine;
    const bool deviceOpen = FakeAudioDeviceType::openIn (engine.deviceManager);
    std::unique_ptr<ImagingPanel> page = std::make_unique<ImagingPanel> (engine);
    FakeAudioDevice device { 48000.0, 512 };

    /** Blocks through a cabin (output 1 at gainLeft, output 2 at gainRight)
        until `until` holds or the run ends, the timer ticking every ninth
        block as the message thread would; the message thread's large blocks
        are counted in the ticks that may end a side's recording (not in
        those that start one, which makes room for it). A run's work is
        bounded by its blocks: those while a side is analysed are not
        counted (the device runs on as long as the analysis takes, a
        moment here, seconds on a busy machine or under a sanitizer), save
        against a hang far from any of that. */
    void run (float gainLeft, float gainRight, const std::function<bool()>& until = [] { return false; })
    {
        std::vector<float> o1 (512), o2 (512), in (512, 0.0f);
        float* outs[] = { o1.data(), o2.data() };
        const auto hangGuard = juce::Time::getMillisecondCounterHiRes() + 240000.0;
        for (int blocks = 0, delivered = 0; page->getState() != 0 && blocks < 6000 && ! until(); ++delivered)
        {
            if (page->isAnalysing())
                ASSERT_LT (juce::Time::getMillisecondCounterHiRes(), hangGuard) << "the analysis never ended";
            else
                ++blocks;
            const float* ins[] = { in.data() };
            page->audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 512, {});
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = gainLeft * o1[i] + gainRight * o2[i];
            if (delivered % 9 == 8)
            {
                juce::Thread::sleep (5);
                const int state = page->getState();
                countingHere = state == 1 || state == 3;
                page->timerCallback();
                countingHere = false;
            }
        }
    }
};

float levelDifference (const ImagingPanel& page)
{
    return page.judgeCentre().detail.fromFirstOccurrenceOf (u ("레벨차 "), false, false).getFloatValue();
}
} // namespace

// Neither side's analysis asks the message thread for a large block; both
// are made elsewhere (made here, each asks for several). Also with 2 s
// sweeps: a side's recording of 120,000 samples, whose deconvolution still
// asks for transforms of a megabyte and more.
TEST (ImagingAnalysisThread, ASidesRecordingIsAnalysedOffTheMessageThread)
{
    const std::pair<int, float> runs[] = { { 5, 2.0f }, { 2, -2.0f } };   // sweep seconds, level difference
    for (auto [seconds, differenceDb] : runs)
    {
        SCOPED_TRACE (seconds);
        Bench bench (seconds);
        auto& page = *bench.page;
        page.startMeasurement();
        ASSERT_EQ (page.getState(), 1);

        messageThread = std::this_thread::get_id();
        onMessageThread = onOtherThreads = 0;
        counting = true;
        bench.run (std::pow (10.0f, differenceDb / 20.0f), 1.0f);
        counting = false;

        ASSERT_EQ (page.getState(), 0);
        EXPECT_EQ (page.statusLabel.getText(), u ("측정 완료"));
        ASSERT_TRUE (page.getLeft().valid && page.getRight().valid);
        EXPECT_NEAR (levelDifference (page), differenceDb, 0.05f);
        EXPECT_FALSE (page.getRegions().empty());
        EXPECT_EQ (onMessageThread.load(), 0);
        EXPECT_GE (onOtherThreads.load(), 2);
    }
}

TEST (ImagingAnalysisThread, AnAnalysisLeftBehindBringsNothing)
{
    Bench bench;
    auto& page = *bench.page;
    page.startMeasurement();
    bench.run (std::pow (10.0f, 2.0f / 20.0f), 1.0f);
    ASSERT_EQ (page.statusLabel.getText(), u ("측정 완료"));
    const auto earlier = page.judgeCentre();

    // While the left side is analysed the page says so and cannot be
    // started again; the stop button is there.
    const float louder = std::pow (10.0f, 6.0f / 20.0f);
    page.startMeasurement();
    bench.run (louder, 1.0f, [&] { return page.isAnalysing(); });
    ASSERT_TRUE (page.isAnalysing());
    EXPECT_EQ (page.getState(), 1);
    EXPECT_FALSE (page.startButton.isEnabled());
    EXPECT_TRUE (page.stopButton.isEnabled());

    // Leaving the page: the run gives nothing, the result measured before
    // it is back, and the analysis, when it ends, changes nothing.
    page.stopActivity();
    EXPECT_FALSE (page.isAnalysing());
    EXPECT_EQ (page.getState(), 0);
    EXPECT_EQ (page.judgeCentre().detail, earlier.detail);
    for (int tick = 0; tick < 30; ++tick)
    {
        juce::Thread::sleep (20);
        page.timerCallback();
    }
    EXPECT_EQ (page.getState(), 0);
    EXPECT_EQ (page.judgeCentre().detail, earlier.detail);
    EXPECT_EQ (page.statusLabel.getText(), u ("중지됨"));

    // Stopped during the right side's analysis and started again at once:
    // the new run's sides are the ones judged.
    page.startMeasurement();
    bench.run (louder, 1.0f, [&] { return page.getState() == 3 && page.isAnalysing(); });
    ASSERT_TRUE (page.isAnalysing());
    page.stopButton.onClick();
    EXPECT_FALSE (page.isAnalysing());
    const float quieter = std::pow (10.0f, -3.0f / 20.0f);
    page.startMeasurement();
    bench.run (quieter, 1.0f);
    ASSERT_EQ (page.statusLabel.getText(), u ("측정 완료"));
    EXPECT_NEAR (levelDifference (page), -3.0f, 0.05f);

    // The page goes while a side is analysed: the analysis ends on its own.
    page.startMeasurement();
    bench.run (louder, 1.0f, [&] { return page.isAnalysing(); });
    ASSERT_TRUE (page.isAnalysing());
    bench.page.reset();
    juce::Thread::sleep (300);
}
