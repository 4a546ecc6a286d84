/*
 * Turns session data into the sheet's blocks and cuts the block list into pages. buildDspSheet
 * appends the blocks in reading order and fixes each height as it goes, measuring running text
 * through the layout functions and using constants for titles and table rows. paginateReportBlocks
 * then needs only those heights and the keepWithNext flags, so a wrong height shows up as a wrong
 * page break. No state is kept between calls.
 */
#include "session/DspSheet.h"

#include "core/EngineFilters.h"
#include "core/Utf8.h"
#include "session/ReportText.h"
#include "widgets/NumberText.h"

#include <cmath>

namespace
{
// In points. An A4 page is about 595 by 842, so 503 leaves 46 for each side margin, and 796 leaves
// 46 at the foot to match pageTop. A page holds 750 points of blocks.
constexpr float contentWidth = 503.0f;
constexpr float pageTop = 46.0f;
constexpr float contentBottom = 796.0f;

ReportBlock block (int kind, juce::StringArray cells, float height, bool keep,
                   std::vector<float> widths = {}, std::vector<juce::uint32> colours = {})
{
    ReportBlock b;
    b.kind = kind;
    b.cells = std::move (cells);
    b.widths = std::move (widths);
    b.colours = std::move (colours);
    b.keepWithNext = keep;
    b.height = height;
    return b;
}

// Kept with the next block, so that a heading is not left alone at the foot of a page.
ReportBlock title (const juce::String& text) { return block (ReportBlock::sectionTitle, { text }, 39.0f, true); }

// Gains are printed with one decimal, so anything smaller would read as 0.0: 0.04 dB is dropped,
// −0.05 dB is kept. The band count and the EQ tables both use this test and therefore agree.
bool activeGain (float gain) { return std::abs (gain) >= 0.05f; }

int activeCount (const Session::ChannelGains& entry)
{
    // Gains past the 31st are ignored here and in addEqSection, which has centre frequencies for
    // 31 bands.
    int n = 0;
    for (size_t i = 0; i < entry.gains.size() && i < 31; ++i)
        n += activeGain (entry.gains[i]) ? 1 : 0;
    return n;
}

// The first match wins when a channel has several entries. An empty id finds the entry common to
// all channels. The pointer leads into data and lasts no longer than its liveEq list stays
// unchanged.
const Session::ChannelGains* firstEntryFor (const Session::Data& data, const juce::String& id)
{
    for (const auto& entry : data.corrections.liveEq)
        if (entry.channel == id)
            return &entry;
    return nullptr;
}

juce::String channelEqText (const Session::ChannelGains* entry)
{
    const int n = entry != nullptr ? activeCount (*entry) : 0;
    return n >= 1 ? juce::String (n) + utf8 ("개") : utf8 ("없음");
}

// Callers check activeCount first: without an active band this would add a title with no table
// under it.
void addEqSection (std::vector<ReportBlock>& out, const juce::String& label, const Session::ChannelGains& entry)
{
    const auto centres = eqBandFrequencies (31);
    std::vector<int> bands;
    for (size_t i = 0; i < entry.gains.size() && i < 31; ++i)
        if (activeGain (entry.gains[i]))
            bands.push_back ((int) i);

    out.push_back (title (label + utf8 (" — EQ")));
    // Eight bands to a table, as 0.12 + 8 · 0.11 = 1.00 fills the content width. Eleven bands give
    // tables of 8 and 3, the second keeping the same column widths and ending early.
    for (size_t start = 0; start < bands.size(); start += 8)
    {
        const size_t end = std::min (bands.size(), start + 8);
        juce::StringArray freqs { "Hz" }, gains { "dB" };
        std::vector<float> widths { 0.12f };
        for (size_t k = start; k < end; ++k)
        {
            const float g = entry.gains[(size_t) bands[k]];
            freqs.add (formatBandFrequency (centres[(size_t) bands[k]]));
            gains.add ((g > 0.0f ? "+" : "") + ReportText::fixed (g, 1));
            widths.push_back (0.11f);
        }
        // The frequencies are kept with their gains, but the gains not with the next table: a long
        // section may break between tables, never between a frequency and its value.
        out.push_back (block (ReportBlock::headerRow, freqs, 17.0f, true, widths));
        out.push_back (block (ReportBlock::dataRow, gains, 16.0f, false, widths));
    }
}
} // namespace

namespace ReportTextLayout
{
juce::AttributedString paragraph (const juce::String& text, float fontSize, juce::uint32 colour, float lineSpacing)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setLineSpacing (lineSpacing);
    s.append (text, juce::Font (fontSize), juce::Colour (colour));
    return s;
}
} // namespace ReportTextLayout

float measureReportParagraph (const juce::String& text, float fontSize)
{
    juce::TextLayout layout;
    // The height limit is far beyond any page, so the layout is not cut off and reports its full
    // height. The colour has no effect on the measurement.
    layout.createLayout (ReportTextLayout::paragraph (text, fontSize, 0xff86868b, 2.0f), contentWidth, 1.0e7f);
    return layout.getHeight() + 5.0f + 4.0f;
}

juce::StringArray wrapReportText (const juce::String& text, float fontSize, float width, float& lineHeight)
{
    juce::TextLayout layout;
    layout.createLayout (ReportTextLayout::paragraph (text, fontSize, 0xff1d1d1f, 0.0f), width, 1.0e7f);

    juce::StringArray lines;
    // The starting value is also the result for a text without lines. A line with taller glyphs,
    // say from a fallback font, raises the height of all lines, so that they stay evenly spaced.
    float height = fontSize * 1.45f;
    for (int i = 0; i < layout.getNumLines(); ++i)
    {
        const auto& line = layout.getLine (i);
        // The ranges index into text itself, because the attributed string holds exactly that
        // text. Trimming drops the space or line break at which the line was wrapped.
        lines.add (text.substring (line.stringRange.getStart(), line.stringRange.getEnd()).trimEnd());
        height = std::max (height, line.ascent + line.descent + line.leading + 2.0f);
    }
    lineHeight = height;
    return lines;
}

juce::String formatBandFrequency (float hz)
{
    if (hz >= 1000.0f)
    {
        auto text = ReportText::fixed (hz / 1000.0, hz >= 10000.0f ? 1 : 2);
        // Zeros go first, then a bare point: 1250 gives "1.25", 20000 gives "20.0" and then "20".
        // Without a point nothing may be trimmed, or "20" would become "2".
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        return text + "k";
    }
    if (hz == std::floor (hz))
        return ReportText::wholeNumber (hz);
    return ReportText::fixed (hz, 1);
}

juce::uint32 polarityColour (const ChannelMeasurement& channel)
{
    if (! channel.polarityCertain)
        return 0xff8a6100;
    return channel.polarityPositive ? 0xff1e7b37 : 0xffb23a2f;
}

std::vector<ReportBlock> buildDspSheet (const Session::Data& data, bool memoOnResultPages)
{
    std::vector<ReportBlock> out;

    if (data.notes.isNotEmpty() && ! memoOnResultPages)
    {
        out.push_back (title (utf8 ("메모")));
        float lineHeight = 0.0f;
        const auto lines = wrapReportText (data.notes, 8.6f, contentWidth, lineHeight);
        // One block per line, so that a long memo can run on over a page break.
        for (const auto& line : lines)
            out.push_back (block (ReportBlock::memoLine, { line }, lineHeight, false));
    }

    const auto& channels = data.channels;
    const auto& liveEq = data.corrections.liveEq;
    // Without channels and EQ there is no sheet; a memo added above is still returned.
    if (channels.empty() && liveEq.empty())
        return out;

    out.push_back (title (utf8 ("DSP 입력 시트")));
    const auto intro = utf8 ("차량 DSP에 그대로 옮겨 넣을 값입니다. 지연은 가장 늦게 도착하는 채널을 기준(0)으로 한 추가값, "
                             "거리 환산은 음속 343 m/s 기준, EQ는 피킹(PEQ) 필터이며 Q는 모두 1.41입니다.");
    // Gets 15 % more than its measured height. Being kept with the next block, it forms one chain
    // with the title before it and the first table's header and first row after it.
    out.push_back (block (ReportBlock::paragraph, { intro }, measureReportParagraph (intro, 8.2f) * 1.15f, true));

    if (! channels.empty())
    {
        // The shares add up to 1.00. Header cells, row cells and row colours below must stay five
        // each, in this order.
        const std::vector<float> widths { 0.30f, 0.18f, 0.16f, 0.18f, 0.18f };
        out.push_back (block (ReportBlock::headerRow,
                              { utf8 ("채널"), utf8 ("추가할 지연"), utf8 ("거리 환산"), utf8 ("극성 반전"), utf8 ("EQ 밴드") },
                              17.0f, true, widths));

        // Worked out over all channels at once, because each delay is relative to the latest
        // arrival. The loop relies on one result per channel, in the same order.
        const auto toAdd = delaysToAdd (channels);
        for (size_t i = 0; i < channels.size(); ++i)
        {
            const auto& c = channels[i];
            // A switched-off channel, a delay corrected otherwise than the
            // others', an arrival too early and an overloaded recording give
            // no value to enter.
            const bool known = toAdd[i].writable();
            const float d = toAdd[i].ms;
            // Shown with two decimals, so 1.237 reads "+1.24 ms". At 0.005 ms or less the channel
            // is marked as the reference rather than given a delay that would round to nothing.
            const auto delay = ! known ? ReportText::delayToAdd (toAdd[i]) : d > 0.005f ? "+" + ReportText::fixed (d, 2) + " ms" : utf8 ("0 (기준)");
            const auto distance = known ? NumberText::delayDistance (d) : juce::String ("-");
            const bool polarity = ReportText::writesPolarity (toAdd[i]);
            // Certainty is asked before the sign, as in polarityColour, so an uncertain channel
            // reads "to be checked" in amber whichever sign was measured.
            const auto invert = ! polarity ? ReportText::leftOut()
                              : ! c.polarityCertain ? utf8 ("확인 필요") : c.polarityPositive ? utf8 ("아니오") : utf8 ("반전");
            out.push_back (block (ReportBlock::dataRow,
                                  { c.name, delay, distance, invert, channelEqText (firstEntryFor (data, c.id)) },
                                  16.0f, false, widths,
                                  { 0xff1d1d1f, ReportText::delayToAddColour (toAdd[i], 0xff1d1d1f), 0xff515154,
                                    polarity ? polarityColour (c) : ReportText::switchedOffColour, 0xff1d1d1f }));
        }
    }

    // Sections follow the order of the table above. A channel without active bands gets none; its
    // table cell already says so.
    for (const auto& c : channels)
        if (const auto* entry = firstEntryFor (data, c.id); entry != nullptr && activeCount (*entry) > 0)
            addEqSection (out, c.name, *entry);

    for (const auto& entry : liveEq)
    {
        // Entries with an empty channel apply to all channels and come last, below.
        if (entry.channel.isEmpty() || activeCount (entry) == 0)
            continue;
        const bool measured = std::any_of (channels.begin(), channels.end(),
                                           [&] (const ChannelMeasurement& c) { return c.id == entry.channel; });
        // A measured channel had its section above, under its name. The rest have only their id to
        // serve as a title.
        if (! measured)
            addEqSection (out, entry.channel, entry);
    }

    if (const auto* common = firstEntryFor (data, {}); common != nullptr && activeCount (*common) > 0)
        addEqSection (out, utf8 ("모든 채널 공통"), *common);

    return out;
}

std::vector<ReportSheetPage> paginateReportBlocks (const std::vector<ReportBlock>& blocks)
{
    std::vector<ReportSheetPage> pages;
    const int n = (int) blocks.size();
    int first = 0;
    float y = pageTop;

    for (int i = 0; i < n; ++i)
    {
        // Adds up heights through the first block whose flag is off, which still belongs to the
        // chain. A title, header and row make 39 + 17 + 16 = 72: at y = 730 that would end at 802,
        // past 796, so all three move to the next page.
        float chain = blocks[(size_t) i].height;
        for (int j = i + 1; j < n && blocks[(size_t) j - 1].keepWithNext; ++j)
            chain += blocks[(size_t) j].height;

        // A chain is placed as a whole from its first block on; a chain
        // taller than a page starts a fresh page and is never split.
        const bool startsChain = i == 0 || ! blocks[(size_t) i - 1].keepWithNext;
        // The test i > first prevents an empty page when a chain taller than 750 points already
        // stands at the top of one. Ending exactly at 796 still fits.
        if (startsChain && y + chain > contentBottom && i > first)
        {
            pages.push_back ({ first, i });
            first = i;
            y = pageTop;
        }
        y += blocks[(size_t) i].height;
    }

    // Closes the last page. With no blocks there is no page; otherwise the pages cover all blocks
    // in order, without gaps.
    if (n > first)
        pages.push_back ({ first, n });
    return pages;
}
