#pragma once

#include <algorithm>
#include <vector>

/** Making a device block through a scratch buffer that was sized before the
    device started. A device may deliver a block longer than the scratch
    buffer; the audio thread then makes it in pieces instead of growing the
    buffer, so it allocates nothing. */
namespace BlockPieces
{
/** Calls makePiece (scratch.data(), offset, n) for consecutive pieces of a
    block of numSamples, from offset 0 on, each n samples long with
    1 <= n <= scratch.size(); together they cover the block once. The callee
    fills scratch[0 … n) and places it at offset. No call for an empty
    scratch buffer or numSamples < 1. */
template <typename MakePiece>
void fill (std::vector<float>& scratch, int numSamples, MakePiece&& makePiece)
{
    const int size = (int) scratch.size();
    if (size < 1)
        return;
    for (int offset = 0; offset < numSamples; offset += size)
        makePiece (scratch.data(), offset, std::min (size, numSamples - offset));
}

/** Silences numSamples of every output that is not null. */
inline void clearOutputs (float* const* outputs, int numOutputs, int numSamples) noexcept
{
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            std::fill (outputs[c], outputs[c] + numSamples, 0.0f);
}

/** Copies n samples of piece to offset of every output that is not null. */
inline void copyToOutputs (float* const* outputs, int numOutputs, const float* piece, int offset, int n) noexcept
{
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            std::copy (piece, piece + n, outputs[c] + offset);
}
} // namespace BlockPieces
