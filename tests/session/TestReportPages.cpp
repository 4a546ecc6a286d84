/*
 * Checks the printed report from its plan to its pixels. planReportLayout splits the channel table
 * over result pages and decides whether the memo stays there; buildDspSheet takes that decision as
 * a flag and yields blocks, which paginateReportBlocks gathers into pages. reportPageCount adds up
 * result, sheet and chart pages, and paintReportPage draws one page of that sequence, into a
 * picture or for writePdf. Many expectations are sums of heights in points on a page of 595 × 842,
 * so a changed header, row or margin moves the page breaks here.
 */
#include <gtest/gtest.h>

#include "SessionFixtures.h"
#include "core/EngineFilters.h"
#include "session/DspSheet.h"
#include "session/PdfWriter.h"
#include "session/ReportPages.h"
#include "session/ReportText.h"
#include "widgets/VYRLookAndFeel.h"

using namespace SessionFixtures;

namespace
{
/** Every test measures and draws text with the program's Korean fonts. */
class ReportPages : public ::testing::Test
{
protected:
    void SetUp() override    { juce::LookAndFeel::setDefaultLookAndFeel (&lnf); }
    // The default is cleared while lnf, a member of the fixture, still exists.
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    VYRLookAndFeel lnf;
};

// Delays rise by step, so with a positive step the last channel is the latest. The fixed date
// keeps painted pages independent of the clock.
Session::Data withChannels (int n, float step = 0.1f)
{
    Session::Data d;
    d.createdAt = "2025-03-01T14:05:09";
    // The id's characters belong to a temporary string, which lives until the end of the push_back
    // statement.
    for (int i = 0; i < n; ++i)
        d.channels.push_back (channel (("c" + juce::String (i)).toRawUTF8(), "채널", 0xffffffff, step * (float) i));
    return d;
}

/** A row's cells as one text, so a failure prints them readably. */
juce::String row (std::initializer_list<juce::String> items)
{
    juce::StringArray a;
    for (auto& item : items)
        a.add (item);
    return a.joinIntoString ("|");
}

// Builds 31 bands at 0 dB except those listed. The number in a pair is a position counted from 0,
// not a frequency, and must stay below 31.
std::vector<float> bandGains (std::initializer_list<std::pair<int, float>> bands)
{
    std::vector<float> g (31, 0.0f);
    for (auto [i, v] : bands)
        g[(size_t) i] = v;
    return g;
}

ReportCharts charts (int n)
{
    ReportCharts list;
    for (int i = 0; i < n; ++i)
        list.emplace_back ("Chart " + juce::String (i + 1), testPicture (1230, 700, 0xff1592c8));
    return list;
}

juce::Image paint (const Session::Data& d, const ReportCharts& c, int page)
{
    // 595 × 842 points at 36 per inch are 297.5 × 421 pixels, rounded up.
    juce::Image image (juce::Image::RGB, 298, 421, true);
    juce::Graphics g (image);
    paintReportPage (g, d, c, page, 36.0f);
    return image;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // The loops follow the size of a, so both pictures must be equally large.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST_F (ReportPages, ChannelTableSplitsOverResultPages)
{
    // Rows of 16 points from the table's top (header bottom + 56) down to 738.
    struct Case { int channels; bool calibrationFile; std::vector<std::pair<int, int>> chunks; };
    // A chunk is the first row and the number of rows. With the table's top at 215, 32 rows end at
    // 215 + 512 = 727, and a 33rd would end at 743, past 738. Pages after the first hold 39: 120 =
    // 32 + 39 + 39 + 10. A calibration file costs the first page one row.
    const Case cases[] = {
        { 10, false, { { 0, 10 } } },
        { 32, false, { { 0, 32 } } },
        { 33, false, { { 0, 32 }, { 32, 1 } } },
        { 40, false, { { 0, 32 }, { 32, 8 } } },
        { 40, true,  { { 0, 31 }, { 31, 9 } } },
        { 120, false, { { 0, 32 }, { 32, 39 }, { 71, 39 }, { 110, 10 } } },
    };
    for (const auto& c : cases)
    {
        auto d = withChannels (c.channels);
        if (c.calibrationFile)
            d.micCalFile = "mic.txt";
        const auto layout = planReportLayout (d);
        EXPECT_EQ (layout.chunks, c.chunks) << c.channels;
        EXPECT_TRUE (layout.memoOnResultPages);
    }

    // Page 2 of 40 channels: "(계속)" and rows 33 … 40, delays against the latest of all 40.
    {
        auto forty = withChannels (40);
        for (size_t i = 0; i < forty.channels.size(); ++i)
            forty.channels[i].name = utf8 ("채널 ") + juce::String ((int) i + 1);
        const auto images = renderReportImages (forty, {});
        ASSERT_GE (images.size(), 2u);
        juce::FileOutputStream png (outputDir().getChildFile ("report-40-channels-page2.png"));
        // JUCE opens an existing file at its end, so rewinding and truncating replace the old
        // picture instead of appending to it.
        png.setPosition (0);
        png.truncate();
        juce::PNGImageFormat().writeImageToStream (images[1], png);
    }

    // 10 channels: the note and both summaries fit under the table (215 + 160 + 142 + 33).
    auto ten = withChannels (10);
    ten.distortion.valid = true;
    ten.acoustics.valid = true;
    ten.acoustics.bandCentres = { 125.0f, 250.0f };
    auto layout = planReportLayout (ten);
    EXPECT_EQ (layout.notePage, 0);
    EXPECT_EQ (layout.resultPages, 1);

    // 32 channels fill the first page: the note and summaries get a page of their own.
    auto full = withChannels (32);
    full.distortion.valid = true;
    layout = planReportLayout (full);
    EXPECT_EQ (layout.notePage, 1);
    EXPECT_EQ (layout.resultPages, 2);
    EXPECT_EQ (reportPageCount (full, {}), 2 + 1);   // and the DSP sheet
}

TEST_F (ReportPages, MemoPlacement)
{
    Session::Data d;
    d.notes = "short memo";
    EXPECT_TRUE (planReportLayout (d).memoOnResultPages);

    // Without channels: header 159 + 71 (distortion) + 103 (acoustics) + memo ≤ 796.
    juce::String lines;
    for (int i = 0; i < 60; ++i)
        lines << "line " << i << "\n";
    d.notes = lines;
    // The memo's expected height: the measured text with 15 % added, plus 47 points.
    const float memo = measureReportParagraph (lines, 8.6f) * 1.15f + 47.0f;
    // Guards the case itself: if this memo did fit, the next check would test nothing.
    ASSERT_GT (159.0f + memo, 796.0f);
    EXPECT_FALSE (planReportLayout (d).memoOnResultPages);

    // A memo that fits alone but not beside both summaries goes to the sheet.
    juce::String some;
    int n = 0;
    // Stops at the first line too many beside both summaries. Without them there are 71 + 103 =
    // 174 points more, so the same memo still fits alone.
    while (159.0f + measureReportParagraph (some, 8.6f) * 1.15f + 47.0f + 103.0f <= 796.0f - 71.0f)
        some << "line " << n++ << "\n";
    d.notes = some;
    EXPECT_TRUE (planReportLayout (d).memoOnResultPages);
    d.distortion.valid = true;
    d.acoustics.valid = true;
    EXPECT_FALSE (planReportLayout (d).memoOnResultPages);

    // The sheet then opens with the memo, one block per line, and holds nothing else.
    const auto sheet = buildDspSheet (d, false);
    ASSERT_GE (sheet.size(), 2u);
    EXPECT_EQ (sheet[0].cells[0], utf8 ("메모"));
    // The text ends with a line break, which must not add an empty block after the n lines.
    EXPECT_EQ ((int) sheet.size(), 1 + n);
    for (size_t i = 1; i < sheet.size(); ++i)
    {
        EXPECT_EQ (sheet[i].kind, ReportBlock::memoLine);
        // Memo lines may part at any page break, unlike titles and header rows, which hold on to
        // what follows.
        EXPECT_FALSE (sheet[i].keepWithNext);
        EXPECT_GE (sheet[i].height, 8.6f * 1.45f);
    }
    // With true the memo counts as placed on the result pages, and without channels or EQ nothing
    // is left for a sheet.
    EXPECT_TRUE (buildDspSheet (d, true).empty());
}

TEST_F (ReportPages, PageCountAndChartPictures)
{
    Session::Data empty;
    EXPECT_EQ (reportPageCount (empty, {}), 1);
    EXPECT_EQ (reportPageCount (empty, charts (1)), 2);
    // Charts go two to a page, so 7 of them need 4 pages, the last half filled.
    EXPECT_EQ (reportPageCount (empty, charts (7)), 1 + 4);

    struct Case { int w, h; juce::Rectangle<float> expected; };
    // Pictures are fitted into 503 × 334 points with their proportions kept. 4000 × 1000 is bound
    // by the width; 500 × 1000 is bound by the height, so it is 334 / 2 = 167 wide and moved right
    // by (503 − 167) / 2 = 168.
    const Case cases[] = {
        { 4000, 1000, { 46.0f, 66.0f, 503.0f, 125.75f } },
        { 500, 1000,  { 46.0f + 168.0f, 66.0f, 167.0f, 334.0f } },
        { 1230, 700,  { 46.0f, 66.0f, 503.0f, 503.0f * 700.0f / 1230.0f } },
    };
    for (const auto& c : cases)
    {
        const auto r = reportChartBounds (c.w, c.h);
        EXPECT_NEAR (r.getX(), c.expected.getX(), 1e-3f);
        EXPECT_NEAR (r.getY(), c.expected.getY(), 1e-3f);
        EXPECT_NEAR (r.getWidth(), c.expected.getWidth(), 1e-3f);
        EXPECT_NEAR (r.getHeight(), c.expected.getHeight(), 1e-3f);
    }
}

TEST_F (ReportPages, PageIndexIsClamped)
{
    auto d = withChannels (3);
    const auto c = charts (3);
    const int n = reportPageCount (d, c);
    ASSERT_EQ (n, 1 + 1 + 2);   // result page, sheet, two chart pages
    EXPECT_TRUE (samePixels (paint (d, c, -1), paint (d, c, 0)));
    EXPECT_TRUE (samePixels (paint (d, c, n), paint (d, c, n - 1)));
    EXPECT_TRUE (samePixels (paint (d, c, 99), paint (d, c, n - 1)));
    // Shows that neighbouring pages do differ, here two charts against one; if paint left every
    // page blank, the equalities above would hold as well.
    EXPECT_FALSE (samePixels (paint (d, c, n - 2), paint (d, c, n - 1)));
}

TEST_F (ReportPages, TextFormats)
{
    // Seconds and zone are cut off without converting the time. A text without a complete hour and
    // minute comes back as it is.
    EXPECT_EQ (formatReportDate ("2025-03-01T14:05:09.120+09:00"), "2025-03-01 14:05");
    EXPECT_EQ (formatReportDate ("2025-03-01"), "2025-03-01");
    EXPECT_EQ (formatReportDate ("2025-03-01T14:0"), "2025-03-01T14:0");
    EXPECT_EQ (formatReportDate ("yesterday"), "yesterday");
    // An empty date gives the current time. The minute may turn between the two calls, so any text
    // of 16 characters, the length of such a date, is accepted too.
    const auto now = formatReportDate ({});
    EXPECT_TRUE (now == juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M")
                 || now.length() == 16) << now;

    // From 1000 Hz on the value is divided by 1000 and trailing zeros are dropped: 1250 gives
    // 1.25k, 10000 gives 10k.
    const std::pair<float, const char*> bands[] = {
        { 20.0f, "20" }, { 31.5f, "31.5" }, { 630.0f, "630" }, { 1000.0f, "1k" }, { 1250.0f, "1.25k" },
        { 3150.0f, "3.15k" }, { 10000.0f, "10k" }, { 12500.0f, "12.5k" }, { 20000.0f, "20k" },
    };
    for (auto [hz, text] : bands)
        EXPECT_EQ (formatBandFrequency (hz), text) << hz;
    // Every centre of the graphic equaliser has a short text.
    for (float hz : eqBandFrequencies (31))
        EXPECT_LE (formatBandFrequency (hz).length(), 5) << hz;

    ChannelMeasurement c;
    EXPECT_EQ (polarityText (c), utf8 ("정상"));
    EXPECT_EQ (polarityColour (c), 0xff1e7b37u);
    c.polarityPositive = false;
    EXPECT_EQ (polarityText (c), utf8 ("역상"));
    EXPECT_EQ (polarityColour (c), 0xffb23a2fu);
    // polarityPositive is still false here, so this shows that uncertainty wins over the sign.
    c.polarityCertain = false;
    EXPECT_EQ (polarityText (c), utf8 ("판정 불가"));
    EXPECT_EQ (polarityColour (c), 0xff8a6100u);
}

TEST_F (ReportPages, DspSheetChannelTable)
{
    Session::Data d;
    // The latest delay, 3 ms, is the reference and the others get the difference: 3 − 2 = 1 ms and
    // 3 − 1 = 2 ms. At 34.3 cm per ms that makes 34.3 and 68.6 cm.
    d.channels.push_back (channel ("a", "좌 트위터", 0, 2.0f));
    d.channels.push_back (channel ("b", "우 트위터", 0, 3.0f));
    d.channels.push_back (channel ("c", "센터", 0, 1.0f));
    d.channels[2].polarityCertain = false;
    // Band 3 is not active and gets no column, so 31.5 Hz is followed directly by 50 Hz and the
    // table counts two bands.
    d.corrections.liveEq.push_back ({ "c", bandGains ({ { 2, 0.05f }, { 3, -0.049f }, { 4, -2.0f } }) });

    const auto sheet = buildDspSheet (d, true);
    ASSERT_GE (sheet.size(), 6u);
    EXPECT_EQ (sheet[0].cells[0], utf8 ("DSP 입력 시트"));
    EXPECT_EQ (sheet[1].kind, ReportBlock::paragraph);
    EXPECT_TRUE (sheet[1].keepWithNext);
    EXPECT_EQ (sheet[2].kind, ReportBlock::headerRow);
    EXPECT_EQ (sheet[2].cells.joinIntoString ("|"), row ({ utf8 ("채널"), utf8 ("추가할 지연"), utf8 ("거리 환산"),
                                                    utf8 ("극성 반전"), utf8 ("EQ 밴드") }));

    EXPECT_EQ (sheet[3].cells.joinIntoString ("|"), row ({ utf8 ("좌 트위터"), "+1.00 ms", "34.3 cm", utf8 ("아니오"), utf8 ("없음") }));
    EXPECT_EQ (sheet[4].cells.joinIntoString ("|"), row ({ utf8 ("우 트위터"), utf8 ("0 (기준)"), "0.0 cm", utf8 ("아니오"), utf8 ("없음") }));
    EXPECT_EQ (sheet[5].cells.joinIntoString ("|"), row ({ utf8 ("센터"), "+2.00 ms", "68.6 cm", utf8 ("확인 필요"), utf8 ("2개") }));
    EXPECT_EQ (sheet[5].colours[3], 0xff8a6100u);
    EXPECT_EQ (sheet[5].height, 16.0f);

    // The centre's section: 0.05 dB is active ("+0.1"), -0.049 dB is not.
    ASSERT_EQ (sheet.size(), 9u);
    EXPECT_EQ (sheet[6].cells[0], utf8 ("센터 — EQ"));
    EXPECT_EQ (sheet[7].cells.joinIntoString ("|"), row ({ "Hz", "31.5", "50" }));
    EXPECT_EQ (sheet[8].cells.joinIntoString ("|"), row ({ "dB", "+0.1", "-2.0" }));
    // The label column takes 0.12 of the width and a band 0.11, so a full run of 8 bands gives
    // 0.12 + 8 · 0.11 = 1.
    EXPECT_EQ (sheet[8].widths, std::vector<float> ({ 0.12f, 0.11f, 0.11f }));
    EXPECT_TRUE (sheet[8].colours.empty());

    // Without any channel and live EQ, and without a memo, there is no sheet.
    EXPECT_TRUE (buildDspSheet (Session::Data(), true).empty());
}

TEST_F (ReportPages, DelaysToAddComeOnlyFromDelaysCorrectedAlike)
{
    // The DSP sheet: the woofer corrected otherwise gives no value to enter.
    const auto d = mixedLatencySession();
    const auto sheet = buildDspSheet (d, true);
    ASSERT_GE (sheet.size(), 6u);
    // The tweeters lie at 5.00 and 3.50 ms, so the right one gets 1.50 ms, and 1.5 · 34.3 = 51.45
    // cm is written as 51.5. The woofer has the largest delay but is not taken as the reference.
    EXPECT_EQ (sheet[3].cells.joinIntoString ("|"), row ({ utf8 ("좌 트위터"), utf8 ("0 (기준)"), "0.0 cm", utf8 ("아니오"), utf8 ("없음") }));
    EXPECT_EQ (sheet[4].cells.joinIntoString ("|"), row ({ utf8 ("좌 우퍼"), utf8 ("재측정 필요"), "-", utf8 ("아니오"), utf8 ("없음") }));
    EXPECT_EQ (sheet[4].colours[1], 0xff8a6100u);
    EXPECT_EQ (sheet[5].cells.joinIntoString ("|"), row ({ utf8 ("우 트위터"), "+1.50 ms", "51.5 cm", utf8 ("아니오"), utf8 ("없음") }));

    // The result table's cells.
    const auto toAdd = delaysToAdd (d.channels);
    ASSERT_EQ (toAdd.size(), 3u);
    // The result table words the reference as "기준 (0)", while the sheet writes "0 (기준)".
    EXPECT_EQ (ReportText::delayToAdd (toAdd[0]), utf8 ("기준 (0)"));
    EXPECT_EQ (ReportText::delayToAdd (toAdd[1]), utf8 ("재측정 필요"));
    EXPECT_EQ (ReportText::delayToAdd (toAdd[2]), "+1.50 ms");
    EXPECT_EQ (ReportText::delayToAddColour (toAdd[1], 0xff1d1d1fu), 0xff8a6100u);

    // Switched-off channels are listed as such, in grey, and are nobody's
    // reference: the right tweeter becomes the latest.
    auto off = d;
    off.channels[0].switchedOff = off.channels[1].switchedOff = true;
    const auto offAdd = delaysToAdd (off.channels);
    EXPECT_EQ (ReportText::delayToAdd (offAdd[0]), utf8 ("채널 꺼짐"));
    EXPECT_EQ (ReportText::delayToAdd (offAdd[1]), utf8 ("채널 꺼짐"));
    EXPECT_EQ (ReportText::delayToAddColour (offAdd[0], 0xff1d1d1fu), 0xff86868bu);
    EXPECT_EQ (ReportText::delayToAdd (offAdd[2]), utf8 ("기준 (0)"));

    // Nor is their polarity written beside "채널 꺼짐": nothing is to be set
    // on a channel that does not play.
    const auto offSheet = buildDspSheet (off, true);
    ASSERT_GE (offSheet.size(), 6u);
    // Channel rows start at block 3, after title, paragraph and header row. The polarity is cell 4
    // in the result table but cell 3 in the sheet.
    for (size_t i = 0; i < off.channels.size(); ++i)
    {
        const bool isOff = off.channels[i].switchedOff;
        SCOPED_TRACE (off.channels[i].name);
        EXPECT_EQ (reportChannelCells (off.channels[i], offAdd[i])[4], isOff ? juce::String ("-") : polarityText (off.channels[i]));
        EXPECT_EQ (offSheet[3 + i].cells[3], isOff ? juce::String ("-") : utf8 ("아니오"));
        EXPECT_EQ (offSheet[3 + i].colours[3], isOff ? 0xff86868bu : polarityColour (off.channels[i]));
    }

    juce::FileOutputStream png (outputDir().getChildFile ("report-mixed-latency.png"));
    png.setPosition (0);
    png.truncate();
    juce::PNGImageFormat().writeImageToStream (renderReportImages (d, {})[0], png);
}

TEST_F (ReportPages, DspSheetEqualiserSections)
{
    Session::Data d;
    std::vector<float> twenty (31, 0.0f);
    for (int i = 0; i < 20; ++i)
        twenty[(size_t) i + 5] = 1.0f;
    // An empty id marks gains common to all channels. Their section comes last in the sheet
    // although the entry is first here.
    d.corrections.liveEq.push_back ({ "", bandGains ({ { 0, -1.0f } }) });
    d.corrections.liveEq.push_back ({ "sub", twenty });
    d.corrections.liveEq.push_back ({ "flat", bandGains ({}) });
    d.corrections.liveEq.push_back ({ "", bandGains ({ { 1, -1.0f } }) });   // only the first common entry counts

    // Expected are title and paragraph, then "sub" with a title and three pairs of rows for its 20
    // bands, then the common section with a title and one pair: 12 blocks. "flat" has no active
    // band and gets no section.
    const auto sheet = buildDspSheet (d, true);
    // No channel table: title, paragraph, then the sections.
    ASSERT_EQ (sheet.size(), 2u + 1 + 6 + 1 + 2);
    EXPECT_EQ (sheet[2].cells[0], utf8 ("sub — EQ"));
    const int runs[] = { 8, 8, 4 };
    for (int r = 0; r < 3; ++r)
    {
        EXPECT_EQ (sheet[3 + 2 * (size_t) r].cells.size(), runs[r] + 1);
        EXPECT_EQ (sheet[3 + 2 * (size_t) r].kind, ReportBlock::headerRow);
        EXPECT_EQ (sheet[4 + 2 * (size_t) r].cells.size(), runs[r] + 1);
    }
    EXPECT_EQ (sheet[9].cells[0], utf8 ("모든 채널 공통 — EQ"));
    EXPECT_EQ (sheet[10].cells.joinIntoString ("|"), row ({ "Hz", "20" }));
    EXPECT_EQ (sheet[11].cells.joinIntoString ("|"), row ({ "dB", "-1.0" }));
}

TEST_F (ReportPages, PaginationKeepsChainsTogether)
{
    // Sets the two fields these cases vary, height and keepWithNext; the others keep their
    // defaults.
    auto b = [] (float height, bool keep) { ReportBlock r; r.height = height; r.keepWithNext = keep; return r; };

    // 46 + 700 = 746; a title (39) + header (17) + row (16) = 72 would end at 818: the chain moves on.
    std::vector<ReportBlock> blocks { b (700.0f, false), b (39.0f, true), b (17.0f, true), b (16.0f, false), b (16.0f, false) };
    // A page is a half-open range of block indices: { 1, 5 } holds blocks 1 to 4.
    EXPECT_EQ (paginateReportBlocks (blocks), (std::vector<ReportSheetPage> { { 0, 1 }, { 1, 5 } }));

    // Exactly to 796 stays on the page.
    blocks = { b (700.0f, false), b (34.0f, true), b (16.0f, false) };
    EXPECT_EQ (paginateReportBlocks (blocks), (std::vector<ReportSheetPage> { { 0, 3 } }));

    // A chain taller than a page is never split; it starts on a fresh page.
    blocks = { b (100.0f, false), b (400.0f, true), b (400.0f, true), b (16.0f, false), b (16.0f, false) };
    // 400 + 400 + 16 = 816 is more than the 750 points between 46 and 796. The block after the
    // chain is not part of it and starts another page.
    EXPECT_EQ (paginateReportBlocks (blocks), (std::vector<ReportSheetPage> { { 0, 1 }, { 1, 4 }, { 4, 5 } }));

    // Single lines (memo) fill pages one after another: 46 + 46 × 16 = 782.
    blocks.assign (100, b (16.0f, false));
    // A 47th line would end at 46 + 47 · 16 = 798, past 796.
    EXPECT_EQ (paginateReportBlocks (blocks), (std::vector<ReportSheetPage> { { 0, 46 }, { 46, 92 }, { 92, 100 } }));
    EXPECT_TRUE (paginateReportBlocks ({}).empty());

    // A long sheet: no page boundary falls inside a chain.
    auto d = reportRecord();
    // At k = 15 both pairs name band 15 and the later −1 dB stands, so that section has one band
    // instead of two but is still not flat.
    for (int k = 0; k < 30; ++k)
        d.corrections.liveEq.push_back ({ "x" + juce::String (k), bandGains ({ { k, 1.0f }, { 30 - k, -1.0f } }) });
    const auto sheet = buildDspSheet (d, true);
    const auto pages = paginateReportBlocks (sheet);
    ASSERT_GT (pages.size(), 1u);
    for (size_t p = 0; p + 1 < pages.size(); ++p)
    {
        // A page starts where the one before it ended, so no block is lost or repeated; the check
        // after the loop covers the end of the last page.
        EXPECT_EQ (pages[p].second, pages[p + 1].first);
        EXPECT_FALSE (sheet[(size_t) pages[p].second - 1].keepWithNext);
    }
    EXPECT_EQ (pages.back().second, (int) sheet.size());
}

TEST_F (ReportPages, RealisticReportAsPdfAndPictures)
{
    const auto d = reportRecord();
    ReportCharts pictures {
        { "Time Alignment", testPicture (1230, 700, 0xff5eead4) },
        { "Crossover Align", testPicture (1230, 700, 0xffffb020) },
        { "Room Acoustics", testPicture (600, 1200, 0xffff5d6c) },
        { "Broken", juce::Image() },
    };
    // The null picture is not counted: three charts remain and take two pages, after one result
    // page and one sheet page.
    const int pages = reportPageCount (d, pictures);
    EXPECT_EQ (pages, 1 + 1 + 2);

    const auto out = outputDir();
    const auto file = out.getChildFile ("report-realistic.pdf");
    juce::String error;
    // 72 per inch goes with the PDF's own unit, the point, so the page is painted at its full 595
    // × 842.
    ASSERT_TRUE (writePdf (pages, 595.0f, 842.0f,
                           [&] (juce::Graphics& g, int i) { paintReportPage (g, d, pictures, i, 72.0f); }, file, error))
        << error;

    juce::String text;
    EXPECT_EQ (runTool ({ "qpdf", "--check", file.getFullPathName() }, text), 0) << text;
    ASSERT_EQ (runTool ({ "pdfinfo", file.getFullPathName() }, text), 0) << text;
    // getIntValue reads the leading number and ignores the lines of output that follow it.
    EXPECT_TRUE (text.contains ("Pages:") && text.fromFirstOccurrenceOf ("Pages:", false, false).trim().getIntValue() == pages)
        << text;
    EXPECT_TRUE (text.contains ("595 x 842 pts")) << text;

    const auto prefix = out.getChildFile ("report-realistic");
    EXPECT_EQ (runTool ({ "pdftoppm", "-r", "60", "-png", file.getFullPathName(), prefix.getFullPathName() }, text), 0) << text;
    // pdftoppm numbers its files from 1 and adds no leading zeros while there are fewer than ten
    // pages.
    for (int i = 1; i <= pages; ++i)
        EXPECT_TRUE (out.getChildFile ("report-realistic-" + juce::String (i) + ".png").existsAsFile()) << i;

    const auto images = renderReportImages (d, pictures);
    ASSERT_EQ ((int) images.size(), pages);
    for (size_t i = 0; i < images.size(); ++i)
    {
        // 595 × 842 points at 150 per inch are about 1239.6 × 1754.2 pixels, rounded up.
        EXPECT_EQ (images[i].getWidth(), 1240);
        EXPECT_EQ (images[i].getHeight(), 1755);
        juce::FileOutputStream png (out.getChildFile ("report-image-" + juce::String ((int) i + 1) + ".png"));
        png.setPosition (0);
        png.truncate();
        juce::PNGImageFormat().writeImageToStream (images[i], png);
    }
}
