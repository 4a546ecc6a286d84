/*
 * Steps animations from the display refresh: the attachment calls tick(), which passes the clock
 * to tickAt(), and the callback's result decides whether the ticker goes on. Smoothed::advance()
 * returns the same kind of flag.
 */
#include "widgets/Motion.h"

#include <cmath>

namespace Motion
{
    std::atomic<bool> animationsEnabled { true };

    Ticker::Ticker (juce::Component& component, std::function<bool (double)> callback)
        : onTick (std::move (callback)),
          attachment (&component, [this] { tick(); })
    {
        jassert (onTick != nullptr);
    }

    Ticker::~Ticker()
    {
        attachment = juce::VBlankAttachment(); // detach before the callbacks go
    }

    void Ticker::restart()
    {
        running = true;
        lastTime = 0.0;
    }

    void Ticker::tick()
    {
        tickAt (juce::Time::getMillisecondCounterHiRes() * 0.001);
    }

    void Ticker::tickAt (double now)
    {
        if (! running)
            return;

        // After a 2 s gap the animation steps by 0.1 s, so it doesn't leap ahead.
        const double dt = lastTime <= 0.0 ? 1.0 / 60.0 : juce::jlimit (0.0, 0.1, now - lastTime);
        lastTime = now;

        const bool keepGoing = onTick != nullptr && onTick (dt);

        if (! keepGoing)
        {
            running = false;
            lastTime = 0.0;
        }
    }

    bool Smoothed::advance (double dt)
    {
        if (! animationsEnabled.load() || timeConstant <= 0.0f)
        {
            current = target;
            return false;
        }

        // The exponential makes the motion independent of the refresh rate: one timeConstant
        // closes about 63% of the gap.
        current += (1.0f - std::exp (-(float) dt / timeConstant)) * (target - current);

        // The approach never quite ends by itself, so it snaps within 0.0001 of target 0, or
        // 0.0101 of target 100.
        if (std::abs (current - target) < (std::abs (target) + 1.0f) * 0.0001f)
        {
            current = target;
            return false;
        }

        return true;
    }
}
