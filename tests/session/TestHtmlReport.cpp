/*
 * Renders session records to HTML on disk and compares the bytes read back with literal markup, so
 * a change of wording, rounding, escaping or line ending in the report shows up here. The tests
 * reach the writer through one helper, which also checks the success result and can keep a copy of
 * the page. The empty record pins the whole document, while the later tests look for single table
 * rows and fragments. Two tests hand a kept page to an outside program, a Python HTML parser and a
 * headless browser, and those copies stay in the test output folder afterwards.
 */
#include <gtest/gtest.h>

#include "SessionFixtures.h"
#include "session/HtmlReport.h"
#include "session/ReportPages.h"

#include <regex>

using namespace SessionFixtures;

namespace
{
using Charts = std::vector<std::pair<juce::String, juce::Image>>;

// Writes the record into a scratch folder and returns the raw file bytes. Reading bytes rather
// than text keeps the CRLF line endings that the expected strings contain. The folder goes away on
// return, so a caller that needs the page on disk passes `keep`, and the copy is made before that
// happens.
std::string htmlOf (const Session::Data& d, const Charts& charts = {}, juce::File* keep = nullptr)
{
    ScratchDir dir;
    // A sentinel rather than an empty string: a successful write has to leave the caller's message
    // alone, and clearing it would fail the check below.
    juce::String error = "untouched";
    const auto f = dir.file ("r.html");
    EXPECT_TRUE (writeHtmlReport (d, f, charts, error));
    EXPECT_EQ (error, "untouched");
    if (keep != nullptr)
        f.copyFileTo (*keep);
    const auto m = bytesOf (f);
    return std::string (static_cast<const char*> (m.getData()), m.getSize());
}

// Lets expected text be written with plain \n. Input must not hold \r\n already, since each \n
// gains a \r and the pair would become \r\r\n.
std::string crlf (std::string s)
{
    return std::regex_replace (s, std::regex ("\n"), "\r\n");
}

bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

int count (const std::string& text, const std::string& part)
{
    int n = 0;
    // The search resumes one character after the last hit, so overlapping occurrences count too:
    // "aa" is found twice in "aaa".
    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
        ++n;
    return n;
}

// A dark rectangle with an ellipse inset by 10 pixels on each side, so both dimensions must exceed
// 20 for the ellipse to have an area.
juce::Image picture (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff1d2230));
    g.setColour (c);
    g.fillEllipse (10.0f, 10.0f, (float) w - 20.0f, (float) h - 20.0f);
    return image;
}
} // namespace

// A default record still gives a full page: stock title and heading, the reference table with
// zeros, and no sections for channels, acoustics, distortion or notes. With no app version, the
// space after "VYR" remains in the header line.
TEST (HtmlReport, EmptyRecordGivesTheWholeDocument)
{
    const std::string expected = crlf (
        "<!DOCTYPE html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\">\n"
        "<title>VYR 측정 리포트</title>\n"
        "<style>\n"
        "body{font-family:-apple-system,'Malgun Gothic',sans-serif;color:#1d1d1f;margin:0;padding:32px;max-width:1000px;margin:0 auto;line-height:1.6}\n"
        "h1{font-size:24px;margin:0 0 4px}h2{font-size:17px;margin:28px 0 10px;border-bottom:2px solid #007AFF;padding-bottom:6px}\n"
        ".meta{color:#6e6e73;font-size:14px;margin-bottom:24px}\n"
        "table{border-collapse:collapse;width:100%;margin:10px 0;font-size:14px}\n"
        "th,td{border:1px solid #d2d2d7;padding:7px 10px;text-align:left}\n"
        "th{background:#f5f5f7;font-weight:600}\n"
        "td.num{text-align:right;font-variant-numeric:tabular-nums}\n"
        ".ok{color:#1e7b37;font-weight:600}.bad{color:#b23a2f;font-weight:600}.warn{color:#8a6100;font-weight:600}\n"
        "img{max-width:100%;border:1px solid #d2d2d7;border-radius:8px;margin:8px 0}\n"
        ".notes{background:#f5f5f7;border-radius:8px;padding:12px 16px;white-space:pre-wrap}\n"
        "@media print{body{padding:0}h2{break-after:avoid}img{break-inside:avoid}}\n"
        "</style></head><body>\n"
        "<h1>차량 오디오 측정 리포트</h1>\n"
        "<div class=\"meta\">DATE &middot; VYR </div>\n"
        "<h2>측정 기준</h2>\n<table>\n"
        "<tr><th>출력 기준</th><td>0.0 dBFS</td><th>목표 음압</th><td>0.0 dB SPL</td></tr>\n"
        "<tr><th>입력 목표</th><td>0.0 dBFS</td><th>마이크 보정</th><td>없음</td></tr>\n</table>\n"
        "<p style=\"margin-top:36px;color:#86868b;font-size:12px\">VYR - Velmora</p>\n"
        "</body></html>\n");
    // Without a creation time the header carries the time of writing, as the
    // PDF's does: the minute may turn during the call.
    const auto before = formatReportDate ({});
    auto html = htmlOf ({});
    const auto after = formatReportDate ({});
    const std::regex date ("<div class=\"meta\">(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}) &middot;");
    std::smatch found;
    ASSERT_TRUE (std::regex_search (html, found, date)) << html;
    EXPECT_TRUE (found[1] == before.toStdString() || found[1] == after.toStdString()) << found[1];
    // The match holds iterators into `html`, so `found` may be read only before this replacement
    // changes the string. Putting a fixed word in place of the time lets the rest of the document
    // be compared exactly.
    html.replace ((size_t) found.position (1), (size_t) found.length (1), "DATE");
    EXPECT_EQ (html, expected);
}

// The stamp is cut to the minute and its clock time stays as written, whatever the zone of the
// machine: 14:05:09.120+09:00 shows as 14:05. A stamp with only a date gets no invented time.
TEST (HtmlReport, HeaderShowsTheDateAsThePdfDoes)
{
    Session::Data d;
    d.vehicle = "K5";
    d.app = "2.0.4";
    const std::pair<const char*, const char*> stamps[] = {
        { "2025-03-01T14:05:09.120+09:00", "2025-03-01 14:05" },
        { "2025-03-01", "2025-03-01" },
    };
    for (const auto& [stamp, shown] : stamps)
    {
        d.createdAt = stamp;
        EXPECT_EQ (formatReportDate (d.createdAt), shown);
        EXPECT_TRUE (contains (htmlOf (d), std::string ("<div class=\"meta\">K5 &middot; ") + shown + " &middot; VYR 2.0.4</div>"))
            << stamp;
    }
}

TEST (HtmlReport, EdgeCasesOfTheTables)
{
    Session::Data d;
    d.micCalibrated = true;
    d.micCalOffset = 2.4f;
    d.micCalFile = "mic.txt";
    d.notes = utf8 ("첫 줄\n둘째 줄");
    // The latest arrival, 2.00 ms, is the reference, and the others show how much to add. B is
    // 0.004 ms earlier, which vanishes at two decimals, so it must read as a reference too and not
    // as +0.00 ms. C is 0.01 ms earlier, the smallest difference that shows.
    auto late = channel ("a", "A", 0, 2.0f);
    auto near = channel ("b", "B", 0, 1.996f);
    auto early = channel ("c", "C", 0, 1.99f);
    // Both flags are off so that the order of the checks matters: an uncertain polarity must be
    // reported as undecided even though the measured sign is negative. D is certain and negative,
    // and so gets the inverted label.
    early.polarityCertain = false;
    early.polarityPositive = false;
    auto inverted = channel ("d", "D", 0, 2.0f);
    inverted.polarityPositive = false;
    d.channels = { late, near, early, inverted };
    d.acoustics.valid = true;
    d.acoustics.edtMs = 0.0f;     // failed fits
    d.acoustics.t20Ms = -1.0f;
    d.acoustics.t30Ms = 512.0f;
    d.acoustics.bandCentres = { 62.5f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f };
    // A failed band fit (0) and a band time shorter than its octave filter
    // can show (14 ms at 500 Hz, as an older session may hold) are no
    // figures; the row has a cell under every band.
    d.acoustics.bandT20Ms = { 400.0f, 350.0f, 0.0f, 14.0f };
    d.distortion.valid = true;
    d.distortion.worstThdPct = 1.234f;
    d.distortion.worstThdHz = 99.9f;
    d.distortion.noiseFloorPct = 0.0125f;

    const auto html = htmlOf (d);
    EXPECT_TRUE (contains (html, "<td>2.4 dB 오프셋 / mic.txt</td>"));
    EXPECT_TRUE (contains (html, "<tr><td>A</td><td class=\"num\">2.00 ms</td><td class=\"num\">기준 (0)</td>"));
    EXPECT_TRUE (contains (html, "<tr><td>B</td><td class=\"num\">2.00 ms</td><td class=\"num\">기준 (0)</td>"));
    EXPECT_TRUE (contains (html, "<tr><td>C</td><td class=\"num\">1.99 ms</td><td class=\"num\">+0.01 ms</td>"
                                 "<td class=\"num\">0.0 dB</td><td class=\"warn\">판정 불가</td></tr>"));
    EXPECT_TRUE (contains (html, "<td class=\"bad\">역상</td>"));
    EXPECT_TRUE (contains (html, "<td class=\"ok\">정상</td>"));
    EXPECT_TRUE (contains (html, "<tr><th>EDT</th><td class=\"num\">-</td><th>T20</th><td class=\"num\">-</td>"
                                 "<th>T30</th><td class=\"num\">0.51 s</td></tr>"));
    EXPECT_TRUE (contains (html, "<tr><th>밴드 (Hz)</th><th>62</th><th>125</th><th>250</th><th>500</th>"
                                 "<th>1k</th><th>2k</th><th>4k</th></tr>\r\n"
                                 "<tr><td>T20 (s)</td><td class=\"num\">0.40</td><td class=\"num\">0.35</td>"
                                 "<td class=\"num\">-</td><td class=\"num\">-</td><td class=\"num\">-</td>"
                                 "<td class=\"num\">-</td><td class=\"num\">-</td></tr>"));
    // Whole hertz rounded, as the page and the AUTO verdict write it.
    EXPECT_TRUE (contains (html, "<th>최대 THD</th><td>1.23% @ 100 Hz</td>"));
    EXPECT_TRUE (contains (html, "<td colspan=\"3\">0.013% (노이즈 플로어)</td>"));
    EXPECT_TRUE (contains (html, "<div class=\"notes\">첫 줄\r\n둘째 줄</div>"));

    // Without calibration the 2.4 dB offset disappears from the cell, but the file name is still
    // shown.
    d.micCalibrated = false;
    EXPECT_TRUE (contains (htmlOf (d), "<td>없음 / mic.txt</td>"));
}

TEST (HtmlReport, DelaysToAddComeOnlyFromDelaysCorrectedAlike)
{
    const auto html = htmlOf (mixedLatencySession());
    EXPECT_TRUE (contains (html, "<tr><td>좌 트위터</td><td class=\"num\">5.00 ms</td><td class=\"num\">기준 (0)</td>"));
    EXPECT_TRUE (contains (html, "<tr><td>좌 우퍼</td><td class=\"num\">12.17 ms</td><td class=\"warn\">재측정 필요</td>"));
    EXPECT_TRUE (contains (html, "<tr><td>우 트위터</td><td class=\"num\">3.50 ms</td><td class=\"num\">+1.50 ms</td>"));
}

TEST (HtmlReport, HostileTextsAreEscapedAndPicturesEmbedded)
{
    // Text is escaped exactly once per call without looking for existing entities, so "&amp;"
    // becomes "&amp;amp;" and is displayed as typed. Apostrophes pass through unchanged.
    EXPECT_EQ (htmlEscape ("Tom & Jerry's <car> \"x\" &amp;"), "Tom &amp; Jerry's &lt;car&gt; &quot;x&quot; &amp;amp;");

    Session::Data d = fullRecord();
    d.title = "Tom & Jerry's <car>";
    d.engineer = "<script>alert(1)</script>";
    d.vehicle = "<img src=x onerror=alert(2)>";
    d.channels[0].name = "</td><b>";
    // The second title puts markup into a chart caption, and the third chart has an invalid image,
    // which must leave out its heading as well as its picture.
    const Charts charts {
        { "Time Alignment", picture (1230, 700, juce::Colour (0xff1592c8)) },
        { "<svg onload=alert(3)>", picture (320, 200, juce::Colour (0xffff5d6c)) },
        { "Empty", juce::Image() },
    };

    auto keep = outputDir().getChildFile ("report.html");
    const auto html = htmlOf (d, charts, &keep);
    EXPECT_EQ (count (html, "<title>Tom &amp; Jerry's &lt;car&gt;</title>"), 1);
    EXPECT_EQ (count (html, "<h1>Tom &amp; Jerry's &lt;car&gt;</h1>"), 1);
    EXPECT_FALSE (contains (html, "<script>"));
    EXPECT_FALSE (contains (html, "<svg"));
    EXPECT_FALSE (contains (html, "<img src=x"));
    EXPECT_FALSE (contains (html, "</td><b>"));
    EXPECT_TRUE (contains (html, "&lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_FALSE (contains (html, "<h2>Empty</h2>"));

    // An HTML parser finds one picture per valid chart, each a PNG.
    juce::String out;
    // The parser decodes attribute values, so the second picture's alt text comes back as the
    // original title, proving that escaping lost nothing. Its tag counter stays at 0 only if no
    // script, svg or b element was opened by the record's texts. The picture count is printed as
    // well because all() is also true for an empty list.
    ASSERT_EQ (runPython ("import sys,base64\n"
                          "from html.parser import HTMLParser\n"
                          "class P(HTMLParser):\n"
                          "  imgs=[]; scripts=0\n"
                          "  def handle_starttag(self,t,a):\n"
                          "    a=dict(a)\n"
                          "    if t=='img': self.imgs.append(a)\n"
                          "    if t in ('script','svg','b'): P.scripts+=1\n"
                          "p=P(); p.feed(open(sys.argv[1],encoding='utf-8').read())\n"
                          "ok=[i['src'].startswith('data:image/png;base64,') and "
                          "base64.b64decode(i['src'].split(',',1)[1],validate=True)[:8]==b'\\x89PNG\\r\\n\\x1a\\n' for i in p.imgs]\n"
                          "print(len(p.imgs), all(ok), P.scripts, p.imgs[1]['alt'])",
                          { keep.getFullPathName() }, out), 0) << out;
    EXPECT_EQ (out.trim(), "2 True 0 <svg onload=alert(3)>");

    EXPECT_EQ (imageToPngBase64 (juce::Image()), "");
}

TEST (HtmlReport, RendersInAHeadlessBrowser)
{
    const juce::File chromium ("/usr/bin/chromium");
    if (! chromium.existsAsFile())
        GTEST_SKIP() << "chromium is not installed";

    Session::Data d = fullRecord();
    d.title = utf8 ("쏘나타 DN8 튜닝 리포트");
    const Charts charts { { "Time Alignment", picture (1230, 700, juce::Colour (0xff1592c8)) } };
    auto page = outputDir().getChildFile ("report-render.html");
    htmlOf (d, charts, &page);

    ScratchDir profile;
    const auto shot = outputDir().getChildFile ("report-render.png");
    // A screenshot left by an earlier run would otherwise let the test pass even if the browser
    // wrote nothing.
    shot.deleteFile();
    juce::ChildProcess p;
    ASSERT_TRUE (p.start (juce::StringArray { chromium.getFullPathName(), "--headless", "--no-sandbox", "--disable-gpu",
                                              "--disable-quic", "--no-first-run", "--disable-background-networking",
                                              "--disable-component-update", "--disable-sync",
                                              "--user-data-dir=" + profile.dir.getFullPathName(),
                                              "--screenshot=" + shot.getFullPathName(), "--window-size=1100,2400",
                                              "file://" + page.getFullPathName() }));
    // Output is drained before waiting, so the browser cannot block on a full pipe.
    p.readAllProcessOutput();
    p.waitForProcessToFinish (60000);

    const auto image = juce::ImageFileFormat::loadFrom (shot);
    ASSERT_TRUE (image.isValid());
    // Something besides the white page was drawn: the text and the chart.
    int dark = 0;
    // Every fourth pixel in both directions is enough: a 1100 x 2400 shot gives 275 x 600 = 165000
    // samples. The chart's background counts as dark, its largest colour component being 48 of
    // 255, about 0.19.
    for (int y = 0; y < image.getHeight(); y += 4)
        for (int x = 0; x < image.getWidth(); x += 4)
            if (image.getPixelAt (x, y).getBrightness() < 0.5f)
                ++dark;
    EXPECT_GT (dark, 1000);
}
