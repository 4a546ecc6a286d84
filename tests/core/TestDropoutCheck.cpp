// Whether a capture lost blocks: the device's xrun count at its start and at
// its end, with a change of device counted as a dropout and a device that
// counts nothing never reporting one.
#include <gtest/gtest.h>

#include "core/DropoutCheck.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"

#include <cmath>
#include <functional>

namespace
{
struct Uncounting : FakeAudioDevice
{
    Uncounting() : FakeAudioDevice (48000.0, 512) {}
    int getXRunCount() const noexcept override { return -1; }
};

struct Silent : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override {}
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};
} // namespace

TEST (DropoutCheck, CountChangesAndOtherDevices)
{
    FakeAudioDevice a (48000.0, 512), b (48000.0, 512);
    Uncounting u;
    float out[512] {};
    float* outs[] { out };
    Silent callback;
    auto drop = [&] (FakeAudioDevice& d)
    {
        d.dropNextBlock();
        EXPECT_FALSE (d.deliver (callback, nullptr, 0, outs, 1, 512));
    };

    struct Case { const char* what; juce::AudioIODevice* atStart; std::function<void()> during; juce::AudioIODevice* atEnd; bool dropped; };
    const Case cases[] {
        { "blocks delivered", &a, [&] { EXPECT_TRUE (a.deliver (callback, nullptr, 0, outs, 1, 512)); }, &a, false },
        { "a block dropped", &a, [&] { drop (a); }, &a, true },
        { "another device's block dropped", &a, [&] { drop (b); }, &a, false },
        { "another device at the end", &a, [] {}, &b, true },
        { "the device gone at the end", &a, [] {}, nullptr, true },
        { "a device come at the end", nullptr, [] {}, &a, true },
        { "no device throughout", nullptr, [] {}, nullptr, false },
        { "a device that counts nothing", &u, [&] { drop (u); }, &u, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DropoutCheck check;
        check.begin (c.atStart);
        c.during();
        EXPECT_EQ (check.droppedSince (c.atEnd), c.dropped);
    }
    EXPECT_EQ (DropoutCheck::countOf (&a), 1);
    EXPECT_EQ (DropoutCheck::countOf (nullptr), -1);
}

// The count is judged only once two periods (at least 50 ms) have passed since
// the capture's last block: a server's notice of a lost block can come after
// the blocks that follow the gap.
TEST (DropoutCheck, JudgedOnlyAMarginAfterTheLastBlock)
{
    struct Margin { double rate; int block; double ms; };
    for (const auto m : { Margin { 48000.0, 512, 50.0 }, Margin { 48000.0, 2048, 2048.0 / 24.0 },
                          Margin { 44100.0, 4096, 8192.0 / 44.1 }, Margin { 0.0, 4096, 50.0 },
                          Margin { std::nan (""), 512, 50.0 }, Margin { 48000.0, 0, 50.0 } })
        EXPECT_DOUBLE_EQ (DropoutCheck::settleMs (m.rate, m.block), m.ms) << m.rate << " Hz, " << m.block;

    FakeAudioDevice device (48000.0, 4096);
    DropoutCheck check;
    check.begin (&device);
    EXPECT_FALSE (check.settled (1.0e12));   // no end noted yet
    const double before = juce::Time::getMillisecondCounterHiRes();
    check.end (48000.0, 4096);
    const double after = juce::Time::getMillisecondCounterHiRes();
    check.end (48000.0, 512);                // a later block does not move the end
    EXPECT_FALSE (check.settled (before + 170.0));   // two periods: 170.7 ms
    EXPECT_TRUE (check.settled (after + 171.0));

    // A new capture forgets the end of the one before.
    check.begin (&device);
    EXPECT_FALSE (check.settled (1.0e12));
}

TEST (DropoutCheck, AVerdictComesAfterTheMarginUnlessCancelled)
{
    FakeAudioDevice device (48000.0, 512);
    Silent callback;
    float out[512] {};
    float* outs[] { out };

    // The capture's second-to-last block is lost and the count moves only
    // after two more blocks: read at the last block it says nothing, read
    // after the margin it names the loss.
    DropoutCheck check;
    check.begin (&device);
    device.dropNextBlock (2);
    EXPECT_FALSE (device.deliver (callback, nullptr, 0, outs, 1, 512));
    EXPECT_TRUE (device.deliver (callback, nullptr, 0, outs, 1, 512));   // the last block
    check.end (48000.0, 512);
    EXPECT_FALSE (check.droppedSince (&device));

    bool judged = false, dropped = false;
    const double start = juce::Time::getMillisecondCounterHiRes();
    double judgedAfter = 0.0;
    check.whenSettled ([&] { judged = true; dropped = check.droppedSince (&device); judgedAfter = juce::Time::getMillisecondCounterHiRes() - start; });
    EXPECT_TRUE (check.isWaiting());
    EXPECT_FALSE (judged);
    device.deliver (callback, nullptr, 0, outs, 1, 512);   // the device runs on
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return judged; }, 2000));
    EXPECT_GE (judgedAfter, 49.0);
    EXPECT_TRUE (dropped);
    EXPECT_FALSE (check.isWaiting());

    // Asked once settled, the call comes at once; cancelled, it never comes.
    int calls = 0;
    check.whenSettled ([&] { ++calls; });
    EXPECT_EQ (calls, 1);
    check.begin (&device);
    check.end (48000.0, 512);
    check.whenSettled ([&] { ++calls; });
    check.cancel();
    EXPECT_FALSE (check.isWaiting());
    check.whenSettled ([&] { ++calls; });
    check.begin (&device);   // a new capture drops it too
    UiTest::pump (120);
    EXPECT_EQ (calls, 1);
}
