#pragma once

#include "core/ChannelMeasurement.h"
#include "core/SessionData.h"

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

/** The DSP input sheet of the report: what a technician copies into the
    car's processor (delay, distance, polarity, EQ bands per channel), built
    as a flat list of blocks with heights in points (72 dpi) and then split
    into A4 pages. The report painter draws the blocks. */
struct ReportBlock
{
    enum Kind { sectionTitle = 0, paragraph = 1, headerRow = 2, dataRow = 3, memoLine = 4 };

    int kind = sectionTitle;
    juce::StringArray cells;            // one text for kinds 0, 1, 4; one per column for 2, 3
    std::vector<float> widths;          // columns' shares of the content width
    std::vector<juce::uint32> colours;  // per-column text colours of a data row; empty: default
    bool keepWithNext = false;
    float height = 0.0f;
};

/** A sheet page: first block and end block (exclusive). */
using ReportSheetPage = std::pair<int, int>;

/** The sheet's blocks; memoOnResultPages false opens it with the memo. */
std::vector<ReportBlock> buildDspSheet (const Session::Data& data, bool memoOnResultPages);

/** Splits the blocks into pages between y = 46 and 796 points; a keep-with-
    next chain is never split (a chain taller than a page starts a page and runs on over its end). */
std::vector<ReportSheetPage> paginateReportBlocks (const std::vector<ReportBlock>& blocks);

/** Height in points of a grey report paragraph of the text at the font
    size, laid out 503 points wide, margins (5 above, 4 below) included. */
float measureReportParagraph (const juce::String& text, float fontSize);

/** The text wrapped at words into lines of at most width points; lineHeight
    receives the one height every line is drawn with. */
juce::StringArray wrapReportText (const juce::String& text, float fontSize, float width, float& lineHeight);

/** An equaliser band's centre: "31.5", "630", "1.25k", "12.5k", "20k". */
juce::String formatBandFrequency (float hz);

/** Green when the polarity is certain and positive, red when certain and
    inverted, amber when not certain. */
juce::uint32 polarityColour (const ChannelMeasurement& channel);

namespace ReportTextLayout
{
/** The attributed text of a report paragraph or memo: the default sans at
    the size, left-aligned, wrapped at words. */
juce::AttributedString paragraph (const juce::String& text, float fontSize, juce::uint32 colour, float lineSpacing);
} // namespace ReportTextLayout
