#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Writes a settings file (a juce::PropertiesFile in XML form, as
    Platform::openSettings makes them) so that a failure reaches the caller
    and never leaves a half-written file: the XML goes through AtomicFile,
    whose check of the written size also catches a short write on a full disk
    that PropertiesFile::save would take for success. */
class SettingsWriter
{
public:
    /** Writes every key of the file now. On success the file no longer counts
        as changed; on failure it stays changed (so a later save tries again)
        and the old file on disk is left as it was. This is the only writer of
        a settings file: Platform::openSettings switches the framework's own
        saving off. */
    static bool save (juce::PropertiesFile& settings);

    /** save() when a value changed since the last successful write; true when
        nothing needed writing. */
    static bool saveIfNeeded (juce::PropertiesFile& settings);

    /** The file's text: PropertiesFile's XML document, every value written
        as a plain "val" attribute. */
    static juce::String toXmlText (juce::PropertiesFile& settings);

    /** What the program says where a setting was changed but could not be
        saved (UTF-8). */
    static constexpr const char* notSavedText = "설정을 저장하지 못했습니다 -- 바뀐 값은 이번 실행 동안만 유지됩니다.";
};
