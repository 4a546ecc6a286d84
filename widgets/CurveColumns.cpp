#include "widgets/CurveColumns.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The index of the first point right of x (std::upper_bound on x), searched
// forward from `start` when no point before it lies right of x.
size_t firstRightOf (const std::vector<juce::Point<float>>& points, size_t start, float x)
{
    if (start > 0 && points[start - 1].x > x)
        return (size_t) (std::upper_bound (points.begin(), points.end(), x,
                                           [] (float v, const juce::Point<float>& p) { return v < p.x; })
                         - points.begin());
    while (start < points.size() && points[start].x <= x)
        ++start;
    return start;
}
} // namespace

void CurveColumns::measure (const std::vector<juce::Point<float>>& points, float thickness, std::vector<Column>& columns)
{
    columns.clear();
    if (points.size() < 2)
        return;

    const float half = thickness * 0.5f;
    const float first = points.front().x, last = points.back().x;
    const size_t n = points.size();

    auto yAt = [&] (size_t upper, float x)
    {
        if (upper == 0)
            return points.front().y;
        if (upper == n)
            return points.back().y;
        const auto& a = points[upper - 1];
        const auto& b = points[upper];
        const float dx = b.x - a.x;
        const float t = dx > 0.0f ? juce::jlimit (0.0f, 1.0f, (x - a.x) / dx) : 1.0f;
        return a.y + t * (b.y - a.y);
    };

    size_t next = 0;   // the first point right of the column's reach
    for (float column = std::floor (first - half); column < last + half; column += 1.0f)
    {
        // The pen (radius `half`) over this column: curve points inside the
        // column reach `half` above and below (the core, drawn opaque);
        // points a distance d beside it reach sqrt(half² − d²) and only
        // partly cover the column (drawn at about half strength, which stands
        // in for the stroke's horizontal anti-aliasing).
        float coreLo = std::numeric_limits<float>::max(), coreHi = std::numeric_limits<float>::lowest();
        float lo = coreLo, hi = coreHi;
        auto take = [&] (float x, float y)
        {
            const float d = x < column ? column - x : (x > column + 1.0f ? x - column - 1.0f : 0.0f);
            if (d >= half)
                return;
            const float reach = std::sqrt (half * half - d * d);
            lo = std::min (lo, y - reach);
            hi = std::max (hi, y + reach);
            if (d == 0.0f)
            {
                coreLo = std::min (coreLo, y - reach);
                coreHi = std::max (coreHi, y + reach);
            }
        };

        const float from = std::max (column - half, first), to = std::min (column + 1.0f + half, last);
        if (from > to)
            continue;
        next = firstRightOf (points, next, from);
        for (float x : { from, to, std::max (column, from), std::min (column + 1.0f, to) })
            take (x, yAt (firstRightOf (points, next, x), x));
        for (size_t i = next; i < n && points[i].x < to; ++i)
            take (points[i].x, points[i].y);

        const float left = std::max (column, first - half), right = std::min (column + 1.0f, last + half);
        if (! (right > left))
            continue;

        Column c;
        if (hi > lo && (lo < coreLo || hi > coreHi))
        {
            c.halo = { left, lo, right - left, hi - lo };
            c.hasHalo = true;
        }
        if (coreHi > coreLo)
        {
            c.core = { left, coreLo, right - left, coreHi - coreLo };
            c.hasCore = true;
        }
        if (c.hasHalo || c.hasCore)
            columns.push_back (c);
    }
}

void CurveColumns::draw (juce::Graphics& g, const std::vector<Column>& columns, juce::Colour colour)
{
    // The columns do not share pixels, so all halos can go first and all
    // cores after them.
    g.setColour (colour.withMultipliedAlpha (0.45f));
    for (const auto& c : columns)
        if (c.hasHalo)
            g.fillRect (c.halo);

    g.setColour (colour);
    for (const auto& c : columns)
        if (c.hasCore)
            g.fillRect (c.core);
}
