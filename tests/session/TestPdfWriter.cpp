/*
 * Writes PDFs with writePdf and checks them by reading the bytes back and by running external
 * tools on the file. Pdf parses the cross-reference table first and looks objects up by its
 * offsets, so a wrong table breaks the stream checks too. The tests rely on a fixed object order:
 * catalog, page tree, shared resources, a page object and its content stream for each page, glyph
 * forms, pictures. Tests that draw text install VYRLookAndFeel as the default before painting.
 */
#include <gtest/gtest.h>

#include "SessionFixtures.h"
#include "session/PdfWriter.h"
#include "widgets/VYRLookAndFeel.h"

#include <regex>

using namespace SessionFixtures;

namespace
{
constexpr float a4w = 595.0f, a4h = 842.0f;

/** A written PDF with its cross-reference table read back. */
struct Pdf
{
    // Without a startxref, xref stays −1; if its offset misses the table, table stays empty.
    // Either way the size check in expectConsistentLayout fails, and the lookups below have
    // nothing to read.
    explicit Pdf (const juce::File& f)
    {
        const auto m = bytesOf (f);
        bytes.assign (static_cast<const char*> (m.getData()), m.getSize());

        const auto sx = bytes.rfind ("startxref\n");
        if (sx == std::string::npos)
            return;
        xref = std::stol (bytes.substr (sx + 10));
        if (bytes.compare ((size_t) xref, 7, "xref\n0 ") != 0)
            return;
        // "xref\n0 " is 7 characters long; the number after it counts the entries, entry 0
        // included.
        const int entries = std::stoi (bytes.substr ((size_t) xref + 7));
        auto at = bytes.find ('\n', (size_t) xref + 7) + 1;
        // The format fixes an entry at 20 bytes with its line end, so the table is cut by length.
        for (int i = 0; i < entries; ++i, at += 20)
            table.push_back (bytes.substr (at, 20));
    }

    // The first ten digits of an entry are the byte offset. Object numbers index the table
    // directly because entry 0 is the free one; the object must be in the table.
    long offsetOf (int object) const { return std::stol (table[(size_t) object].substr (0, 10)); }

    /** The dictionary text and the inflated stream of an object. */
    std::string dictionary (int object) const
    {
        // For objects with a stream: the end mark includes the stream keyword, so a nested >> does
        // not end the dictionary early. An object without a stream would run on into a later one.
        const auto start = (size_t) offsetOf (object);
        const auto open = bytes.find ("<<", start);
        const auto end = bytes.find (">>\nstream\n", open);
        return bytes.substr (open, end + 2 - open);
    }

    std::string rawStream (int object) const
    {
        const auto dict = dictionary (object);
        // The match holds iterators into dict, so dict has to be a named local that outlives it.
        const std::smatch m = [&] { std::smatch r; std::regex_search (dict, r, std::regex ("/Length (\\d+)")); return r; }();
        const auto length = (size_t) std::stol (m[1].str());
        const auto data = bytes.find (">>\nstream\n", (size_t) offsetOf (object)) + 10;
        // These 18 characters are the end marks right after the data, so a /Length that is off by
        // one byte fails here.
        EXPECT_EQ (bytes.substr (data + length, 18), "\nendstream\nendobj\n");
        return bytes.substr (data, length);
    }

    std::string stream (int object) const
    {
        // The memory stream reads raw in place without a copy, so raw must stay alive while unzip
        // reads.
        const auto raw = rawStream (object);
        juce::MemoryInputStream in (raw.data(), raw.size(), false);
        juce::GZIPDecompressorInputStream unzip (&in, false, juce::GZIPDecompressorInputStream::zlibFormat);
        const auto block = unzip.readEntireStreamAsString();
        return block.toStdString();
    }

    std::string bytes;
    long xref = -1;
    std::vector<std::string> table;
};

Pdf write (int pages, const std::function<void (juce::Graphics&, int)>& painter, const juce::File& f)
{
    // On success writePdf must leave error alone; the marker text shows whether it did.
    juce::String error = "untouched";
    EXPECT_TRUE (writePdf (pages, a4w, a4h, painter, f, error));
    EXPECT_EQ (error, "untouched");
    return Pdf (f);
}

// Expects one entry for each object plus the free entry 0. A failed ASSERT leaves this helper, but
// the calling test runs on.
void expectConsistentLayout (const Pdf& pdf, int objects)
{
    ASSERT_EQ ((int) pdf.table.size(), objects + 1);
    EXPECT_EQ (pdf.table[0], "0000000000 65535 f \n");
    for (int o = 1; o <= objects; ++o)
    {
        EXPECT_TRUE (std::regex_match (pdf.table[(size_t) o], std::regex ("\\d{10} 00000 n \n"))) << o;
        const auto header = std::to_string (o) + " 0 obj\n";
        // The offset must hit the object's own header, for entry 5 the text "5 0 obj".
        EXPECT_EQ (pdf.bytes.compare ((size_t) pdf.offsetOf (o), header.size(), header), 0) << "object " << o;
    }
    const auto tail = "trailer\n<< /Size " + std::to_string (objects + 1) + " /Root 1 0 R >>\nstartxref\n"
                      + std::to_string (pdf.xref) + "\n%%EOF\n";
    EXPECT_EQ (pdf.bytes.substr (pdf.bytes.size() - tail.size()), tail);
}

/** A report-like page: shapes, transparency, text in Korean and Latin, a picture. */
void paintTestPage (juce::Graphics& g, int page)
{
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colour (0xff1d1d1f));
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    g.drawText (utf8 ("차량 오디오 측정 리포트 — page ") + juce::String (page + 1), 40, 40, 515, 30,
                juce::Justification::left);
    g.setFont (juce::Font (11.0f));
    g.drawText (utf8 ("좌 트위터 1.50 ms · Sub \"L\" 역상 · THD 1.25% @ 1000 Hz"), 40, 80, 515, 16,
                juce::Justification::left);

    g.setColour (juce::Colour (0xff1592c8));
    g.fillRoundedRectangle (40.0f, 110.0f, 240.0f, 80.0f, 8.0f);
    g.setColour (juce::Colour (0x80ff5d6c));
    g.fillEllipse (200.0f, 130.0f, 160.0f, 100.0f);
    g.setColour (juce::Colours::darkgreen);
    g.drawRect (300, 110, 250, 80, 3);
    juce::Path wave;
    wave.startNewSubPath (40.0f, 300.0f);
    for (int i = 1; i <= 100; ++i)
        wave.lineTo (40.0f + 5.0f * (float) i, 300.0f - 40.0f * std::sin ((float) i * 0.2f));
    g.strokePath (wave, juce::PathStrokeType (2.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colours::orange, 40.0f, 360.0f, juce::Colours::purple, 555.0f, 360.0f, false));
    g.fillRect (40, 350, 515, 20);

    juce::Image chart (juce::Image::RGB, 1230, 700, true);
    {
        // The inner scope ends this Graphics before the picture is drawn on the page.
        juce::Graphics cg (chart);
        cg.fillAll (juce::Colour (0xff1d2230));
        cg.setColour (juce::Colour (0xff5eead4));
        for (int x = 0; x < 1230; x += 41)
            cg.drawVerticalLine (x, 0.0f, 700.0f);
        cg.fillEllipse (400.0f, 200.0f, 400.0f, 300.0f);
    }
    g.setOpacity (0.9f);
    // 515 · 700 / 1230 is about 293, so the picture keeps its proportions.
    g.drawImage (chart, juce::Rectangle<float> (40.0f, 400.0f, 515.0f, 293.0f));
    g.setOpacity (1.0f);

    // The text box is 400 wide but the clip 100, which cuts the line at x = 140. Restoring the
    // state lifts the clip again.
    g.saveState();
    g.reduceClipRegion (40, 720, 100, 20);
    g.setColour (juce::Colours::black);
    g.drawText (utf8 ("잘린 글자 clipped text that runs long"), 40, 720, 400, 20, juce::Justification::left);
    g.restoreState();
}
} // namespace

TEST (PdfWriter, OnePageFileLayout)
{
    ScratchDir dir;
    const auto pdf = write (1, [] (juce::Graphics& g, int) {
        g.setColour (juce::Colours::black);
        g.fillRect (10, 20, 30, 40);
    }, dir.file ("one.pdf"));

    const std::string head = "%PDF-1.4\n\x25\xE2\xE3\xCF\xD3\x0A"
                             "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                             "2 0 obj\n<< /Type /Pages /Count 1 /Kids [ 4 0 R ] >>\nendobj\n"
                             "3 0 obj\n<< /XObject << >> /ExtGState << /A100 << /ca 1 /CA 1 >> >> >>\nendobj\n"
                             "4 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources 3 0 R /Contents 5 0 R >>\nendobj\n"
                             "5 0 obj\n<< /Filter /FlateDecode /Length ";
    EXPECT_EQ (pdf.bytes.substr (0, head.size()), head);
    expectConsistentLayout (pdf, 5);
    // The first operator turns PDF's y axis, which points up from the bottom edge, so that y
    // counts down from the top: y = 20 lands at 842 − 20 = 822. Without it the page would stand on
    // its head.
    EXPECT_EQ (pdf.stream (5), "1 0 0 -1 0 842 cm\n0 0 0 rg /A100 gs\n10 60 m\n10 20 l\n40 20 l\n40 60 l\nh\nf\n");

    // deflateBlock gives a zlib stream (header 0x78 0xDA at level 9).
    const auto raw = pdf.rawStream (5);
    EXPECT_EQ ((unsigned char) raw[0], 0x78);
    EXPECT_EQ ((unsigned char) raw[1], 0xDA);

    // A page that draws nothing still gets its content stream, with the axis flip alone, and the
    // shared resources keep both dictionaries, empty.
    const auto empty = write (1, [] (juce::Graphics&, int) {}, dir.file ("empty.pdf"));
    EXPECT_EQ (empty.stream (5), "1 0 0 -1 0 842 cm\n");
    EXPECT_NE (empty.bytes.find ("3 0 obj\n<< /XObject << >> /ExtGState << >> >>\nendobj\n"), std::string::npos);
}

TEST (PdfWriter, SharedResourcesAcrossPages)
{
    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);

    ScratchDir dir;
    // After the 3 fixed objects come pages 4 and 6 with contents 5 and 7, then forms 8 and 9 and
    // pictures 10 and 11.
    const auto pdf = write (2, [] (juce::Graphics& g, int page) {
        g.setColour (juce::Colour (page == 0 ? 0x80000000 : 0xff000000));
        g.setFont (12.0f);
        g.drawSingleLineText ("AA A", 20, 40);   // Graphics skips the blank itself
        g.getInternalContext().drawGlyph ((int) ' ', juce::AffineTransform::translation (60.0f, 40.0f));
        g.drawImageAt (juce::Image (juce::Image::RGB, 8, 4, true), 0, 0);
    }, dir.file ("two.pdf"));

    // Forms: "A" and the blank, once each; then the two pictures.
    const int n = 2, glyphs = 2, pictures = 2;
    expectConsistentLayout (pdf, 3 + 2 * n + glyphs + pictures);
    EXPECT_NE (pdf.bytes.find ("<< /Type /Pages /Count 2 /Kids [ 4 0 R 6 0 R ] >>"), std::string::npos);
    EXPECT_NE (pdf.bytes.find ("3 0 obj\n<< /XObject << /G0 8 0 R /G1 9 0 R /I0 10 0 R /I1 11 0 R >>"
                               " /ExtGState << /A50 << /ca 0.5 /CA 0.5 >> /A100 << /ca 1 /CA 1 >> >> >>\nendobj\n"),
               std::string::npos);
    for (int page = 0; page < 2; ++page)
    {
        const auto text = pdf.stream (5 + 2 * page);
        // Counting D counts the Do operators: the blank places no form, and nothing else in these
        // streams holds a D.
        EXPECT_EQ (std::count (text.begin(), text.end(), 'D'), 4) << text;   // 3 × /G0 Do + /I Do
    }
    EXPECT_NE (pdf.dictionary (8).find ("/Type /XObject /Subtype /Form /BBox ["), std::string::npos);
    // A blank has no outline to take a box from, so its form gets 0 0 1 1 and an empty stream.
    EXPECT_NE (pdf.dictionary (9).find ("/BBox [0 0 1 1] /Filter /FlateDecode"), std::string::npos);
    EXPECT_TRUE (pdf.stream (9).empty());
    EXPECT_NE (pdf.dictionary (10).find ("/Type /XObject /Subtype /Image /Width 8 /Height 4 /ColorSpace /DeviceRGB "
                                         "/BitsPerComponent 8 /Filter /DCTDecode"), std::string::npos);

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (PdfWriter, RefusesNoPagesAndKeepsTheTarget)
{
    ScratchDir dir;
    const auto target = dir.file ("keep.pdf");
    target.replaceWithText ("old");
    juce::String error;
    bool painted = false;
    EXPECT_FALSE (writePdf (0, a4w, a4h, [&] (juce::Graphics&, int) { painted = true; }, target, error));
    EXPECT_EQ (error, utf8 ("PDF로 만들 페이지가 없습니다."));
    EXPECT_FALSE (painted);
    EXPECT_EQ (target.loadFileAsString(), "old");

    // A painter that throws leaves before anything is written.
    EXPECT_THROW (writePdf (2, a4w, a4h, [] (juce::Graphics&, int page) { if (page == 1) throw std::runtime_error ("x"); },
                            target, error),
                  std::runtime_error);
    EXPECT_EQ (target.loadFileAsString(), "old");
    // One child means keep.pdf alone: the failed write left no visible temporary file beside it.
    EXPECT_EQ (dir.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
}

TEST (PdfWriter, ReportPagesPassQpdfAndRender)
{
    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);

    const auto out = outputDir();
    const auto file = out.getChildFile ("test-report.pdf");
    const auto pdf = write (2, paintTestPage, file);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    juce::String text;
    // Exit code 0 is expected of each tool, so qpdf, pdfinfo and pdftoppm must be installed where
    // this test runs.
    EXPECT_EQ (runTool ({ "qpdf", "--check", file.getFullPathName() }, text), 0) << text;
    EXPECT_EQ (runTool ({ "pdfinfo", file.getFullPathName() }, text), 0) << text;
    EXPECT_TRUE (std::regex_search (text.toStdString(), std::regex ("Pages:\\s+2\n"))) << text;
    EXPECT_TRUE (text.contains ("595 x 842 pts (A4)")) << text;

    const auto prefix = out.getChildFile ("test-report").getFullPathName();
    // Page pictures left by an earlier run would be counted below.
    for (auto f : out.findChildFiles (juce::File::findFiles, false, "test-report-*.png"))
        f.deleteFile();
    ASSERT_EQ (runTool ({ "pdftoppm", "-png", "-r", "60", file.getFullPathName(), prefix }, text), 0) << text;

    const auto pages = out.findChildFiles (juce::File::findFiles, false, "test-report-*.png");
    ASSERT_EQ (pages.size(), 2);
    for (const auto& page : pages)
    {
        const auto image = juce::ImageFileFormat::loadFrom (page);
        ASSERT_TRUE (image.isValid());
        // Dark pixels in the title line: the Korean glyphs were drawn.
        int dark = 0;
        // At 60 dots per inch a point is 60/72 of a pixel, so the title's box from y = 40 to 70
        // becomes rows 33 to 57.
        const int top = (int) (40 * 60 / 72), bottom = (int) (70 * 60 / 72);
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.getWidth() / 2; ++x)
                if (image.getPixelAt (x, y).getBrightness() < 0.4f)
                    ++dark;
        EXPECT_GT (dark, 200) << page.getFileName();
    }
}
