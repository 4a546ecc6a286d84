/*
 * Draws impulse responses one below another on a shared time axis and slides them between their
 * measured and their delayed positions. setLanes, setMode and setProgress store state and ask for
 * a repaint; the ticker calls step, which moves modeBlend and each lane's fade towards their
 * targets. paint derives the axis from the lanes, puts the geometry into one PaintFrame and hands
 * that to the grid, the meeting line and then each lane. A lane's fade is the share of the plot
 * width its trace has been drawn across, and modeBlend the share of its delay it has been shifted
 * by.
 */
#include "pages/timing/IRLanes.h"

#include "core/ChannelMeasurement.h"
#include "core/Utf8.h"
#include "widgets/AxisTicks.h"
#include "widgets/ChartPixel.h"
#include "widgets/CurveColumns.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::Font monoFont (float height, int style = juce::Font::plain)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, style);
}

// NaN equals nothing here, so a measured lane whose arrival is NaN counts as changed and starts
// its fade afresh at each setLanes.
bool sameArrival (float a, float b)
{
    return ! std::isnan (a) && ! std::isnan (b) && a == b;
}

/** A lane's entry of the delays to add, as the page worked it out. */
DelayToAdd delayOf (const IRLanes::Lane& l)
{
    DelayToAdd add;
    // The missing loopback calibration outranks a stale delay: a lane with both flags reads as
    // needing the loopback, in the same order as in peakLabel.
    add.kind = l.needsLoopback ? DelayToAdd::Kind::needsLoopback
             : l.stale         ? DelayToAdd::Kind::remeasure
                               : DelayToAdd::Kind::value;
    add.ms = l.delayToAddMs;
    add.overloaded = l.clipped;
    return add;
}
} // namespace

bool IRLanes::placedOnAxis (const Lane& l)
{
    return l.hasResult && showsArrival (l.arrivalMs, delayOf (l));
}

juce::String IRLanes::peakLabel (const Lane& l, bool afterDelay)
{
    if (! afterDelay)
        return arrivalText (l.arrivalMs, delayOf (l), " ms");
    if (l.needsLoopback)
        return utf8 ("보정 필요");
    if (l.stale)
        return utf8 ("재측정");
    // A delay of 1.234 gives "+1.23 ms"; the plus sign is fixed, so the delay is expected to be
    // zero or more.
    return "+" + juce::String (l.delayToAddMs, 2) + " ms";
}

IRLanes::IRLanes()
    : measuredButton (utf8 ("측정 그대로")),
      afterDelayButton (utf8 ("지연 적용 후")),
      ticker (*this, [this] (double dt) { return step (dt); })
{
    for (auto* b : { &measuredButton, &afterDelayButton })
    {
        b->setClickingTogglesState (true);
        b->setRadioGroupId (9123);
        addAndMakeVisible (b);
    }
    measuredButton.setToggleState (true, juce::dontSendNotification);
    // setMode does not call onModeChanged itself, so a page that sets the mode from code gets no
    // callback; the buttons make the call after it, when isAfterDelay() already gives the new
    // mode.
    measuredButton.onClick = [this]
    {
        setMode (false);
        if (onModeChanged) onModeChanged (false);
    };
    afterDelayButton.onClick = [this]
    {
        setMode (true);
        if (onModeChanged) onModeChanged (true);
    };
}

IRLanes::~IRLanes() = default;

// Each new lane is matched by id with the one it replaces, to tell a new result, whose trace is
// drawn in from the left, from a mere refresh, which keeps the fade it had reached. The old lanes
// have to stay in place until the loop is done, as before points into them.
void IRLanes::setLanes (std::vector<Lane> newLanes)
{
    const bool animates = Motion::animationsEnabled.load() && isShowing();
    for (auto& lane : newLanes)
    {
        lane.fade.timeConstant = 0.16f;
        const Lane* before = nullptr;
        for (auto& old : lanes)
            if (old.id == lane.id)
            {
                before = &old;
                break;
            }

        // A result counts as new when the lane or its result was not there before, or when the
        // response's length or the arrival differs. Other samples of the same length at the same
        // arrival are shown without a new fade.
        if (lane.hasResult
            && (before == nullptr || ! before->hasResult || before->ir.size() != lane.ir.size()
                || ! sameArrival (before->arrivalMs, lane.arrivalMs)))
        {
            lane.fade.current = animates ? 0.0f : 1.0f;
            lane.fade.target = 1.0f;
        }
        else if (! lane.hasResult)
            lane.fade.current = lane.fade.target = 0.0f;
        else
            lane.fade = before->fade;
    }
    lanes = std::move (newLanes);
    ticker.restart();
    repaint();
}

void IRLanes::setMode (bool afterDelay)
{
    modeBlend.target = afterDelay ? 1.0f : 0.0f;
    // With animations off or the view not showing, the blend jumps to its end, so that the page
    // opens in the chosen mode.
    if (! Motion::animationsEnabled.load() || ! isShowing())
        modeBlend.current = modeBlend.target;
    measuredButton.setToggleState (! afterDelay, juce::dontSendNotification);
    afterDelayButton.setToggleState (afterDelay, juce::dontSendNotification);
    ticker.restart();
    repaint();
}

void IRLanes::setProgress (const juce::String& channelId, float fraction, const juce::String& text)
{
    const bool sameLane = channelId == progressId;
    progressId = channelId;
    progress = juce::jlimit (0.0f, 1.0f, std::isfinite (fraction) ? fraction : 0.0f);
    progressText = text;

    // While a sweep plays only the text and the measured lane change: the
    // other traces are not drawn again on every frame.
    const auto plot = plotArea();
    int index = -1;
    for (int i = 0; i < (int) lanes.size(); ++i)
        if (lanes[(size_t) i].id == progressId)
            index = i;
    // Another lane than last time needs the full repaint, since the old lane's progress line has
    // to go. The test of index also covers an empty list, by whose size the height is divided
    // below.
    if (! sameLane || index < 0 || plot.getHeight() < 20.0f)
    {
        repaint();
        return;
    }
    const float lh = plot.getHeight() / (float) lanes.size();
    repaint (0, 0, getWidth(), 30);
    // With 8 lanes on a plot 400 px high, lane 2 repaints from 142 to 196: 44 + 2 * 50, with 2 px
    // more on either side.
    repaint (juce::Rectangle<float> (0.0f, plot.getY() + lh * (float) index - 2.0f, (float) getWidth(), lh + 4.0f)
                 .getSmallestIntegerContainer());
}

bool IRLanes::step (double dt)
{
    bool moved = modeBlend.advance (dt);
    const bool animations = Motion::animationsEnabled.load();
    for (auto& l : lanes)
    {
        auto& f = l.fade;
        if (f.current == f.target)
            continue;
        if (! animations || f.timeConstant <= 0.0f)
            f.current = f.target;
        else
        {
            // Exponential approach, independent of the frame rate: with dt 0.016 and a constant of
            // 0.16 a tick covers 1 - e^-0.1, about 9.5 %, of the way left.
            f.current += (f.target - f.current) * (1.0f - std::exp (-(float) dt / f.timeConstant));
            // The approach alone would creep towards the target; within 0.0002 of a target of 1 it
            // lands on it, so that step can return false.
            if (std::abs (f.current - f.target) < (std::abs (f.target) + 1.0f) * 1e-4f)
                f.current = f.target;
        }
        moved = true;
    }
    repaint();
    return moved;
}

juce::Rectangle<float> IRLanes::plotArea() const
{
    const int W = getWidth(), H = getHeight();
    // 100 px on the left hold the names, 78 on the right leave room for peak labels, 44 above the
    // title and 26 below the tick labels: 800 x 400 gives a plot of 622 x 330. The 100 and 44
    // recur as numbers in xOf and the paint methods and have to change together.
    return { 100.0f, 44.0f, (float) std::max (std::max (W - 100, 0) - 78, 0), (float) std::max (std::max (H - 44, 0) - 26, 0) };
}

IRLanes::Axis IRLanes::axisFor (const std::vector<Lane>& lanes)
{
    Axis a;
    bool any = false;
    double lo = 0.0, hi = 0.0;
    for (auto& l : lanes)
        if (placedOnAxis (l))
        {
            lo = any ? std::min (lo, (double) l.arrivalMs) : (double) l.arrivalMs;
            hi = any ? std::max (hi, (double) l.arrivalMs) : (double) l.arrivalMs;
            any = true;
        }
    // Arrivals of 2.3 and 7.8 give 1 to 12 ms with a step of 1. A lone arrival at 3 gives 2 to 7,
    // which is widened to 8. Without a placed lane the default axis of 0 to 10 stays.
    if (any && std::isfinite (lo) && std::isfinite (hi))
    {
        a.t0 = std::floor (lo - 1.0);
        a.t1 = std::ceil (hi + 4.0);
        if (a.t1 - a.t0 < 6.0)
            a.t1 = a.t0 + 6.0;
    }
    const double span = a.t1 - a.t0;
    a.step = span <= 12.0 ? 1.0 : span <= 30.0 ? 2.0 : span <= 60.0 ? 5.0 : span <= 150.0 ? 10.0 : 50.0;
    return a;
}

void IRLanes::resized()
{
    const int W = getWidth(), H = getHeight();
    const int h = H < 30 ? std::max (H - 2, 0) : 28;
    const int aw = std::min (W, 112);
    afterDelayButton.setBounds (W - aw, 1, aw, h);
    const int space = std::max (W - aw - 2, 0);
    const int mw = std::min (space, 104);
    measuredButton.setBounds (W - aw - 2 - mw, 1, mw, h);
}

float IRLanes::PaintFrame::xOf (double t) const
{
    return (float) (100.0 + (t - t0) / span * pw);
}

void IRLanes::paint (juce::Graphics& g)
{
    paintTitle (g);

    const auto plot = plotArea();
    const float pw = plot.getWidth(), ph = plot.getHeight();
    const float bottom = 44.0f + ph;

    // The 20 px are the same limit as in setProgress, which repaints everything below it. The
    // return also keeps the division by lanes.size() further down away from an empty list.
    if (lanes.empty() || ph < 20.0f)
    {
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (juce::Font (15.0f));
        g.drawFittedText (utf8 ("채널 구성에서 측정할 채널을 켜세요."), getLocalBounds(), juce::Justification::centred, 2);
        return;
    }

    const auto axis = axisFor (lanes);
    PaintFrame frame;
    frame.t0 = axis.t0;
    frame.span = axis.t1 - axis.t0;
    frame.pw = pw;
    frame.bottom = bottom;
    frame.blend = modeBlend.current;
    frame.laneHeight = ph / (float) lanes.size();
    frame.amplitude = 0.42f * frame.laneHeight;
    frame.lift = 0.18f * frame.laneHeight;

    paintTimeGrid (g, frame, axis);

    const bool anyResult = std::any_of (lanes.begin(), lanes.end(), [] (const Lane& l) { return l.hasResult; });
    if (! anyResult && progressId.isEmpty())
    {
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (juce::Font (13.0f));
        g.drawFittedText (utf8 ("'전 채널 연속 측정'을 누르거나, 아래 카드·차량의 스피커를 눌러 한 채널씩 측정하세요."),
                          juce::Rectangle<float> (100.0f, 44.0f, pw, std::min (ph, 24.0f)).toNearestInt(),
                          juce::Justification::centred, 1);
    }

    paintMeetingLine (g, frame);

    std::vector<juce::Point<float>> points;
    std::vector<CurveColumns::Column> columns;
    for (size_t i = 0; i < lanes.size(); ++i)
        paintLane (g, frame, lanes[i], 44.0f + ((float) i + 0.5f) * frame.laneHeight, points, columns);
}

void IRLanes::paintTitle (juce::Graphics& g) const
{
    g.setColour (juce::Colour (VYRLookAndFeel::mainText));
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (utf8 ("임펄스 응답 · 채널별"), 0, 0, 180, 30, juce::Justification::centredLeft, true);

    if (progressText.isNotEmpty())
    {
        g.setColour (juce::Colour (VYRLookAndFeel::highlight));
        g.setFont (monoFont (12.0f));
        g.drawText (progressText, 184, 0, std::max (getWidth() - 414, 10), 30, juce::Justification::centredLeft, true);
    }
}

void IRLanes::paintTimeGrid (juce::Graphics& g, const PaintFrame& frame, const Axis& axis) const
{
    const float bottom = frame.bottom;
    g.setFont (monoFont (11.0f));
    const double firstTick = std::ceil (axis.t0 / axis.step) * axis.step;
    // The 0.001 keeps a line that falls on the axis end from being lost to rounding.
    const int tickCount = AxisTicks::count (firstTick, axis.t1 + 0.001, axis.step);
    for (int i = 0; i < tickCount; ++i)
    {
        const double v = AxisTicks::at (firstTick, axis.step, i);
        const int x = ChartPixel::of (frame.xOf (v));
        if (bottom > 38.0f)
        {
            g.setColour (juce::Colour (0x12ffffff));
            g.fillRect ((float) x, 38.0f, 1.0f, bottom - 38.0f);
        }
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.drawText (juce::String ((int) std::nearbyint (v)) + " ms", x - 30, (int) bottom + 6, 60, 16,
                    juce::Justification::centred, false);
    }
}

void IRLanes::paintMeetingLine (juce::Graphics& g, const PaintFrame& frame) const
{
    // Where the lanes meet after the delays: the latest arrival plus its
    // delay among the lanes that have a delay to add.
    bool anyMeet = false;
    double meet = 0.0;
    for (auto& l : lanes)
    {
        if (l.hasResult && ! l.clipped && ! l.stale && ! l.needsLoopback)
        {
            // Arrivals of 2 and 5 ms with delays of 3 and 0 both come to 5, so the maximum matters
            // where the sums differ a little, as after rounding.
            const double m = (double) l.arrivalMs + (double) l.delayToAddMs;
            meet = anyMeet ? std::max (meet, m) : m;
            anyMeet = true;
        }
    }

    const float blend = frame.blend;
    if (! (blend > 0.02f && anyMeet))
        return;

    const float x = frame.xOf (meet);
    juce::Path line;
    line.startNewSubPath (x, 36.0f);
    line.lineTo (x, frame.bottom);
    juce::Path dashed;
    const float dashes[] { 5.0f, 5.0f };
    // createDashedStroke returns the outline of the dashes, which is why it is filled and not
    // stroked.
    juce::PathStrokeType (1.2f).createDashedStroke (dashed, line, dashes, 2);
    g.setColour (juce::Colour (VYRLookAndFeel::switchOn).withAlpha (0.7f * blend));
    g.fillPath (dashed);
    g.setColour (juce::Colour (VYRLookAndFeel::switchOn).withAlpha (juce::jlimit (0.0f, 1.0f, blend)));
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText (utf8 ("모든 채널이 여기서 만남"), juce::Rectangle<float> (x - 110.0f, 18.0f, 220.0f, 16.0f),
                juce::Justification::centred, false);
}

void IRLanes::paintLane (juce::Graphics& g, const PaintFrame& frame, const Lane& l, float cy,
                         std::vector<juce::Point<float>>& points, std::vector<CurveColumns::Column>& columns) const
{
    const float pw = frame.pw, lh = frame.laneHeight;

    // Everything of a lane lies within 0.6 lane heights and 10 px of its
    // centre line (trace ±0.504 lh with its glow, dots, name and label):
    // a lane outside what is being painted (a sweep repaints only the
    // measured lane) is skipped.
    const auto band = juce::Rectangle<float> (0.0f, cy - 0.6f * lh - 10.0f, (float) getWidth(), 1.2f * lh + 20.0f)
                           .getSmallestIntegerContainer();
    if (! g.clipRegionIntersects (band))
        return;

    g.setColour (juce::Colour (l.hasResult ? VYRLookAndFeel::secondaryText : VYRLookAndFeel::mutedText));
    g.setFont (juce::Font (12.5f));
    g.drawFittedText (l.hidden ? l.name + utf8 (" (숨김)") : l.name, 0, ChartPixel::of (cy) - 9, 90, 18,
                      juce::Justification::centredRight, 1);

    if (pw > 0.0f)
    {
        g.setColour (juce::Colour (0x80253a4f));
        g.fillRect (100.0f, cy, pw, 1.0f);
    }

    const bool measuring = progressId.isNotEmpty() && l.id == progressId;
    if (measuring)
    {
        const float xe = 100.0f + progress * pw;
        g.setColour (juce::Colour (0xb24fd1ff));
        g.drawLine (100.0f, cy, xe, cy, 2.0f);
        g.setColour (juce::Colour (VYRLookAndFeel::highlight));
        g.fillEllipse (xe - 3.5f, cy - 3.5f, 7.0f, 7.0f);
    }

    // A hidden lane keeps its name and its progress line and loses the trace.
    if (! l.hasResult || l.hidden || l.ir.empty())
        return;

    if (! placedOnAxis (l))
    {
        // An arrival before the sound could have arrived says nothing:
        // no trace on the axis, and the lane reads as its card does.
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText).withAlpha (measuring ? 0.35f : 1.0f));
        g.setFont (monoFont (11.5f, juce::Font::bold));
        g.drawText (peakLabel (l, frame.blend > 0.5f),
                    juce::Rectangle<float> (108.0f, cy - frame.lift - 8.0f, 80.0f, 16.0f), juce::Justification::centredLeft, false);
        return;
    }

    const auto colour = juce::Colour (l.clipped ? VYRLookAndFeel::caution : (l.inverted ? VYRLookAndFeel::alert : VYRLookAndFeel::highlight));
    const float k = measuring ? 0.35f : 1.0f;
    // The peak's place in time: an arrival of 2 with a delay of 3 stands at 3.5 halfway through
    // the blend.
    const double s = (double) l.arrivalMs + (double) l.delayToAddMs * frame.blend;
    const float xe = 100.0f + pw * l.fade.current;

    paintLaneTrace (g, frame, l, cy, s, xe, band, colour, k, points, columns);

    const float xp = frame.xOf (s);
    // The dot and label wait until the trace, growing from the left, has reached the peak; a peak
    // more than a pixel beyond the plot's right end gets neither.
    if (xe + 1.0f >= xp)
        paintLanePeak (g, frame, l, cy, xp, colour, k);
}

void IRLanes::paintLaneTrace (juce::Graphics& g, const PaintFrame& frame, const Lane& l, float cy, double s, float xe,
                              juce::Rectangle<int> band, juce::Colour colour, float k,
                              std::vector<juce::Point<float>>& points, std::vector<CurveColumns::Column>& columns) const
{
    const float pw = frame.pw, a = frame.amplitude;
    const double t0 = frame.t0, span = frame.span;
    const double fs = l.sampleRate > 0.0 ? l.sampleRate : 48000.0;
    const int n = (int) l.ir.size();

    // The trace: points 1.5 px apart, drawn a pixel column at a time
    // (the glow, then the line over it) rather than stroked. Stroking a
    // noisy response builds an outline that crosses each scan line many
    // times; a session of twenty-odd channels held the window for tens
    // of milliseconds for it when the page was first shown.
    points.clear();
    for (float x = 100.0f; x <= xe; x += 1.5f)
    {
        const double t = t0 + (x - 100.0) / pw * span;
        // The sample shown at time t: the peak sits at s, and 1 ms later at 48 kHz is 48 samples
        // further on. A plot of zero width gives NaN here, which fails the range test and leaves v
        // at 0.
        const double p = (t - s) * fs / 1000.0 + l.peakIndex;
        float v = 0.0f;
        // The last sample is left out because the interpolation reads i0 + 1; outside the response
        // the trace runs flat along the centre line.
        if (p >= 0.0 && p < (double) (n - 1))
        {
            const int i0 = (int) p;
            const float frac = (float) (p - i0);
            v = juce::jlimit (-1.2f, 1.2f, l.ir[(size_t) i0] + frac * (l.ir[(size_t) i0 + 1] - l.ir[(size_t) i0]));
        }
        points.push_back ({ x, cy - v * a });
    }
    if (points.size() < 2)
        return;

    // A dimmed trace is drawn whole into a layer that is then laid
    // on at k, so that the line is k as opaque as the others' where
    // a column's edge lies beneath its core.
    juce::Graphics::ScopedSaveState laneClip (g);
    g.reduceClipRegion (band);
    // The layer has to end before laneClip restores the saved state.
    if (k < 1.0f)
        g.beginTransparencyLayer (k);
    CurveColumns::measure (points, 5.0f, columns);
    CurveColumns::draw (g, columns, colour.withAlpha (0.16f));
    CurveColumns::measure (points, 1.6f, columns);
    CurveColumns::draw (g, columns, colour);
    if (k < 1.0f)
        g.endTransparencyLayer();
}

void IRLanes::paintLanePeak (juce::Graphics& g, const PaintFrame& frame, const Lane& l, float cy, float xp,
                             juce::Colour colour, float k) const
{
    const int n = (int) l.ir.size();
    // The dot sits on the trace's peak sample, limited to the same ±1.2 as the trace; a peakIndex
    // outside the response puts it at full height.
    const float pv = l.peakIndex >= 0 && l.peakIndex < n ? juce::jlimit (-1.2f, 1.2f, l.ir[(size_t) l.peakIndex]) : 1.0f;
    g.setColour ((l.uncertain ? juce::Colour (VYRLookAndFeel::caution) : colour).withAlpha (k));
    g.fillEllipse (xp - 3.5f, cy - pv * frame.amplitude - 3.5f, 7.0f, 7.0f);

    const auto label = peakLabel (l, frame.blend > 0.5f);
    g.setColour (juce::Colour (VYRLookAndFeel::mainText).withAlpha (k));
    g.setFont (monoFont (11.5f, juce::Font::bold));
    // The label needs 8 px of gap and 80 of text: in a view 800 wide a peak at 740 would reach
    // 828, so it goes to the left, at 652 to 732.
    const float lx = xp + 88.0f > (float) getWidth() ? xp - 88.0f : xp + 8.0f;
    g.drawText (label, juce::Rectangle<float> (lx, cy - frame.lift - 8.0f, 80.0f, 16.0f),
                juce::Justification::centredLeft, false);
}
