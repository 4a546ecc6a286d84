// The crossover page: its response chart against closed forms (the analog
// Linkwitz-Riley, Butterworth and Bessel prototypes and the peaking band, as
// scipy.signal.freqs gives them), its settings as sessions and other pages
// see them, and its layout rendered to a PNG.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "core/ChannelTarget.h"
#include "core/EngineFilters.h"
#include "pages/prepare/CrossoverResponse.h"
#include "pages/prepare/XoverPanel.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/Fonts.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>
#include <limits>

namespace
{
// The label literals hold Korean text, and juce::String's plain const char* constructor expects
// ASCII, so UTF-8 bytes have to be converted explicitly before they are compared with a label.
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

// Arguments run frequency, slope, type for the high-pass and then the same for the low-pass; a
// frequency of 0 means that filter is off. Values go in unchecked, so a test can hand the page NaN
// or an out-of-range slope exactly as given here.
CrossoverSetting setting (const char* id, float hpf, int hpfSlope, int hpfType, float lpf, int lpfSlope, int lpfType,
                          std::vector<PeqBand> peqs = {})
{
    CrossoverSetting s;
    s.channel = id;
    s.hpfHz = hpf;
    s.hpfSlope = hpfSlope;
    s.hpfType = hpfType;
    s.lpfHz = lpf;
    s.lpfSlope = lpfSlope;
    s.lpfType = lpfType;
    s.peqs = std::move (peqs);
    return s;
}

struct XoverPanelTest : ::testing::Test
{
    // The catalogue is a process-wide singleton, and one test empties it. GoogleTest builds a
    // fresh fixture per test, so refilling it here, before the test body creates a page, keeps the
    // tests independent of their order.
    XoverPanelTest()
    {
        ChannelCatalogue::instance().channels = defaultChannels();
    }

    // As a fixture member it outlives the page each test creates on its stack, and a test can
    // change its sample rate while the page exists.
    AudioEngine engine;
};
} // namespace

// Uses no fixture because the response functions take all their input as arguments and need
// neither the catalogue nor an engine.
TEST (CrossoverResponse, FiltersMatchTheAnalogPrototypes)
{
    // The corner is fixed at 100 Hz for the whole table; f is the frequency probed and dB the
    // expected level there.
    struct Case { bool highPass; float f; int slope; int type; float dB; };
    // Type 0 is Linkwitz-Riley, 1 Butterworth, 2 Bessel. Linkwitz-Riley 24 is two Butterworth 12
    // sections, so its corner sits at 2 x -3.0103 = -6.0206 dB. Its high-pass magnitude is x^4 /
    // (1 + x^4) with x = f / corner: x = 0.1 gives -80.0009 dB and x = 2 gives 16/17, or -0.5266
    // dB. At 6 dB/oct the type makes no difference, since a first-order section has no Q: the
    // corner is -3.0103 dB for types 0, 1 and 2.
    const Case cases[] = {
        { true, 100.0f, 24, 0, -6.0206f },  { true, 10.0f, 24, 0, -80.0009f }, { true, 200.0f, 24, 0, -0.5266f },
        { false, 100.0f, 24, 0, -6.0206f }, { true, 100.0f, 24, 1, -3.0103f }, { true, 100.0f, 12, 2, -4.7712f },
        { true, 100.0f, 6, 0, -3.0103f },   { false, 100.0f, 6, 1, -3.0103f }, { true, 100.0f, 6, 2, -3.0103f },
        { true, 100.0f, 12, 0, -6.0206f },  { false, 100.0f, 12, 0, -6.0206f }, { true, 100.0f, 36, 0, -6.0206f },
        { false, 100.0f, 36, 0, -6.0206f }, { true, 100.0f, 48, 0, -6.0206f }, { false, 100.0f, 48, 0, -6.0206f },
    };
    for (auto& c : cases)
    {
        const float got = c.highPass ? highPassResponseDb (c.f, 100.0f, c.slope, c.type)
                                     : lowPassResponseDb (c.f, 100.0f, c.slope, c.type);
        EXPECT_NEAR (got, c.dB, 0.005f) << (c.highPass ? "HP " : "LP ") << c.slope << " type " << c.type << " at " << c.f;
    }

    // The chart's sections are the engine's: Butterworth 24 has Q 0.5412 and
    // 1.3066, Bessel 12 one section of 0.5774, 6 dB/oct one first order.
    auto bw = crossoverLayout (24, 1);
    // Stops the test before sections[1] is read if the layout has fewer sections.
    ASSERT_EQ (bw.count, 2);
    // Taking the minimum and maximum leaves the order of the two sections open; only the pair of Q
    // values is checked.
    EXPECT_NEAR (std::min (bw.sections[0].q, bw.sections[1].q), 0.5412f, 1e-4f);
    EXPECT_NEAR (std::max (bw.sections[0].q, bw.sections[1].q), 1.3066f, 1e-4f);
    auto be = crossoverLayout (12, 2);
    ASSERT_EQ (be.count, 1);
    EXPECT_NEAR (be.sections[0].q, 0.5774f, 1e-4f);
    EXPECT_EQ (crossoverLayout (6, 1).sections[0].order, 1);

    // Off filters contribute nothing.
    EXPECT_EQ (highPassResponseDb (50.0f, 0.0f, 24, 0), 0.0f);
    // A negative corner counts as off, just like 0.
    EXPECT_EQ (lowPassResponseDb (50.0f, -5.0f, 24, 0), 0.0f);

    // The peaking band: its gain exactly at the centre, 1.88 dB an octave up;
    // a band only a file can carry (no frequency, no Q, NaN) adds nothing.
    EXPECT_NEAR (peqResponseDb (1000.0f, 1000.0f, 6.0f, 1.0f), 6.0f, 1e-4f);
    // With A = 10^(6/40) = 1.4125, Q = 1 and x = 2, the squared magnitude is (9 + (2A)^2) / (9 +
    // (2/A)^2) = 16.98 / 11.00 = 1.543, which is 1.8838 dB.
    EXPECT_NEAR (peqResponseDb (2000.0f, 1000.0f, 6.0f, 1.0f), 1.8838f, 1e-3f);
    EXPECT_EQ (peqResponseDb (1000.0f, 0.0f, 6.0f, 1.0f), 0.0f);
    EXPECT_EQ (peqResponseDb (1000.0f, 1000.0f, 6.0f, -1.0f), 0.0f);
    // NaN compares unequal to everything, so this also fails if the NaN gain leaks into the
    // result.
    EXPECT_EQ (peqResponseDb (1000.0f, 1000.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f), 0.0f);
}

TEST_F (XoverPanelTest, CurveLiesOnTheFftBinsAndReachesTheShell)
{
    XoverPanel page (engine);
    std::vector<float> sentF, sentDb;
    int calls = 0;
    // Copies both vectors so they can be inspected after the callback returns, and counts the
    // calls so that one import can be shown to publish exactly once.
    page.onResponse = [&] (const std::vector<float>& f, const std::vector<float>& d) { sentF = f; sentDb = d; ++calls; };

    // The curve belongs to the selected channel, so the import below shows up in it only if fl_tw
    // is the initial selection.
    ASSERT_EQ (page.getSelectedChannel(), "fl_tw");
    page.importSettings ({ setting ("fl_tw", 100.0f, 24, 0, 0.0f, 24, 0, { { 1000.0f, 6.0f, 1.0f } }) });
    ASSERT_EQ (calls, 1);
    // 8193 = 16384 / 2 + 1: the bins of a 16384-point FFT from 0 Hz up to and including Nyquist.
    // At 48 kHz they are 48000 / 16384 = 2.9296875 Hz apart.
    ASSERT_EQ (sentF.size(), 8193u);
    ASSERT_EQ (sentDb.size(), 8193u);
    EXPECT_EQ (sentF[0], 0.0f);
    // A high-pass has no finite level in dB at 0 Hz, so the DC bin carries 0 instead of minus
    // infinity.
    EXPECT_EQ (sentDb[0], 0.0f);
    EXPECT_FLOAT_EQ (sentF[1], 2.9296875f);
    EXPECT_FLOAT_EQ (sentF[8192], 24000.0f);
    // These bins lie at about 9, 100, 999, 3000 and 14648 Hz: deep in the stop band, at the
    // corner, at the band's centre and in the pass band. Filter and band levels add because they
    // are in dB.
    for (int k : { 3, 34, 341, 1024, 5000 })
        EXPECT_NEAR (sentDb[(size_t) k], highPassResponseDb (sentF[(size_t) k], 100.0f, 24, 0)
                                             + peqResponseDb (sentF[(size_t) k], 1000.0f, 6.0f, 1.0f), 1e-4f);
    EXPECT_EQ (page.getChart().traces[0].values, sentDb);
    EXPECT_EQ (page.getChart().sampleRate, 48000.0);

    // The test selects the channel that is already selected to have the new rate picked up, so
    // selectChannel must recompute even when the id does not change. The spacing becomes 44100 /
    // 16384 = 2.69165 Hz.
    engine.sampleRate = 44100.0;
    page.selectChannel ("fl_tw");
    EXPECT_NEAR (sentF[1], 2.69165f, 1e-5f);
    EXPECT_FLOAT_EQ (sentF[8192], 22050.0f);
    EXPECT_EQ (page.getChart().sampleRate, 44100.0);

    // Both filters off and no band: flat.
    page.selectChannel ("fr_tw");
    // ASSERT stops at the first wrong bin instead of reporting up to 8193 failures.
    for (float v : sentDb)
        ASSERT_EQ (v, 0.0f);
}

TEST_F (XoverPanelTest, NoChannelMeansNothingDrawnSentOrPreviewed)
{
    // Must come before the page is constructed, so that it starts without any channel to select.
    ChannelCatalogue::instance().channels.clear();
    XoverPanel page (engine);
    int calls = 0;
    page.onResponse = [&] (const std::vector<float>&, const std::vector<float>&) { ++calls; };
    page.updateResponse();
    page.addBand();
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (page.getSelectedChannel().isEmpty());
    EXPECT_TRUE (page.getChart().traces[0].values.empty());
    EXPECT_TRUE (page.exportSettings().empty());
}

TEST_F (XoverPanelTest, SettingsAsSessionsAndOtherPagesSeeThem)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // One import and what the page should make of it. The channel examined need not be in the
    // imported list: the first row imports fr_tw and checks that fl_tw stays at its defaults.
    struct Case
    {
        const char* what;
        std::vector<CrossoverSetting> list;
        const char* id;
        bool exported;
        // Whether getBand reports a band. Either filter being on is enough; PEQ bands alone are
        // not.
        bool band;
        // Channels with a high-pass or low-pass on, over the whole page. As the page is reused,
        // this would also reveal a filter left over from the row before.
        int counted;
        CrossoverFilter expect;
    };
    // Same argument order as setting(), without the channel id.
    auto filter = [] (float hpf, int hs, int ht, float lpf, int ls, int lt, std::vector<PeqBand> peqs = {})
    {
        CrossoverFilter f;
        f.hpfHz = hpf; f.hpfSlope = hs; f.hpfType = ht; f.lpfHz = lpf; f.lpfSlope = ls; f.lpfType = lt; f.peqs = peqs;
        return f;
    };

    // In "hostile", NaN and infinite frequencies become 0 (off), and slopes 60 and 0 become 48 and
    // 6. Of its six bands, those with a NaN or zero frequency, negative Q or infinite gain are
    // dropped; the two finite ones stay, with gains limited to +12 and -12 dB. In "absurd", slope
    // 40 becomes 36, not the nearer 42. In "type 7", types 7 and -1 both fall back to 0. In
    // "fractions", 79.6 Hz rounds to 80 and 0.4 Hz to 0, which switches that filter off.
    const Case cases[] = {
        { "default channel", { setting ("fr_tw", 2000.0f, 24, 0, 0.0f, 24, 0) }, "fl_tw", false, false, 1,
          filter (0, 24, 0, 0, 24, 0) },
        { "PEQ only", { setting ("fl_tw", 0.0f, 24, 0, 0.0f, 24, 0, { { 500.0f, -3.0f, 2.0f } }) }, "fl_tw", true, false, 0,
          filter (0, 24, 0, 0, 24, 0, { { 500.0f, -3.0f, 2.0f } }) },
        { "HPF 80, LPF off", { setting ("fl_mw", 80.0f, 12, 1, 0.0f, 24, 0) }, "fl_mw", true, true, 1,
          filter (80, 12, 1, 0, 24, 0) },
        { "type 7", { setting ("fl_mw", 80.0f, 24, 7, 3000.0f, 24, -1) }, "fl_mw", true, true, 1,
          filter (80, 24, 0, 3000, 24, 0) },
        { "hostile", { setting ("ghost", nan, 60, 2, inf, 0, 1,
                                { { nan, 3.0f, 1.0f }, { 1000.0f, 3.0f, -1.0f }, { 0.0f, 3.0f, 1.0f },
                                  { 1000.0f, 1e6f, 1.0f }, { 200.0f, -1e6f, 2.0f }, { 300.0f, inf, 1.0f } }) },
          "ghost", true, false, 0, filter (0, 48, 2, 0, 6, 1, { { 1000.0f, 12.0f, 1.0f }, { 200.0f, -12.0f, 2.0f } }) },
        // Finite but beyond what the controls can set: the sliders' ranges
        // (0 … 20000 Hz in steps of 1, PEQ 20 … 20000 Hz and Q 0.3 … 10) and
        // the slope choices (6 … 48 dB/oct in steps of 6, as the engine uses them).
        { "absurd", { setting ("fl_tw", 1e30f, 40, 0, 1e-30f, 24, 0,
                               { { 1e9f, 3.0f, 1e6f }, { 1e-9f, -3.0f, 1e-6f } }) },
          "fl_tw", true, true, 1, filter (20000, 36, 0, 0, 24, 0, { { 20000.0f, 3.0f, 10.0f }, { 20.0f, -3.0f, 0.3f } }) },
        { "fractions", { setting ("fl_tw", 79.6f, 24, 0, 0.4f, 24, 0) }, "fl_tw", true, true, 1, filter (80, 24, 0, 0, 24, 0) },
    };

    XoverPanel page (engine);
    for (auto& c : cases)
    {
        page.importSettings (c.list);
        // Looked up again after each import. The "ghost" row shows that an id the catalogue lacks
        // is found too.
        const auto* e = page.findSettings (c.id);
        ASSERT_NE (e, nullptr) << c.what;
        EXPECT_EQ (e->hpfHz, c.expect.hpfHz) << c.what;
        EXPECT_EQ (e->hpfSlope, c.expect.hpfSlope) << c.what;
        EXPECT_EQ (e->hpfType, c.expect.hpfType) << c.what;
        EXPECT_EQ (e->lpfHz, c.expect.lpfHz) << c.what;
        EXPECT_EQ (e->lpfSlope, c.expect.lpfSlope) << c.what;
        EXPECT_EQ (e->lpfType, c.expect.lpfType) << c.what;
        // The loop indexes both lists by the same i, so a different length has to end the test
        // here.
        ASSERT_EQ (e->peqs.size(), c.expect.peqs.size()) << c.what;
        for (size_t i = 0; i < e->peqs.size(); ++i)
        {
            EXPECT_EQ (e->peqs[i].hz, c.expect.peqs[i].hz) << c.what;
            EXPECT_EQ (e->peqs[i].gainDb, c.expect.peqs[i].gainDb) << c.what;
            EXPECT_EQ (e->peqs[i].q, c.expect.peqs[i].q) << c.what;
        }

        bool listed = false;
        // Export leaves out channels that are still at their defaults, so the id is searched for
        // instead of expected at a fixed position.
        for (auto& s : page.exportSettings())
            listed = listed || s.channel == c.id;
        EXPECT_EQ (listed, c.exported) << c.what;

        ChannelTarget::Band band;
        EXPECT_EQ (page.getBand (c.id, band), c.band) << c.what;
        // The band's fields are compared only where getBand is expected to fill them.
        if (c.band)
        {
            EXPECT_EQ (band.hpfHz, c.expect.hpfHz);
            EXPECT_EQ (band.lpfHz, c.expect.lpfHz);
            EXPECT_EQ (band.hpfType, c.expect.hpfType);
        }
        EXPECT_EQ (page.countFilteredChannels(), c.counted) << c.what;

        // The selected channel's controls show what the page uses.
        if (page.getSelectedChannel() == c.id)
        {
            // Reached by the rows about fl_tw, the initial selection. The slider and the stored
            // setting must agree after rounding: 79.6 Hz has to read 80 in both.
            EXPECT_EQ (page.hpfSlider.getValue(), (double) e->hpfHz) << c.what;
            EXPECT_EQ (page.lpfSlider.getValue(), (double) e->lpfHz) << c.what;
        }
    }

    // An unknown id stays and is exported; an empty list then resets every
    // channel, so nothing of the previous car reaches the next session.
    page.importSettings ({ setting ("ghost", 120.0f, 24, 0, 0.0f, 24, 0), setting ("fl_tw", 2500.0f, 24, 0, 0.0f, 24, 0) });
    ASSERT_EQ (page.exportSettings().size(), 2u);
    // "ghost" was first in the imported list but comes second here: catalogue channels are
    // exported ahead of unknown ids.
    EXPECT_EQ (page.exportSettings()[1].channel, "ghost");
    page.importSettings ({});
    EXPECT_TRUE (page.exportSettings().empty());
    EXPECT_EQ (page.countFilteredChannels(), 0);
    ChannelTarget::Band band;
    EXPECT_FALSE (page.getBand ("fl_tw", band));
    EXPECT_EQ (page.hpfSlider.getValue(), 0.0);
    EXPECT_EQ (page.hpfLabel.getText(), u ("HPF: 끔"));
}

TEST_F (XoverPanelTest, ControlsLinkResetAndSelection)
{
    XoverPanel page (engine);
    ASSERT_EQ (page.getSelectedChannel(), "fl_tw");
    // The partner starts with a band of its own at 400 Hz, so a link that copied or cleared bands
    // would be noticed.
    page.importSettings ({ setting ("fr_tw", 0.0f, 24, 0, 0.0f, 24, 0, { { 400.0f, 2.0f, 3.0f } }) });

    // "L/R 연결" mirrors the filters onto the partner, never its PEQ bands.
    EXPECT_TRUE (page.linkButton.isEnabled());
    page.linkButton.triggerClick();
    // triggerClick only posts a message, so the click takes effect once the message loop has run.
    UiTest::pumpUntil ([&] { return page.isLinkOn(); });
    ASSERT_TRUE (page.linkButton.getToggleState());
    // A synchronous notification runs the page's handlers before setValue returns, so these
    // changes need no pumping.
    page.hpfSlider.setValue (2500.0, juce::sendNotificationSync);
    // Item ids are the slope divided by 6: id 8 is 48 dB/oct.
    page.hpfSlopeBox.setSelectedId (8, juce::sendNotificationSync);
    page.addBand();
    EXPECT_EQ (page.hpfLabel.getText(), "HPF: 2500 Hz");
    const auto* pair = page.findSettings ("fr_tw");
    ASSERT_NE (pair, nullptr);
    EXPECT_EQ (pair->hpfHz, 2500.0f);
    EXPECT_EQ (pair->hpfSlope, 48);
    ASSERT_EQ (pair->peqs.size(), 1u);
    EXPECT_EQ (pair->peqs[0].hz, 400.0f);

    // A channel without a partner copies nothing (and cannot link).
    page.selectChannel ("ce_tw");
    EXPECT_FALSE (page.linkButton.isEnabled());

    // "초기화" on a channel at 48 dB/oct Butterworth shows the defaults.
    page.selectChannel ("fl_tw");
    // Item ids are the type plus one, because a ComboBox reserves 0 for no selection: id 2 is type
    // 1, Butterworth.
    page.lpfTypeBox.setSelectedId (2, juce::sendNotificationSync);
    page.lpfSlider.setValue (8000.0, juce::sendNotificationSync);
    EXPECT_EQ (page.lpfLabel.getText(), "LPF: 8000 Hz");
    page.resetButton.triggerClick();
    // The wait may end without the condition being met, so the labels are checked again below.
    UiTest::pumpUntil ([&] { return page.hpfLabel.getText() == u ("HPF: 끔") && page.lpfLabel.getText() == u ("LPF: 끔"); });
    EXPECT_EQ (page.hpfLabel.getText(), u ("HPF: 끔"));
    EXPECT_EQ (page.lpfLabel.getText(), u ("LPF: 끔"));
    for (auto* box : { &page.hpfSlopeBox, &page.lpfSlopeBox })
        EXPECT_EQ (box->getText(), "24 dB/oct");
    for (auto* box : { &page.hpfTypeBox, &page.lpfTypeBox })
        EXPECT_EQ (box->getText(), "Linkwitz-Riley");
    // Reset also removes the band added while linking.
    EXPECT_TRUE (page.findSettings ("fl_tw")->peqs.empty());

    // Enabling channels that exclude the selected one selects the first
    // enabled one in catalogue order; the list shows only those.
    page.setEnabledChannels ({ "sub_r", "fr_mw", "ce_wf" });
    EXPECT_EQ (page.getSelectedChannel(), "ce_wf");
    // The ids were passed in a different order; the visible list follows the catalogue.
    EXPECT_EQ (page.getVisibleChannels(), juce::StringArray ({ "ce_wf", "fr_mw", "sub_r" }));

    // A catalogue change rebuilds the rows and keeps the selection marked.
    page.rebuildChannelButtons();
    EXPECT_EQ (page.getSelectedChannel(), "ce_wf");
    juce::StringArray marked;
    // Collects every marked row, so a second row left marked would fail the comparison as well.
    for (auto* row : page.getRows())
        if (row->getToggleState())
            marked.add (row->getButtonText());
    EXPECT_EQ (marked, juce::StringArray ({ "Ctr Woofer" }));
}

TEST_F (XoverPanelTest, PeqListHeightFollowsTheBandsAndRowsEditThem)
{
    XoverPanel page (engine);
    // Gives the page a real layout; the list heights below depend on it.
    page.setSize (1296, 682);
    EXPECT_FALSE (page.peqList.isVisible());

    page.addBand();
    EXPECT_TRUE (page.peqList.isVisible());
    EXPECT_EQ (page.peqList.getHeight(), 34);
    for (int i = 0; i < 4; ++i)
        page.addBand();
    // Five bands do not get five times the height of one: 86, not 170.
    EXPECT_EQ (page.peqList.getHeight(), 86);
    ASSERT_EQ (page.getPeqRows().size(), 5);

    // A row edits its band; "x" removes it and the list keeps its height
    // until the next layout.
    auto* gain = dynamic_cast<juce::Slider*> (page.getPeqRows()[1]->getChildComponent (2));
    // Child 2 of a row is its gain slider and child 4 its remove button. The casts catch a
    // reordering that puts another kind of control there.
    ASSERT_NE (gain, nullptr);
    gain->setValue (-4.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (page.findSettings ("fl_tw")->peqs[1].gainDb, -4.5f);
    // With both filters off and the other four bands still at their initial gain, the edited band
    // alone accounts for the level here.
    EXPECT_NEAR (page.getResponse()[341], -4.5f, 0.01f);   // bin 341 ≈ 999 Hz

    for (int i = 0; i < 5; ++i)
    {
        // Row 0 is fetched anew each round because removing a band changes the rows. The wait
        // counts down 4, 3, 2, 1, 0, so the next click cannot come before the previous removal is
        // done.
        auto* x = dynamic_cast<juce::Button*> (page.getPeqRows()[0]->getChildComponent (4));
        ASSERT_NE (x, nullptr);
        x->triggerClick();
        UiTest::pumpUntil ([&] { return page.getPeqRows().size() == 4 - i; }, 500);
    }
    EXPECT_TRUE (page.findSettings ("fl_tw")->peqs.empty());
    EXPECT_TRUE (page.peqList.isVisible());
    EXPECT_EQ (page.peqList.getHeight(), 86);
    // Selecting the channel again triggers the layout that hides the now empty list.
    page.selectChannel ("fl_tw");
    EXPECT_FALSE (page.peqList.isVisible());

    // At the smallest sizes nothing gets a negative size.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (30, 20), juce::Point<int> (300, 160) })
    {
        page.setSize (size.x, size.y);
        for (auto* child : page.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
    }
}

TEST_F (XoverPanelTest, RendersTheDemonstrationSettings)
{
    Fonts::installDefault();
    // Declared before the page, so it is destroyed after it, even if a failed ASSERT leaves the
    // test early.
    VYRLookAndFeel lnf;
    XoverPanel page (engine);
    page.setLookAndFeel (&lnf);
    page.setEnabledChannels ({ "fl_tw", "fl_mw", "fr_tw", "fr_mw", "ce_tw", "sub_l" });

    auto demo = [] (const char* id, float hpf, float lpf) { return setting (id, hpf, 24, 0, lpf, 24, 0); };
    auto midwoofer = demo ("fl_mw", 60.0f, 2500.0f);
    midwoofer.peqs = { { 120.0f, -3.0f, 2.0f }, { 450.0f, 2.5f, 1.4f }, { 1200.0f, -4.0f, 3.0f },
                       { 2200.0f, 1.5f, 1.0f }, { 80.0f, 3.0f, 0.7f } };
    page.importSettings ({ demo ("fl_tw", 2500.0f, 0.0f), demo ("fr_tw", 2500.0f, 0.0f), demo ("ce_tw", 2500.0f, 0.0f),
                           midwoofer, demo ("fr_mw", 60.0f, 2500.0f), demo ("sub_l", 0.0f, 70.0f) });
    // Selected before the page is sized, so the layout already accounts for this channel's five
    // bands.
    page.selectChannel ("fl_mw");
    page.setSize (1296, 682);
    EXPECT_EQ (page.peqList.getHeight(), 86);
    EXPECT_EQ (page.getVisibleChannels().size(), 6);
    // The visible rows stack without gaps from the top of the list card.
    int y = 22;
    for (auto* row : page.getRows())
        if (row->isVisible())
        {
            // Converts the row's bounds to page coordinates, whatever component the row sits in.
            // Each visible row must start where the previous one ended; hidden rows take no space.
            EXPECT_EQ (page.getLocalArea (row, row->getLocalBounds()).getY(), y);
            y += row->getHeight();
        }

    // Paints the page into an image without needing a window; scale 1 gives 1296 x 682 pixels.
    auto image = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
    auto dir = juce::File (VYR_TEST_OUTPUT_DIR).getChildFile ("pages");
    dir.createDirectory();
    auto file = dir.getChildFile ("xover.png");
    // FileOutputStream appends to an existing file, so a PNG from an earlier run has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    // Detaches the page before the look-and-feel goes out of scope.
    page.setLookAndFeel (nullptr);
}
