/*
 * Keeps the last capacity samples of a stream in a fixed buffer. reset must size it before push
 * stores anything; push overwrites the oldest samples, and copyOrdered unrolls them into time
 * order.
 */
#include "pages/verify/ScopeRing.h"

#include <algorithm>

void ScopeRing::reset (size_t capacity)
{
    data.assign (capacity, 0.0f);
    writeIndex = 0;
    wrapped = false;
}

void ScopeRing::push (const float* samples, int n) noexcept
{
    if (data.empty() || samples == nullptr)
        return;
    int done = 0;
    while (done < n)
    {
        // One block reaches at most to the buffer's end. With capacity 8, write index 6 and n = 5,
        // two samples go to 6 and 7, then three to 0 to 2.
        const auto take = std::min ((size_t) (n - done), data.size() - writeIndex);
        std::copy (samples + done, samples + done + (long) take, data.begin() + (long) writeIndex);
        done += (int) take;
        writeIndex += take;
        if (writeIndex == data.size())
        {
            writeIndex = 0;
            wrapped = true;
        }
    }
}

void ScopeRing::copyOrdered (std::vector<float>& out) const
{
    if (! wrapped)
    {
        out.assign (data.begin(), data.begin() + (long) writeIndex);
        return;
    }
    out.resize (data.size());
    const auto older = data.size() - writeIndex;
    std::copy (data.begin() + (long) writeIndex, data.end(), out.begin());
    std::copy (data.begin(), data.begin() + (long) writeIndex, out.begin() + (long) older);
}
