/*
 * Draws three figures of the manual: a response before and after correction, a crossover pair, and
 * a car seen from above with two path lengths. The response figures turn frequency and level into
 * pixels through a FigurePlot, walk log-spaced points to build a path, and stroke it over the
 * grid. The car figure places its shapes as fractions of its own rectangle instead. Nothing is
 * kept between calls, so a repaint at another size needs no reset. Painting order matters because
 * later shapes cover earlier ones, and sizes are held at zero or above when the rectangle is
 * small.
 */
#include "help/FigurePlot.h"
#include "core/Utf8.h"
#include "help/ManualFigure.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
struct FrequencyTick
{
    float hz;
    const char* label;
};

// The first and last ticks equal the limits xForFrequency clamps to, so they land on the plot's
// left and right edges.
const FrequencyTick figureFrequencyTicks[] = {
    { 20.0f, "20" },    { 50.0f, "50" },    { 100.0f, "100" }, { 200.0f, "200" },  { 500.0f, "500" },
    { 1000.0f, "1k" },  { 2000.0f, "2k" },  { 5000.0f, "5k" }, { 10000.0f, "10k" }, { 20000.0f, "20k" },
};

// Frequency i of n + 1 points spread logarithmically over 20 Hz … 20 kHz.
float logFrequency (int i, int n)
{
    // The factor 1000 is 20 kHz / 20 Hz: i = 0 gives 20 Hz, i = n gives 20 kHz, and halfway gives
    // about 632 Hz. n must not be zero.
    return 20.0f * std::pow (1000.0f, (float) i / (float) n);
}

void strokeCurve (juce::Graphics& g, const juce::Path& path, float thickness)
{
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

void drawTextIn (juce::Graphics& g, const juce::String& s, int x, int y, int w, int h, juce::Justification j)
{
    g.drawText (s, juce::Rectangle<float> ((float) x, (float) y, (float) w, (float) h), j, true);
}

// Gives 1 at u = 0 and about 0.37 at u = ±1, so a caller's divisor sets the half-width of a bump
// and its factor the height in dB.
float bell (float u) { return std::exp (-u * u); }
} // namespace

float FigurePlot::xForFrequency (float f) const
{
    const float lo = std::log10 (20.0f), hi = std::log10 (20000.0f);
    // The clamp comes before the logarithm, so zero or a negative frequency lands on the left
    // edge. For 200 Hz: (2.301 - 1.301) / 3, one third of the width.
    return area.getX() + area.getWidth() * (std::log10 (juce::jlimit (20.0f, 20000.0f, f)) - lo) / (hi - lo);
}

float FigurePlot::yForDb (float d) const
{
    // topDb must lie above bottomDb, as their difference is the divisor. With 12 and -18, 0 dB
    // falls at 12 / 30 = 0.4 of the height.
    return area.getY() + area.getHeight() * juce::jlimit (0.0f, 1.0f, (topDb - d) / (topDb - bottomDb));
}

void drawFigurePlotGrid (juce::Graphics& g, const FigurePlot& p)
{
    const auto& a = p.area;
    g.setFont (figureFont (10.5f, 0));
    for (auto& tick : figureFrequencyTicks)
    {
        const float x = p.xForFrequency (tick.hz);
        g.setColour (juce::Colour (0x66253a4f));
        if (a.getHeight() > 0.0f)
            g.drawVerticalLine ((int) x, a.getY(), a.getBottom());
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        // The label ends 16 px below the plot, so callers keep 18 px free there.
        drawTextIn (g, tick.label, (int) x - 18, (int) a.getBottom() + 2, 36, 14, juce::Justification::centred);
    }

    // The loop leaves the label colour set, so the line colour has to be chosen again.
    g.setColour (juce::Colour (0x66253a4f));
    if (a.getWidth() > 0.0f)
        g.drawHorizontalLine ((int) p.yForDb (0.0f), a.getX(), a.getRight());
}

// Flat shelves joined by a slope of -4 dB per decade. The pieces meet without a step: 4 dB at 100
// Hz, 0 dB at 1 kHz, 4 - 8 = -4 dB at 10 kHz.
float figureTargetDb (float f)
{
    if (f < 100.0f)
        return 4.0f;
    if (f > 10000.0f)
        return -4.0f;
    return 4.0f - 4.0f * std::log10 (f / 100.0f);
}

float figureResponseDb (int i, bool after)
{
    // The 120 must match the point count of the loop in paintResponsePanel, or the levels would be
    // drawn at other frequencies than they were computed for.
    const float f = logFrequency (i, 120);
    const float t = figureTargetDb (f);
    if (after)
        return t + 1.2f * std::sin (0.7f * (float) i);

    // The bumps are bells over log10 of the frequency, so their widths are in decades. At 220 Hz
    // the target is about 2.6 dB and the dip takes 9 off, leaving about -6.4 dB before the ripple
    // of up to 1.8 dB.
    const float L = std::log10 (f);
    return t + 7.0f * bell ((L - std::log10 (60.0f)) / 0.22f)
             - 9.0f * bell ((L - std::log10 (220.0f)) / 0.16f)
             + 6.5f * bell ((L - std::log10 (3200.0f)) / 0.14f)
             - 5.0f * bell (4.0f * (L - std::log10 (14000.0f)))
             + 1.8f * std::sin (1.9f * (float) i);
}

void paintResponsePanel (juce::Graphics& g, juce::Rectangle<int> P, bool after)
{
    const int th = std::min (P.getHeight(), 20);
    const auto titleColour = juce::Colour (after ? VYRLookAndFeel::good : VYRLookAndFeel::alert);
    g.setColour (titleColour);
    g.setFont (figureFont (13.0f, 1));
    drawTextIn (g, utf8 (after ? "보정 후 (좋은 예)" : "보정 전 (나쁜 예)"), P.getX(), P.getY(), P.getWidth(), th,
                juce::Justification::centredLeft);

    const int r = P.getHeight() - th;
    // Up to 18 px under the plot go to the frequency labels, and the inner min keeps a short panel
    // from getting a negative height. A panel 200 px high gives 20 for the title, 162 for the plot
    // and 18 for the labels.
    const juce::Rectangle<int> A (P.getX(), P.getY() + th, P.getWidth(), r - std::min (18, r));
    const FigurePlot p { A.toFloat(), 12.0f, -18.0f };
    g.setColour (juce::Colour (0xff060e16));
    g.fillRect (A);

    drawFigurePlotGrid (g, p);

    // The target, dotted as the caption says.
    juce::Path target;
    for (int i = 0; i <= 60; ++i)
    {
        const float f = logFrequency (i, 60);
        const juce::Point<float> pt (p.xForFrequency (f), p.yForDb (figureTargetDb (f)));
        if (i == 0)
            target.startNewSubPath (pt);
        else
            target.lineTo (pt);
    }
    juce::Path dotted;
    const float pattern[] = { 3.0f, 3.0f };
    // createDashedStroke yields the outline of the dashes with the thickness already in it, which
    // is why the result is filled and not stroked. The 2 is the number of entries in the pattern.
    juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::butt)
        .createDashedStroke (dotted, target, pattern, 2);
    g.setColour (juce::Colour (0xe6ffb547));
    g.fillPath (dotted);

    juce::Path response;
    for (int i = 0; i <= 120; ++i)
    {
        const juce::Point<float> pt (p.xForFrequency (logFrequency (i, 120)), p.yForDb (figureResponseDb (i, after)));
        if (i == 0)
            response.startNewSubPath (pt);
        else
            response.lineTo (pt);
    }
    // Same colour as the title, which links curve and heading; the response goes over the dotted
    // target.
    g.setColour (titleColour);
    strokeCurve (g, response, 2.0f);

    g.setColour (juce::Colour (0xcc253a4f));
    g.drawRect (A, 1);
}

//==============================================================================
void paintBeforeAfterFigure (juce::Graphics& g, juce::Rectangle<int> area)
{
    drawFigureFrame (g, area);

    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // For w = 400, Wp is 364 and half 182: the panels are 170 px wide, with 12 px between them and
    // 24 px at either side. An odd Wp gives its spare pixel to the right panel.
    const int Wp = std::max (w - 36, 0), half = Wp / 2;
    paintResponsePanel (g, { x + 24, y + 18, std::max (half - 12, 0), std::max (h - 36, 0) }, false);
    paintResponsePanel (g, { x + 24 + half, y + 18, std::max (Wp - half - 12, 0), std::max (h - 36, 0) }, true);
}

void paintCrossoverFigure (juce::Graphics& g, juce::Rectangle<int> area)
{
    drawFigureFrame (g, area);

    const int X0 = area.getX() + 20, Y0 = area.getY() + 20;
    const int W = std::max (area.getWidth() - 40, 0), H = std::max (area.getHeight() - 40, 0);
    const int tH = std::min (H, 52);
    const int pH = H - tH - std::min (18, H - tH);
    const FigurePlot p { juce::Rectangle<int> (X0, Y0, W, pH).toFloat(), 6.0f, -30.0f };

    drawFigurePlotGrid (g, p);

    const float fc = 2500.0f;
    for (int curve = 0; curve < 2; ++curve)
    {
        const bool lowPass = curve == 0;
        juce::Path path;
        for (int i = 0; i <= 160; ++i)
        {
            const float f = logFrequency (i, 160);
            const float r = lowPass ? f / fc : fc / f;
            // Magnitude of a fourth-order Linkwitz-Riley filter, 1 / (1 + r^4), in dB. At fc, r =
            // 1 gives -6.02 dB; an octave into the stop band, r = 2 gives about -24.6 dB.
            // Inverting r mirrors the low-pass into the high-pass, and levels under -30 dB stick
            // to the bottom edge.
            const float gain = -20.0f * std::log10 (1.0f + std::pow (r, 4.0f));
            const juce::Point<float> pt (p.xForFrequency (f), p.yForDb (gain));
            if (i == 0)
                path.startNewSubPath (pt);
            else
                path.lineTo (pt);
        }
        g.setColour (juce::Colour (lowPass ? VYRLookAndFeel::highlight : 0xff8c6bff));
        strokeCurve (g, path, 2.2f);
    }

    // Repeats the value of fc. This line, the dot at -6 dB and the label text describe the same
    // point and have to change together with fc.
    const float xc = p.xForFrequency (2500.0f);
    g.setColour (juce::Colour (VYRLookAndFeel::notice));
    g.drawLine ({ xc, (float) Y0, xc, (float) (Y0 + pH) }, 1.4f);
    g.fillEllipse (xc - 4.0f, p.yForDb (-6.0f) - 4.0f, 8.0f, 8.0f);
    g.setFont (figureFont (12.0f, 1));
    drawTextIn (g, "2.5 kHz / -6 dB", (int) xc - 80, Y0 + 4, 160, 16, juce::Justification::centred);

    g.setColour (juce::Colour (0xcc253a4f));
    g.drawRect (juce::Rectangle<int> (X0, Y0, W, pH), 1);

    drawFigureText (g, { X0, Y0 + H - tH, W, tH },
                    utf8 ("파란 곡선은 미드레인지에 거는 로우패스, 보라 곡선은 트위터에 거는 하이패스입니다 (예: LR 24 dB/oct).\n"
                          "두 곡선이 만나는 점이 크로스오버 주파수이며, LR 필터는 그 점에서 양쪽 모두 -6 dB입니다.\n"
                          "두 유닛이 함께 울리면 이 한 쌍은 필터가 없는 것과 똑같은 레벨로 합쳐집니다."),
                    juce::Colour (VYRLookAndFeel::secondaryText), juce::Justification::topLeft, 12.5f);
}

void paintDelayFigure (juce::Graphics& g, juce::Rectangle<int> area)
{
    drawFigureFrame (g, area);

    const int X0 = area.getX() + 20, Y0 = area.getY() + 20;
    const int W = std::max (area.getWidth() - 40, 0), H = std::max (area.getHeight() - 40, 0);
    const int tH = std::min (H, 74);
    const float pH = (float) (H - tH - std::min (10, H - tH));
    const float pW = std::max ((float) W - 0.06f * (float) W, 0.0f);
    const float x0 = (float) X0, y0 = (float) Y0;

    const juce::Rectangle<float> plan (x0, y0, pW, pH);
    g.setColour (juce::Colour (VYRLookAndFeel::controlFace));
    g.fillRoundedRectangle (plan, 22.0f);
    g.setColour (juce::Colour (VYRLookAndFeel::outline));
    g.drawRoundedRectangle (x0 + 0.5f, y0 + 0.5f, std::max (pW - 1.0f, 0.0f), std::max (pH - 1.0f, 0.0f), 22.0f, 1.2f);

    // The car's front points left, so its left side is at the bottom. The ear sits 0.66 of the way
    // down, which brings it nearer to SL than to SR on a plan of normal height.
    const juce::Point<float> SL (x0 + 0.3f * pW, y0 + pH - 10.0f), SR (x0 + 0.3f * pW, y0 + 10.0f),
                             E (x0 + 0.58f * pW, y0 + 0.66f * pH);

    struct Marker { juce::Point<float> p; juce::uint32 argb; const char* label; juce::Justification j; int dx, dy; };
    const Marker markers[] = {
        { SL, VYRLookAndFeel::notice, "좌측 도어 스피커 (가까움)", juce::Justification::centredRight, -12, -22 },
        { SR, VYRLookAndFeel::notice, "우측 도어 스피커 (멀다)", juce::Justification::centredRight, -12, 6 },
        { E, VYRLookAndFeel::accent, "운전자 귀 위치", juce::Justification::centred, 0, -30 },
    };
    for (auto& m : markers)
    {
        g.setColour (juce::Colour (m.argb));
        g.fillEllipse (m.p.x - 7.0f, m.p.y - 7.0f, 14.0f, 14.0f);
        g.setFont (figureFont (11.5f, 1));
        // The 180 px box is centred on the point plus dx before the justification applies. A dy of
        // -30 ends the 16 px box 14 px above the point, clear of the dot's 7 px radius.
        drawTextIn (g, utf8 (m.label), (int) m.p.x + m.dx - 90, (int) m.p.y + m.dy, 180, 16, m.j);
    }

    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (figureFont (11.0f, 1));
    drawTextIn (g, utf8 ("← 차량 앞"), X0 + 8, (int) (y0 + pH / 2.0f) - 8, 80, 16, juce::Justification::centredLeft);

    g.setColour (juce::Colour (VYRLookAndFeel::good));
    g.drawLine ({ SL, E }, 1.8f);
    g.setColour (juce::Colour (VYRLookAndFeel::alert));
    g.drawLine ({ SR, E }, 1.8f);

    // SL and SR share one x, so this midpoint serves both lines. The offsets below put both labels
    // between the two lines.
    const float mx = (SL.x + E.x) / 2.0f;
    g.setFont (figureFont (12.0f, 1));
    g.setColour (juce::Colour (VYRLookAndFeel::good));
    drawTextIn (g, "0.65 m", (int) mx - 40, (int) ((SL.y + E.y) / 2.0f) - 20, 80, 16, juce::Justification::centred);
    g.setColour (juce::Colour (VYRLookAndFeel::alert));
    drawTextIn (g, "1.35 m", (int) mx - 40, (int) ((SR.y + E.y) / 2.0f) + 4, 80, 16, juce::Justification::centred);

    // The distances are fixed texts, not measured from the drawing. They must agree with the two
    // labels above and with the arithmetic in this caption.
    drawFigureText (g, { X0, Y0 + H - tH, W, tH },
                    utf8 ("거리 차이: 1.35 m - 0.65 m = 0.70 m\n"
                          "소리는 상온에서 약 343 m/s로 움직이므로 지연은 0.70 / 343 = 0.00204 s, 약 2.04 ms입니다.\n"
                          "가까운 쪽(좌측)에 이 지연을 넣으면 두 스피커의 소리가 귀에 동시에 도착합니다. 이것이 타임 얼라인먼트입니다."),
                    juce::Colour (VYRLookAndFeel::secondaryText), juce::Justification::topLeft, 12.5f);
}
