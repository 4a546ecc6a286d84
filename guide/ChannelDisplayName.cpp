/*
 * Picks the name to show for a channel by trying four sources in turn, from the fixed label down
 * to the bare id.
 */
#include "guide/ChannelDisplayName.h"

#include "core/ChannelCatalogue.h"
#include "core/Utf8.h"

namespace
{
struct StandardLabel
{
    const char* id;
    const char* label;
};

// Searched in this order.
constexpr StandardLabel standardLabels[] = {
    { "fl_tw", "프론트 좌측 트위터" },
    { "fl_mr", "프론트 좌측 미드레인지" },
    { "fl_mw", "프론트 좌측 미드우퍼" },
    { "fl_wf", "프론트 좌측 우퍼" },
    { "fr_tw", "프론트 우측 트위터" },
    { "fr_mr", "프론트 우측 미드레인지" },
    { "fr_mw", "프론트 우측 미드우퍼" },
    { "fr_wf", "프론트 우측 우퍼" },
    { "rl_tw", "리어 좌측 트위터" },
    { "rl_mr", "리어 좌측 미드레인지" },
    { "rl_wf", "리어 좌측 우퍼" },
    { "rr_tw", "리어 우측 트위터" },
    { "rr_mr", "리어 우측 미드레인지" },
    { "rr_wf", "리어 우측 우퍼" },
    { "sub_l", "서브우퍼 좌" },
    { "sub_c", "서브우퍼 중앙" },
    { "sub_r", "서브우퍼 우" },
    { "ce_tw", "센터 트위터" },
    { "ce_wf", "센터 우퍼" },
};
} // namespace

juce::String channelDisplayName (const juce::String& id, const juce::String& name)
{
    // The id must match exactly, including case: "fl_tw" gets its fixed label even when a name is
    // given, while "FL_TW" falls through to the name.
    for (const auto& entry : standardLabels)
        if (id == entry.id)
            return utf8 (entry.label);

    if (name.isNotEmpty())
        return name;

    // An id unknown to the catalogue gives a null pointer here and is shown as it is.
    if (const auto* channel = ChannelCatalogue::instance().find (id))
        return channel->name;

    return id;
}
