#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** The few places where VYR needs something from the operating system that
    JUCE does not give the same way everywhere: where settings live, the
    character-classification locale, whether this is a packaged install and
    the process's own raw arguments. */
class Platform
{
public:
    /** The one folder that holds every settings file and the channel
        catalogue: "VYR" under the user's application-data folder
        (~/.config/VYR on Linux). Created when missing. */
    static juce::File settingsFolder();

    /** A settings file named "<applicationName>.settings" in settingsFolder(),
        stored as XML and written only through SettingsWriter: the framework's
        own saving (save(), saveIfNeeded(), the timed save and the save in
        its destructor) is switched off, whatever the options say. A damaged
        file is moved aside first and the settings start from their defaults
        (see SettingsFileCheck). */
    static std::unique_ptr<juce::PropertiesFile> openSettings (const juce::String& applicationName);

    /** The same file with options of the caller's own; the framework's
        saving stays off. */
    static std::unique_ptr<juce::PropertiesFile> openSettings (const juce::String& applicationName,
                                                               const juce::PropertiesFile::Options& options);

    /** The options used by openSettings, for callers that build their own. */
    static juce::PropertiesFile::Options settingsOptions (const juce::String& applicationName);

    /** Sets LC_CTYPE so that wide-character classification knows Hangul
        (a Korean channel name keeps its letters when turned into an id). */
    static void initialiseLocale();

    /** True when the program runs as a plain installation rather than a
        store package; only a plain installation checks for updates. */
    static bool isPlainInstall();

    /** The process's own command-line arguments, unsplit by any shell, without
        the program name. */
    static juce::StringArray rawArguments();
};
