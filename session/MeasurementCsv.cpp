#include "session/MeasurementCsv.h"

#include "core/AtomicFile.h"
#include "core/DistortionResult.h"
#include "core/Utf8.h"
#include "session/ReportText.h"
#include "widgets/NumberText.h"

namespace
{
/** A name as one quoted field. A leading "=", "+", "-", "@", tab or CR would
    make a spreadsheet read the cell as a formula, so such a name gets a
    leading apostrophe inside the quotes. */
juce::String quotedName (const juce::String& name)
{
    juce::String text = name;
    const auto first = name[0];
    if (first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r')
        text = "'" + text;
    return "\"" + text.replace ("\"", "\"\"") + "\"";
}

juce::String polarityWord (const ChannelMeasurement& c, const DelayToAdd& add)
{
    if (! ReportText::writesPolarity (add))
        return ReportText::leftOut();
    if (! c.polarityCertain)
        return utf8 ("판정불가");
    return utf8 (c.polarityPositive ? "정상" : "역상");
}
} // namespace

bool writeMeasurementCsv (const Session::Data& data, const juce::File& file, juce::String& error)
{
    juce::MemoryOutputStream text;
    text << utf8 ("\xef\xbb\xbf" "채널,도달시간(ms),추가지연(ms),SNR(dB),극성\n");

    const auto toAdd = delaysToAdd (data.channels);
    for (size_t i = 0; i < data.channels.size(); ++i)
    {
        const auto& c = data.channels[i];
        // A switched-off channel, a delay corrected otherwise than the
        // others', an arrival too early and an overloaded recording give no
        // value to add.
        const auto add = toAdd[i].writable() ? juce::String (toAdd[i].ms, 2) : ReportText::notWritable (toAdd[i]);
        text << quotedName (c.name) << ',' << arrivalText (c.delayMs, toAdd[i]) << ','
             << add << ',' << juce::String (c.snrDb, 1) << ','
             << polarityWord (c, toAdd[i]) << '\n';
    }

    const auto& d = data.distortion;
    if (d.valid && ! d.freqs.empty())
    {
        // A point whose harmonics all lay under the noise has no figure: it
        // reads as the page and the reports say it, not as 0 % distortion;
        // a value the record lacks is an empty cell.
        const auto cell = [] (const std::vector<float>& values, size_t i) -> juce::String
        {
            if (i >= values.size())
                return {};
            return distortionAboveNoise (values[i]) ? juce::String (values[i], 3) : NumberText::belowNoise();
        };

        text << '\n' << utf8 ("주파수(Hz),THD(%),RubBuzz(%)") << '\n';
        for (size_t i = 0; i < d.freqs.size(); ++i)
            text << ReportText::wholeNumber (d.freqs[i]) << ',' << cell (d.thdPct, i) << ',' << cell (d.rubBuzzPct, i) << '\n';
    }

    if (! AtomicFile::writeText (file, text.toUTF8(), true))
    {
        error = AtomicFile::failureText (file, utf8 ("CSV를 저장할 수 없습니다."));
        return false;
    }
    return true;
}
