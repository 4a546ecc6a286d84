#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace Motion
{
    // Process-wide switch, true at start. When false every animation jumps to
    // its end state (the screenshot mode turns it off; it never turns back on).
    extern std::atomic<bool> animationsEnabled;

    // Drives an animation from the display's refresh: calls onTick with the
    // elapsed seconds (1/60 s on the first refresh after construction or
    // restart, otherwise the real interval clamped to 0 … 0.1 s) until onTick
    // returns false. Without a display (or while the component is not on
    // screen) there are no refreshes and nothing runs.
    class Ticker
    {
    public:
        Ticker (juce::Component& component, std::function<bool (double)> onTick);
        ~Ticker();

        // Runs again from the next refresh, which steps by 1/60 s.
        void restart();

        // The refresh callback.
        void tick();

        // One refresh at the given time (seconds); tick() passes the
        // high-resolution clock.
        void tickAt (double nowSeconds);

        bool isRunning() const noexcept { return running; }

    private:
        std::function<bool (double)> onTick;
        bool running = true;
        double lastTime = 0.0;
        juce::VBlankAttachment attachment;

        JUCE_DECLARE_NON_COPYABLE (Ticker)
    };

    // A value that moves toward its target with an exponential time constant.
    struct Smoothed
    {
        float current = 0.0f;
        float target = 0.0f;
        float timeConstant = 0.0f; // seconds; 0 or less = no animation

        // Steps by dt seconds; true while the value is still moving.
        bool advance (double dt);
    };
}
