#pragma once

#include "core/ChannelMeasurement.h"
#include "core/SessionData.h"

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

/** The A4 measurement report (595 × 842 points): result pages, the DSP input
    sheet, chart pages of two captioned pictures, a footer on every page. One
    painter serves the PDF (72 dpi), the preview pictures (150 dpi) and the
    demonstration report. Nothing is kept between calls: every page is planned
    anew from the record, so pages can be painted alone and in any order. */

using ReportCharts = std::vector<std::pair<juce::String, juce::Image>>;

/** Geometry of one page at a scale of dpi / 72 and the running position. */
struct ReportPageFrame
{
    explicit ReportPageFrame (float dotsPerInch);

    float scale = 1.0f;
    juce::Point<float> origin;
    float pageWidth = 595.0f, pageHeight = 842.0f;
    float left = 46.0f, top = 46.0f;
    float contentWidth = 503.0f, contentHeight = 750.0f;
    float y = 46.0f;   // top of the next element
};

/** The plan of the result pages. */
struct ReportLayout
{
    std::vector<std::pair<int, int>> chunks;   // (first channel, rows) per page with table rows
    int notePage = 0;
    int resultPages = 1;
    bool memoOnResultPages = true;
};

int reportPageCount (const Session::Data& data, const ReportCharts& charts);

/** Paints one whole page; the index is clamped to the pages that exist. */
void paintReportPage (juce::Graphics& g, const Session::Data& data, const ReportCharts& charts,
                      int pageIndex, float dotsPerInch);

ReportLayout planReportLayout (const Session::Data& data);

/** "2025-03-01T14:05:09+09:00" → "2025-03-01 14:05"; empty → now; any
    other text unchanged. */
juce::String formatReportDate (const juce::String& createdAt);

/** "정상", "역상" or "판정 불가". */
juce::String polarityText (const ChannelMeasurement& channel);

/** A channel's row in the result table, given its entry of delaysToAdd:
    name, arrival (arrivalText, "--" when it has none), delay to add, SNR and
    polarity ("-" for a switched-off channel, ReportText::writesPolarity). */
juce::StringArray reportChannelCells (const ChannelMeasurement& channel, const DelayToAdd& delay);

/** Every page as a 1240 × 1755 RGB picture (150 dpi). */
std::vector<juce::Image> renderReportImages (const Session::Data& data, const ReportCharts& charts);

/** Where a picture of w × h pixels is drawn in the upper chart slot, in
    points: as wide as the content, or as tall as the slot allows. */
juce::Rectangle<float> reportChartBounds (int imageWidth, int imageHeight);

void drawReportSectionTitle (juce::Graphics& g, ReportPageFrame& frame, const juce::String& text);
void drawReportParagraph (juce::Graphics& g, ReportPageFrame& frame, const juce::String& text, float fontSize);
void drawReportTableRow (juce::Graphics& g, ReportPageFrame& frame, const juce::StringArray& cells,
                         const std::vector<float>& widths, bool header,
                         const std::vector<juce::uint32>& colours = {});
