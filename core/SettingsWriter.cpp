#include "core/SettingsWriter.h"

#include "core/AtomicFile.h"
#include "core/TextInput.h"

juce::String SettingsWriter::toXmlText (juce::PropertiesFile& settings)
{
    // The flat layout PropertiesFile reads back and SettingsFileCheck lets
    // through: <PROPERTIES><VALUE name=".." val=".."/>…</PROPERTIES>. Every
    // value is a plain attribute, even one that looks like XML: it is never
    // parsed, and nothing nested is ever written.
    juce::XmlElement doc ("PROPERTIES");
    auto& props = settings.getAllProperties();

    for (int i = 0; i < props.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        // The XML writer spells every character as a reference, an encoded
        // surrogate as one the check refuses: such a text is mended first.
        e->setAttribute ("name", TextInput::wellFormed (props.getAllKeys()[i]));
        e->setAttribute ("val", TextInput::wellFormed (props.getAllValues()[i]));
    }

    return doc.toString();
}

bool SettingsWriter::save (juce::PropertiesFile& settings)
{
    const juce::ScopedLock sl (settings.getLock());

    const auto target = settings.getFile();
    if (target == juce::File() || target.isDirectory())
        return false;

    if (! AtomicFile::writeText (target, toXmlText (settings), false))
        return false;

    settings.setNeedsToBeSaved (false);
    return true;
}

bool SettingsWriter::saveIfNeeded (juce::PropertiesFile& settings)
{
    const juce::ScopedLock sl (settings.getLock());
    return ! settings.needsToBeSaved() || save (settings);
}
