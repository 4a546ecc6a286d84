#include "core/ChannelCatalogue.h"

#include "core/AtomicFile.h"
#include "core/CatalogueLimits.h"
#include "core/JsonMembers.h"
#include "core/JsonReader.h"
#include "core/JsonValues.h"
#include "core/JsonWriter.h"
#include "core/Platform.h"
#include "core/TextInput.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cwctype>
#include <limits>

namespace
{
constexpr int maxNesting = 32;

constexpr juce::uint32 palette[12] = {
    0xff5eead4, 0xfffbbf24, 0xffa78bfa, 0xff60a5fa, 0xfff472b6, 0xff34d399,
    0xfff87171, 0xff8b5cf6, 0xff22d3ee, 0xfffb923c, 0xffc084fc, 0xff10b981
};

/** A channel entry, its members read only when the file format takes them:
    the texts and the colour from a string, or from a number or a truth value
    in its text form; the driver type and the side from a number, or from a
    string that holds one. A member of another type (an object, a list, null,
    a text that is no number) reads as missing and is counted, so that
    "group": {} is no group named after a memory address and "driverType":
    "x" no tweeter. An entry that is no object gives no channel.

    A name that is blank (or of another type) is the default name, as for a
    channel added without one; a colour without alpha ("colour": 255, or
    "00ff0000") is opaque: no channel is listed without a name or drawn
    with an invisible dot. */
ChannelDef readChannel (JsonMembers::Reader& m, const juce::var& entry)
{
    ChannelDef c;
    if (! JsonMembers::isObject (entry))
        return c;
    c.id = m.scalarText (entry, "id");
    c.name = m.scalarText (entry, "name");
    if (c.name.trim().isEmpty())
        c.name = ChannelCatalogue::defaultName;
    c.group = m.scalarText (entry, "group");
    c.bandLabel = m.scalarText (entry, "bandLabel");
    c.colour = JsonValues::parseColour (m.scalarText (entry, "colour", "ffffffff"));
    if ((c.colour >> 24) == 0)
        c.colour |= 0xff000000u;
    c.driverType = m.integerOrNumericText (entry, "driverType", 5);
    c.side = m.integerOrNumericText (entry, "side", 3);
    c.pairId = m.scalarText (entry, "pairId");
    return c;
}

/** An entry that gave no channel, for the load's message: its place in the
    list and, when it has one, its name ("3번째 \"FL Tweeter\""), a long one
    cut short. */
juce::String droppedEntry (int index, const juce::var& entry)
{
    constexpr int shown = 40;
    JsonMembers::Reader scratch;
    auto name = JsonMembers::isObject (entry) ? scratch.scalarText (entry, "name").trim() : juce::String();
    if (name.length() > shown)
        name = name.substring (0, shown) + utf8 ("\xe2\x80\xa6");
    return juce::String (index + 1) + utf8 ("번째") + (name.isEmpty() ? juce::String() : " \"" + name + "\"");
}

/** A text cut to the catalogue's limit. */
juce::String withinLimit (const juce::String& text, int limit = CatalogueLimits::maxTextCharacters)
{
    return text.length() > limit ? text.substring (0, limit) : text;
}

juce::var channelToJson (const ChannelDef& c)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("id", c.id);
    o->setProperty ("name", c.name);
    o->setProperty ("group", c.group);
    o->setProperty ("bandLabel", c.bandLabel);
    o->setProperty ("colour", juce::String::toHexString ((juce::int64) c.colour));
    o->setProperty ("driverType", c.driverType);
    o->setProperty ("side", c.side);
    o->setProperty ("pairId", c.pairId);
    return juce::var (o);
}

// Driver types outside 0 … 5 count as 5 (other) wherever types are compared.
DriverType normalisedType (DriverType type)
{
    return type >= 0 && type <= 5 ? type : 5;
}

ChannelDef makeDefault (const char* id, const char* name, const char* group, juce::uint32 colour,
                        DriverType type, ChannelSide side, const char* pairId)
{
    ChannelDef c;
    c.id = id;
    c.name = name;
    c.group = group;
    c.bandLabel = bandLabelFor (type);
    c.colour = colour;
    c.driverType = type;
    c.side = side;
    c.pairId = pairId;
    return c;
}
} // namespace

//==============================================================================
juce::String makeChannelId (const juce::String& name)
{
    const auto trimmed = name.trim();
    juce::String id;
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = (wint_t) *p;
        if (std::iswalnum (c))
            id += juce::String::charToString ((juce::juce_wchar) std::towlower (c));
        else if (id.isNotEmpty() && ! id.endsWithChar ('_'))
            id += "_";
    }

    while (id.endsWithChar ('_'))
        id = id.dropLastCharacters (1);

    return id.isEmpty() ? juce::String ("ch") : id;
}

juce::String pairGroupKey (const juce::String& group)
{
    return group.replace ("Left", "").replace ("Right", "").trim();
}

juce::String bandLabelFor (DriverType type)
{
    switch (type)
    {
        case 0:  return "1k-20kHz";
        case 1:  return "150-8kHz";
        case 2:  return "50-4kHz";
        case 3:  return "30-2kHz";
        case 4:  return "20-200Hz";
        default: return {};
    }
}

juce::String driverTypeLabel (DriverType type)
{
    static const char* const labels[] = { "트위터", "미드레인지", "미드우퍼", "우퍼", "서브우퍼" };
    return utf8 (type >= 0 && type <= 4 ? labels[type] : "기타");
}

juce::String sideLabel (ChannelSide side)
{
    static const char* const labels[] = { "좌 (L)", "우 (R)", "중앙" };
    return utf8 (side >= 0 && side <= 2 ? labels[side] : "없음");
}

std::vector<ChannelDef> defaultChannels()
{
    return {
        makeDefault ("fl_tw", "FL Tweeter",   "Front Left",    0xff5eead4, 0, 0, "fr_tw"),
        makeDefault ("fl_mr", "FL Midrange",  "Front Left",    0xff22d3ee, 1, 0, "fr_mr"),
        makeDefault ("fl_mw", "FL Midwoofer", "Front Left",    0xff34d399, 2, 0, "fr_mw"),
        makeDefault ("fl_wf", "FL Woofer",    "Front Left",    0xff10b981, 3, 0, "fr_wf"),
        makeDefault ("ce_tw", "Ctr Tweeter",  "Center (Dash)", 0xfff9a8d4, 0, 2, ""),
        makeDefault ("ce_wf", "Ctr Woofer",   "Center (Dash)", 0xfff472b6, 3, 2, ""),
        makeDefault ("fr_tw", "FR Tweeter",   "Front Right",   0xfffbbf24, 0, 1, "fl_tw"),
        makeDefault ("fr_mr", "FR Midrange",  "Front Right",   0xfffb923c, 1, 1, "fl_mr"),
        makeDefault ("fr_mw", "FR Midwoofer", "Front Right",   0xfff87171, 2, 1, "fl_mw"),
        makeDefault ("fr_wf", "FR Woofer",    "Front Right",   0xffef4444, 3, 1, "fl_wf"),
        makeDefault ("rl_tw", "RL Tweeter",   "Rear Left",     0xffa78bfa, 0, 0, "rr_tw"),
        makeDefault ("rl_mr", "RL Midrange",  "Rear Left",     0xff8b5cf6, 1, 0, "rr_mr"),
        makeDefault ("rl_wf", "RL Woofer",    "Rear Left",     0xff7c3aed, 3, 0, "rr_wf"),
        makeDefault ("sub_l", "Sub Left",     "Subwoofer",     0xff60a5fa, 4, 0, "sub_r"),
        makeDefault ("sub_c", "Sub Center",   "Subwoofer",     0xff3b82f6, 4, 2, ""),
        makeDefault ("sub_r", "Sub Right",    "Subwoofer",     0xff818cf8, 4, 1, "sub_l"),
        makeDefault ("rr_tw", "RR Tweeter",   "Rear Right",    0xffc084fc, 0, 1, "rl_tw"),
        makeDefault ("rr_mr", "RR Midrange",  "Rear Right",    0xffd8b4fe, 1, 1, "rl_mr"),
        makeDefault ("rr_wf", "RR Woofer",    "Rear Right",    0xffa855f7, 3, 1, "rl_wf"),
    };
}

juce::File channelCataloguePath()
{
    return Platform::settingsFolder().getChildFile ("channel_catalogue.json");
}

//==============================================================================
ChannelCatalogue& ChannelCatalogue::instance()
{
    static ChannelCatalogue catalogue (channelCataloguePath());
    return catalogue;
}

ChannelCatalogue::ChannelCatalogue (const juce::File& catalogueFile)
    : file (catalogueFile)
{
    load();
}

void ChannelCatalogue::load()
{
    if (! file.exists() || file.isDirectory())
    {
        channels = defaultChannels();
        save();
        return;
    }

    // Anything unusable gives the defaults in memory and leaves the file as
    // it is, so a file the user can still repair is not overwritten by a
    // mere start of the program; the first write sets it aside (save).
    channels = defaultChannels();
    const auto unreadable = [this] (const juce::String& why)
    {
        unreadableFile = true;
        note = utf8 ("채널 목록 파일을 읽을 수 없어 기본 채널로 시작합니다 -- ") + why
               + utf8 (". 채널을 바꾸면 원래 파일은 옆에 따로 보관합니다.");
    };

    if (! TextInput::isRegularFile (file))
        return unreadable (utf8 ("일반 파일이 아닙니다"));
    if (file.getSize() > CatalogueLimits::maxFileBytes)
        return unreadable (utf8 ("파일이 너무 큽니다"));

    // A text beyond the limits is refused before the parser builds it.
    juce::var parsed;
    JsonReader::Replacements replaced;
    auto excess = CatalogueLimits::Excess::none;
    const auto accept = [&excess] (const char* text, size_t size)
    {
        excess = CatalogueLimits::findExcess (text, size);
        return excess == CatalogueLimits::Excess::none;
    };
    if (! JsonReader::parseFile (file, parsed, (size_t) CatalogueLimits::maxFileBytes, maxNesting, accept, nullptr, &replaced))
        return unreadable (excess != CatalogueLimits::Excess::none ? CatalogueLimits::describe (excess)
                                                                  : utf8 ("JSON 형식이 아니거나 손상되었습니다"));

    const auto* entries = parsed.getArray();
    if (entries == nullptr)
        return unreadable (utf8 ("채널 목록(JSON 배열)이 아닙니다"));
    if (entries->isEmpty())
        return;   // nothing of the user's to lose

    // The values dropped are those of the channels taken; an entry that
    // gives no channel (no object, or no id) is said by its place instead.
    JsonMembers::Reader reader;
    std::vector<ChannelDef> taken;
    juce::StringArray dropped;
    for (int i = 0; i < entries->size(); ++i)
    {
        JsonMembers::Reader entryReader;
        auto c = readChannel (entryReader, entries->getReference (i));
        if (c.id.isEmpty())
        {
            dropped.add (droppedEntry (i, entries->getReference (i)));
            continue;
        }
        reader.dropped += entryReader.dropped;
        taken.push_back (std::move (c));
    }

    if (taken.empty())
        return unreadable (utf8 ("쓸 수 있는 채널이 하나도 없습니다"));

    channels = std::move (taken);

    juce::StringArray changes;
    if (! dropped.isEmpty())
    {
        // The first few by place and name, then how many more.
        constexpr int named = 3;
        auto which = dropped.joinIntoString (", ", 0, named);
        if (dropped.size() > named)
            which << utf8 (" 외 ") << juce::String (dropped.size() - named) << utf8 ("개");
        changes.add (utf8 ("id가 없는 채널 ") + juce::String (dropped.size()) + utf8 ("개(") + which + utf8 (")를 버렸습니다"));
    }
    if (reader.dropped > 0)
        changes.add (utf8 ("형식이 맞지 않는 값 ") + juce::String (reader.dropped) + utf8 ("개를 버렸습니다"));
    if (replaced.nulCharacters > 0)
        changes.add (utf8 ("NUL 문자 ") + juce::String (replaced.nulCharacters) + utf8 ("개를 '\xef\xbf\xbd'로 바꿨습니다"));
    if (! changes.isEmpty())
        note = utf8 ("채널 목록 파일에서 ") + changes.joinIntoString (", ") + ".";
}

bool ChannelCatalogue::save()
{
    // A file that could not be read is the user's: it is kept beside the
    // new one before anything writes over it.
    if (unreadableFile && file.exists() && ! file.isDirectory())
    {
        const auto aside = file.getSiblingFile (file.getFileNameWithoutExtension() + ".unreadable"
                                                + file.getFileExtension()).getNonexistentSibling();
        if (! file.moveFileTo (aside))
        {
            lastSaveOk = false;
            return false;
        }
        keptAside = aside;
        note = utf8 ("읽을 수 없던 채널 목록 파일은 ") + aside.getFileName() + utf8 (" 이름으로 옆에 보관했습니다.");
    }
    unreadableFile = false;

    juce::Array<juce::var> entries;
    for (const auto& c : channels)
        entries.add (channelToJson (c));

    // A catalogue the reader would refuse is not written: it would be set
    // aside at the next start, and the channels with it.
    const auto text = JsonWriter::toString (juce::var (entries));
    const auto bytes = text.getNumBytesAsUTF8();
    if ((juce::int64) bytes > CatalogueLimits::maxFileBytes
        || CatalogueLimits::findExcess (text.toRawUTF8(), bytes) != CatalogueLimits::Excess::none)
    {
        lastSaveOk = false;
        return false;
    }

    lastSaveOk = AtomicFile::writeText (file, text, true);
    return lastSaveOk;
}

void ChannelCatalogue::changed()
{
    save();
    if (onChanged)
        onChanged();
}

juce::String ChannelCatalogue::fullText()
{
    return utf8 ("채널은 ") + juce::String (CatalogueLimits::maxChannels)
         + utf8 ("개까지 둘 수 있습니다 -- 새 채널을 더하려면 쓰지 않는 채널을 지우세요.");
}

ChannelDef* ChannelCatalogue::find (const juce::String& id)
{
    for (auto& c : channels)
        if (c.id == id)
            return &c;
    return nullptr;
}

const ChannelDef* ChannelCatalogue::find (const juce::String& id) const
{
    return const_cast<ChannelCatalogue*> (this)->find (id);
}

juce::String ChannelCatalogue::add (juce::String name, juce::String group, DriverType type, ChannelSide side)
{
    if ((int) channels.size() >= CatalogueLimits::maxChannels)
        return {};

    name = withinLimit (name.trim()).trim();
    if (name.isEmpty())
        name = defaultName;
    group = withinLimit (group.trim()).trim();
    if (group.isEmpty())
        group = "Custom";

    // Room for the "_n" that makes the id unique.
    const auto base = withinLimit (makeChannelId (name), CatalogueLimits::maxTextCharacters - 8);
    auto id = base;
    for (int n = 2; find (id) != nullptr; ++n)
        id = base + "_" + juce::String (n);

    ChannelDef c;
    c.id = id;
    c.name = name;
    c.group = group;
    c.bandLabel = bandLabelFor (type);
    c.colour = palette[channels.size() % 12];
    c.driverType = type;
    c.side = side;
    channels.push_back (std::move (c));

    relinkPair (id);
    changed();
    return id;
}

void ChannelCatalogue::update (const juce::String& id, const juce::String& name, const juce::String& group,
                               DriverType type, ChannelSide side)
{
    auto* c = find (id);
    if (c == nullptr)
        return;

    if (name.trim().isNotEmpty())
        c->name = withinLimit (name.trim()).trim();
    if (group.trim().isNotEmpty())
        c->group = withinLimit (group.trim()).trim();
    c->driverType = type;
    c->side = side;
    c->bandLabel = bandLabelFor (type);

    relinkPair (id);
    changed();
}

void ChannelCatalogue::remove (const juce::String& id)
{
    for (auto& c : channels)
        if (c.pairId == id)
            c.pairId.clear();

    channels.erase (std::remove_if (channels.begin(), channels.end(),
                                    [&id] (const ChannelDef& c) { return c.id == id; }),
                    channels.end());
    changed();
}

void ChannelCatalogue::relinkPair (const juce::String& id)
{
    auto* self = find (id);
    if (self == nullptr)
        return;

    for (auto& c : channels)
        if (c.pairId == id)
            c.pairId.clear();
    self->pairId.clear();

    if (self->side != 0 && self->side != 1)
        return;

    const auto key = pairGroupKey (self->group);
    const ChannelSide opposite = self->side == 0 ? 1 : 0;

    for (auto& partner : channels)
    {
        if (partner.id == self->id || normalisedType (partner.driverType) != normalisedType (self->driverType)
            || partner.side != opposite || pairGroupKey (partner.group) != key)
            continue;

        // The partner leaves its earlier pair: whoever still points at it is
        // unlinked, so no channel is left pointing at a partner that points
        // elsewhere.
        for (auto& c : channels)
            if (c.pairId == partner.id)
                c.pairId.clear();

        self->pairId = partner.id;
        partner.pairId = self->id;
        return;
    }
}

std::vector<ChannelGroupDef> ChannelCatalogue::groups() const
{
    std::vector<ChannelGroupDef> result;
    for (const auto& name : groupNames())
        result.push_back ({ name, channelsInGroup (name) });
    return result;
}

std::vector<juce::String> ChannelCatalogue::groupNames() const
{
    std::vector<juce::String> names;
    for (const auto& c : channels)
        if (std::find (names.begin(), names.end(), c.group) == names.end())
            names.push_back (c.group);
    return names;
}

std::vector<ChannelDef> ChannelCatalogue::channelsInGroup (const juce::String& group) const
{
    std::vector<ChannelDef> result;
    for (const auto& c : channels)
        if (c.group == group)
            result.push_back (c);
    return result;
}
