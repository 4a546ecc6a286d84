#pragma once

// The bodies of the fuzz targets, shared by the libFuzzer programs in this
// folder and by the regression test of the normal suite, which runs every
// input kept under tests/fuzz/regressions/<target>/ through the same code.
// A body returns normally for any input; a broken promise (a value that is
// not finite, a written file that does not read back) stops the process.

#include "core/ChannelCatalogue.h"
#include "core/JsonReader.h"
#include "core/JsonWriter.h"
#include "core/MicCalibration.h"
#include "core/Platform.h"
#include "core/ReferenceLevels.h"
#include "core/SettingsFileCheck.h"
#include "core/SettingsWriter.h"
#include "core/TextInput.h"
#include "help/UpdateChecker.h"
#include "session/SessionFile.h"
#include "tests/support/FrameworkJson.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace FuzzTargets
{
inline void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "fuzz target promise broken: %s\n", what);
        std::abort();
    }
}

inline juce::File scratchFolder()
{
    // One folder per process, removed when the process ends normally.
    struct Scratch
    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("vyr-fuzz-" + juce::String (juce::Time::getCurrentTime().toMilliseconds()), {}, false);
        Scratch()  { folder.createDirectory(); }
        ~Scratch() { folder.deleteRecursively(); }
    };
    static Scratch scratch;
    return scratch.folder;
}

inline juce::File writeInput (const char* name, const uint8_t* data, size_t size)
{
    auto file = scratchFolder().getChildFile (name);
    file.getSiblingFile (file.getFileName() + ".bad").deleteFile();
    require (file.replaceWithData (data, size), "scratch file written");
    return file;
}

//==============================================================================
inline void calibration (const uint8_t* data, size_t size)
{
    const auto file = writeInput ("mic.txt", data, size);
    MicCalibration cal;
    juce::String error;
    if (! cal.loadFile (file, error))
    {
        require (error.isNotEmpty(), "a refused calibration says why");
        return;
    }

    require (std::isfinite (cal.getSensitivity()), "finite sensitivity");
    for (float f : { 0.0f, 1.0f, 20.0f, 1000.0f, 23999.0f, 1.0e6f })
        require (std::isfinite (cal.correctionAt (f)), "finite correction");

    std::vector<float> spectrum (257, -40.0f);
    cal.applyToSpectrum (spectrum, 48000.0);
    for (float v : spectrum)
        require (std::isfinite (v), "finite corrected spectrum");
}

//==============================================================================
inline void catalogue (const uint8_t* data, size_t size)
{
    const auto file = writeInput ("channels.json", data, size);
    std::vector<juce::String> ids;
    {
        ChannelCatalogue cat (file);
        require (! cat.channels.empty(), "a catalogue always has channels");
        for (const auto& c : cat.channels)
            ids.push_back (c.id);
        require (cat.save(), "catalogue saved");
        cat.keptAsideFile().deleteFile();   // an unreadable input, kept beside the new file
    }

    ChannelCatalogue again (file);
    require (again.channels.size() == ids.size(), "saved catalogue reads back whole");
    for (size_t i = 0; i < ids.size(); ++i)
        require (again.channels[i].id == ids[i], "saved catalogue keeps its ids");
}

//==============================================================================
// Any settings file: checked, read, its values used by the reference levels,
// written again by our writer and read back unchanged.
inline void settings (const uint8_t* data, size_t size)
{
    const auto file = writeInput ("fuzz.settings", data, size);
    const auto options = Platform::settingsOptions ("fuzz");

    const auto use = SettingsFileCheck::prepare (file);
    require (! file.existsAsFile() || use == file, "a file the framework reads has passed the check");

    auto props = std::make_unique<juce::PropertiesFile> (use, options);
    const auto keys = props->getAllProperties().getAllKeys();
    const auto values = props->getAllProperties().getAllValues();

    const auto text = SettingsWriter::toXmlText (*props);
    const char* utf8 = text.toRawUTF8();
    require (SettingsFileCheck::isSound (utf8, text.getNumBytesAsUTF8()) || text.getNumBytesAsUTF8() > (size_t) SettingsFileCheck::maxFileBytes,
             "our own settings text passes the check");

    {
        ReferenceLevels levels (std::move (props));
        for (float v : { levels.outputRefDBFS.load(), levels.targetSPL.load(), levels.micRefSPL.load(),
                         levels.micCalOffset.load(), levels.inputTargetDBFS.load() })
            require (std::isfinite (v), "finite reference level");
        const int channel = levels.micInputChannel.load();
        require (channel >= 0 && channel <= ReferenceLevels::maxMicInput, "microphone input a device input number");
        levels.file->setNeedsToBeSaved (false);
    }

    if (text.getNumBytesAsUTF8() > (size_t) SettingsFileCheck::maxFileBytes)
        return;

    const auto copy = scratchFolder().getChildFile ("copy.settings");
    require (copy.replaceWithData (utf8, text.getNumBytesAsUTF8()), "copy written");
    require (SettingsFileCheck::prepare (copy) == copy, "our own file is kept");
    juce::PropertiesFile reread (copy, options);
    require (reread.getAllProperties().getAllKeys() == keys, "keys read back");
    require (reread.getAllProperties().getAllValues() == values, "values read back");
}

//==============================================================================
// JSON text: read as the readers read it; what reads is written, read again
// and written again to the same text.
/** Every number in the value is finite. */
inline bool allFinite (const juce::var& v)
{
    if (v.isDouble())
        return std::isfinite ((double) v);
    if (auto* array = v.getArray())
        return std::all_of (array->begin(), array->end(), [] (const juce::var& item) { return allFinite (item); });
    if (auto* object = v.getDynamicObject())
        for (const auto& member : object->getProperties())
            if (! allFinite (member.value))
                return false;
    return true;
}

inline void json (const uint8_t* data, size_t size)
{
    if (! TextInput::isValidUtf8 (data, size))
        return;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    juce::var first;
    const bool read = JsonReader::parse (text, first, 1u << 20, 64);

    // Where the framework's parser reads the text safely, ours reads what it
    // reads: the same values, but for doubles (which ours reads whole, the
    // framework to 18 digits). Not compared: a NUL or a surrogate escape
    // (which ours reads as characters, the framework refuses or keeps as
    // halves), and a text where the framework's doubles are not all finite
    // (ours reads 0.000001e310 as 1e304, the framework as infinity).
    if ((int) size <= (1 << 20) && FrameworkJson::readsSafely (text) && ! text.contains ("\\u0000")
        && ! text.containsIgnoreCase ("\\ud"))
    {
        juce::var framework;
        if (! juce::JSON::parse (text, framework).wasOk())
        {
            require (! read, "what the framework refuses, ours refuses");
        }
        else if (allFinite (framework))
        {
            require (read, "what the framework reads, ours reads");
            require (FrameworkJson::sameShape (first, framework), "ours reads what the framework reads");
        }
    }

    if (! read)
        return;
    if (! first.isArray() && first.getDynamicObject() == nullptr)
        return;   // an empty text reads as nothing, and is not written

    for (bool oneLine : { false, true })
    {
        const auto written = JsonWriter::toString (first, oneLine);
        require (TextInput::isValidUtf8 (written.toRawUTF8(), written.getNumBytesAsUTF8()), "written JSON is well-formed UTF-8");
        juce::var second;
        require (JsonReader::parse (written, second, 1u << 24, 64), "written JSON reads back");
        const auto again = JsonWriter::toString (second, oneLine);
        if (again != written)
            std::fprintf (stderr, "written:\n%s\nread back and written:\n%s\n", written.toRawUTF8(), again.toRawUTF8());
        require (again == written, "written JSON reads back the same");
    }
}

//==============================================================================
inline void updateAnswer (const uint8_t* data, size_t size)
{
    for (bool korean : { true, false })
    {
        const auto info = UpdateChecker::parseAnswerBytes (data, size, korean);
        require (! info.newer || info.version.isNotEmpty(), "a newer version has a name");
    }
}
//==============================================================================
// A session file: a refused one says why and leaves the record as it was;
// one that reads is written, read again and written again to the same bytes.
inline void session (const uint8_t* data, size_t size)
{
    const auto file = writeInput ("fuzz.vyr", data, size);

    Session::Data record;
    record.title = "untouched";
    record.format = -7;
    juce::String error;
    if (! readSessionFile (record, file, error))
    {
        require (error.isNotEmpty(), "a refused session says why");
        require (record.title == "untouched" && record.format == -7, "a refused session leaves the record");
        return;
    }

    const auto first = scratchFolder().getChildFile ("first.vyr");
    const auto second = scratchFolder().getChildFile ("second.vyr");
    require (writeSessionFile (record, first, error), "a read session is written");

    Session::Data again;
    require (readSessionFile (again, first, error), "a written session reads back");
    require (writeSessionFile (again, second, error), "a read-back session is written");

    // The writer stamps the time of writing, and writes a plain number that
    // is not finite as null, which reads back as 0: everything else must
    // match.
    const auto withoutStamp = [] (const juce::File& f)
    {
        const auto text = f.loadFileAsString();
        const juce::String key ("\r\n  \"createdAt\": \"");
        const int at = text.indexOf (key);
        require (at > 0, "a written session has its time stamp");
        const int end = text.indexOfChar (at + key.length(), '"');
        return (text.substring (0, at) + text.substring (end)).replace ("null", "0.0");
    };
    require (withoutStamp (first) == withoutStamp (second), "a written session reads back the same");
}
} // namespace FuzzTargets
