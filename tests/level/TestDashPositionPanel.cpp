// The dashboard points page without a device: pan law, point hits, modes,
// the embedded clips (decoded in the background when first needed), an
// undecodable clip, a restart at another rate, and a rendering at the main
// window's page size. Playback is driven through the page's audio callback
// with synthetic blocks.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/level/DashPositionPanel.h"
#include "tests/support/ChartTestHelpers.h"
#include "tests/support/ControlReach.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

struct DashTest : ::testing::Test
{
    DashTest() { page.setBounds (0, 0, 1296, 682); }
    ~DashTest() override { page.stopActivity(); }

    // Runs the callback for `blocks` blocks of n samples on `channels` outputs, appending what it writes.
    void run (int blocks, std::vector<std::vector<float>>& out, int channels = 2, int n = 512)
    {
        out.resize ((size_t) channels);
        std::vector<std::vector<float>> buffers ((size_t) channels, std::vector<float> ((size_t) n));
        std::vector<float*> pointers;
        for (auto& b : buffers)
            pointers.push_back (b.data());
        for (int b = 0; b < blocks; ++b)
        {
            page.audioDeviceIOCallbackWithContext (nullptr, 0, pointers.data(), channels, n, {});
            for (int c = 0; c < channels; ++c)
                out[(size_t) c].insert (out[(size_t) c].end(), buffers[(size_t) c].begin(), buffers[(size_t) c].end());
        }
    }

    /** Waits for the clips decoded in the background (seconds on a busy machine). */
    bool clipsDecoded()
    {
        page.prepareClips();
        return UiTest::pumpUntil ([this] { return page.clipsReady(); }, 120000);
    }

    AudioEngine engine;
    const bool deviceOpen = FakeAudioDeviceType::openIn (engine.deviceManager);
    DashPositionPanel page { engine };
};
} // namespace

TEST (DashPanLaw, FivePoints)
{
    const float expected[5][2] = { { 1.0f, 0.0f }, { 0.9238795f, 0.3826835f }, { 0.70710677f, 0.70710677f },
                                   { 0.3826834f, 0.9238795f }, { -4.4e-8f, 1.0f } };
    for (int k = 0; k < 5; ++k)
    {
        float l = 0, r = 0;
        DashPositionPanel::panGains (DashPositionPanel::pointPan (k), l, r);
        EXPECT_NEAR (l, expected[k][0], 1e-7f) << k;
        EXPECT_NEAR (r, expected[k][1], 1e-7f) << k;
    }
    float l = 0, r = 0;
    DashPositionPanel::panGains (-250.0f, l, r);
    EXPECT_EQ (l, 1.0f);
    EXPECT_EQ (DashPositionPanel::pointName (0), u ("왼쪽"));
    EXPECT_EQ (DashPositionPanel::pointName (2), u ("중앙"));
    EXPECT_EQ (DashPositionPanel::pointName (7), u ("오른쪽"));
}

TEST_F (DashTest, ClicksSelectWithin21Pixels)
{
    const auto p = DashPositionPanel::pointPositions (page.computeLayout().diagram);
    EXPECT_EQ (page.getSelectedPoint(), 2);

    page.mouseDown (ChartTest::mouseAt (page, p[0].x + 22.0f, p[0].y));
    EXPECT_EQ (page.getSelectedPoint(), 2);
    EXPECT_FALSE (page.isPlaying());

    page.mouseDown (ChartTest::mouseAt (page, p[0].x, p[0].y + 21.0f));
    EXPECT_EQ (page.getSelectedPoint(), 0);
    EXPECT_TRUE (page.isPlaying());

    // A click while playing selects but starts nothing new: the old pan stays.
    page.mouseDown (ChartTest::mouseAt (page, p[4].x, p[4].y));
    EXPECT_EQ (page.getSelectedPoint(), 4);
    std::vector<std::vector<float>> out;
    run (20, out);
    float right = 0.0f;
    for (float s : out[1])
        right = std::max (right, std::abs (s));
    EXPECT_EQ (right, 0.0f);

    page.stopActivity();
    EXPECT_FALSE (page.isPlaying());
    EXPECT_FALSE (page.isCallbackRegistered());
}

TEST_F (DashTest, ModesShowTheToneButtons)
{
    UiTest::click (page.getButton (5));
    EXPECT_EQ (page.getSoundMode(), 1);
    EXPECT_TRUE (page.getButton (5).getToggleState());
    EXPECT_FALSE (page.getButton (4).getToggleState());
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE (page.getButton (k).isVisible());
    UiTest::click (page.getButton (5));   // the mode already chosen stays chosen
    EXPECT_TRUE (page.getButton (5).getToggleState());
    UiTest::click (page.getButton (4));
    EXPECT_EQ (page.getSoundMode(), 0);
    EXPECT_TRUE (page.getButton (0).isVisible());
    EXPECT_EQ (page.getOutputToggles (true).size(), 2);
    EXPECT_EQ (page.outputsOf (true), std::vector<int> { 0 });
    EXPECT_EQ (page.outputsOf (false), std::vector<int> { 1 });
}

TEST_F (DashTest, SequenceIsTheThreeTonesPannedBackToBack)
{
    page.mouseDown (ChartTest::mouseAt (page, DashPositionPanel::pointPositions (page.computeLayout().diagram)[1].x,
                                        DashPositionPanel::pointPositions (page.computeLayout().diagram)[1].y));
    ASSERT_TRUE (page.isPlaying());
    std::vector<std::vector<float>> out;
    run (200, out, 3);
    std::vector<float> all;
    for (int k = 0; k < 3; ++k)
        all.insert (all.end(), page.getTone (k).begin(), page.getTone (k).end());
    float l = 0, r = 0;
    DashPositionPanel::panGains (-50.0f, l, r);
    ASSERT_GE (out[0].size(), all.size() + 10);
    for (size_t i = 0; i < all.size(); i += 97)
    {
        ASSERT_EQ (out[0][i], all[i] * 0.8f * l) << i;
        ASSERT_EQ (out[1][i], all[i] * 0.8f * r) << i;
        ASSERT_EQ (out[2][i], 0.0f);
    }
    EXPECT_EQ (out[0][all.size()], 0.0f);
    EXPECT_FALSE (page.isPlaying());
    EXPECT_TRUE (page.isCallbackRegistered());   // stays registered, silent, until leaving
}

// Building the page decodes no clip (five MP3 clips held the window for
// seconds at start-up); choosing real sound has them decoded off the message
// thread, and a point played before they are ready plays nothing and says so.
TEST_F (DashTest, ClipsAreDecodedInTheBackgroundWhenFirstNeeded)
{
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (page.getClip (k).getNumSamples(), 0) << k;

    UiTest::click (page.getButton (5));
    EXPECT_FALSE (page.clipsReady());
    EXPECT_EQ (page.getStatusText(), u ("리얼사운드 음원을 준비하는 중입니다."));

    const auto p = DashPositionPanel::pointPositions (page.computeLayout().diagram);
    page.mouseDown (ChartTest::mouseAt (page, p[1].x, p[1].y));
    EXPECT_EQ (page.getSelectedPoint(), 1);
    EXPECT_FALSE (page.isPlaying());
    EXPECT_FALSE (page.isCallbackRegistered());
    EXPECT_EQ (page.getStatusText(), u ("리얼사운드 음원을 준비하는 중입니다. 준비가 끝나면 다시 눌러 주세요."));

    ASSERT_TRUE (UiTest::pumpUntil ([this] { return page.clipsReady(); }, 120000));
    EXPECT_EQ (page.getStatusText(), u ("리얼사운드 준비가 끝났습니다. 점을 눌러 들어 보세요."));
    page.mouseDown (ChartTest::mouseAt (page, p[1].x, p[1].y));
    EXPECT_TRUE (page.isPlaying());
    std::vector<std::vector<float>> out;
    run (4, out);
    EXPECT_EQ (out[0][100], page.getClip (1).getSample (0, 100) * 0.9f);
}

TEST_F (DashTest, ClipsDecodeAndAnUndecodableOneIsEmpty)
{
    ASSERT_TRUE (clipsDecoded());
    for (int k = 0; k < 5; ++k)
    {
        const auto& clip = page.getClip (k);
        EXPECT_EQ (clip.getNumChannels(), 2) << k;
        EXPECT_GT (clip.getNumSamples(), (int) (13.3 * 48000)) << k;
        EXPECT_LT (clip.getNumSamples(), (int) (13.6 * 48000)) << k;
    }
    // The clips are placed left to right: the left clip is louder on the left.
    auto rms = [] (const juce::AudioBuffer<float>& b, int ch) { return b.getRMSLevel (ch, 0, b.getNumSamples()); };
    EXPECT_GT (rms (page.getClip (0), 0), 10.0f * rms (page.getClip (0), 1));
    EXPECT_GT (rms (page.getClip (4), 1), 10.0f * rms (page.getClip (4), 0));
    EXPECT_NEAR (rms (page.getClip (2), 0), rms (page.getClip (2), 1), 1e-3f);

    const char junk[] = "not audio at all, just some bytes";
    const auto bad = DashPositionPanel::decodeClip (junk, sizeof (junk), 48000.0);
    EXPECT_EQ (bad.getNumChannels(), 2);
    EXPECT_EQ (bad.getNumSamples(), 0);
    EXPECT_EQ (DashPositionPanel::decodeClip (nullptr, 0, 48000.0).getNumSamples(), 0);

    page.setMode (1);
    page.setClipForTest (3, bad);
    page.playClip (3, false);
    EXPECT_FALSE (page.isPlaying());

    // A sequence from the left stops silently at the undecodable clip.
    page.setClipForTest (0, juce::AudioBuffer<float> (2, 100));
    page.setClipForTest (1, juce::AudioBuffer<float> (2, 100));
    page.setClipForTest (2, juce::AudioBuffer<float> (2, 100));
    page.playClip (0, true);
    std::vector<std::vector<float>> out;
    run (1, out);
    EXPECT_FALSE (page.isPlaying());
}

TEST_F (DashTest, RestartAtAnotherRateRebuildsTonesAndClips)
{
    ASSERT_TRUE (clipsDecoded());
    const int length48 = page.getClip (2).getNumSamples();
    FakeAudioDevice device (44100.0, 512);
    page.audioDeviceAboutToStart (&device);
    EXPECT_EQ (page.getSampleRate(), 44100.0);
    EXPECT_EQ (page.getTone (0).size(), 37485u);
    EXPECT_FALSE (page.clipsReady());   // decoded again, in the background
    ASSERT_TRUE (UiTest::pumpUntil ([this] { return page.clipsReady(); }, 120000));
    EXPECT_EQ (page.getClip (2).getNumSamples(), (int) std::ceil (length48 * 44100.0 / 48000.0));
    // Same rate again: nothing is rebuilt.
    page.audioDeviceAboutToStart (&device);
    EXPECT_EQ (page.getTone (0).size(), 37485u);
    page.audioDeviceAboutToStart (nullptr);
}

TEST_F (DashTest, Renders)
{
    VYRLookAndFeel lnf;
    page.setLookAndFeel (&lnf);
    page.resized();
    const auto image = page.createComponentSnapshot (page.getLocalBounds());
    EXPECT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "level", "dashpos.png"));

    // The five points on the diagram, the selected centre one ringed in the
    // accent colour with its name in bold white, the others in grey; the
    // mirror above the centre; every control usable.
    const auto diagram = page.computeLayout().diagram;
    const auto points = DashPositionPanel::pointPositions (diagram);
    for (int k = 0; k < 5; ++k)
    {
        const auto p = points[(size_t) k];
        const bool selected = k == page.getSelectedPoint();
        const auto disc = juce::Rectangle<float> (p.x - p.radius, p.y - p.radius, 2 * p.radius, 2 * p.radius).toNearestInt();
        EXPECT_TRUE (ChartTest::near (image.getPixelAt ((int) p.x, (int) p.y), juce::Colour (0xff132231), 4)) << k;
        const auto ring = ChartTest::boundsOf (image, juce::Colour (selected ? 0xff1592c8 : 0xff253a4f), disc.expanded (2), 10);
        EXPECT_NEAR (ring.getWidth(), 2 * p.radius, 4.0f) << k << " " << ring.toString();
        const auto name = juce::Rectangle<int> ((int) p.x - 40, (int) (p.y + p.radius) + 6, 80, 16);
        EXPECT_TRUE (ChartTest::drawnInside (image, name, juce::Colour (0xff0d1925))) << k;
        EXPECT_EQ (! ChartTest::boundsOf (image, juce::Colour (0xffecf1f6), name, 30).isEmpty(), selected) << k;
    }
    const auto mirror = ChartTest::boundsOf (image, juce::Colour (0xff6f8094), diagram.withHeight (40).withTrimmedTop (26), 4);
    EXPECT_NEAR (mirror.getCentreX(), (points[0].x + points[4].x) / 2, 2.0f) << mirror.toString();
    EXPECT_NEAR (mirror.getWidth(), 32, 2) << mirror.toString();
    EXPECT_EQ (UiTest::unreachableControls (page, UiTest::controlsOf (page)).joinIntoString ("\n"), "");

    page.setMode (1);
    EXPECT_TRUE (UiTest::writePng (page.createComponentSnapshot (page.getLocalBounds()), juce::File (VYR_TEST_OUTPUT_DIR),
                                   "level", "dashpos-real.png"));
    EXPECT_FALSE (page.getButton (0).isVisible());
    EXPECT_TRUE (page.getButton (5).getToggleState());
    EXPECT_EQ (UiTest::unreachableControls (page, UiTest::controlsOf (page)).joinIntoString ("\n"), "");
    page.setLookAndFeel (nullptr);
}
