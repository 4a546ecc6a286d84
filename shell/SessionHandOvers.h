#pragma once

#include "core/SessionData.h"
#include "core/StateMark.h"
#include "help/ManualPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>
#include <vector>

class Pages;

/** Sessions and reports: what a session record holds of the pages, part by
    part, and the session page's hand-overs.

    Each part says once how it is read from its page into a record, how a
    loaded record puts it back, and how to mark the page's state of it. Every
    reader of the pages' state walks the same parts: the session page's save
    and summary, the reports (which take that record and the pictures below),
    the AUTO context and the assistant (which take the record without its
    lists), and a load's question whether something changed while its file
    was read (the mark of every part that a load puts back on a page). A new
    state that a session keeps is one new part; nothing else needs wiring. */
class SessionHandOvers
{
public:
    /** What the AUTO run gives a session: its progress read, put back, and
        marked. */
    struct AutoProgressAccess
    {
        std::function<void (Session::AutoProgress&)> read;
        std::function<void (const Session::AutoProgress&)> putBack;
        std::function<void (StateMark&)> mark;
    };

    /** A page rendered off screen by its id (the main window's page shot). */
    using Shot = std::function<ManualPanel::PanelShot (const juce::String& pageId, int width, int height)>;

    struct Part
    {
        const char* name;
        /** Into the record; withLists false leaves out the measurements'
            impulse responses and curves. */
        std::function<void (Session::Data&, bool withLists)> read;
        /** From a loaded record, whose lists it may take; null where the
            record alone keeps the part. */
        std::function<void (Session::Data&)> putBack;
        /** Adds the page's state of the part; it moves with every change
            of what putBack would replace. Set wherever putBack changes a
            page. */
        std::function<void (StateMark&)> mark;
    };

    SessionHandOvers (Pages& pages, AutoProgressAccess autoProgress, Shot shot);

    /** The record of the pages (the job texts and the version are the
        session page's). */
    Session::Data assemble (bool withLists);
    /** Puts a loaded record back on the pages, part by part in table order;
        its lists are taken over, not copied. */
    void apply (Session::Data data);
    /** Moves with every change of what a load would put back. */
    juce::int64 mark() const;

    const std::vector<Part>& parts() const noexcept { return table; }

    /** A load put results back: the id of the one measured last, for the
        pages that show the latest measurement. */
    std::function<void (const juce::String& channelId)> onLatestLoaded;

    std::vector<std::pair<juce::String, juce::Image>> reportPictures();
    /** reportPictures in steps (bringing the pictured pages up to date, then
        one picture each), each adding what it makes. */
    std::vector<std::function<void (std::vector<std::pair<juce::String, juce::Image>>&)>> reportPictureSteps();

private:
    void makeParts();
    void wireSessionPage();

    Pages& pages;
    AutoProgressAccess autoProgress;
    Shot shot;
    std::vector<Part> table;

    /** A part of the last loaded record that the load does not put back on
        the pages: the record keeps the file's until the live state of the
        part moves (the user measures or sets it again). Then the live state
        counts for good, until the next load. */
    template <typename Value>
    struct KeptFromFile
    {
        bool holds = false;
        Value value {};
        juce::int64 liveAtLoad = 0;

        void keep (Value loaded, juce::int64 live) { holds = true; value = std::move (loaded); liveAtLoad = live; }
        /** The file's value while the live state is as it was at the load. */
        const Value* whileUnchanged (juce::int64 live)
        {
            holds = holds && live == liveAtLoad;
            return holds ? &value : nullptr;
        }
    };

    /** The reference levels and the microphone calibration a record holds. */
    struct Levels
    {
        float outputRefDBFS = 0.0f, targetSPL = 0.0f, inputTargetDBFS = 0.0f;
    };
    struct Calibration
    {
        float micCalOffset = 0.0f;
        bool micCalibrated = false;
        juce::String micCalFile;
    };

    KeptFromFile<Levels> loadedLevels;
    KeptFromFile<Calibration> loadedCalibration;
    KeptFromFile<Session::DistortionSummary> loadedDistortion;
    KeptFromFile<AcousticsResult> loadedAcoustics;

    JUCE_DECLARE_NON_COPYABLE (SessionHandOvers)
};
