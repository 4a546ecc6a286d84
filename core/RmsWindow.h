#pragma once

#include <atomic>
#include <vector>

/** Moving-window RMS meter for the audio thread.

    The owner's audio callback pushes every block of one input channel; the
    owner's timer reads levelDb (dBFS, 0 dBFS = RMS 1.0) without a lock. The
    window is rectangular over the last N samples pushed; until N samples have
    arrived since prepare() the mean is over those received only. No peak
    hold, smoothing or weighting. Digital silence reads -200 dB.

    Threads: prepare() runs on the message thread while no audio callback
    can push (from the owner's audioDeviceAboutToStart, or after the callback
    was removed); clear() there too, or on the thread that pushes; push() and
    clear() allocate nothing. levelDb is the only value shared between the
    two threads. */
class RmsWindow
{
public:
    /** A window of max(1, windowSamples) zeros; position, fill and sum 0;
        level -120 dB. The old contents are dropped even when the length is
        unchanged. The level pages pass int (sampleRate * 0.5), the loopback
        monitor int (sampleRate). */
    void prepare (int windowSamples);

    /** Zeros the window without changing its length (an empty window stays
        empty); position, fill and sum 0; level -120 dB. */
    void clear();

    /** Adds count samples and publishes the new level with one atomic store.
        Does nothing (level unchanged) before the first prepare(), for a null
        pointer or for count <= 0. */
    void push (const float* samples, int count) noexcept;

    /** The published level in dBFS (atomic load). */
    float getLevelDb() const noexcept { return levelDb.load(); }

    /** Whether the published level is a reading: the window is full, so the
        level is the mean over all N samples pushed since the last prepare()
        or clear(), not over the few that arrived first (a block of pink
        noise scatters by a dB and more). Thread of push(). */
    bool isFull() const noexcept { return ! ring.empty() && filled >= (int) ring.size(); }

    /** Window length in samples, 0 before the first prepare(). */
    int getWindowSize() const noexcept { return (int) ring.size(); }

    std::vector<float> ring;                 // the last N samples as pushed
    int writePos = 0;                        // next slot to overwrite
    int filled = 0;                          // samples since prepare, at most N
    double sumSquares = 0.0;                 // sum of the squares now in the ring
    std::atomic<float> levelDb { -120.0f };  // published level, dBFS
};
