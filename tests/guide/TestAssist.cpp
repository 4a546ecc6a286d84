/*
 * Pins down the assistant from its number texts up to whole lists of findings. Hand-built Contexts
 * go through the complete evaluation or, by way of the run helper, through one named rule, and the
 * resulting ids, severities and Korean texts are compared literally. Rule order is fixed first,
 * because the evaluation tests rely on it to break ties between equal severities. The tests share
 * no fixture; the one piece of global state changed here is the channel catalogue, which the last
 * test saves and puts back.
 */
#include "AssistTestSupport.h"

#include "core/ChannelCatalogue.h"
#include "guide/AssistSpectral.h"

#include <cmath>
#include <limits>

using namespace AssistTest;

namespace
{
const double qnan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
} // namespace

TEST (AssistFormats, NumbersAsTheTextsWriteThem)
{
    EXPECT_EQ (Assist::minusSign, u8 ("\u2212"));
    // Length counts characters, not bytes: the sign takes three bytes in UTF-8 but must decode to
    // a single character.
    EXPECT_EQ (Assist::minusSign.length(), 1);

    struct Case
    {
        const char* format;
        double x;
        // Used by the number, absolute and signed formats only; ms and frequency choose their own
        // precision, so their rows carry 0 here.
        int decimals;
        const char* expected;
    };
    // Halves go to the even neighbour in plain numbers (2.5 gives 2, 3.5 gives 4) and in whole kHz
    // (12500 gives 12), but 62.5 Hz gives 63. The frequency unit and precision follow the value
    // before rounding: 999.6 stays in Hz as 1000, and 9960 keeps its decimal as 10.0 kHz. The
    // integer clamp touches only texts without decimals, so 2^170 with one decimal is written out
    // in full. A negative that rounds to zero loses its sign as a number or in ms, yet keeps it in
    // signedDb.
    const Case cases[] = {
        { "number", 3.14159, 2, "3.14" },
        { "number", -1.5, 1, "\u22121.5" },
        { "number", -0.4, 0, "0" },
        { "number", -0.04, 1, "0.0" },   // a zero has no sign
        { "number", 2.5, 0, "2" },
        { "number", 3.5, 0, "4" },
        { "number", -2.5, 0, "\u22122" },
        { "number", 0.0, 0, "0" },
        { "number", 250.4, 0, "250" },
        { "number", 183.333, 0, "183" },
        { "number", 1.0e12, 0, "2147483647" },  // clamped before the conversion
        { "number", std::ldexp (1.0, 170), 1, "1496577676626844588240573268701473812127674924007424.0" },
        { "number", qnan, 1, "-" },
        { "number", -inf, 0, "-" },
        { "absolute", -0.3333, 2, "0.33" },
        { "absolute", -4.0, 1, "4.0" },
        { "absolute", 4.36, 1, "4.4" },
        { "absolute", inf, 1, "-" },
        { "signedDb", 0.0, 1, "+0.0 dB" },
        { "signedDb", -2.26, 1, "\u22122.3 dB" },
        { "signedDb", 4.0, 0, "+4 dB" },
        { "signedDb", -0.04, 1, "\u22120.0 dB" },
        { "signedDb", qnan, 1, "-" },
        { "signed", -0.3, 1, "\u22120.3" },
        { "signed", 1.5, 1, "+1.5" },
        { "ms", 0.1, 0, "0.10 ms" },
        { "ms", -3.0, 0, "\u22123.00 ms" },
        { "ms", 3.456, 0, "3.46 ms" },
        { "ms", inf, 0, "-" },
        { "ms", -0.004, 0, "0.00 ms" },
        { "frequency", 62.5, 0, "63 Hz" },
        { "frequency", 999.6, 0, "1000 Hz" },
        { "frequency", 1000.0, 0, "1.0 kHz" },
        { "frequency", 2236.0, 0, "2.2 kHz" },
        { "frequency", 9960.0, 0, "10.0 kHz" },
        { "frequency", 12500.0, 0, "12 kHz" },
        { "frequency", 13500.0, 0, "14 kHz" },
        { "frequency", -50.0, 0, "\u221250 Hz" },
        { "frequency", -1.0e12, 0, "\u22122147483647 Hz" },
        { "frequency", qnan, 0, "-" },
        { "frequency", 1.0e300, 0, "2147483647 kHz" },
    };

    for (const auto& c : cases)
    {
        const juce::String format (c.format);
        juce::String got;
        // The last branch takes whatever name is left, so a misspelt format in the table would be
        // run as a frequency.
        if (format == "number")
            got = Assist::formatNumber (c.x, c.decimals);
        else if (format == "absolute")
            got = Assist::formatAbsolute (c.x, c.decimals);
        else if (format == "signedDb")
            got = Assist::formatSignedDb (c.x, c.decimals);
        else if (format == "signed")
            got = Assist::formatSigned (c.x, c.decimals);
        else if (format == "ms")
            got = Assist::formatMs (c.x);
        else
            got = Assist::formatFrequency (c.x);
        EXPECT_EQ (got, u8 (c.expected)) << c.format << " " << c.x << " " << c.decimals;
    }
}

TEST (AssistTable, TwentyEightRulesInEvaluationOrderWithTheirPages)
{
    // The order matters beyond this test: findings of equal severity are listed in table order, so
    // moving a rule changes what the user sees first.
    const char* ids[] = { "device_closed", "xover_unset", "not_measured", "target_unset", "mic_curve", "mic_spl",
                          "noise_high", "overload", "polarity_inverted", "polarity_uncertain", "low_snr",
                          "quality_ok", "reference_channel", "loopback_needed", "lr_arrival", "sub_late", "delay_outlier",
                          "xover_polarity", "narrow_dip", "broad_peak", "broad_dip", "lr_level", "reverb_long",
                          "reverb_lf", "clarity_low", "thd_high", "rubbuzz", "distortion_floor" };
    const auto& table = Assist::rules();
    // Stops here on a different size, since the loop below indexes ids by the table's length.
    ASSERT_EQ (table.size(), 28u);
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_STREQ (table[i].first, ids[i]);
    // Comparing addresses shows that both calls return the same table object rather than an equal
    // copy.
    EXPECT_EQ (&table, &Assist::rules()); // built once
}

TEST (AssistTable, MakeItemMovesTheEvidenceAndDecodesTheLabel)
{
    // A named vector, so that its state can be looked at after the call.
    std::vector<Assist::Evidence> lines { { "a", true }, { "b", false } };
    // Title and detail are passed already decoded, while the action label goes in as a raw UTF-8
    // literal and makeItem has to decode it.
    const auto item = Assist::makeItem ("x_rule", 3, u8 ("제목"), u8 ("설명"), std::move (lines), "다시 측정", "sweep");
    EXPECT_TRUE (lines.empty());
    EXPECT_EQ (item.id, "x_rule");
    EXPECT_EQ (item.severity, 3);
    EXPECT_EQ (item.title, u8 ("제목"));
    EXPECT_EQ (item.detail, u8 ("설명"));
    ASSERT_EQ (item.evidence.size(), 2u);
    EXPECT_TRUE (item.evidence[0].warn);
    EXPECT_EQ (item.actionLabel, u8 ("다시 측정"));
    EXPECT_EQ (item.actionPanel, "sweep");
}

TEST (AssistEvaluate, SortsBySeverityAndKeepsTableAndSessionOrder)
{
    // No device and a clipped measurement: both severity 9, table order.
    {
        // A default Context counts as having no open device, which is what brings up
        // device_closed.
        AutoFlow::Context c;
        auto m = channel ("fl_tw");
        m.clipped = true;
        c.session.channels.push_back (m);
        const auto items = Assist::evaluate (c);
        ASSERT_GE (items.size(), 2u);
        EXPECT_EQ (items[0].id, "device_closed");
        EXPECT_EQ (items[1].id, "overload");
    }

    // A channel without a crossover and two inverted channels: xover_unset
    // first, then the two inversions in session order, all severity 8.
    {
        // Starts from an open device, otherwise device_closed with its severity of 9 would take
        // the first place.
        auto c = openContext();
        c.enabledChannels = 2;
        // One crossover for two enabled channels leaves one channel without, enough for
        // xover_unset.
        c.crossoverChannels = 1;
        // Right before left on purpose: sorting by id or by side would swap the two titles checked
        // below.
        for (const char* id : { "fr_wf", "fl_wf" })
        {
            auto m = channel (id);
            m.polarityPositive = false;
            c.session.channels.push_back (m);
        }
        const auto items = Assist::evaluate (c);
        ASSERT_GE (items.size(), 3u);
        EXPECT_EQ (items[0].id, "xover_unset");
        EXPECT_EQ (items[1].id, "polarity_inverted");
        EXPECT_EQ (items[1].title, u8 ("프론트 우측 우퍼 극성이 반대예요"));
        EXPECT_EQ (items[2].title, u8 ("프론트 좌측 우퍼 극성이 반대예요"));
        // Starts at 1 because each item is compared with the one before it; equal severities are
        // allowed.
        for (size_t i = 1; i < items.size(); ++i)
            EXPECT_LE (items[i].severity, items[i - 1].severity);
    }

    // Calibrated noise of 55 dB SPL sits among the severity-2 items, after
    // not_measured (table order); 65 dB SPL among the severity-4 items.
    for (const auto& [noise, severity] : { std::pair { 55.0f, 2 }, std::pair { 65.0f, 4 } })
    {
        auto c = openContext();
        c.micCalibrated = true;
        c.noiseDb = noise;
        // Three channels are enabled and only one is in the session, so not_measured has something
        // to report.
        c.enabledChannels = 3;
        c.crossoverChannels = 3;
        auto uncertain = channel ("fl_tw", 1.0f, 8.0f);
        uncertain.polarityCertain = false;
        c.session.channels.push_back (uncertain);
        // The microphone curve and the target are filled in so that their setup rules stay quiet
        // and the whole id list can be compared.
        c.micCurveLoaded = true;
        c.targetFreqs = { 20.0f, 20000.0f };
        c.targetDb = { 0.0f, 0.0f };

        const auto items = Assist::evaluate (c);
        // At 55 dB the noise ties with not_measured at severity 2 and comes after it, both below
        // polarity_uncertain. At 65 dB it rises to 4 and leads the list, although not_measured
        // stands earlier in the table.
        const auto ids = idsOf (items);
        if (severity == 2)
            EXPECT_EQ (ids, (std::vector<juce::String> { "polarity_uncertain", "not_measured", "noise_high" }));
        else
            EXPECT_EQ (ids, (std::vector<juce::String> { "noise_high", "polarity_uncertain", "not_measured" }));
        for (const auto& item : items)
        {
            if (item.id == "noise_high")
            {
                EXPECT_EQ (item.severity, severity);
            }
        }
    }
}

TEST (AssistEvaluate, AnEmptyContextGivesOnlyDeviceClosed)
{
    const auto items = Assist::evaluate (AutoFlow::Context {});
    // Exactly one item: with no channels enabled or measured, the remaining rules must stay silent
    // instead of listing everything that is absent.
    ASSERT_EQ (items.size(), 1u);
    expectItem (items[0], "device_closed", 9, "오디오 장치가 열려 있지 않아요", {}, "장치 화면 열기", "device",
                "장치 화면에서 출력 장치와 마이크 입력을 고르면 측정을 시작할 수 있어요.");
}

// Everything the rules can say at once, on a Context full of problems, and
// the same with values that are no numbers (as a damaged session file may
// hold): no ASCII hyphen anywhere, neither as a minus nor as the "-" of a
// broken number, and no "nan" or "inf".
TEST (AssistEvaluate, NoAsciiMinusAndNoBrokenNumbersInAnyText)
{
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    const float finf = std::numeric_limits<float>::infinity();

    // Both variants share one build, so they differ only in the fields that switch to NaN or
    // infinity.
    auto build = [&] (bool broken)
    {
        AutoFlow::Context c;
        c.enabledChannels = 8;
        c.crossoverChannels = 2;
        c.micCalibrated = true;
        c.noiseDb = broken ? finf : 63.0f;
        c.targetFreqs = { 20.0f, 1000.0f, 20000.0f };
        c.targetDb = { 0.0f, 0.0f, -6.0f };
        // Only fl_wf gets a band of its own; the other channels depend on the catalogue defaults.
        c.crossovers["fl_wf"] = { 50.0f, 2000.0f, 24, 24, 0, 0 };

        const char* ids[] = { "fl_wf", "fl_tw", "fr_wf", "fr_tw", "sub_l", "rl_wf", "rr_wf" };
        float delay = 1.0f;
        for (const char* id : ids)
        {
            auto m = channel (id, delay, 12.0f);
            // Arrivals run 1.0, 3.7, 6.4 ms and so on, which puts the two front woofers 5.4 ms
            // apart. The fourth and fifth values are replaced further down.
            delay += 2.7f;
            m.sampleRate = broken ? qnan : 48000.0;
            m.magDb.resize (8193);
            for (size_t k = 0; k < m.magDb.size(); ++k)
            {
                // Bins are about 2.93 Hz apart and end at 24 kHz. Bin 0 is raised to 1 Hz, because
                // the logarithm of zero would spoil the curve.
                const double hz = std::max (1.0, (double) k * 24000.0 / 8192.0);
                // Each term is a bell curve over octaves on a level of -20 dB: a broad rise to
                // about -12 dB at 300 Hz, a narrow notch to about -32 dB at 900 Hz and a broad
                // hole to about -29 dB at 3 kHz.
                m.magDb[k] = (float) (-20.0 + 8.0 * std::exp (-std::pow (std::log2 (hz / 300.0) / 0.4, 2.0))
                                      - 12.0 * std::exp (-std::pow (std::log2 (hz / 900.0) / 0.05, 2.0))
                                      - 9.0 * std::exp (-std::pow (std::log2 (hz / 3000.0) / 0.6, 2.0)));
            }
            c.session.channels.push_back (m);
        }
        c.session.channels[0].polarityPositive = false;
        c.session.channels[1].clipped = true;
        c.session.channels[2].polarityCertain = false;
        // Negative on purpose, like the -1.5 ms arrival and the C50 of -2.5 dB in the plain
        // variant: a text that printed such a value with an ASCII minus would be caught.
        c.session.channels[2].snrDb = -3.0f;
        c.session.channels[3].delayMs = broken ? finf : -1.5f;
        c.session.channels[4].delayMs = broken ? fnan : 30.0f;
        // A single bad bin near 586 Hz in an otherwise ordinary curve, either NaN or an extreme
        // -200 dB.
        c.session.channels[5].magDb[200] = broken ? fnan : -200.0f;

        c.session.acoustics.valid = true;
        c.session.acoustics.t20Ms = broken ? finf : 320.0f;
        c.session.acoustics.c50Db = broken ? -finf : -2.5f;
        c.session.acoustics.bandCentres = { broken ? -finf : 63.0f, 125.0f, 500.0f, 1000.0f, 2000.0f };
        c.session.acoustics.bandT20Ms = { broken ? finf : 500.0f, 400.0f, 150.0f, 100.0f, broken ? fnan : 90.0f };
        auto& d = c.session.distortion;
        d.valid = true;
        d.worstThdPct = broken ? finf : 5.0f;
        d.worstThdHz = broken ? fnan : 63.0f;
        d.worstRubPct = 2.0f;
        d.worstRubHz = broken ? -finf : 4100.0f;
        d.noiseFloorPct = broken ? fnan : 1.5f;
        return c;
    };

    for (bool broken : { false, true })
    {
        SCOPED_TRACE (broken ? "broken numbers" : "plain numbers");
        const auto items = Assist::evaluate (build (broken));
        // A lower bound keeps the text checks from passing on an almost empty list. The broken
        // variant asks for fewer items, as rules may stay silent about values they cannot use.
        EXPECT_GE (items.size(), broken ? 8u : 18u);

        for (const auto& item : items)
        {
            // Gathers the title, detail, label and evidence texts; item.id and actionPanel are not
            // searched.
            juce::StringArray texts { item.title, item.detail, item.actionLabel };
            for (const auto& e : item.evidence)
                texts.add (e.text);
            for (const auto& t : texts)
            {
                // A plain substring search that ignores case, so an ordinary word such as "info"
                // in a text would fail here too.
                EXPECT_FALSE (t.containsIgnoreCase ("nan") || t.containsIgnoreCase ("inf")) << t;
                // No hyphen at all: neither as a minus nor as the "-" of a
                // number that is none (the model name UMIK-1 aside).
                EXPECT_FALSE (t.replace ("UMIK-1", "").containsChar ('-')) << item.id << ": " << t;
            }
        }
    }
}

TEST (AssistChannels, MeasuredLookupsAndPairs)
{
    ChannelMeasurement irOnly;
    irOnly.id = "a";
    irOnly.ir = { 1.0f };
    ChannelMeasurement nothing;
    nothing.id = "b";
    ChannelMeasurement curveOnly;
    curveOnly.id = "c";
    curveOnly.magDb = { -3.0f };
    AutoFlow::Context c;
    // Two records share the id c: one has only a curve, the other only an arrival time.
    c.session.channels = { irOnly, nothing, curveOnly, channel ("c", 2.0f) };
    const auto& listed = c.session.channels;
    EXPECT_TRUE (Assist::isMeasured (c, listed[0]));
    EXPECT_FALSE (Assist::isMeasured (c, listed[1]));
    EXPECT_TRUE (Assist::isMeasured (c, listed[2]));
    // The record passed in need not belong to the session; an arrival time alone makes it
    // measured.
    EXPECT_TRUE (Assist::isMeasured (c, channel ("d", 0.1f)));
    // Records are counted, not ids: a and both entries of c make 3.
    EXPECT_EQ (Assist::countMeasuredChannels (c), 3);

    // Lists kept where the time-alignment page keeps them count as the
    // channel's own; a copy of the context still finds them.
    AutoFlow::Context kept;
    kept.session.channels = c.session.channels;
    // The fourth record still has its 2 ms arrival, so it stays measured without any list.
    for (auto& m : kept.session.channels)
        m.ir.clear(), m.magDb.clear();
    // One entry per session channel in the same order, impulse response first and magnitudes
    // second. These are pointers into irOnly and curveOnly, which must outlive kept and its copy.
    kept.sessionLists = { { &irOnly.ir, nullptr }, {}, { nullptr, &curveOnly.magDb }, {} };
    // The copied channels live at new addresses, so the lookup must work from the copy's own
    // records and still reach the same lists.
    const auto copy = kept;
    EXPECT_TRUE (Assist::isMeasured (copy, copy.session.channels[0]));
    EXPECT_FALSE (Assist::isMeasured (copy, copy.session.channels[1]));
    EXPECT_TRUE (Assist::isMeasured (copy, copy.session.channels[2]));
    EXPECT_EQ (Assist::countMeasuredChannels (copy), 3);
    EXPECT_EQ (magnitudeOf (copy, copy.session.channels[2]), curveOnly.magDb);
    // With duplicate ids the first record wins, index 2 and not 3.
    EXPECT_EQ (Assist::findMeasurement (c, "c"), &c.session.channels[2]);
    // Ids are matched with their case, unlike the sub test below.
    EXPECT_EQ (Assist::findMeasurement (c, "C"), nullptr);

    ASSERT_NE (Assist::findChannelDef ("sub_l"), nullptr);
    EXPECT_EQ (Assist::findChannelDef ("sub_l")->driverType, 4);
    EXPECT_EQ (Assist::findChannelDef ("nope"), nullptr);

    EXPECT_TRUE (Assist::isSubChannel ("sub_c"));
    EXPECT_TRUE (Assist::isSubChannel ("SUB_REAR"));
    // The match ignores case and is not tied to the start of the id.
    EXPECT_TRUE (Assist::isSubChannel ("my_Sub"));
    EXPECT_FALSE (Assist::isSubChannel ("fl_wf"));
    EXPECT_FALSE (Assist::isSubChannel ("door"));

    // Pairs come from the left channel, the first partner measurement wins;
    // a left channel without a measured partner gives none.
    AutoFlow::Context p;
    // fl_tw at index 1 pairs with the earlier fr_tw at index 0 and ignores the one at index 2.
    // fl_wf has no right partner and drops out. sub_l at 5 finds sub_r at 4.
    p.session.channels = { channel ("fr_tw"), channel ("fl_tw"), channel ("fr_tw", 3.0f), channel ("fl_wf"),
                           channel ("sub_r"), channel ("sub_l") };
    const auto pairs = Assist::leftRightPairs (p);
    // Pairs are returned left first, in the session order of their left channels, even where the
    // right one was recorded earlier.
    ASSERT_EQ (pairs.size(), 2u);
    EXPECT_EQ (pairs[0].first, &p.session.channels[1]);
    EXPECT_EQ (pairs[0].second, &p.session.channels[0]);
    EXPECT_EQ (pairs[1].first, &p.session.channels[5]);
    EXPECT_EQ (pairs[1].second, &p.session.channels[4]);

    // The crossover page's band wins over the catalogue default.
    AutoFlow::Context b;
    b.crossovers["fl_wf"] = { 80.0f, 1500.0f, 12, 24, 1, 0 };
    const auto set = Assist::channelBand (b, channel ("fl_wf"));
    EXPECT_EQ (set.hpfHz, 80.0f);
    EXPECT_EQ (set.lpfHz, 1500.0f);
    EXPECT_EQ (set.hpfSlope, 12);
    // fr_tw has no entry in b.crossovers, so these numbers come from the catalogue.
    const auto tweeter = Assist::channelBand (b, channel ("fr_tw"));
    EXPECT_EQ (tweeter.hpfHz, 2500.0f);
    EXPECT_EQ (tweeter.lpfHz, 0.0f);
    // An id known to neither source gives 0 for both edges instead of failing.
    const auto unknown = Assist::channelBand (b, channel ("door"));
    EXPECT_EQ (unknown.hpfHz, 0.0f);
    EXPECT_EQ (unknown.lpfHz, 0.0f);
}

// Display names: the fixed label of a standard id wins over a user-edited
// name; other ids show the given name, else the catalogue's, else the id.
TEST (AssistChannels, FindingsShowDisplayNames)
{
    auto& catalogue = ChannelCatalogue::instance();
    // A full copy, because the catalogue is one shared instance and an added door_l would
    // otherwise remain for the tests that follow in this process.
    const auto saved = catalogue.channels;
    ChannelDef door;
    door.id = "door_l";
    door.name = u8 ("도어 좌");
    door.driverType = 2;
    door.side = 0;
    catalogue.channels.push_back (door);

    auto c = openContext();
    // One id for each way to a name: fl_tw has a fixed label, door_l is in the catalogue only
    // through this test, and the last two are in neither group.
    for (const char* id : { "fl_tw", "door_l", "plain", "named" })
    {
        auto m = channel (id);
        m.polarityPositive = false;
        // fl_tw gets the user's name as well, so the first title below proves that the fixed label
        // overrides it.
        m.name = juce::String (id) == "plain" ? juce::String() : u8 ("사용자 이름");
        c.session.channels.push_back (m);
    }
    const auto items = run ("polarity_inverted", c);
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].title, u8 ("프론트 좌측 트위터 극성이 반대예요"));
    EXPECT_EQ (items[1].title, u8 ("사용자 이름 극성이 반대예요"));
    EXPECT_EQ (items[2].title, u8 ("plain 극성이 반대예요"));
    EXPECT_EQ (items[3].title, u8 ("사용자 이름 극성이 반대예요"));

    // Without its given name door_l falls back to the catalogue entry added above, not to its id.
    c.session.channels[1].name = {};
    EXPECT_EQ (run ("polarity_inverted", c)[1].title, u8 ("도어 좌 극성이 반대예요"));

    catalogue.channels = saved;
}
