/*
 * Lays out and paints a measurement report page by page, on any juce::Graphics and at any
 * resolution. A plan made in points at 72 dpi decides which page holds which channels, notes,
 * sheet blocks and charts; the page count and the painting both derive from it, so they agree.
 * Painting works in scaled units through a ReportPageFrame, whose y is a cursor that the drawing
 * helpers move down the page. The heights the plan adds up are the same steps the helpers take, so
 * a change to one needs the other changed too.
 */
#include "session/ReportPages.h"

#include "core/RoomAcoustics.h"
#include "core/Utf8.h"
#include "session/DspSheet.h"
#include "session/ReportText.h"
#include "widgets/NumberText.h"

#include <cmath>

namespace
{
using ReportText::fixed;

constexpr juce::uint32 ink = 0xff1d1d1f, meta = 0xff515154, grey = 0xff86868b;
constexpr juce::uint32 headerFill = 0xfff5f5f7, rule = 0xffd2d2d7, accent = 0xff007aff;

// 39 points for drawReportSectionTitle (14 + 17 + 8) and 17 for the header row.
constexpr float tableTopGap = 56.0f;      // a section title and a header row
constexpr float rowHeight = 16.0f;
constexpr float tableBottom = 738.0f;
constexpr float contentBottom = 796.0f;
constexpr float chartSlot = (750.0f - 30.0f) / 2.0f;

juce::String noteText()
{
    return utf8 ("‘추가할 지연’은 가장 늦게 도착하는 채널에 맞추기 위해 각 채널에 넣어야 할 DSP 지연값입니다. "
                 "극성이 ‘역상’인 채널은 스피커 배선(+/-)을 확인하세요.");
}

juce::Font font (float points, const ReportPageFrame& f, bool bold = false)
{
    return juce::Font (points * f.scale, bold ? juce::Font::bold : juce::Font::plain);
}

// Takes points and scales them itself, but leaves f.y alone: callers advance the cursor. The
// footer relies on this to put two texts on one line.
void drawLine (juce::Graphics& g, const ReportPageFrame& f, juce::uint32 colour, const juce::String& text,
               float points, bool bold, float height, juce::Justification just, bool ellipsis = true)
{
    g.setColour (juce::Colour (colour));
    g.setFont (font (points, f, bold));
    g.drawText (text, juce::Rectangle<float> (f.left, f.y, f.contentWidth, height * f.scale), just, ellipsis);
}

// The order of pages is result pages, then sheet pages, then chart pages; paintReportPage
// subtracts the counts in that order.
struct Pagination
{
    ReportLayout layout;
    std::vector<ReportBlock> blocks;
    std::vector<ReportSheetPage> sheet;
    int chartPages = 0;

    int total() const { return layout.resultPages + (int) sheet.size() + chartPages; }
};

Pagination paginate (const Session::Data& data, const ReportCharts& charts)
{
    Pagination p;
    p.layout = planReportLayout (data);
    // The layout has to come first, because the sheet is built knowing whether the memo already
    // has its place on the result pages.
    p.blocks = buildDspSheet (data, p.layout.memoOnResultPages);
    p.sheet = paginateReportBlocks (p.blocks);
    // Two charts to a page, rounded up: 3 charts take 2 pages, none take 0.
    p.chartPages = ((int) charts.size() + 1) / 2;
    return p;
}

juce::String bandLabel (float hz)
{
    return hz >= 1000.0f ? ReportText::wholeNumber (hz / 1000.0f) + "k" : ReportText::wholeNumber (hz);
}

// From a top of 46 the steps are 28 + 14 + 39 + two rows of 16, ending at 159, or 175 with the
// calibration file row. planReportLayout has these two sums as headerBottom.
void paintHeader (juce::Graphics& g, ReportPageFrame& f, const Session::Data& data)
{
    const auto titleText = data.title.isNotEmpty() ? data.title : utf8 ("차량 오디오 측정 리포트");
    drawLine (g, f, ink, titleText, 19.0f, true, 26.0f, juce::Justification::centredLeft);
    f.y += 28.0f * f.scale;

    juce::StringArray parts;
    if (data.vehicle.isNotEmpty())
        parts.add (data.vehicle);
    if (data.engineer.isNotEmpty())
        parts.add (utf8 ("측정자 ") + data.engineer);
    parts.add (formatReportDate (data.createdAt));
    parts.add ("VYR " + data.app);
    drawLine (g, f, meta, parts.joinIntoString (utf8 ("   ·   ")), 9.0f, false, 14.0f, juce::Justification::centredLeft);
    f.y += 14.0f * f.scale;

    drawReportSectionTitle (g, f, utf8 ("측정 기준"));
    const std::vector<float> widths { 0.22f, 0.28f, 0.22f, 0.28f };
    drawReportTableRow (g, f, { utf8 ("출력 기준"), fixed (data.outputRefDBFS, 1) + " dBFS",
                                utf8 ("목표 음압"), fixed (data.targetSPL, 1) + " dB SPL" }, widths, false);
    drawReportTableRow (g, f, { utf8 ("입력 목표"), fixed (data.inputTargetDBFS, 1) + " dBFS", utf8 ("마이크 보정"),
                                data.micCalibrated ? fixed (data.micCalOffset, 1) + utf8 (" dB 오프셋") : utf8 ("없음") },
                        widths, false);
    if (data.micCalFile.isNotEmpty())
        drawReportTableRow (g, f, { utf8 ("보정 파일"), data.micCalFile, juce::String(), juce::String() }, widths, false);
}

// The chunk is a first row and a row count, unlike a ReportSheetPage, whose second number is an
// end index.
void paintChannelChunk (juce::Graphics& g, ReportPageFrame& f, const Session::Data& data, int page,
                        std::pair<int, int> chunk)
{
    drawReportSectionTitle (g, f, page == 0 ? utf8 ("채널별 측정 결과") : utf8 ("채널별 측정 결과 (계속)"));
    const std::vector<float> widths { 0.30f, 0.18f, 0.20f, 0.16f, 0.16f };
    drawReportTableRow (g, f, { utf8 ("채널"), utf8 ("도달 시간"), utf8 ("추가할 지연"), "SNR", utf8 ("극성") }, widths, true);

    // Worked out from all channels, not just this chunk, since the delay is relative to the latest
    // arrival in the whole set. The result is indexed by channel.
    const auto toAdd = delaysToAdd (data.channels);
    const int end = std::min ((int) data.channels.size(), chunk.first + chunk.second);
    for (int i = std::max (0, chunk.first); i < end; ++i)
    {
        const auto& c = data.channels[(size_t) i];
        const auto& add = toAdd[(size_t) i];
        drawReportTableRow (g, f, reportChannelCells (c, add), widths, false,
                            { ink, ink, ReportText::delayToAddColour (add, ink), ink,
                              ReportText::writesPolarity (add) ? polarityColour (c) : ReportText::switchedOffColour });
    }
}

// The blocks here and their order mirror the sum in planReportLayout: a section with two rows
// takes 39 + 32 = 71 points, and the band table adds 17 + 16 = 33.
void paintNotes (juce::Graphics& g, ReportPageFrame& f, const Session::Data& data, const ReportLayout& layout)
{
    if (! data.channels.empty())
        drawReportParagraph (g, f, noteText(), 8.2f);

    if (const auto& d = data.distortion; d.valid)
    {
        drawReportSectionTitle (g, f, utf8 ("왜율"));
        const std::vector<float> widths { 0.24f, 0.26f, 0.24f, 0.26f };
        drawReportTableRow (g, f, { utf8 ("최대 THD"), NumberText::worstPercentAt (d.worstThdPct, d.worstThdHz),
                                    "Rub & Buzz", NumberText::worstPercentAt (d.worstRubPct, d.worstRubHz) },
                            widths, false);
        drawReportTableRow (g, f, { utf8 ("측정 한계"), fixed (d.noiseFloorPct, 3) + utf8 ("% (노이즈 플로어)"),
                                    utf8 ("측정 채널"), d.channelName },
                            widths, false);
    }

    if (const auto& a = data.acoustics; a.valid)
    {
        drawReportSectionTitle (g, f, utf8 ("실내 음향"));
        const std::vector<float> widths { 0.14f, 0.19f, 0.14f, 0.19f, 0.14f, 0.20f };
        drawReportTableRow (g, f, { "EDT", ReportText::seconds (a.edtMs), "T20", ReportText::seconds (a.t20Ms),
                                    "T30", ReportText::seconds (a.t30Ms) }, widths, false);
        drawReportTableRow (g, f, { "C50", fixed (a.c50Db, 1) + " dB", "C80", fixed (a.c80Db, 1) + " dB",
                                    "STI", fixed (a.sti, 2) }, widths, false);

        if (! a.bandCentres.empty())
        {
            // At most 8 bands are shown. The label column takes 0.16 of the width and the bands
            // share 0.84, so 6 bands get 0.14 each.
            const size_t k = std::min<size_t> (a.bandCentres.size(), 8);
            juce::StringArray header { utf8 ("밴드") }, values { "T20 (s)" };
            std::vector<float> bandWidths { 0.16f };
            for (size_t i = 0; i < k; ++i)
            {
                header.add (bandLabel (a.bandCentres[i]));
                // The T20 list may be shorter than the list of centres; a band without a usable
                // figure shows a dash, which keeps the columns aligned.
                const bool known = i < a.bandT20Ms.size() && isBandDecayFigure (a.bandCentres[i], a.bandT20Ms[i]);
                values.add (known ? fixed (a.bandT20Ms[i] / 1000.0f, 2) : juce::String ("-"));
                bandWidths.push_back (0.84f / (float) k);
            }
            drawReportTableRow (g, f, header, bandWidths, true);
            drawReportTableRow (g, f, values, bandWidths, false);
        }
    }

    if (data.notes.isNotEmpty() && layout.memoOnResultPages)
    {
        drawReportSectionTitle (g, f, utf8 ("메모"));
        // The frame can only be drawn after the paragraph, whose height is not known until the
        // cursor has moved, so the start is kept here.
        const float y0 = f.y;
        drawReportParagraph (g, f, data.notes, 8.6f);
        const float s = f.scale;
        g.setColour (juce::Colour (rule));
        g.drawRect (juce::Rectangle<float> (f.left - 6.0f * s, y0 - 3.0f * s, f.contentWidth + 12.0f * s, (f.y - y0) + 4.0f * s),
                    0.6f * s);
    }
}

// The page is a half-open range of block indices: { 4, 9 } paints blocks 4 to 8. The range is also
// cut at the end of the list.
void paintSheetPage (juce::Graphics& g, ReportPageFrame& f, const std::vector<ReportBlock>& blocks, ReportSheetPage page)
{
    for (int i = page.first; i < page.second && i < (int) blocks.size(); ++i)
    {
        const auto& b = blocks[(size_t) i];
        switch (b.kind)
        {
            case ReportBlock::sectionTitle: drawReportSectionTitle (g, f, b.cells[0]); break;
            case ReportBlock::paragraph:    drawReportParagraph (g, f, b.cells[0], 8.2f); break;
            case ReportBlock::headerRow:    drawReportTableRow (g, f, b.cells, b.widths, true); break;
            case ReportBlock::dataRow:      drawReportTableRow (g, f, b.cells, b.widths, false, b.colours); break;
            case ReportBlock::memoLine:
            default:
                // Each memo line carries its own height, and drawLine does not advance, so the
                // cursor is moved by hand.
                drawLine (g, f, ink, b.cells[0], 8.6f, false, b.height, juce::Justification::centredLeft, false);
                f.y += b.height * f.scale;
                break;
        }
    }
}

// Chart page 1 shows charts 2 and 3. An odd count leaves the last page's lower slot empty.
void paintChartPage (juce::Graphics& g, ReportPageFrame& f, const ReportCharts& charts, int chartPage)
{
    const float s = f.scale;
    for (int slot = 0; slot < 2; ++slot)
    {
        const size_t index = (size_t) (2 * chartPage + slot);
        if (index >= charts.size())
            break;
        const auto& [caption, picture] = charts[index];
        // The position is set from the slot rather than from what was drawn before, so a chart
        // without a valid picture leaves a gap and does not shift the next one.
        f.y = f.top + (float) slot * chartSlot * s;
        drawLine (g, f, ink, caption, 11.0f, true, 16.0f, juce::Justification::centredLeft);

        if (! picture.isValid())
            continue;
        const auto bounds = reportChartBounds (picture.getWidth(), picture.getHeight());
        // The bounds are in points and their y fits the upper slot only, so x and the size are
        // scaled here while y comes from the cursor.
        const juce::Rectangle<float> at (bounds.getX() * s, f.y + 20.0f * s, bounds.getWidth() * s, bounds.getHeight() * s);
        g.setOpacity (1.0f);
        g.drawImage (picture, at, juce::RectanglePlacement::stretchToFit);
        g.setColour (juce::Colour (rule));
        g.drawRect (at, 0.6f * s);
    }
}
} // namespace

// The members start out in points and are multiplied once, so everything read from a frame is
// already in target units. At 150 dpi the scale is about 2.083, and a width of 503 points becomes
// about 1048 pixels.
ReportPageFrame::ReportPageFrame (float dotsPerInch)
    : scale (dotsPerInch / 72.0f)
{
    pageWidth *= scale;
    pageHeight *= scale;
    left *= scale;
    top *= scale;
    contentWidth *= scale;
    contentHeight *= scale;
    y = top;
}

// The order must match the header cells and the colour list in paintChannelChunk. Where no
// polarity is written, that column gets the left-out text.
juce::StringArray reportChannelCells (const ChannelMeasurement& c, const DelayToAdd& delay)
{
    return { c.name, arrivalText (c.delayMs, delay, " ms"), ReportText::delayToAdd (delay), fixed (c.snrDb, 1) + " dB",
             ReportText::writesPolarity (delay) ? polarityText (c) : ReportText::leftOut() };
}

// Certainty is checked first, because the sign means nothing when the polarity could not be
// determined.
juce::String polarityText (const ChannelMeasurement& channel)
{
    if (! channel.polarityCertain)
        return utf8 ("판정 불가");
    return channel.polarityPositive ? utf8 ("정상") : utf8 ("역상");
}

// Turns YYYY-MM-DDTHH:MM:SS into YYYY-MM-DD HH:MM by cutting the string, without converting time
// zones. An empty stamp gives the current time, so such a report shows when it was painted. Text
// of another shape comes back unchanged.
juce::String formatReportDate (const juce::String& createdAt)
{
    if (createdAt.isEmpty())
        return juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M");

    const int t = createdAt.indexOfChar ('T');
    const auto date = t < 0 ? createdAt : createdAt.substring (0, t);
    const auto time = t < 0 ? juce::String() : createdAt.substring (t + 1);
    if (date.length() == 10 && time.length() > 4)
        return date + " " + time.substring (0, 5);
    return createdAt;
}

// Splits the channel table over pages and decides where the notes and the memo go. It works in
// points and never sees the resolution, so images and PDF break at the same places.
ReportLayout planReportLayout (const Session::Data& data)
{
    ReportLayout layout;
    const float headerBottom = data.micCalFile.isNotEmpty() ? 175.0f : 159.0f;
    // The measured text gets 15 percent extra to lean towards too tall, plus 39 for the section
    // title and 8 to spare.
    const float memo = data.notes.isNotEmpty() ? measureReportParagraph (data.notes, 8.6f) * 1.15f + 39.0f + 8.0f : 0.0f;
    const int n = (int) data.channels.size();

    if (n == 0)
    {
        // An empty chunk still stands for one page, which holds the header and the notes; notePage
        // and resultPages keep their initial values.
        layout.chunks = { { 0, 0 } };
        const float used = headerBottom + (data.distortion.valid ? 71.0f : 0.0f) + (data.acoustics.valid ? 103.0f : 0.0f);
        layout.memoOnResultPages = used + memo <= contentBottom;
        return layout;
    }

    // Without a calibration file, (738 - 215) / 16 = 32.7 gives 32 rows on the first page; later
    // pages have no header and take (738 - 102) / 16 = 39.75, so 39. The lower limit of 1 keeps
    // the loop below moving forward.
    const int firstRows = std::min (n, std::max (1, (int) std::floor ((tableBottom - (headerBottom + tableTopGap)) / rowHeight)));
    const int laterRows = std::max (1, (int) std::floor ((tableBottom - (46.0f + tableTopGap)) / rowHeight));
    layout.chunks.push_back ({ 0, firstRows });
    // 80 channels become { 0, 32 }, { 32, 39 } and { 71, 9 }.
    for (int placed = firstRows; placed < n; placed += laterRows)
        layout.chunks.push_back ({ placed, std::min (laterRows, n - placed) });

    const int chunks = (int) layout.chunks.size();
    float bottom = chunks > 1 ? (float) layout.chunks.back().second * rowHeight + 46.0f + tableTopGap
                              : (float) firstRows * rowHeight + headerBottom + tableTopGap;

    float ends = measureReportParagraph (noteText(), 8.2f) * 1.15f;
    if (data.distortion.valid)
        ends += 71.0f;
    if (data.acoustics.valid)
        ends += 71.0f + (data.acoustics.bandCentres.empty() ? 0.0f : 33.0f);

    // The notes follow the last rows if they fit as a whole; otherwise they get a page of their
    // own, whose index lies past the last chunk so that no table is painted there. The memo is
    // left out of this test and is checked separately below.
    if (bottom + ends <= contentBottom)
    {
        layout.notePage = chunks - 1;
        layout.resultPages = chunks;
    }
    else
    {
        layout.notePage = chunks;
        layout.resultPages = chunks + 1;
        bottom = 46.0f;
    }
    layout.memoOnResultPages = bottom + ends + memo <= contentBottom;
    return layout;
}

int reportPageCount (const Session::Data& data, const ReportCharts& charts)
{
    return paginate (data, charts).total();
}

// Fits the picture to the content width of 503 and, if it is then taller than 334, to that height,
// centred. A 1000 x 800 picture would be 402.4 high, so it becomes 417.5 x 334 at x = 88.75; a
// 1600 x 800 one stays 503 x 251.5. A height of 0 counts as 1 to avoid dividing by zero.
juce::Rectangle<float> reportChartBounds (int imageWidth, int imageHeight)
{
    const float aspect = (float) imageWidth / (float) std::max (1, imageHeight);
    float w = 503.0f, h = w / aspect;
    if (h > chartSlot - 26.0f)
    {
        h = chartSlot - 26.0f;
        w = h * aspect;
    }
    return { 46.0f + (503.0f - w) / 2.0f, 46.0f + 20.0f, w, h };
}

// Moves the cursor by 39 points in all, a figure that is built into tableTopGap and the section
// heights in planReportLayout.
void drawReportSectionTitle (juce::Graphics& g, ReportPageFrame& f, const juce::String& text)
{
    const float s = f.scale;
    f.y += 14.0f * s;
    drawLine (g, f, ink, text, 12.5f, true, 16.0f, juce::Justification::centredLeft);
    f.y += 17.0f * s;
    g.setColour (juce::Colour (accent));
    g.fillRect (juce::Rectangle<float> (f.left, f.y, f.contentWidth, 1.4f * s));
    f.y += 8.0f * s;
}

void drawReportParagraph (juce::Graphics& g, ReportPageFrame& f, const juce::String& text, float fontSize)
{
    const float s = f.scale;
    f.y += 5.0f * s;
    juce::TextLayout layout;
    // The height limit is practically unbounded, so long text is laid out in full. Nothing here
    // breaks pages; the plan must have made room.
    layout.createLayout (ReportTextLayout::paragraph (text, fontSize * s, grey, 2.0f * s), f.contentWidth, 1.0e7f * s);
    layout.draw (g, { f.left, f.y, f.contentWidth, layout.getHeight() });
    f.y += layout.getHeight() + 4.0f * s;
}

// Widths are fractions of the content width, and painting stops at the shorter of cells and
// widths. A header row is 17 points high and a data row 16, which must stay equal to rowHeight.
void drawReportTableRow (juce::Graphics& g, ReportPageFrame& f, const juce::StringArray& cells,
                         const std::vector<float>& widths, bool header, const std::vector<juce::uint32>& colours)
{
    const float s = f.scale;
    const float height = (header ? 17.0f : 16.0f) * s;
    if (header)
    {
        g.setColour (juce::Colour (headerFill));
        g.fillRect (juce::Rectangle<float> (f.left, f.y, f.contentWidth, height));
    }
    g.setColour (juce::Colour (rule));
    g.fillRect (juce::Rectangle<float> (f.left, f.y + height, f.contentWidth, 0.6f * s));

    g.setFont (font (8.6f, f, header));
    float x = f.left;
    for (int i = 0; i < cells.size() && i < (int) widths.size(); ++i)
    {
        const float w = widths[(size_t) i] * f.contentWidth;
        // The colour list may be empty or short; cells beyond its end take the default for their
        // kind of row.
        const auto colour = i < (int) colours.size() ? colours[(size_t) i] : (header ? meta : ink);
        g.setColour (juce::Colour (colour));
        const auto cell = juce::Rectangle<float> (x + 4.0f * s, f.y, w - 8.0f * s, height).toNearestInt();
        g.drawFittedText (cells[i], cell, juce::Justification::centredLeft, 1);
        x += w;
    }
    f.y += height;
}

// Plans the whole report again on each call, so pages can be painted in any order without shared
// state. With 2 result pages, 3 sheet pages and 3 charts the total is 7: index 2 is the first
// sheet page and index 5 the first chart page.
void paintReportPage (juce::Graphics& g, const Session::Data& data, const ReportCharts& charts,
                      int pageIndex, float dotsPerInch)
{
    const auto p = paginate (data, charts);
    const int total = p.total();
    // An index out of range paints the nearest existing page.
    const int index = juce::jlimit (0, std::max (0, total - 1), pageIndex);

    ReportPageFrame f (dotsPerInch);
    g.setColour (juce::Colours::white);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, std::ceil (f.pageWidth), std::ceil (f.pageHeight)));

    const int sheetPages = (int) p.sheet.size();
    if (index < p.layout.resultPages)
    {
        // The header, table and notes can all fall on one page; each starts where the cursor was
        // left, so their order matters.
        if (index == 0)
            paintHeader (g, f, data);
        if (index < (int) p.layout.chunks.size() && ! data.channels.empty())
            paintChannelChunk (g, f, data, index, p.layout.chunks[(size_t) index]);
        if (index == p.layout.notePage)
            paintNotes (g, f, data, p.layout);
    }
    else if (index < p.layout.resultPages + sheetPages)
    {
        paintSheetPage (g, f, p.blocks, p.sheet[(size_t) (index - p.layout.resultPages)]);
    }
    else
    {
        paintChartPage (g, f, charts, index - p.layout.resultPages - sheetPages);
    }

    // The footer is placed from the bottom edge, so it sits at the same height however far the
    // content reached.
    f.y = f.pageHeight - 34.0f * f.scale;
    drawLine (g, f, grey, "VYR - Velmora", 7.6f, false, 14.0f, juce::Justification::centredLeft);
    drawLine (g, f, grey, juce::String (index + 1) + " / " + juce::String (total), 7.6f, false, 14.0f,
              juce::Justification::centredRight);
}

std::vector<juce::Image> renderReportImages (const Session::Data& data, const ReportCharts& charts)
{
    const int pages = reportPageCount (data, charts);
    const float dpi = 150.0f;
    // Rounded up so that no part of the page is cut: 1239.6 x 1754.2 pixels become 1240 x 1755.
    const int width = (int) std::ceil (595.0 * dpi / 72.0);
    const int height = (int) std::ceil (842.0 * dpi / 72.0);

    std::vector<juce::Image> images;
    for (int i = 0; i < pages; ++i)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        {
            // The Graphics ends with this scope, so drawing is finished before the image is
            // stored.
            juce::Graphics g (image);
            paintReportPage (g, data, charts, i, dpi);
        }
        images.push_back (image);
    }
    return images;
}
