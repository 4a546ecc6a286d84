#include "core/MicCalibration.h"

#include "core/ReferenceLevels.h"
#include "core/TextInput.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
juce::String notFoundError()  { return utf8 ("파일을 찾을 수 없습니다."); }
juce::String tooLargeError()  { return utf8 ("보정 파일이 너무 큽니다. 마이크 보정 파일이 맞는지 확인하세요."); }
juce::String noDataError()    { return utf8 ("보정 데이터를 읽지 못했습니다. '주파수  dB' 두 열로 된 마이크 보정 파일인지 확인하세요."); }

// A sensitivity beyond this is no microphone's (and beyond a float, infinite).
constexpr double maxSensitivityDb = 1000.0;

struct ParsedFile
{
    std::vector<std::pair<float, float>> points;   // frequency Hz, file dB
    int badRows = 0;       // rows with a number whose frequency or level is not a finite number
    float sensitivityDb = 0.0f;
    bool sensitivityKnown = false;
    bool absurd = false;   // a value that cannot be stored as it stands
};

ParsedFile parseCalibrationText (const juce::String& text)
{
    ParsedFile parsed;
    juce::StringArray pieces;

    // Split at LF over the raw UTF-8 (index-based String calls would walk the
    // text from its start for every line).
    const char* const all = text.toRawUTF8();
    const size_t size = text.getNumBytesAsUTF8();

    for (size_t start = 0; start < size;)
    {
        const void* found = std::memchr (all + start, '\n', size - start);
        const size_t end = found != nullptr ? (size_t) (static_cast<const char*> (found) - all) : size;

        // trim also drops the '\r' of a CRLF line end
        const auto line = juce::String::fromUTF8 (all + start, (int) (end - start)).trim();
        start = end + 1;

        if (line.isEmpty())
            continue;

        const auto first = line[0];
        if (first == '*' || first == '#' || first == '"' || line.substring (0, 4).equalsIgnoreCase ("sens"))
        {
            const int at = line.indexOfIgnoreCase ("Sens Factor");
            if (at >= 0)
            {
                const auto value = line.substring (at).fromFirstOccurrenceOf ("=", false, false).trim()
                                       .upToFirstOccurrenceOf ("dB", false, true);
                double sensitivity = 0.0;
                TextInput::leadingNumber (value, sensitivity);
                if (! (std::abs (sensitivity) <= maxSensitivityDb))
                    parsed.absurd = true;
                parsed.sensitivityDb = (float) sensitivity;
                parsed.sensitivityKnown = true;
            }
            continue;
        }

        pieces.clearQuick();
        pieces.addTokens (line, " \t,;", {});
        pieces.removeEmptyStrings (true);
        if (pieces.size() < 2)
            continue;

        // A row with no number in either place is a title (a column header);
        // one with a number where the other is missing, not a number or
        // beyond a double ("20 abc", "1000 NaN", "20000 1e400") is a bad row,
        // not a point at 0.
        double readFrequency = 0.0, readLevel = 0.0;
        const bool frequencyRead = TextInput::leadingNumber (pieces[0], readFrequency);
        const bool levelRead = TextInput::leadingNumber (pieces[1], readLevel);
        if (! frequencyRead || ! levelRead)
        {
            if (frequencyRead || levelRead || std::isinf (readFrequency) || std::isinf (readLevel))
                ++parsed.badRows;
            continue;
        }

        // Checked as stored: a frequency of 1e-268 Hz is above 0 as a
        // double but 0 as a float, and would make every correction NaN.
        const auto frequency = (float) readFrequency;
        const auto level = (float) readLevel;
        if (frequency > 0.0f && frequency < 200000.0f && std::abs (level) <= 60.0f)
            parsed.points.emplace_back (frequency, level);
    }

    return parsed;
}

juce::String summaryOf (const std::vector<float>& frequencies)
{
    const float low = frequencies.front();
    const float high = frequencies.back();

    juce::String text;
    text << juce::roundToInt (low) << "Hz ~ ";
    if (high >= 1000.0f)
        text << juce::String (high / 1000.0, 1) << "kHz";
    else
        text << juce::roundToInt (high) << "Hz";
    text << utf8 ("  ·  ") << (int) frequencies.size() << utf8 ("점");
    return text;
}
} // namespace

MicCalibration& MicCalibration::instance()
{
    static MicCalibration calibration;
    return calibration;
}

bool MicCalibration::loadFile (const juce::File& file, juce::String& error)
{
    // Only a regular file: a named pipe would hold the program until
    // something writes to it, a device never ends. Either is named as what
    // it is, not as a missing file.
    if (! TextInput::isRegularFile (file))
    {
        const auto notAFile = TextInput::notRegularFileText (file);
        error = notAFile.isNotEmpty() ? notAFile : notFoundError();
        return false;
    }

    if (file.getSize() > maxFileBytes)
    {
        error = tooLargeError();
        return false;
    }

    // A file that grew past the limit since its size was looked at is still
    // refused rather than read whole.
    juce::MemoryBlock data;
    if (! TextInput::readFile (file, data, maxFileBytes))
    {
        error = file.getSize() > maxFileBytes ? tooLargeError() : noDataError();
        return false;
    }

    // UTF-8 (with or without byte-order mark), UTF-16 with a byte-order
    // mark, or else Windows-1252, as the framework reads any text file.
    auto parsed = parseCalibrationText (TextInput::decode (data.getData(), data.getSize()));

    // More bad rows than points: not a calibration file, whatever it holds.
    if (parsed.points.size() < 2 || parsed.absurd || (size_t) parsed.badRows > parsed.points.size())
    {
        error = noDataError();
        return false;
    }

    std::sort (parsed.points.begin(), parsed.points.end(),
               [] (const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<float> newFrequencies, newOffsets;
    newFrequencies.reserve (parsed.points.size());
    newOffsets.reserve (parsed.points.size());
    for (const auto& [frequency, level] : parsed.points)
    {
        newFrequencies.push_back (frequency);
        newOffsets.push_back (-level);
    }

    const auto fullPath = file.getFullPathName();
    {
        const std::lock_guard<std::mutex> guard (lock);
        summary = summaryOf (newFrequencies);
        frequencies = std::move (newFrequencies);
        offsetsDb = std::move (newOffsets);
        path = fullPath;
        sensitivityDb = parsed.sensitivityDb;
        sensitivityKnown = parsed.sensitivityKnown;
    }

    ReferenceLevels::instance().setMicCalPath (fullPath);
    return true;
}

bool MicCalibration::loadSaved (juce::String& error)
{
    const auto stored = ReferenceLevels::instance().getMicCalPath();
    if (stored.isEmpty())
        return true;

    // A stored path that is not absolute cannot name the file that was loaded.
    if (! juce::File::isAbsolutePath (stored))
    {
        error = notFoundError();
        return false;
    }
    return loadFile (juce::File (stored), error);
}

juce::String MicCalibration::getUnreadStoredPath() const
{
    return isLoaded() ? juce::String() : ReferenceLevels::instance().getMicCalPath();
}

void MicCalibration::clear()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        frequencies.clear();
        offsetsDb.clear();
        path.clear();
        summary.clear();
        sensitivityDb = 0.0f;
        sensitivityKnown = false;
    }

    ReferenceLevels::instance().setMicCalPath ({});
}

float MicCalibration::correctionAt (float frequencyHz) const
{
    const std::lock_guard<std::mutex> guard (lock);

    const size_t n = frequencies.size();
    if (n < 2)
        return 0.0f;

    // "Not above the lowest" also catches NaN, which no search could place.
    if (! (frequencyHz > frequencies.front()))
        return offsetsDb.front();
    if (frequencyHz >= frequencies.back())
        return offsetsDb.back();

    const auto upper = std::lower_bound (frequencies.begin(), frequencies.end(), frequencyHz);
    const auto i = (size_t) std::distance (frequencies.begin(), upper);   // 1 … n−1
    const double f0 = frequencies[i - 1], f1 = frequencies[i];
    if (f1 == f0)
        return offsetsDb[i - 1];

    const double t = std::log ((double) frequencyHz / f0) / std::log (f1 / f0);
    return (float) (offsetsDb[i - 1] + t * ((double) offsetsDb[i] - offsetsDb[i - 1]));
}

void MicCalibration::applyToSpectrum (std::vector<float>& spectrumDb, double sampleRate) const
{
    const size_t n = spectrumDb.size();
    if (n < 2 || ! (sampleRate > 0.0) || ! isLoaded())
        return;

    // The lock is taken per bin by correctionAt, not across the loop.
    const double binHz = (sampleRate / 2.0) / (double) std::max<size_t> (n - 1, 1);
    for (size_t k = 1; k < n; ++k)
        spectrumDb[k] += correctionAt ((float) ((double) k * binHz));

    spectrumDb[0] = spectrumDb[1];
}

bool MicCalibration::isLoaded() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return frequencies.size() >= 2;
}

juce::String MicCalibration::getFileName() const
{
    juce::String current;
    {
        const std::lock_guard<std::mutex> guard (lock);
        current = path;
    }

    if (current.isEmpty())
        return {};

    const juce::File file (current);
    return file.existsAsFile() ? file.getFileName() : juce::String();
}

juce::String MicCalibration::getSummary() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return summary;
}

float MicCalibration::getSensitivity() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return sensitivityDb;
}

bool MicCalibration::hasSensitivity() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return sensitivityKnown;
}
