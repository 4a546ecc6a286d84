// The time-alignment widgets on their own: card geometry and badges, the DSP
// values card's height, text and fade, the impulse lanes' axis, reveal and
// mode, the car plan's placement and labels. Each is rendered to a PNG.
#include <gtest/gtest.h>

#include "core/ChannelDef.h"
#include "core/Utf8.h"
#include "pages/timing/CarPlanView.h"
#include "pages/timing/ChannelCards.h"
#include "pages/timing/DspValuesCard.h"
#include "pages/timing/IRLanes.h"
#include "widgets/Motion.h"
#include "widgets/VYRLookAndFeel.h"
#include "tests/support/ChartTestHelpers.h"
#include "tests/support/UiTestSupport.h"

#include <cmath>

namespace
{
struct TimingWidgets : ::testing::Test
{
    TimingWidgets()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
        Motion::animationsEnabled = false;
    }
    ~TimingWidgets() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    void png (juce::Component& c, const char* name)
    {
#ifdef VYR_TEST_OUTPUT_DIR
        EXPECT_TRUE (ChartTest::writePng (ChartTest::render (c), "timing", name));
#endif
    }

    VYRLookAndFeel lnf;
};

ChannelCards::Card card (const char* id, int state, const juce::String& value)
{
    ChannelCards::Card c;
    c.id = id;
    c.name = id;
    c.state = state;
    c.valueText = value;
    c.detailText = state == 0 ? utf8 ("누르면 측정") : juce::String ("SNR 42 dB");
    return c;
}

IRLanes::Lane lane (const char* id, float arrival, bool result = true)
{
    IRLanes::Lane l;
    l.id = id;
    l.name = id;
    l.hasResult = result;
    l.arrivalMs = arrival;
    if (result)
    {
        l.ir.assign (2400, 0.0f);
        l.peakIndex = 240;
        l.ir[240] = 1.0f;
        for (int i = 241; i < 2400; ++i)
            l.ir[(size_t) i] = 0.4f * std::exp (-(i - 240) / 30.0f) * std::sin ((i - 240) * 0.7f);
    }
    return l;
}

CarPlanView::Speaker speaker (const char* id, int type, int side, const char* group)
{
    CarPlanView::Speaker s;
    s.id = id;
    s.label = id;
    s.driverType = type;
    s.side = side;
    s.group = group;
    return s;
}
} // namespace

TEST_F (TimingWidgets, ChannelCardGeometryHitsAndCallbacks)
{
    ChannelCards cards;
    EXPECT_EQ (cards.minimumWidth (0), 132);
    cards.setSize (408, 120);
    EXPECT_EQ (cards.cardAt ({ 10.0f, 50.0f }), -1);   // no cards: nothing to hit

    cards.setCards ({ card ("a", 0, "- ms"), card ("b", 2, "+1.00 ms"), card ("c", 5, utf8 ("재측정")) });
    EXPECT_NEAR (cards.cardBounds (0).getWidth(), 130.67f, 0.01f);
    EXPECT_NEAR (cards.cardBounds (1).getX(), 138.67f, 0.01f);
    EXPECT_NEAR (cards.cardBounds (2).getRight(), 408.0f, 0.01f);
    EXPECT_EQ (cards.minimumWidth (300), 412);

    struct Hit { float x, y; int index; };
    for (auto h : { Hit { 5.0f, 1.9f, -1 }, Hit { 5.0f, 2.0f, 0 }, Hit { 131.0f, 50.0f, -1 }, Hit { 138.0f, 50.0f, -1 },
                    Hit { 139.0f, 50.0f, 1 }, Hit { 407.0f, 117.9f, 2 }, Hit { 300.0f, 118.0f, -1 } })
        EXPECT_EQ (cards.cardAt ({ h.x, h.y }), h.index) << h.x << ", " << h.y;

    juce::StringArray clicks, menus;
    cards.onCardClick = [&] (const juce::String& id) { clicks.add (id); };
    cards.onCardMenu = [&] (const juce::String& id) { menus.add (id); };
    cards.mouseUp (ChartTest::mouseAt (cards, 200.0f, 50.0f));
    cards.mouseUp (ChartTest::mouseAt (cards, 300.0f, 50.0f, juce::ModifierKeys::rightButtonModifier));
    cards.mouseUp (ChartTest::mouseAt (cards, 134.0f, 50.0f));
    EXPECT_EQ (clicks, juce::StringArray ("b"));
    EXPECT_EQ (menus, juce::StringArray ("c"));

    // The same channel again keeps its progress; another one starts at 0.
    cards.setMeasuring ("b");
    cards.setProgress (0.4f);
    cards.setMeasuring ("b");
    EXPECT_FLOAT_EQ (cards.getProgress(), 0.4f);
    cards.setProgress (7.0f);
    EXPECT_FLOAT_EQ (cards.getProgress(), 1.0f);
    cards.setMeasuring ("a");
    EXPECT_FLOAT_EQ (cards.getProgress(), 0.0f);

    // Hover survives a rebuild only while the index exists.
    cards.mouseMove (ChartTest::mouseAt (cards, 300.0f, 50.0f));
    EXPECT_EQ (cards.getHoverIndex(), 2);
    cards.setCards ({ card ("a", 0, "- ms") });
    EXPECT_EQ (cards.getHoverIndex(), -1);
}

TEST_F (TimingWidgets, ChannelCardBadgesAndRender)
{
    struct Case { int state; bool measured; const char* text; juce::uint32 colour; };
    for (auto c : { Case { 0, false, "대기", VYRLookAndFeel::mutedText }, Case { 2, false, "완료", VYRLookAndFeel::switchOn },
                    Case { 3, false, "극성 반대", 0xffff5d6c }, Case { 4, false, "극성 확인", 0xffff9f43 },
                    Case { 5, false, "과부하", 0xffff5d6c }, Case { 5, true, "측정 중", 0xff4fd1ff } })
    {
        const auto [text, colour] = ChannelCards::badgeFor (card ("x", c.state, {}), c.measured);
        EXPECT_EQ (text, utf8 (c.text));
        EXPECT_EQ (colour, c.colour);
    }

    ChannelCards cards;
    cards.setSize (5 * 140 - 8, 146);
    auto done = card ("FL Tweeter", 2, "+3.30 ms");
    done.distanceText = utf8 ("≈1.13 m");
    done.outputText = "Out 1";
    auto hidden = card ("FR Tweeter", 3, "+0.00 ms");
    hidden.hidden = true;
    cards.setCards ({ done, hidden, card ("Ctr Tweeter", 4, "+1.20 ms"), card ("Sub Left", 5, utf8 ("재측정")),
                      card ("Sub Right", 0, "- ms") });
    cards.setMeasuring ("Sub Right");
    cards.setProgress (0.5f);
    png (cards, "cards.png");

    // The measured card's bar is half filled in the sweep colour.
    const auto image = ChartTest::render (cards);
    const auto bar = ChartTest::columnsWith (image, juce::Colour (0xff4fd1ff), 10,
                                             cards.cardBounds (4).toNearestInt().withTrimmedTop (60).withHeight (40));
    EXPECT_GT (bar.getStart(), 0);
}

TEST_F (TimingWidgets, DspValuesCardHeightTextAndFade)
{
    DspValuesCard dsp;
    EXPECT_EQ (dsp.preferredHeight(), 58);
    EXPECT_EQ (dsp.clipboardText(), utf8 ("채널\t극성\t지연\n"));
    dsp.setRows ({ { "Front L", utf8 ("정상"), "+0.52 ms", false } });
    EXPECT_EQ (dsp.preferredHeight(), 80);
    dsp.setRows (std::vector<DspValuesCard::Row> (9));
    EXPECT_EQ (dsp.preferredHeight(), 256);

    dsp.setRows ({ { "Front L", utf8 ("정상"), "+0.52 ms", false }, { "Sub", utf8 ("극성 반전"), "+3.10 ms", true } });
    EXPECT_EQ (dsp.clipboardText(), utf8 ("채널\t극성\t지연\nFront L\t정상\t+0.52 ms\nSub\t극성 반전\t+3.10 ms\n"));

    // Animations off: at once.
    EXPECT_FALSE (dsp.isVisible());
    EXPECT_FLOAT_EQ (dsp.getAlpha(), 0.0f);
    dsp.setShown (true);
    EXPECT_TRUE (dsp.isVisible());
    EXPECT_FLOAT_EQ (dsp.getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (dsp.getAlpha(), 1.0f);
    dsp.setSize (300, dsp.preferredHeight());
    png (dsp, "dsp_card.png");
    dsp.setShown (false);
    EXPECT_FALSE (dsp.isVisible());
    EXPECT_FLOAT_EQ (dsp.getAlpha(), 0.0f);

    // Animations on but not showing: the alpha snaps and the card stays hidden.
    Motion::animationsEnabled = true;
    dsp.setShown (false);
    EXPECT_FALSE (dsp.isVisible());
    EXPECT_FLOAT_EQ (dsp.getAlpha(), 0.0f);
    dsp.setShown (true);
    EXPECT_TRUE (dsp.isVisible());
    EXPECT_FLOAT_EQ (dsp.getAlpha(), 1.0f);   // not on screen: no fade to run
    Motion::animationsEnabled = false;
}

TEST_F (TimingWidgets, ACopyTheClipboardDidNotTakeSaysSo)
{
    if (std::getenv ("DISPLAY") != nullptr)
        GTEST_SKIP() << "a display's clipboard takes the text";

    // Without a display there is no clipboard to take the text.
    DspValuesCard dsp;
    dsp.setRows ({ { "Front L", utf8 ("정상"), "+0.52 ms", false } });
    dsp.copyToClipboard();
    EXPECT_EQ (dsp.getCopyButton().getButtonText(), utf8 ("복사 실패"));
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return dsp.getCopyButton().getButtonText() == utf8 ("복사"); }, 3000));
}

TEST_F (TimingWidgets, LaneAxisRangesAndSteps)
{
    struct Case { std::vector<float> arrivals; double t0, t1, step; };
    for (const auto& c : { Case { {}, 0, 10, 1 }, Case { { 3.2f }, 2, 8, 1 }, Case { { 1.0f, 30.0f }, 0, 34, 5 },
                           Case { { 0.5f, 9.0f }, -1, 13, 2 }, Case { { 0.0f, 100.0f }, -1, 104, 10 },
                           Case { { -5.0f, 200.0f }, -6, 204, 50 } })
    {
        std::vector<IRLanes::Lane> lanes { lane ("none", 99.0f, false) };
        for (auto a : c.arrivals)
            lanes.push_back (lane ("x", a));
        const auto axis = IRLanes::axisFor (lanes);
        EXPECT_EQ (axis.t0, c.t0);
        EXPECT_EQ (axis.t1, c.t1);
        EXPECT_EQ (axis.step, c.step);
    }
}

TEST_F (TimingWidgets, LanesWithoutACalibrationShowNoArrival)
{
    // Arrivals before the sound could have arrived wait for a loopback
    // calibration: as the cards ("--", "보정 필요"), the lanes write no
    // arrival and set no axis by them (they read "−165.67 ms" on an axis of
    // −170 … −160 ms). A lane with a real arrival beside them keeps its own.
    std::vector<IRLanes::Lane> early;
    for (float at : { -168.67f, -165.67f, -167.54f, -164.17f })
    {
        auto l = lane ("x", at);
        l.needsLoopback = true;
        early.push_back (l);
    }
    for (const auto& l : early)
    {
        EXPECT_FALSE (IRLanes::placedOnAxis (l));
        EXPECT_EQ (IRLanes::peakLabel (l, false), "--");
        EXPECT_EQ (IRLanes::peakLabel (l, true), utf8 ("보정 필요"));
    }
    auto axis = IRLanes::axisFor (early);
    EXPECT_EQ (axis.t0, 0.0);
    EXPECT_EQ (axis.t1, 10.0);

    auto withOne = early;
    withOne.push_back (lane ("y", 3.2f));
    axis = IRLanes::axisFor (withOne);
    EXPECT_EQ (axis.t0, 2.0);
    EXPECT_EQ (axis.t1, 8.0);
    EXPECT_TRUE (IRLanes::placedOnAxis (withOne.back()));
    EXPECT_EQ (IRLanes::peakLabel (withOne.back(), false), "3.20 ms");

    // A response corrected otherwise still shows its arrival; after the
    // delays it needs a new sweep.
    auto stale = lane ("z", 12.17f);
    stale.stale = true;
    EXPECT_EQ (IRLanes::peakLabel (stale, false), "12.17 ms");
    EXPECT_EQ (IRLanes::peakLabel (stale, true), utf8 ("재측정"));

    IRLanes lanes;
    lanes.setSize (900, 420);
    lanes.setLanes (early);
    png (lanes, "lanes_without_calibration.png");
    lanes.setMode (true);
    png (lanes, "lanes_without_calibration_after_delay.png");
}

TEST_F (TimingWidgets, LanesKeepRevealOfUnchangedResultsAndSwitchMode)
{
    IRLanes lanes;
    lanes.setSize (800, 400);
    EXPECT_FALSE (lanes.isAfterDelay());
    EXPECT_TRUE (lanes.getMeasuredButton().getToggleState());

    // Not on screen: new results are revealed at once.
    lanes.setLanes ({ lane ("a", 2.0f), lane ("b", 3.0f), lane ("c", 0.0f, false) });
    EXPECT_FLOAT_EQ (lanes.getLanes()[0].fade.current, 1.0f);
    EXPECT_FLOAT_EQ (lanes.getLanes()[0].fade.timeConstant, 0.16f);
    EXPECT_FLOAT_EQ (lanes.getLanes()[2].fade.target, 0.0f);

    // A kept result keeps its fade state (the page hands every lane in at 0);
    // a changed one is revealed anew, a NaN arrival counting as changed.
    auto again = lane ("a", 2.0f), changed = lane ("b", 3.5f);
    again.fade = changed.fade = { 0.0f, 0.0f, 0.12f };
    lanes.setLanes ({ again, changed, lane ("n", std::nanf ("")) });
    for (auto& l : lanes.getLanes())
    {
        EXPECT_FLOAT_EQ (l.fade.current, 1.0f) << l.id;
        EXPECT_FLOAT_EQ (l.fade.target, 1.0f) << l.id;
        EXPECT_FLOAT_EQ (l.fade.timeConstant, 0.16f) << l.id;
    }

    bool reported = false, mode = false;
    lanes.onModeChanged = [&] (bool m) { reported = true; mode = m; };
    lanes.getAfterDelayButton().triggerClick();
    UiTest::pumpUntil ([&] { return reported; }, 1000);
    EXPECT_TRUE (reported);
    EXPECT_TRUE (mode);
    EXPECT_TRUE (lanes.isAfterDelay());
    EXPECT_FLOAT_EQ (lanes.getBlend(), 1.0f);
    EXPECT_FALSE (lanes.getMeasuredButton().getToggleState());
    lanes.setMode (false);
    EXPECT_FLOAT_EQ (lanes.getBlend(), 0.0f);
    EXPECT_TRUE (lanes.getMeasuredButton().getToggleState());

    lanes.resized();
    EXPECT_EQ (lanes.getAfterDelayButton().getBounds(), juce::Rectangle<int> (688, 1, 112, 28));
    EXPECT_EQ (lanes.getMeasuredButton().getBounds(), juce::Rectangle<int> (582, 1, 104, 28));
    EXPECT_EQ (lanes.plotArea(), juce::Rectangle<float> (100.0f, 44.0f, 622.0f, 330.0f));
}

TEST_F (TimingWidgets, LanesRender)
{
    IRLanes lanes;
    lanes.setSize (900, 420);
    png (lanes, "lanes_empty.png");

    auto late = lane ("FR Tweeter", 5.1f);
    auto early = lane ("FL Tweeter", 2.0f);
    early.delayToAddMs = 3.1f;
    early.inverted = true;
    for (auto& v : early.ir)
        v = -v;
    auto clipped = lane ("Sub", 4.0f);
    clipped.clipped = true;
    clipped.delayToAddMs = 1.1f;
    auto hidden = lane ("Ctr", 3.0f);
    hidden.hidden = true;
    hidden.delayToAddMs = 2.1f;
    auto uncertain = lane ("FL Mid", 4.6f);
    uncertain.uncertain = true;
    uncertain.delayToAddMs = 0.5f;
    lanes.setLanes ({ early, late, clipped, hidden, uncertain, lane ("Sub R", 0.0f, false) });
    png (lanes, "lanes_measured.png");
    lanes.setMode (true);
    lanes.setProgress ("Sub R", 0.4f, utf8 ("Sub R 스윕 632 Hz"));
    png (lanes, "lanes_after_delay.png");

    // After the delays every counted peak sits on the meeting line at 5.1 ms.
    const auto image = ChartTest::render (lanes);
    const auto plot = lanes.plotArea();
    const auto axis = IRLanes::axisFor (lanes.getLanes());
    const float xMeet = plot.getX() + (float) ((5.1 - axis.t0) / (axis.t1 - axis.t0)) * plot.getWidth();
    const float lh = plot.getHeight() / 6.0f;
    for (int i : { 0, 1 })
    {
        // Away from the base line: above it for the normal peak, below for the inverted one.
        const float top = plot.getY() + lh * (float) i;
        const auto row = (i == 0 ? juce::Rectangle<float> (plot.getX(), top + 0.7f * lh, plot.getWidth(), 0.3f * lh)
                                 : juce::Rectangle<float> (plot.getX(), top, plot.getWidth(), 0.3f * lh)).toNearestInt();
        const auto blue = ChartTest::columnsWith (image, juce::Colour (i == 0 ? 0xffff5d6c : 0xff4fd1ff), 30, row);
        ASSERT_GE (blue.getStart(), 0) << i;
        EXPECT_NEAR ((float) blue.getStart(), xMeet, 6.0f) << i;
    }
}

TEST_F (TimingWidgets, LanesMeetWithoutADelayCorrectedOtherwise)
{
    // The woofer's 12.17 ms still holds the loop latency the others were
    // corrected for: the peaks meet at 5.1 ms, not at its arrival.
    IRLanes lanes;
    lanes.setSize (900, 420);
    auto early = lane ("FL Tweeter", 2.0f);
    early.delayToAddMs = 3.1f;
    auto stale = lane ("FL Woofer", 12.17f);
    stale.stale = true;
    lanes.setLanes ({ early, lane ("FR Tweeter", 5.1f), stale });
    lanes.setMode (true);
    png (lanes, "lanes_stale.png");

    const auto image = ChartTest::render (lanes);
    const auto plot = lanes.plotArea();
    const auto axis = IRLanes::axisFor (lanes.getLanes());
    const float xMeet = plot.getX() + (float) ((5.1 - axis.t0) / (axis.t1 - axis.t0)) * plot.getWidth();
    const auto caption = ChartTest::columnsWith (image, juce::Colour (VYRLookAndFeel::switchOn), 30, { 0, 18, 900, 16 });
    ASSERT_GE (caption.getStart(), 0);
    EXPECT_NEAR (0.5f * (float) (caption.getStart() + caption.getEnd()), xMeet, 8.0f);
}

TEST_F (TimingWidgets, LanesDimTheTraceOfTheLaneBeingMeasured)
{
    // Both lanes hold a result; "b" is being swept again. Its trace is drawn
    // at 0.35 of the opacity of the others (glow and line), not left to its
    // faint glow. On a transparent picture a pixel's alpha is its coverage
    // times the opacity drawn with; the strip looked at crosses the rising
    // and falling edges of each peak, clear of the peak dot, the value label
    // and the sweep's progress line.
    IRLanes lanes;
    lanes.setSize (900, 420);
    lanes.setLanes ({ lane ("a", 3.0f), lane ("b", 3.0f) });
    lanes.setProgress ("b", 0.4f, utf8 ("b 스윕 632 Hz"));
    png (lanes, "lanes_measuring_again.png");

    const auto image = ChartTest::render (lanes);
    const auto plot = lanes.plotArea();
    const auto axis = IRLanes::axisFor (lanes.getLanes());
    const int xPeak = (int) (plot.getX() + (float) ((3.0 - axis.t0) / (axis.t1 - axis.t0)) * plot.getWidth());
    const float lh = plot.getHeight() / 2.0f, a = 0.42f * lh;

    auto strongest = [&] (int laneIndex)
    {
        const float cy = plot.getY() + ((float) laneIndex + 0.5f) * lh;
        int alpha = 0;
        for (int y = (int) (cy - 0.8f * a); y < (int) (cy - 0.2f * a); ++y)
            for (int x = xPeak - 4; x <= xPeak + 4; ++x)
                alpha = std::max (alpha, (int) image.getPixelAt (x, y).getAlpha());
        return alpha;
    };

    const int shown = strongest (0), measuring = strongest (1);
    ASSERT_GT (shown, 200);
    EXPECT_GT (measuring, 0.25f * (float) shown);
    EXPECT_LT (measuring, 0.5f * (float) shown);
}

// A session's worth of noisy responses (nineteen lanes at 96 kHz) is drawn
// a pixel column at a time, a paint's work following the pixels: no trace is
// stroked (the outline of a stroke through a noisy response's points has
// thousands of elements a lane), and every lane's trace still runs across
// the plot where its response is.
TEST_F (TimingWidgets, NoisyLanesAreDrawnByColumns)
{
    IRLanes lanes;
    lanes.setSize (1300, 700);
    std::vector<IRLanes::Lane> list;
    juce::Random random (7);
    for (int i = 0; i < 19; ++i)
    {
        auto l = lane ("c", 1.0f + 0.1f * (float) i);
        l.id = l.name = "c" + juce::String (i);
        l.sampleRate = 96000.0;
        l.ir.resize (24480);
        l.peakIndex = 480;
        for (size_t k = 0; k < l.ir.size(); ++k)
            l.ir[k] = k == 480 ? 1.0f : 0.5f * (random.nextFloat() * 2.0f - 1.0f);
        list.push_back (std::move (l));
    }
    lanes.setLanes (std::move (list));
    png (lanes, "lanes_noisy.png");

    juce::Image image (juce::Image::ARGB, lanes.getWidth(), lanes.getHeight(), true, juce::SoftwareImageType());
    ChartTest::CountingRenderer renderer (image);
    {
        juce::Graphics g (renderer);
        lanes.paintEntireComponent (g, false);
    }
    EXPECT_LT (renderer.elements, (size_t) 19 * 50);   // the peak dots and the like

    const auto plot = lanes.plotArea();
    const float lh = plot.getHeight() / 19.0f;
    for (int i = 0; i < 19; ++i)
    {
        const auto band = juce::Rectangle<float> (plot.getX(), plot.getY() + lh * (float) i + 2.0f, plot.getWidth(), lh - 4.0f);
        const auto traced = ChartTest::columnsWith (image, juce::Colour (VYRLookAndFeel::highlight), 30, band.toNearestInt());
        EXPECT_LE (traced.getStart(), (int) plot.getX() + 2) << i;
        EXPECT_GE (traced.getEnd(), (int) plot.getRight() - 3) << i;
    }
}

TEST_F (TimingWidgets, CarPlanPlacementAndLabels)
{
    struct Case { int type, side; const char* group; float x, y; };
    for (auto c : { Case { 0, 0, "Front Left", -0.66f, 0.47f }, Case { 0, 1, "Front Right", 0.66f, 0.47f },
                    Case { 0, 2, "Center (Dash)", 0.0f, 0.47f }, Case { 1, 2, "Center (Dash)", 0.0f, 0.4f },
                    Case { 4, 0, "Sub", -0.32f, -0.86f }, Case { 4, 1, "Sub", 0.32f, -0.86f },
                    Case { 4, 2, "Sub Center", 0.0f, -0.86f }, Case { 1, 2, "Sub Center", 0.0f, -0.86f },
                    Case { 2, 1, "Rear Right", 0.88f, -0.47f }, Case { 0, 0, "Rear Left", -0.78f, -0.3f },
                    Case { 3, 0, "Front Left", -0.9f, 0.06f }, Case { 5, 3, "", 0.0f, 0.24f } })
    {
        const auto p = speakerBasePosition (speaker ("x", c.type, c.side, c.group));
        EXPECT_NEAR (p.x, c.x, 1e-6f) << c.group << " " << c.type;
        EXPECT_NEAR (p.y, c.y, 1e-6f) << c.group << " " << c.type;
    }
    EXPECT_EQ (speakerZone (1, "my SUB ctr"), 3);
    EXPECT_EQ (speakerZone (1, "REAR"), 2);
    EXPECT_EQ (speakerZone (1, "centre fill"), 1);
    EXPECT_EQ (sideSign (2), 0);

    CarPlanView plan;
    std::vector<CarPlanView::Speaker> same;
    for (int i = 0; i < 10; ++i)
        same.push_back (speaker ("t", 0, 0, "Front Left"));
    plan.setSpeakers (same);
    ASSERT_EQ (plan.getPositions().size(), 10u);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR (plan.getPositions()[(size_t) i].y, 0.47f - 0.08f * (float) i, 1e-5f);
    EXPECT_NEAR (plan.getPositions()[9].y, 0.47f - 0.64f, 1e-5f);   // eight moves, then taken as it is

    struct Label { int type, side; const char* group; const char* name; const char* label; };
    for (auto l : { Label { 0, 0, "Front Left", "", "TW L" }, Label { 2, 1, "Rear Right", "", "MW RR" },
                    Label { 0, 2, "Center (Dash)", "", "TW C" }, Label { 4, 2, "Sub Center", "", "SUB" },
                    Label { 0, 0, "Center", "", "TW C" }, Label { 4, 0, "Sub", "", "SUB L" },
                    Label { 5, 3, "Front", "horn", "HOR" }, Label { 1, 3, "Rear", "", "MR" } })
    {
        ChannelDef def;
        def.name = l.name;
        def.driverType = l.type;
        def.side = l.side;
        def.group = l.group;
        EXPECT_EQ (speakerShortLabel (def), l.label) << l.group;
    }
}

TEST_F (TimingWidgets, CarPlanClicksAndRender)
{
    CarPlanView plan;
    plan.setSize (380, 420);
    auto fl = speaker ("fl", 0, 0, "Front Left");
    fl.state = 2;
    fl.valueText = "+3.10";
    auto fr = speaker ("fr", 0, 1, "Front Right");
    fr.state = 3;
    fr.valueText = "+0.00";
    auto ce = speaker ("ce", 0, 2, "Center (Dash)");
    ce.state = 4;
    auto sub = speaker ("sub", 4, 2, "Sub Center");
    auto other = speaker ("other", 5, 3, "");
    other.label = "Other";
    plan.setSpeakers ({ fl, fr, ce, fl, sub, other });   // the second "fl" sits 0.08 behind the first
    plan.setMeasuring ("sub");
    png (plan, "car_plan.png");

    juce::StringArray clicked;
    plan.onSpeakerClick = [&] (const juce::String& id) { clicked.add (id); };
    const auto p = plan.toScreen (plan.getPositions()[0]);
    plan.mouseUp (ChartTest::mouseAt (plan, p.x + 13.0f, p.y));
    plan.mouseUp (ChartTest::mouseAt (plan, p.x + 15.0f, p.y));
    plan.mouseUp (ChartTest::mouseAt (plan, 1.0f, 1.0f));
    EXPECT_EQ (clicked, juce::StringArray ("fl"));

    const auto body = plan.carBounds();
    EXPECT_NEAR (body.getHeight(), 334.0f, 0.01f);
    EXPECT_NEAR (body.getWidth(), 334.0f / 2.3f, 0.01f);
    EXPECT_NEAR (body.getCentreX(), 8.0f + 364.0f / 2.0f, 0.01f);
}
