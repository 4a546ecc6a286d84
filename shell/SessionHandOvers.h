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

    // The distortion and room-acoustics results of the last loaded session:
    // saved again while their page holds no valid result of its own. The
    // distortion page's next valid result drops the loaded one for good,
    // even when that result is cleared again by a later sweep.
    Session::DistortionSummary loadedDistortion;
    AcousticsResult loadedAcoustics;

    JUCE_DECLARE_NON_COPYABLE (SessionHandOvers)
};
