#pragma once

#include "core/ChannelDef.h"
#include "core/ChannelGroupDef.h"

#include <functional>
#include <vector>

/** The process-wide list of the car's loudspeaker channels, kept in
    "channel_catalogue.json" in the settings folder. It starts from the 19
    default channels when that file does not exist (and writes them at once)
    or holds no usable channel (then the file is left alone until the next
    edit, which first moves it aside as "channel_catalogue.unreadable.json",
    so nothing the user had is overwritten). A file beyond the catalogue's
    limits (CatalogueLimits: channels, values, text lengths, bytes) is such a
    file too, refused before it is parsed; and nothing beyond them is
    written. A member is read only when it has the format's type. Every add,
    update and remove writes the whole file again and then calls onChanged.
    Used on the message thread only; there is no lock. */
class ChannelCatalogue
{
public:
    /** The one catalogue of the process, created and loaded from
        channelCataloguePath() on first use. */
    static ChannelCatalogue& instance();

    /** Loads a catalogue from the given file (instance() does this with
        channelCataloguePath()); edits and save() write to that file. */
    explicit ChannelCatalogue (const juce::File& catalogueFile);

    /** Called after every add, update and remove; installed by the shell. */
    std::function<void()> onChanged;

    /** The channels in file order. Pages read it directly; a page that edits
        it calls save() and then onChanged (when set). */
    std::vector<ChannelDef> channels;

    /** Writes every channel to the file (UTF-8 without byte-order mark, CRLF
        line ends) through a temporary file that replaces it. Returns false
        when the write failed, or when the list is beyond the catalogue's
        limits (more channels than CatalogueLimits::maxChannels, a text
        longer than its limit: a page that edits channels itself can put
        them there); the old file is then left as it was and the in-memory
        list is unaffected. Does not call onChanged. */
    bool save();

    /** True when the last write of the file (by save() or by an edit that
        saves) succeeded; true before any write. Lets a page tell the user
        after add, update or remove that the change was not stored. */
    bool lastSaveSucceeded() const noexcept { return lastSaveOk; }

    /** What the channel editor says after an edit that could not be saved
        (UTF-8). */
    static constexpr const char* notSavedText = "채널 목록을 저장하지 못했습니다 -- 바뀐 내용은 이번 실행 동안만 유지됩니다.";

    /** The name of a channel added without one, or read with none. */
    static constexpr const char* defaultName = "Channel";

    /** What the channel editor says when add() refused a channel because the
        catalogue is full (UTF-8). */
    static juce::String fullText();

    /** The first channel whose id equals id exactly, nullptr when none. The
        pointer stays valid until channels next changes. */
    ChannelDef* find (const juce::String& id);
    const ChannelDef* find (const juce::String& id) const;

    /** Appends a new channel (name "Channel" and group "Custom" when blank,
        each cut to CatalogueLimits::maxTextCharacters; id from makeChannelId,
        made unique with "_2", "_3" …; colour from the palette), pairs it,
        saves and calls onChanged. Returns its id; when the catalogue already
        holds CatalogueLimits::maxChannels channels, changes nothing and
        returns an empty id (fullText says why). */
    juce::String add (juce::String name, juce::String group, DriverType type, ChannelSide side);

    /** Changes one channel (a blank name or group keeps the old one, a long
        one is cut to CatalogueLimits::maxTextCharacters; the id never
        changes), re-pairs it, saves and calls onChanged. Does nothing when no
        channel has the id. */
    void update (const juce::String& id, const juce::String& name, const juce::String& group,
                 DriverType type, ChannelSide side);

    /** Removes every channel with the id and every link to it, saves and
        calls onChanged (also when no channel had the id). */
    void remove (const juce::String& id);

    /** Recomputes the partner of one channel: links to it are dropped; a left
        or right channel pairs with the first channel of the same driver type
        on the opposite side whose group has the same pairGroupKey. Neither
        saves nor calls onChanged. */
    void relinkPair (const juce::String& id);

    /** The distinct group names in order of first appearance, each with
        copies of its channels in catalogue order. */
    std::vector<ChannelGroupDef> groups() const;
    std::vector<juce::String> groupNames() const;
    std::vector<ChannelDef> channelsInGroup (const juce::String& group) const;

    const juce::File& getFile() const noexcept { return file; }

    /** What the program tells the user once about the file it started
        from (Korean), empty when the file read as written: that it could not
        be read and the default channels are in use (the first write then
        keeps the file beside the new one and this says where), or which
        entries gave no channel (no id, or no object: by place and name), how
        many members of another type than the format's were dropped and how
        many NUL characters read as U+FFFD. */
    const juce::String& loadNote() const noexcept { return note; }

    /** Where the unreadable file was kept by the first write; juce::File()
        when none was. */
    const juce::File& keptAsideFile() const noexcept { return keptAside; }

private:
    void load();
    void changed();

    juce::File file;
    bool lastSaveOk = true;
    bool unreadableFile = false;   // the file is there but gave no channel: set aside before the first write
    juce::String note;
    juce::File keptAside;

    JUCE_DECLARE_NON_COPYABLE (ChannelCatalogue)
};

/** A channel id from a display name: letters and digits (of every script) in
    lower case, every run of other characters as one "_" (none at the start
    or end); "ch" when nothing is left. 'FL Tweeter' gives 'fl_tweeter'. */
juce::String makeChannelId (const juce::String& name);

/** The group with every "Left" and then every "Right" removed (exact case),
    trimmed: the key under which left and right channels pair. */
juce::String pairGroupKey (const juce::String& group);

/** The pass-band label of a driver type; "" for 5 and unknown types. */
juce::String bandLabelFor (DriverType type);

/** "트위터", "미드레인지", "미드우퍼", "우퍼", "서브우퍼" for 0 … 4, "기타" otherwise. */
juce::String driverTypeLabel (DriverType type);

/** "좌 (L)", "우 (R)", "중앙" for 0 … 2, "없음" otherwise. */
juce::String sideLabel (ChannelSide side);

/** The 19 channels a catalogue starts from. */
std::vector<ChannelDef> defaultChannels();

/** "channel_catalogue.json" in the settings folder. */
juce::File channelCataloguePath();
