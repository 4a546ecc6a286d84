#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

/** The measurement microphone's frequency response, read from the text file
    that comes with the microphone, and its removal from measured spectra.
    One per process (instance()); every member is guarded by one mutex, taken
    only while an operation touches the members. The path of the loaded file
    is remembered in ReferenceLevels' "micCalPath".

    Accepted files: at most 4 MiB of text, one point per line ("frequency dB",
    separated by blanks, tabs, commas or semicolons; further columns ignored);
    points with 0 < frequency < 200000 Hz and |dB| <= 60 are taken, at least
    two are needed. A row where a number stands beside something that is not
    a finite number ("1000 NaN", "20 abc", "20000 1e400") is a bad row, never
    a point; a file with more bad rows than points is refused. Lines starting with "*", "#", a double quote or "sens" (any
    case) are comments, except that one holding "Sens Factor" gives the
    microphone's sensitivity in dB. */
class MicCalibration
{
public:
    /** The one calibration of the process, empty until something is loaded. */
    static MicCalibration& instance();

    MicCalibration() = default;

    /** Reads a calibration file. On success the curve, path, summary and
        sensitivity are replaced and the path is stored as "micCalPath"; on
        failure error gets the Korean reason and nothing changes. */
    bool loadFile (const juce::File& file, juce::String& error);

    /** Loads the file named by the stored "micCalPath". A file that cannot
        be read now (a drive not mounted, a file moved, no regular file) is
        not forgotten: the stored path stays for the next start, and this run
        measures without a curve. Returns false, with the reader's reason in
        error, when a stored file could not be read; true when it loaded or
        none is stored. Never writes the settings file. */
    bool loadSaved (juce::String& error);

    /** The stored "micCalPath" while no curve is loaded: a file that could
        not be read at start and is still to be read at the next one. "" when
        a curve is loaded or no path is stored. */
    juce::String getUnreadStoredPath() const;

    /** Forgets the curve, path, summary and sensitivity and the stored path. */
    void clear();

    /** dB to add at a frequency: the file's dB value with its sign reversed,
        interpolated linearly over the natural logarithm of frequency, the end
        values held outside the file's range; 0 without a curve. */
    float correctionAt (float frequencyHz) const;

    /** Corrects a spectrum in dB in place: N values for bins k·(fs/2)/(N−1);
        bins 1 … N−1 get correctionAt of their frequency, bin 0 then takes the
        corrected value of bin 1. Nothing happens without a curve, with fewer
        than two values or with a sample rate of 0 or less. */
    void applyToSpectrum (std::vector<float>& spectrumDb, double sampleRate) const;

    /** The curve has at least two points. */
    bool isLoaded() const;

    /** The loaded file's name, "" when none is loaded or it no longer exists. */
    juce::String getFileName() const;

    /** One line such as "10Hz ~ 20.0kHz  ·  200점"; "" when nothing is loaded. */
    juce::String getSummary() const;

    float getSensitivity() const;
    bool hasSensitivity() const;

    static constexpr juce::int64 maxFileBytes = 4194304;

private:
    mutable std::mutex lock;
    std::vector<float> frequencies;   // Hz, ascending
    std::vector<float> offsetsDb;     // the file's dB values, sign reversed
    juce::String path;
    juce::String summary;
    float sensitivityDb = 0.0f;
    bool sensitivityKnown = false;

    JUCE_DECLARE_NON_COPYABLE (MicCalibration)
};
