#include "core/Platform.h"

#include "core/SettingsFileCheck.h"

#include <clocale>
#include <fstream>
#include <string>

juce::File Platform::settingsFolder()
{
    auto dir = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("VYR");
    if (! dir.isDirectory())
        dir.createDirectory();
    return dir;
}

juce::PropertiesFile::Options Platform::settingsOptions (const juce::String& applicationName)
{
    juce::PropertiesFile::Options o;
    o.applicationName = applicationName;
    o.filenameSuffix = ".settings";
    o.folderName = "VYR";
    o.osxLibrarySubFolder = "Application Support";
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.millisecondsBeforeSaving = -1;
    o.doNotSave = true;
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    return o;
}

std::unique_ptr<juce::PropertiesFile> Platform::openSettings (const juce::String& applicationName)
{
    return openSettings (applicationName, settingsOptions (applicationName));
}

std::unique_ptr<juce::PropertiesFile> Platform::openSettings (const juce::String& applicationName,
                                                              const juce::PropertiesFile::Options& options)
{
    // The framework's reader must never see a damaged file, and its writer
    // never writes one: it takes a short write on a full disk for success
    // and puts the cut file in place. With doNotSave its save(), its timed
    // save and the save in its destructor write nothing; SettingsWriter is
    // the one writer of every settings file.
    auto file = SettingsFileCheck::prepare (settingsFolder().getChildFile (applicationName + ".settings"));
    auto safeOptions = options;
    safeOptions.doNotSave = true;
    safeOptions.millisecondsBeforeSaving = -1;
    return std::make_unique<juce::PropertiesFile> (file, safeOptions);
}

void Platform::initialiseLocale()
{
    if (std::setlocale (LC_CTYPE, "C.UTF-8") == nullptr)
        std::setlocale (LC_CTYPE, "C.utf8");
}

bool Platform::isPlainInstall()
{
    // Linux has no store packaging of this program: every install is plain.
    return true;
}

juce::StringArray Platform::rawArguments()
{
    // /proc/self/cmdline holds the arguments exactly as the process got them,
    // each ended by a NUL; the first one is the program itself.
    std::ifstream in ("/proc/self/cmdline", std::ios::binary);
    std::string all ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    juce::StringArray args;
    size_t start = 0;
    for (size_t i = 0; i < all.size(); ++i)
    {
        if (all[i] == '\0')
        {
            args.add (juce::String::fromUTF8 (all.data() + start, (int) (i - start)));
            start = i + 1;
        }
    }
    if (start < all.size())
        args.add (juce::String::fromUTF8 (all.data() + start, (int) (all.size() - start)));

    args.remove (0);
    return args;
}
