#include "core/ReferenceLevels.h"

#include "core/Platform.h"
#include "core/SettingsWriter.h"
#include "core/TextInput.h"

#include <cmath>

namespace
{
// Initial values, also taken for keys missing from the settings file.
constexpr float initialOutputRef = -20.0f;
constexpr float initialTargetSpl = 85.0f;
constexpr float initialMicRefSpl = 94.0f;
constexpr float initialCalOffset = 0.0f;
constexpr float initialInputTarget = -18.0f;

float readClamped (const juce::PropertiesFile& props, const char* key, float initial, float low, float high)
{
    // Text that reads as infinity or "nan" would otherwise pass the clamp
    // unchanged (or as a bound) and poison every level computed from it; the
    // framework's own number reader overflows on long exponents.
    double read = 0.0;
    if (! props.containsKey (key) || ! TextInput::leadingNumber (props.getValue (key), read))
        return initial;

    const auto value = (float) read;
    if (! std::isfinite (value))
        return initial;

    return juce::jlimit (low, high, value);
}
} // namespace

ReferenceLevels& ReferenceLevels::instance()
{
    static ReferenceLevels levels (Platform::openSettings (settingsName));
    return levels;
}

ReferenceLevels::ReferenceLevels (std::unique_ptr<juce::PropertiesFile> settingsFile)
    : file (std::move (settingsFile))
{
    load();
}

ReferenceLevels::~ReferenceLevels()
{
    if (file != nullptr && ! SettingsWriter::saveIfNeeded (*file))
        file->setNeedsToBeSaved (false);
}

void ReferenceLevels::load()
{
    if (file == nullptr)
        return;

    const auto& props = *file;
    outputRefDBFS.store (readClamped (props, "outputRefDBFS", initialOutputRef, -60.0f, 0.0f));
    targetSPL.store (readClamped (props, "targetSPL", initialTargetSpl, 50.0f, 110.0f));
    micRefSPL.store (readClamped (props, "micRefSPL", initialMicRefSpl, 50.0f, 130.0f));
    micCalOffset.store (readClamped (props, "micCalOffset", initialCalOffset, -60.0f, 200.0f));
    micCalibrated.store (props.getBoolValue ("micCalibrated", false));
    inputTargetDBFS.store (readClamped (props, "inputTargetDBFS", initialInputTarget, -60.0f, -3.0f));
    // The device's own input number: 0 and 1 are inputs 1 and 2, as they
    // were with the two inputs a device opens with; a higher one is kept as
    // it is (the device page names it when the device lacks it). What is no
    // input number of any device gives input 1.
    const double input = TextInput::leadingNumberOr (props.getValue ("micInputChannel"), 0.0);
    micInputChannel.store (input >= 0.0 && input < (double) maxMicInput + 1.0 ? (int) input : 0);
}

bool ReferenceLevels::save()
{
    if (file == nullptr)
        return false;

    file->setValue ("outputRefDBFS", (double) outputRefDBFS.load());
    file->setValue ("targetSPL", (double) targetSPL.load());
    file->setValue ("micRefSPL", (double) micRefSPL.load());
    file->setValue ("micCalOffset", (double) micCalOffset.load());
    file->setValue ("micCalibrated", micCalibrated.load());
    file->setValue ("inputTargetDBFS", (double) inputTargetDBFS.load());
    file->setValue ("micInputChannel", micInputChannel.load());

    lastSaveOk = SettingsWriter::saveIfNeeded (*file);
    return lastSaveOk;
}

void ReferenceLevels::resetToDefaults()
{
    outputRefDBFS.store (initialOutputRef);
    targetSPL.store (initialTargetSpl);
    micRefSPL.store (initialMicRefSpl);
    micCalOffset.store (initialCalOffset);
    micCalibrated.store (false);
    inputTargetDBFS.store (initialInputTarget);
}

bool ReferenceLevels::setMicCalPath (const juce::String& path)
{
    if (file == nullptr)
        return false;

    if (path.isEmpty())
        file->removeValue ("micCalPath");
    else
        file->setValue ("micCalPath", path);

    lastSaveOk = SettingsWriter::saveIfNeeded (*file);
    return lastSaveOk;
}

juce::String ReferenceLevels::getMicCalPath() const
{
    if (file == nullptr)
        return {};

    return file->getValue ("micCalPath");
}
