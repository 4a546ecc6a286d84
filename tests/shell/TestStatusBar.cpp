/*
 * Checks the status bar from its arithmetic up to its pixels. Static functions convert a peak to a
 * level, a level to a meter fraction and text, and device data to a line of text; update() feeds
 * such a level into a slowly falling meter and an envelope history. Most tests call these
 * directly, while one lets the bar's own timer fetch the peak from the engine. The painting test
 * compares single pixels, so it depends on the bar's size and colours.
 */
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "shell/StatusBar.h"
#include "widgets/VYRLookAndFeel.h"

#include "tests/support/UiTestSupport.h"

#include <algorithm>

namespace
{
    juce::String u (const char* s) { return juce::String::fromUTF8 (s); }
}

TEST (StatusBar, LevelOfAPeak)
{
    // 20 · log10 (peak), −90 for silence; reference values by hand (20 · log10 0.5 = −6.0206).
    EXPECT_FLOAT_EQ (StatusBar::levelFromPeak (1.0f), 0.0f);
    EXPECT_NEAR (StatusBar::levelFromPeak (0.5f), -6.0206f, 1e-4f);
    EXPECT_NEAR (StatusBar::levelFromPeak (0.001f), -60.0f, 1e-4f);
    EXPECT_FLOAT_EQ (StatusBar::levelFromPeak (0.0f), -90.0f);
    // By the formula this would be -120 dB; peaks this small are treated as silence and give the
    // floor of -90.
    EXPECT_FLOAT_EQ (StatusBar::levelFromPeak (0.000001f), -90.0f); // not above the threshold
}

TEST (StatusBar, MeterRangeAndNumber)
{
    struct Case { float level; float fraction; const char* text; };
    // The fraction is (level + 60) / 60, limited to 0 ... 1: -12.4 gives 47.6 / 60 = 0.7933. The
    // dashes depend on the unrounded level, so -88.9 still shows as -89 while -89.0 does not.
    const Case cases[] = {
        {   0.0f, 1.0f,   "0 dBFS" },
        {   3.0f, 1.0f,   "3 dBFS" },
        { -30.0f, 0.5f,   "-30 dBFS" },
        { -12.4f, 0.7933333f, "-12 dBFS" },
        { -60.0f, 0.0f,   "-60 dBFS" },
        { -88.9f, 0.0f,   "-89 dBFS" },
        { -89.0f, 0.0f,   "-- dBFS" },
        { -90.0f, 0.0f,   "-- dBFS" },
    };

    for (auto& c : cases)
    {
        EXPECT_NEAR (StatusBar::meterFraction (c.level), c.fraction, 1e-6f) << c.level;
        EXPECT_EQ (StatusBar::levelText (c.level), c.text) << c.level;
    }
}

TEST (StatusBar, MeterJumpsUpAndFallsByAtMost1Point2PerTick)
{
    EXPECT_FLOAT_EQ (StatusBar::fallLevel (-90.0f, -10.0f), -10.0f);
    EXPECT_FLOAT_EQ (StatusBar::fallLevel (-10.0f, -90.0f), -11.2f);
    // A full step would reach -11.2, below the new level, so the meter stops at -10.5.
    EXPECT_FLOAT_EQ (StatusBar::fallLevel (-10.0f, -10.5f), -10.5f);

    AudioEngine engine;
    StatusBar bar (engine);

    bar.update (1.0f, {});
    EXPECT_FLOAT_EQ (bar.getDisplayLevel(), 0.0f);

    for (int tick = 1; tick <= 30; ++tick)
    {
        bar.update (0.0f, {});
        EXPECT_NEAR (bar.getDisplayLevel(), -1.2f * (float) tick, 1e-4f) << tick;
    }

    // The envelope drops at once: the newest reading is the silence.
    const auto& h = bar.getLevelHistory();
    ASSERT_EQ (h.size(), (size_t) StatusBar::historySize);
    EXPECT_FLOAT_EQ (h.back(), -90.0f);
    // The newest reading is at size - 1, and 30 silent ones followed the burst, which puts it at
    // size - 31.
    EXPECT_FLOAT_EQ (h[h.size() - 31], 0.0f); // the burst, 30 readings back
    EXPECT_FLOAT_EQ (h.front(), -90.0f);
}

TEST (StatusBar, DeviceLine)
{
    EXPECT_EQ (StatusBar::deviceLine (48000.0, 512, "Speakers (USB Audio)", "  Mic  "),
               u ("48 kHz · 512 샘플   출력 Speakers · 입력 Mic"));
    // The rate is shown in whole kHz: 44.1 becomes 44 and 88.2 becomes 88.
    EXPECT_TRUE (StatusBar::deviceLine (44100.0, 256, "a", "b").startsWith ("44 kHz"));
    EXPECT_TRUE (StatusBar::deviceLine (88200.0, 256, "a", "b").startsWith ("88 kHz"));

    struct Case { const char* name; const char* shown; };
    // The name is cut at the first opening bracket and then trimmed, so a name that starts with a
    // bracket ends up empty.
    const Case cases[] = {
        { "Speakers (USB Audio)", "Speakers" }, { "system", "system" }, { "  Line Out  ", "Line Out" },
        { "A (B) (C)", "A" }, { "(hidden)", "" }, { "", "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (StatusBar::shortDeviceName (c.name), c.shown) << c.name;

    juce::AudioDeviceManager closed;
    EXPECT_EQ (StatusBar::deviceLine (closed), u ("오디오 장치 없음"));
    EXPECT_EQ (StatusBar::versionText(), "VYR 2.0.4");
}

TEST (StatusBar, TimerTakesThePeakFromTheEngine)
{
    AudioEngine engine; // no device opened
    StatusBar bar (engine);

    engine.inputPeak = 0.5f;
    // The device text is empty until the timer has updated the bar once, which makes it the sign
    // that the peak was taken.
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return bar.getDeviceText().isNotEmpty(); }));

    EXPECT_EQ (engine.inputPeak.load(), 0.0f); // taken and reset
    EXPECT_EQ (bar.getDeviceText(), u ("오디오 장치 없음"));
    const auto& h = bar.getLevelHistory();
    // Searches the whole history, because further timer ticks may already have added silence after
    // the peak.
    EXPECT_NEAR (*std::max_element (h.begin(), h.end()), -6.0206f, 1e-3f);
    EXPECT_LE (bar.getDisplayLevel(), -6.02f);
    // Leaves room for three more ticks before the check: -6.02 - 3 × 1.2 = -9.62.
    EXPECT_GT (bar.getDisplayLevel(), -10.0f);
}

TEST (StatusBar, Painting)
{
    // Declared before the bar so that it is destroyed after it; a component does not own its look
    // and feel.
    VYRLookAndFeel lf;
    AudioEngine engine;
    StatusBar bar (engine);
    bar.setLookAndFeel (&lf);
    bar.setSize (1440, 64);

    auto shot = [&] { return bar.createComponentSnapshot (bar.getLocalBounds()); };

    // Silence: empty meter, no envelope.
    auto quiet = shot();
    const int c = (int) (52.0f * 0.5f + 4.0f); // H = 64 − 8 − 4 = 52 → centre line 30
    EXPECT_EQ (quiet.getPixelAt (5, 30).getARGB(), 0xff07101au);       // outside the card
    EXPECT_EQ (quiet.getPixelAt (150, c).getARGB(), 0xff1a2c3eu);      // meter track only
    EXPECT_EQ (quiet.getPixelAt (500, c - 3).getARGB(), 0xff0d1925u);  // no envelope

    // Full scale: the meter shows the whole gradient, green at the left, red at the right.
    bar.update (1.0f, StatusBar::deviceLine (48000.0, 512, "Out (X)", "In"));
    auto loud = shot();
    // Sampled near both ends of the meter and compared by colour range, since the exact gradient
    // value varies with the position.
    const auto left = loud.getPixelAt (112, c), right = loud.getPixelAt (298, c);
    EXPECT_GT (left.getGreen(), 0xd0);
    EXPECT_LT (left.getRed(), 0x60);
    EXPECT_GT (right.getRed(), 0xf0);
    EXPECT_LT (right.getGreen(), 0x70);
    // The newest reading is at the right end of the envelope: filled above the centre line there.
    EXPECT_NE (loud.getPixelAt (703, c - 5).getARGB(), 0xff0d1925u);

    auto file = juce::File (VYR_TEST_OUTPUT_DIR).getChildFile ("shell");
    file.createDirectory();
    file = file.getChildFile ("statusbar-loud.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (loud, out);

    bar.setLookAndFeel (nullptr);
}
