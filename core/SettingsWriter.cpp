#include "core/SettingsWriter.h"

#include "core/AtomicFile.h"

juce::String SettingsWriter::toXmlText (juce::PropertiesFile& settings)
{
    // The layout of PropertiesFile's own XML, so that it reads the file back:
    // <PROPERTIES><VALUE name=".." val=".."/>…</PROPERTIES>, a value that is
    // itself XML stored as a child element.
    juce::XmlElement doc ("PROPERTIES");
    auto& props = settings.getAllProperties();

    for (int i = 0; i < props.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", props.getAllKeys()[i]);

        if (auto child = juce::parseXML (props.getAllValues()[i]))
            e->addChildElement (child.release());
        else
            e->setAttribute ("val", props.getAllValues()[i]);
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
