#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

/** The measurement's calibration, one per process: reference output level,
    target level, calibrator level, the microphone's dBFS-to-SPL offset and
    whether it is valid, the target input level and the microphone input
    channel, kept in the settings file "VYR Reference Levels" together with
    the path of the microphone calibration file.

    The values are atomics that any thread may read and write on its own.
    They are read from the file once, when the record is created, and clamped
    to their ranges then; values stored later are kept as they are. Nothing is
    written by itself: a page that changes a value calls save() right after.
    The settings file object is used on the message thread only. */
class ReferenceLevels
{
public:
    /** The one record of the process, created and loaded on first use. */
    static ReferenceLevels& instance();

    /** Loads the values from the given settings file (missing keys take the
        initial values, everything is clamped). Without a file the values
        stay at their initial values and save(), setMicCalPath() and
        getMicCalPath() do nothing. instance() builds its record this way
        from Platform::openSettings (settingsName). */
    explicit ReferenceLevels (std::unique_ptr<juce::PropertiesFile> settingsFile);

    /** Writes a change that is still pending; when that fails the old file
        is kept. */
    ~ReferenceLevels();

    /** Writes the seven values under their keys and, when anything changed,
        the file at once. Returns false when the file exists but could not be
        written (the old file is then left as it was) or when there is no
        settings file. */
    bool save();

    /** Sets the first six values back to their initial values;
        micInputChannel stays. Does not save. */
    void resetToDefaults();

    /** Stores the calibration file's full path ("micCalPath"), or removes the
        key for an empty path, and writes the file at once when that changed
        anything. Returns false when the write failed or there is no file. */
    bool setMicCalPath (const juce::String& path);

    /** The stored calibration file path, "" when none is stored. */
    juce::String getMicCalPath() const;

    /** False when the last write of the file (by save() or setMicCalPath())
        failed; true before any write. Lets a caller that changed a value
        through another object (MicCalibration stores the path) tell the user
        that the change was not stored. */
    bool lastSaveSucceeded() const noexcept { return lastSaveOk; }

    static constexpr const char* settingsName = "VYR Reference Levels";

    /** What a page says where a value was changed but could not be saved
        (UTF-8). */
    static constexpr const char* notSavedText = "설정을 저장하지 못했습니다 -- 바뀐 값은 이번 실행 동안만 유지됩니다.";

    std::atomic<float> outputRefDBFS   { -20.0f };  // dBFS of the reference pink noise
    std::atomic<float> targetSPL       { 85.0f };   // dB SPL at the listening position
    std::atomic<float> micRefSPL       { 94.0f };   // dB SPL of the acoustic calibrator
    std::atomic<float> micCalOffset    { 0.0f };    // dB SPL = dBFS + micCalOffset
    std::atomic<bool>  micCalibrated   { false };   // micCalOffset comes from a calibration
    std::atomic<float> inputTargetDBFS { -18.0f };  // target microphone input level
    std::atomic<int>   micInputChannel { 0 };       // device input of the microphone, from 0 (0 … maxMicInput)

    /** The highest input number a stored microphone input keeps (device
        inputs are routed through a 64-bit mask, InputRoute). */
    static constexpr int maxMicInput = 63;

    std::unique_ptr<juce::PropertiesFile> file;

private:
    void load();

    bool lastSaveOk = true;

    JUCE_DECLARE_NON_COPYABLE (ReferenceLevels)
};
