/*
 * Builds a Korean HTML page of a measurement record in one memory stream and writes it to disk in
 * a single step at the end, so the file is touched only once the page is complete. writeHtmlReport
 * puts down the head and the reference table, hands the same stream to a helper for each section
 * the record has, then adds the pictures and the memo. The helpers append to the stream, so the
 * order of the calls is the order on the page. Text from the record goes through htmlEscape before
 * it enters the markup.
 */
#include "session/HtmlReport.h"

#include "core/AtomicFile.h"
#include "core/RoomAcoustics.h"
#include "core/Utf8.h"
#include "session/ReportPages.h"
#include "session/ReportText.h"
#include "widgets/NumberText.h"

namespace
{
using ReportText::fixed;
using ReportText::seconds;

// The class names here are repeated as plain text in the functions below, so a rename has to be
// made in both. pre-wrap under .notes keeps the line breaks of the memo, which HTML would
// otherwise fold into spaces.
const char* const styleSheet =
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
    "@media print{body{padding:0}h2{break-after:avoid}img{break-inside:avoid}}\n";

/** The opening of a delay-to-add cell: a number, a channel switched off, or
    one to measure again (or to calibrate first). */
const char* delayCell (const DelayToAdd& d)
{
    // The cell is left open: the caller writes its text and the closing tag. Only a number gets
    // the right-aligned class, so words stay on the left.
    if (d.writable())
        return "<td class=\"num\">";
    return d.kind == DelayToAdd::Kind::switchedOff ? "<td>" : "<td class=\"warn\">";
}

void channelTable (juce::MemoryOutputStream& h, const std::vector<ChannelMeasurement>& channels)
{
    // Runs parallel to channels: entry i belongs to channel i. It is worked out for the whole set
    // because a delay depends on the latest arrival among the channels.
    const auto toAdd = delaysToAdd (channels);

    h << "<h2>" << utf8 ("채널별 측정 결과") << "</h2>\n<table>\n<tr><th>" << utf8 ("채널")
      << "</th><th>" << utf8 ("도달 시간") << "</th><th>" << utf8 ("추가할 지연")
      << "</th><th>SNR</th><th>" << utf8 ("극성") << "</th></tr>\n";

    for (size_t i = 0; i < channels.size(); ++i)
    {
        const auto& c = channels[i];
        const bool polarity = ReportText::writesPolarity (toAdd[i]);
        // The order of the tests matters: polarityPositive counts only once polarityCertain is
        // true, so an uncertain channel gets warn even when polarityPositive is set. The word
        // below follows the same order and has to stay in step with it.
        const char* cls = ! polarity ? "" : ! c.polarityCertain ? "warn" : c.polarityPositive ? "ok" : "bad";
        const auto word = ! polarity ? ReportText::leftOut()
                                     : utf8 (! c.polarityCertain ? "판정 불가" : c.polarityPositive ? "정상" : "역상");

        // An empty cls is told by its first character and gives a cell without a class attribute.
        h << "<tr><td>" << htmlEscape (c.name) << "</td>"
          << "<td class=\"num\">" << arrivalText (c.delayMs, toAdd[i], " ms") << "</td>"
          << delayCell (toAdd[i]) << ReportText::delayToAdd (toAdd[i]) << "</td>"
          << "<td class=\"num\">" << fixed (c.snrDb, 1) << " dB</td>"
          << (*cls != 0 ? "<td class=\"" + juce::String (cls) + "\">" : juce::String ("<td>")) << word << "</td></tr>\n";
    }

    h << "</table>\n<p style=\"font-size:13px;color:#6e6e73\">"
      << utf8 ("‘추가할 지연’은 가장 늦게 도착하는 채널에 맞추기 위해 각 채널에 넣어야 할 DSP 지연값입니다.")
      << "</p>\n";
}

void distortionTable (juce::MemoryOutputStream& h, const Session::DistortionSummary& d)
{
    // The second row spans three columns to fill the four cells of the first.
    h << "<h2>" << utf8 ("왜율") << "</h2>\n<table>\n"
      << "<tr><th>" << utf8 ("최대 THD") << "</th><td>" << NumberText::worstPercentAt (d.worstThdPct, d.worstThdHz) << "</td>"
      << "<th>Rub &amp; Buzz</th><td>" << NumberText::worstPercentAt (d.worstRubPct, d.worstRubHz) << "</td></tr>\n"
      << "<tr><th>" << utf8 ("측정 한계") << "</th><td colspan=\"3\">" << fixed (d.noiseFloorPct, 3)
      << utf8 ("% (노이즈 플로어)") << "</td></tr>\n"
      << "</table>\n";
}

void acousticsTables (juce::MemoryOutputStream& h, const AcousticsResult& a)
{
    h << "<h2>" << utf8 ("실내 음향") << "</h2>\n<table>\n"
      << "<tr><th>EDT</th><td class=\"num\">" << seconds (a.edtMs) << "</td>"
      << "<th>T20</th><td class=\"num\">" << seconds (a.t20Ms) << "</td>"
      << "<th>T30</th><td class=\"num\">" << seconds (a.t30Ms) << "</td></tr>\n"
      << "<tr><th>C50</th><td class=\"num\">" << fixed (a.c50Db, 1) << " dB</td>"
      << "<th>C80</th><td class=\"num\">" << fixed (a.c80Db, 1) << " dB</td>"
      << "<th>STI</th><td class=\"num\">" << fixed (a.sti, 2) << "</td></tr>\n</table>\n";

    if (a.bandCentres.empty())
        return;

    h << "<table>\n<tr><th>" << utf8 ("밴드 (Hz)") << "</th>";
    // From 1000 Hz up the heading is in thousands: 4000 gives 4k, 500 stays 500.
    for (float c : a.bandCentres)
        h << "<th>" << (c >= 1000.0f ? ReportText::wholeNumber (c / 1000.0f) + "k" : ReportText::wholeNumber (c))
          << "</th>";
    h << "</tr>\n<tr><td>T20 (s)</td>";
    for (size_t i = 0; i < a.bandCentres.size(); ++i)
    {
        // The index is tested first, since bandT20Ms may be shorter than bandCentres; a band
        // without a usable figure shows a dash and keeps its column. 350 ms is passed on as 0.35
        // s.
        const bool known = i < a.bandT20Ms.size() && isBandDecayFigure (a.bandCentres[i], a.bandT20Ms[i]);
        h << "<td class=\"num\">" << (known ? fixed (a.bandT20Ms[i] / 1000.0f, 2) : juce::String ("-")) << "</td>";
    }
    h << "</tr>\n</table>\n";
}
} // namespace

juce::String htmlEscape (const juce::String& text)
{
    // The ampersand has to go first. Done last, it would hit the ampersands of the other
    // replacements and turn &lt; into &amp;lt;. Single quotes pass unchanged, so an attribute that
    // takes this text must be set in double quotes.
    return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;");
}

juce::String imageToPngBase64 (const juce::Image& image)
{
    if (! image.isValid())
        return {};

    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    // An empty stream counts as a failure too, so that callers need to test only for an empty
    // string.
    if (! format.writeImageToStream (image, png) || png.getDataSize() == 0)
        return {};
    return juce::Base64::toBase64 (png.getData(), png.getDataSize());
}

bool writeHtmlReport (const Session::Data& data, const juce::File& file,
                      const std::vector<std::pair<juce::String, juce::Image>>& charts,
                      juce::String& error)
{
    juce::MemoryOutputStream h (65536);

    h << "<!DOCTYPE html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\">\n"
      << "<title>" << htmlEscape (data.title.isNotEmpty() ? data.title : utf8 ("VYR 측정 리포트")) << "</title>\n"
      << "<style>\n" << styleSheet << "</style></head><body>\n"
      << "<h1>" << htmlEscape (data.title.isNotEmpty() ? data.title : utf8 ("차량 오디오 측정 리포트")) << "</h1>\n"
      << "<div class=\"meta\">";
    if (data.vehicle.isNotEmpty())
        h << htmlEscape (data.vehicle) << " &middot; ";
    if (data.engineer.isNotEmpty())
        h << utf8 ("측정자 ") << htmlEscape (data.engineer) << " &middot; ";
    h << htmlEscape (formatReportDate (data.createdAt)) << " &middot; VYR " << htmlEscape (data.app) << "</div>\n";

    const juce::String calibration = data.micCalibrated ? fixed (data.micCalOffset, 1) + utf8 (" dB 오프셋")
                                                        : utf8 ("없음");
    // Escaped here, because the table below inserts it as it is. The file name is shown whenever
    // there is one, whatever micCalibrated says.
    const juce::String calibrationFile = data.micCalFile.isNotEmpty() ? " / " + htmlEscape (data.micCalFile)
                                                                      : juce::String();
    h << "<h2>" << utf8 ("측정 기준") << "</h2>\n<table>\n"
      << "<tr><th>" << utf8 ("출력 기준") << "</th><td>" << fixed (data.outputRefDBFS, 1) << " dBFS</td>"
      << "<th>" << utf8 ("목표 음압") << "</th><td>" << fixed (data.targetSPL, 1) << " dB SPL</td></tr>\n"
      << "<tr><th>" << utf8 ("입력 목표") << "</th><td>" << fixed (data.inputTargetDBFS, 1) << " dBFS</td>"
      << "<th>" << utf8 ("마이크 보정") << "</th><td>" << calibration << calibrationFile << "</td></tr>\n</table>\n";

    if (! data.channels.empty())
        channelTable (h, data.channels);
    if (data.distortion.valid)
        distortionTable (h, data.distortion);
    if (data.acoustics.valid)
        acousticsTables (h, data.acoustics);

    for (const auto& [caption, picture] : charts)
    {
        // Encoded before the heading is written, so a picture that fails leaves no caption behind.
        const auto png = imageToPngBase64 (picture);
        if (png.isEmpty())
            continue;
        h << "<h2>" << htmlEscape (caption) << "</h2>\n"
          << "<img alt=\"" << htmlEscape (caption) << "\" src=\"data:image/png;base64," << png << "\">\n";
    }

    if (data.notes.isNotEmpty())
        h << "<h2>" << utf8 ("메모") << "</h2>\n<div class=\"notes\">" << htmlEscape (data.notes) << "</div>\n";

    h << "<p style=\"margin-top:36px;color:#86868b;font-size:12px\">VYR - Velmora</p>\n</body></html>\n";

    if (! AtomicFile::writeText (file, h.toUTF8(), true))
    {
        error = AtomicFile::failureText (file, utf8 ("리포트를 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요."));
        return false;
    }
    return true;
}
