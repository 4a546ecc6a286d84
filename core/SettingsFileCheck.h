#pragma once

#include <juce_core/juce_core.h>

/** Checks a settings file before juce::PropertiesFile reads it.

    The framework's readers of settings files crash, loop for ever or run
    out of memory on small damaged files (cut-off UTF-8, odd processing
    instructions, nested elements, binary files with absurd counts). Every
    settings file is opened at start, so one damaged file would stop the
    program at every start. A file is therefore read by the framework only
    when it is at most maxFileBytes of valid UTF-8 in the one flat shape
    SettingsWriter writes:

        <?xml …?>                                 (optional)
        <PROPERTIES>
          <VALUE name="…" val="…"/>               (any number)
        </PROPERTIES>

    with attribute values in double quotes whose only markup is the five
    named entities and numeric character references. */
class SettingsFileCheck
{
public:
    static constexpr juce::int64 maxFileBytes = 1024 * 1024;

    /** True when the bytes have the shape above. */
    static bool isSound (const void* data, size_t numBytes);

    /** The file to hand to juce::PropertiesFile. A missing file or a sound one
        is returned as it is. A file that fails the check is renamed to
        "<name>.bad" (replacing an older one) and the file is returned, now
        missing, so the settings start from their defaults; when it cannot be
        moved, juce::File() is returned (defaults that are never saved) and the
        file is left alone. No other file is touched. */
    static juce::File prepare (const juce::File& settingsFile);
};
