#pragma once

#include <cstddef>
#include <vector>

/** One channel's recording for the oscilloscope: a fixed ring whose capacity
    is its size. */
class ScopeRing
{
public:
    /** capacity zeros, write index 0, not wrapped. Not on the audio thread. */
    void reset (size_t capacity);

    /** Writes n samples at the write index, wrapping at the end. Does nothing
        while the ring is empty. No allocation. */
    void push (const float* samples, int n) noexcept;

    /** The filled part in time order, oldest first, as at most two block
        copies into out (whose capacity is kept from call to call). */
    void copyOrdered (std::vector<float>& out) const;

    size_t capacity() const noexcept { return data.size(); }
    size_t filled() const noexcept { return wrapped ? data.size() : writeIndex; }

private:
    std::vector<float> data;
    size_t writeIndex = 0;
    bool wrapped = false;
};
