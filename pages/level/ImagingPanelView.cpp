#include "pages/level/ImagingPanel.h"

#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

// The layout, the verdict bar, the left-minus-right chart with its zoom and
// hover read-out, and the band list.

namespace
{
constexpr juce::uint32 chartBackground = VYRLookAndFeel::plotBackground;
constexpr juce::uint32 leftLouderColour = VYRLookAndFeel::highlight;
constexpr juce::uint32 rightLouderColour = VYRLookAndFeel::notice;
constexpr juce::uint32 moderateDeviationColour = VYRLookAndFeel::caution;   // 1 … 3 dB
constexpr juce::uint32 largeDeviationColour = VYRLookAndFeel::alert;      // 3 dB and more

juce::Rectangle<int> cut (juce::Rectangle<int>& r, int fromTop, bool top = true)
{
    const int h = std::min (r.getHeight(), std::max (0, fromTop));
    return top ? r.removeFromTop (h) : r.removeFromBottom (h);
}
} // namespace

ImagingPanel::Layout ImagingPanel::computeLayout (int width, int height)
{
    Layout l;
    auto inner = juce::Rectangle<int> (0, 0, std::max (0, width), std::max (0, height)).reduced (16);
    if (inner.isEmpty())
        inner = { 16, 16, 0, 0 };
    l.controls = cut (inner, 46);
    cut (inner, 16);
    l.outputs = cut (inner, 96);
    cut (inner, 8);
    l.hint = cut (inner, 18);
    cut (inner, 8);
    l.verdictText = cut (inner, 28, false);
    cut (inner, 4, false);
    l.verdictBar = cut (inner, 30, false);
    cut (inner, 8, false);
    l.preview = cut (inner, 46, false);
    cut (inner, 8, false);
    const int listWidth = std::min (inner.getWidth() / 2, 380);
    l.bands = inner.removeFromRight (listWidth);
    inner.removeFromRight (std::min (16, inner.getWidth()));
    l.chart = inner;
    return l;
}

void ImagingPanel::resized()
{
    const auto l = computeLayout (getWidth(), getHeight());
    auto row = l.controls;
    auto take = [&row] (int w, int gap) {
        auto r = row.removeFromLeft (std::min (w, row.getWidth()));
        row.removeFromLeft (std::min (gap, row.getWidth()));
        return r;
    };
    startButton.setBounds (take (130, 8));
    stopButton.setBounds (take (90, 16));
    lengthBox.setBounds (take (86, 8));
    smoothingBox.setBounds (take (128, 8));
    colourBox.setBounds (take (110, 16));
    statusLabel.setBounds (row);
    hintLabel.setBounds (l.hint);

    auto outs = l.outputs.reduced (12);
    if (outs.isEmpty())
        outs = {};
    const int leftWidth = std::min (outs.getWidth() / 2 - 8, outs.getWidth());
    leftOutputs.setBounds (outs.removeFromLeft (std::max (0, leftWidth)));
    outs.removeFromLeft (std::min (16, outs.getWidth()));
    rightOutputs.setBounds (outs);

    regionList->setBounds (l.bands);
    row = l.preview;
    previewCaption.setBounds (take (250, 8));
    listenLeft.setBounds (take (90, 4));
    listenRight.setBounds (take (90, 4));
    listenBoth.setBounds (take (80, 8));
    stopPreviewButton.setBounds (take (70, 0));
    zoom.layoutButtons (l.chart.withTrimmedBottom (std::min (20, l.chart.getHeight())));
}

void ImagingPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
    const auto l = computeLayout (getWidth(), getHeight());
    g.setColour (juce::Colour (VYRLookAndFeel::popupBackground));
    g.fillRoundedRectangle (l.outputs.toFloat(), 12.0f);
    paintDeviationChart (g, l.chart);

    const auto verdict = judgeCentre();
    const auto bar = l.verdictBar;
    g.setColour (juce::Colour (VYRLookAndFeel::controlFace));
    g.fillRoundedRectangle (bar.toFloat(), 8.0f);
    const int cx = bar.getX() + bar.getWidth() / 2;
    const float strip = (float) bar.getWidth() * 0.08f;
    g.setColour (juce::Colour (VYRLookAndFeel::switchOn).withAlpha (0.18f));
    g.fillRect (juce::Rectangle<float> ((float) cx - strip / 2.0f, (float) bar.getY(), strip, (float) bar.getHeight()));
    g.setFont (12.0f);
    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.drawText (utf8 ("좌"), juce::Rectangle<int> (bar.getX() + 6, bar.getY(), 30, bar.getHeight()), juce::Justification::centredLeft);
    g.drawText (utf8 ("우"), juce::Rectangle<int> (bar.getRight() - 36, bar.getY(), 30, bar.getHeight()), juce::Justification::centredRight);
    g.drawText (utf8 ("대시보드 정중앙"), bar, juce::Justification::centred);
    if (leftResult.valid && rightResult.valid)
    {
        g.setColour (juce::Colour (verdict.colour));
        const float x = (float) cx + verdict.position * (float) bar.getWidth() / 2.0f;
        g.fillRoundedRectangle (x - 3.0f, (float) bar.getY() + 3.0f, 6.0f, std::max (0.0f, (float) bar.getHeight() - 6.0f), 3.0f);
    }

    const auto text = judgeCentre();
    auto t = l.verdictText;
    g.setColour (juce::Colour (text.colour));
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText (text.title, t.removeFromTop (std::min (t.getHeight(), 16)), juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
    g.setFont (12.0f);
    g.drawText (text.detail, t, juce::Justification::centredLeft, true);
}

//==============================================================================
juce::Colour ImagingPanel::deviationColour (float m) const
{
    if (colourMode == 1)
        return juce::Colour (m >= 0.0f ? leftLouderColour : rightLouderColour);
    if (colourMode == 2)
        return juce::Colour (std::abs (m) < 1.0f ? VYRLookAndFeel::switchOn
                                                 : (std::abs (m) < 3.0f ? moderateDeviationColour : largeDeviationColour));
    return juce::Colour (VYRLookAndFeel::accent);
}

std::vector<int> ImagingPanel::levelGrid (float s)
{
    std::vector<int> lines;
    const int step = s > 12.0f ? 6 : 3;
    for (int i = -(int) s; i <= (int) s; ++i)
        if (i % step == 0 && (float) std::abs (i) <= s - 0.5f)
            lines.push_back (i);
    return lines;
}

void ImagingPanel::zoomFrequency (float k)
{
    const float c = (std::log10 (viewLowHz) + std::log10 (viewHighHz)) / 2.0f;
    const float h = (std::log10 (viewHighHz) - std::log10 (viewLowHz)) / 2.0f * k;
    const float low = std::pow (10.0f, std::max (c - h, 1.0f));
    const float high = std::pow (10.0f, std::min (c + h, std::log10 (24000.0f)));
    // Never narrower than 5 %: the log mapping stays finite.
    if (high >= 1.05f * low)
    {
        viewLowHz = low;
        viewHighHz = high;
    }
    else
    {
        const float centre = std::pow (10.0f, c);
        viewLowHz = centre / std::sqrt (1.05f);
        viewHighHz = centre * std::sqrt (1.05f);
    }
    repaint();
}

void ImagingPanel::zoomDeviation (float k)
{
    deviationSpan = juce::jlimit (1.0f, 48.0f, deviationSpan * k);
    repaint();
}

void ImagingPanel::paintDeviationChart (juce::Graphics& g, juce::Rectangle<int> area)
{
    auto plot = area.withTrimmedBottom (std::min (area.getHeight(), 20)).toFloat();
    const float S = deviationSpan;
    auto x = [&] (float f) {
        return plot.getX() + (std::log10 (std::max (f, 1.0f)) - std::log10 (viewLowHz)) / (std::log10 (viewHighHz) - std::log10 (viewLowHz)) * plot.getWidth();
    };
    auto y = [&] (float v) { return plot.getY() + plot.getHeight() - (S + v) / (2.0f * S) * plot.getHeight(); };

    g.setColour (juce::Colour (chartBackground));
    g.fillRoundedRectangle (area.toFloat(), 12.0f);
    g.setColour (juce::Colour (moderateDeviationColour).withAlpha (0.06f));
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (plot.getX(), y (3.0f), plot.getRight(), y (-3.0f)));
    g.setColour (juce::Colour (VYRLookAndFeel::switchOn).withAlpha (0.09f));
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (plot.getX(), y (1.0f), plot.getRight(), y (-1.0f)));

    g.setColour (juce::Colour (VYRLookAndFeel::outline).withAlpha (0.5f));
    for (float f : { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
        if (f >= viewLowHz && f <= viewHighHz)
            g.fillRect ((float) (int) x (f), plot.getY(), 1.0f, plot.getHeight());
    g.setFont (12.0f);
    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    const std::pair<float, const char*> labels[] = { { 20.0f, "20" }, { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" }, { 20000.0f, "20k" } };
    for (const auto& [f, text] : labels)
        if (f >= viewLowHz && f <= viewHighHz)
            g.drawText (text, juce::Rectangle<float> (x (f) - 20.0f, plot.getBottom() + 2.0f, 40.0f, 14.0f), juce::Justification::centred);

    for (int i : levelGrid (S))
    {
        const float yi = (float) (int) y ((float) i);
        g.setColour (juce::Colour (VYRLookAndFeel::outline).withAlpha (0.35f));
        g.fillRect (plot.getX(), yi, plot.getWidth(), 1.0f);
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.drawText (juce::String (i), juce::Rectangle<float> (plot.getX() + 4.0f, yi - 8.0f, 34.0f, 16.0f), juce::Justification::centredLeft);
    }
    g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
    g.fillRect (plot.getX(), (float) (int) y (0.0f), plot.getWidth(), 1.0f);

    if (! (leftResult.valid && rightResult.valid))
    {
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (15.0f);
        // While a side's recording is analysed the chart says so.
        g.drawText (analysis.isRunning() ? utf8 ("분석 중…") : utf8 ("좌우 출력을 고르고 [측정 시작]을 누르세요."),
                    juce::Rectangle<float> (plot.getX(), plot.getY(), plot.getWidth(), plot.getHeight() - (float) (int) (plot.getHeight() / 2.0f)),
                    juce::Justification::centred);
        return;
    }

    struct ChartPoint { float x, y, diffDb, hz; int index; };
    std::vector<ChartPoint> points;
    for (size_t j = 0; j < grid.size() && j < leftResult.smoothedDb.size() && j < rightResult.smoothedDb.size(); ++j)
    {
        const float l = leftResult.smoothedDb[j], r = rightResult.smoothedDb[j], f = grid[j];
        if (! std::isfinite (l) || ! std::isfinite (r) || f < viewLowHz || f > viewHighHz)
            continue;
        const float d = l - r;
        points.push_back ({ x (f), juce::jlimit (plot.getY(), plot.getBottom(), y (d)), d, f, (int) j });
    }

    if (colourMode == 0)
    {
        juce::Path path;
        for (size_t i = 0; i < points.size(); ++i)
            i == 0 ? path.startNewSubPath (points[i].x, points[i].y) : path.lineTo (points[i].x, points[i].y);
        g.setColour (juce::Colour (VYRLookAndFeel::accent));
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }
    else
    {
        const float zero = y (0.0f);
        for (size_t i = 0; i + 1 < points.size(); ++i)
        {
            const auto& p = points[i];
            const auto& q = points[i + 1];
            const auto c = deviationColour ((p.diffDb + q.diffDb) / 2.0f);
            juce::Path quad;
            quad.startNewSubPath (p.x, zero);
            quad.lineTo (p.x, p.y);
            quad.lineTo (q.x, q.y);
            quad.lineTo (q.x, zero);
            quad.closeSubPath();
            g.setColour (c.withAlpha ((juce::uint8) 76));
            g.fillPath (quad);
            g.setColour (c);
            g.drawLine (p.x, p.y, q.x, q.y, 1.6f);
        }
    }

    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (12.0f);
    g.drawText (utf8 ("위 = 왼쪽이 큼"), juce::Rectangle<float> (plot.getX() + 50.0f, plot.getY() + 4.0f, 200.0f, 14.0f), juce::Justification::left);
    g.drawText (utf8 ("아래 = 오른쪽이 큼"), juce::Rectangle<float> (plot.getX() + 50.0f, plot.getBottom() - 32.0f, 200.0f, 14.0f), juce::Justification::left);

    const juce::Point<int> hover ((int) hoverPosition.x, (int) hoverPosition.y);
    if (hovering && ! points.empty() && plot.toNearestInt().contains (hover))
    {
        const ChartPoint* best = &points[0];
        for (const auto& p : points)
            if (std::abs (p.x - hoverPosition.x) < std::abs (best->x - hoverPosition.x))
                best = &p;
        const auto& p = *best;
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText).withAlpha ((juce::uint8) 0x99));
        g.fillRect ((float) (int) p.x, plot.getY(), 1.0f, plot.getHeight());
        const auto dot = juce::Colour (p.diffDb >= 0.0f ? leftLouderColour : rightLouderColour);
        g.setColour (dot);
        g.fillEllipse (p.x - 3.5f, p.y - 3.5f, 7.0f, 7.0f);
        g.setColour (juce::Colour (VYRLookAndFeel::windowColour));
        g.drawEllipse (p.x - 3.5f, p.y - 3.5f, 7.0f, 7.0f, 1.2f);
        float bx = p.x + 10.0f, by = p.y - 58.0f;
        if (p.x + 128.0f > plot.getRight())
            bx = p.x - 128.0f;
        if (by < plot.getY())
            by = p.y + 10.0f;
        g.setColour (juce::Colour (VYRLookAndFeel::popupBackground).withAlpha ((juce::uint8) 0xf5));
        g.fillRoundedRectangle (bx, by, 118.0f, 50.0f, 6.0f);
        g.setColour (juce::Colour (VYRLookAndFeel::outline));
        g.drawRoundedRectangle (bx, by, 118.0f, 50.0f, 6.0f, 1.0f);
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.setColour (juce::Colour (VYRLookAndFeel::mainText));
        const juce::String hz = p.hz < 1000.0f ? juce::String (juce::roundToInt (p.hz)) + " Hz"
                                               : (p.hz < 10000.0f ? juce::String (p.hz / 1000.0f, 1) : juce::String (juce::roundToInt (p.hz / 1000.0f))) + " kHz";
        g.drawText (hz, juce::Rectangle<float> (bx + 8.0f, by + 4.0f, 102.0f, 16.0f), juce::Justification::left);
        g.setColour (dot);
        g.drawText ((p.diffDb >= 0.0f ? "+" : "") + juce::String (p.diffDb, 2) + " dB",
                    juce::Rectangle<float> (bx + 8.0f, by + 20.0f, 102.0f, 14.0f), juce::Justification::left);
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.drawText (juce::String (leftResult.smoothedDb[(size_t) p.index], 1) + " / " + juce::String (rightResult.smoothedDb[(size_t) p.index], 1) + " dB",
                    juce::Rectangle<float> (bx + 8.0f, by + 34.0f, 102.0f, 14.0f), juce::Justification::left);
    }
}

void ImagingPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto chart = computeLayout (getWidth(), getHeight()).chart;
    hovering = chart.contains (e.getPosition());
    hoverPosition = e.position;
    repaint (chart);
}

void ImagingPanel::mouseExit (const juce::MouseEvent&)
{
    if (hovering)
    {
        hovering = false;
        repaint (computeLayout (getWidth(), getHeight()).chart);
    }
}

//==============================================================================
ImagingPanel::RegionList::RegionList (ImagingPanel& o) : owner (o) {}

void ImagingPanel::RegionList::paint (juce::Graphics& g)
{
    const int W = std::max (getWidth() - 24, 0), H = std::max (getHeight() - 24, 0);
    g.setColour (juce::Colour (VYRLookAndFeel::popupBackground));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
    g.setColour (juce::Colour (VYRLookAndFeel::mainText));
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (utf8 ("치우친 대역"), juce::Rectangle<int> (12, 12, W, std::min (H, 20)), juce::Justification::left);
    int y = 12 + std::min (H, 24);
    int left = H - std::min (H, 24);

    const auto& regions = owner.regions;
    if (regions.empty())
    {
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (13.0f);
        g.drawFittedText (owner.leftResult.valid && owner.rightResult.valid ? utf8 ("1.5 dB 넘게 치우친 대역이 없습니다.") : utf8 ("측정하면 여기에 표시됩니다."),
                          juce::Rectangle<int> (12, y, W, left), juce::Justification::topLeft, 3);
        return;
    }
    for (size_t i = 0; i < regions.size() && left >= 38; ++i, y += 38, left -= 38)
    {
        const auto& r = regions[i];
        if ((int) i == owner.selectedRegion)
        {
            g.setColour (juce::Colour (VYRLookAndFeel::accent).withAlpha ((juce::uint8) 0x29));
            g.fillRoundedRectangle (12.0f, (float) y, (float) W, 38.0f, 8.0f);
        }
        g.setColour (juce::Colour (r.meanDiffDb > 0.0f ? leftLouderColour : rightLouderColour));
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.drawText (formatBandHz (r.loHz) + " - " + formatBandHz (r.hiHz), juce::Rectangle<int> (20, y + 2, std::max (W - 16, 0), 16),
                    juce::Justification::left);
        g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
        g.setFont (12.0f);
        g.drawText ((r.meanDiffDb > 0.0f ? utf8 ("왼쪽이 ") : utf8 ("오른쪽이 ")) + juce::String (std::abs (r.meanDiffDb), 1) + utf8 (" dB 큼  ·  ") + fixAdvice (r),
                    juce::Rectangle<int> (20, y + 18, std::max (W - 16, 0), 18), juce::Justification::topLeft);
    }
}

void ImagingPanel::RegionList::mouseDown (const juce::MouseEvent& e)
{
    const int H = std::max (getHeight() - 24, 0);
    const int top = 12 + std::min (H, 24);
    const int rows = (H - std::min (H, 24)) / 38;
    const double position = (e.position.y - (float) top) / 38.0;
    if (position < 0.0)
        return;
    const int row = (int) std::floor (position);
    if (row < (int) owner.regions.size() && row < rows)
        owner.selectRegion (row);
}
