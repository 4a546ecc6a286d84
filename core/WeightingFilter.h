#pragma once

/** Frequency weighting of the sound level meter: Z (flat), A or C as a chain
    of up to four biquad sections, the analogue weighting curves carried over
    by the bilinear transform and normalised to 0 dB at 1 kHz.

    A plain record: design() runs while no audio callback can filter (from the
    owner's device-start notification), process() runs on the audio thread and
    allocates nothing. The state persists from block to block and is cleared
    only by a new design. */
struct WeightingFilter
{
    enum Kind { none = 0, aWeighting = 1, cWeighting = 2 };

    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    Section sections[4];
    int sectionCount = 0;   // 0 passes the signal unchanged
    int kind = none;

    /** Replaces the sections for the kind and rate and clears every state;
        kind 0 (or any other than 1 and 2) or a rate of 0 or less leaves no
        section. */
    void design (int kindToUse, double sampleRate);

    /** Appends one section, every coefficient divided by a0; nothing when four
        are in use or |a0| < 1e-30. */
    void addSection (double b0, double b1, double b2, double a0, double a1, double a2);

    /** One sample through every section (direct form I, single precision). */
    float process (float x) noexcept
    {
        for (int i = 0; i < sectionCount; ++i)
        {
            auto& s = sections[i];
            const float y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
            s.x2 = s.x1;
            s.x1 = x;
            s.y2 = s.y1;
            s.y1 = y;
            x = y;
        }
        return x;
    }
};
