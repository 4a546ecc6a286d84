/*
 * Checks that a block is split into consecutive pieces no longer than the scratch buffer, and that
 * copying each piece out rebuilds the whole block.
 */
#include <gtest/gtest.h>

#include "core/BlockPieces.h"

#include <utility>
#include <vector>

TEST (BlockPieces, PiecesCoverTheBlockOnceWithinTheScratchBuffer)
{
    struct Case
    {
        int scratch, samples;
        std::vector<std::pair<int, int>> pieces;   // offset, length
    };
    // Scratch 4 with 10 samples gives offsets 0, 4 and 8, the last piece holding the remaining 2;
    // an empty scratch or a block of zero or fewer samples gives no calls.
    const Case cases[] = {
        { 4, 10, { { 0, 4 }, { 4, 4 }, { 8, 2 } } },
        { 4, 8, { { 0, 4 }, { 4, 4 } } },
        { 512, 3, { { 0, 3 } } },
        { 4, 0, {} },
        { 4, -1, {} },
        { 0, 10, {} },
    };
    for (const auto& c : cases)
    {
        std::vector<float> scratch ((size_t) c.scratch, 0.0f);
        std::vector<std::pair<int, int>> seen;
        BlockPieces::fill (scratch, c.samples, [&] (float* piece, int offset, int n) {
            // Each piece reuses the start of scratch, so a callback must consume its samples
            // before returning.
            EXPECT_EQ (piece, scratch.data());
            seen.emplace_back (offset, n);
        });
        EXPECT_EQ (seen, c.pieces) << "scratch " << c.scratch << ", block " << c.samples;
    }

    // Each piece lands at its offset of every output that is there.
    std::vector<float> scratch (3), left (7, -1.0f);
    float* outputs[] = { left.data(), nullptr };
    float next = 0.0f;
    BlockPieces::fill (scratch, 7, [&] (float* piece, int offset, int n) {
        for (int i = 0; i < n; ++i)
            piece[i] = next++;
        BlockPieces::copyToOutputs (outputs, 2, piece, offset, n);
    });
    // The counter runs on across pieces of 3, 3 and 1; a sample never written would still be -1.
    EXPECT_EQ (left, (std::vector<float> { 0, 1, 2, 3, 4, 5, 6 }));
}
