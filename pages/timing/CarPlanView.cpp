/*
 * Draws a car from above with its speakers and the microphone at the driver's seat, and reports
 * clicks on speakers. Each speaker gets a position in car coordinates from its zone, driver type
 * and side; placeSpeakers() moves clashing ones apart, and toScreen() maps the result to pixels
 * for both painting and hit testing. The lists of speakers and positions run in parallel and are
 * renewed together in setSpeakers(). While a channel is measured, a ticker advances the phase that
 * animates its rings and the microphone's halo.
 */
#include "pages/timing/CarPlanView.h"

#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

// The order of the tests decides mixed names: a "rear sub" group gives 3, "rear center" gives 2.
// Driver type 4 gives 3 whatever its group, and a group that matches nothing gives 0, the front.
int speakerZone (int driverType, const juce::String& group)
{
    const auto g = group.toLowerCase();
    if (driverType == 4 || g.contains ("sub"))
        return 3;
    if (g.contains ("rear"))
        return 2;
    if (g.contains ("center") || g.contains ("ctr") || g.contains ("centre"))
        return 1;
    return 0;
}

// The factor for x positions: left is negative, right positive, and any other side falls on the
// centre line.
int sideSign (int side)
{
    return side == 0 ? -1 : (side == 1 ? 1 : 0);
}

// Car coordinates run from -1 to 1: x from left to right, y from rear to front. A front left
// speaker of type 1 lands at (-0.56, 0.38). In the centre zone the side is ignored.
juce::Point<float> speakerBasePosition (const CarPlanView::Speaker& sp)
{
    const float s = (float) sideSign (sp.side);
    const int d = sp.driverType;
    switch (speakerZone (d, sp.group))
    {
        case 1: return { 0.0f, d == 0 ? 0.47f : 0.4f };
        case 2:
            if (d == 0) return { 0.78f * s, -0.3f };
            if (d == 1) return { 0.84f * s, -0.38f };
            return { 0.88f * s, -0.47f };
        case 3: return { 0.32f * s, -0.86f };
        default:
            switch (d)
            {
                case 0: return { 0.66f * s, 0.47f };
                case 1: return { 0.56f * s, 0.38f };
                case 2: return { 0.9f * s, 0.18f };
                case 3: return { 0.9f * s, 0.06f };
                default: return { 0.75f * s, 0.24f };
            }
    }
}

// Joins driver type and side: a rear left tweeter becomes "TW RL", a midrange in a centre group
// "MR C". An unknown type falls back to the first three letters of the channel name.
juce::String speakerShortLabel (const ChannelDef& c)
{
    static const char* const types[] { "TW", "MR", "MW", "WF", "SUB" };
    const int d = (int) c.driverType;
    juce::String type = d >= 0 && d <= 4 ? juce::String (types[d]) : c.name.substring (0, 3).toUpperCase();

    const int side = (int) c.side;
    juce::String sidePart = side == 0 ? "L" : side == 1 ? "R" : side == 2 ? "C" : "";

    const int zone = speakerZone (d, c.group);
    if (zone == 2)
    {
        // A rear speaker without a known side gets no lone "R", which would read as right.
        if (sidePart.isNotEmpty())
            sidePart = "R" + sidePart;
    }
    else if (zone == 1 && d != 4)
        sidePart = "C";

    // A subwoofer on the centre is plain "SUB"; one on the left stays "SUB L".
    if (d == 4 && side == 2)
        sidePart.clear();

    return sidePart.isEmpty() ? type : type + " " + sidePart;
}

//==============================================================================
CarPlanView::CarPlanView()
    : ticker (*this, [this] (double dt) { return step (dt); })
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

CarPlanView::~CarPlanView() = default;

void CarPlanView::setSpeakers (std::vector<Speaker> newSpeakers)
{
    speakers = std::move (newSpeakers);
    // Placed at once, because painting and hit testing pair each speaker with the position of the
    // same index.
    placeSpeakers();
    if (hoverIndex >= (int) speakers.size())
        hoverIndex = -1;
    repaint();
}

// Setting the same channel again returns early, so the running animation does not jump back to its
// start. An empty id ends the measurement display; step() then finds no channel and finishes. With
// animations off the phase stays 0 and the rings stand still.
void CarPlanView::setMeasuring (const juce::String& channelId)
{
    if (channelId == measuringId)
        return;
    measuringId = channelId;
    pulsePhase = 0.0;
    if (Motion::animationsEnabled.load() && isShowing())
        ticker.restart();
    repaint();
}

// The result says whether the animation goes on. The last repaint removes the rings.
bool CarPlanView::step (double dt)
{
    if (measuringId.isEmpty())
    {
        repaint();
        return false;
    }
    pulsePhase += dt;
    repaint();
    return true;
}

// Earlier speakers keep their place and later ones move towards the rear. Two front left tweeters
// share (-0.66, 0.47), so the second goes to y = 0.39. After each move all placed speakers are
// checked again, since the new spot may be taken too. After eight moves the position is accepted
// even if it still clashes, which bounds the loop.
void CarPlanView::placeSpeakers()
{
    positions.clear();
    for (auto& sp : speakers)
    {
        auto p = speakerBasePosition (sp);
        for (int moves = 0; moves < 8; ++moves)
        {
            bool taken = false;
            for (auto& q : positions)
                if (q.getDistanceFrom (p) < 0.07f)
                {
                    taken = true;
                    break;
                }
            if (! taken)
                break;
            p.y -= 0.08f;
        }
        positions.push_back (p);
    }
}

// Fits a body 2.3 times as long as wide below the title, leaving 60 px on either side for labels.
// A 400 x 546 view gives 200 x 460. At a width of 300 the limit is 164 px, so the length shrinks
// to about 377. The width never goes below 40 px, even if the car then exceeds the view.
juce::Rectangle<float> CarPlanView::carBounds() const
{
    const float A = (float) std::max (getHeight() - 86, 0);
    const float U = (float) std::max (getWidth() - 16, 0);
    float h = A, w = A / 2.3f;
    if (w > U - 120.0f)
    {
        w = std::max (U - 120.0f, 40.0f);
        h = 2.3f * w;
    }
    return juce::Rectangle<float> (w, h).withCentre (juce::Rectangle<float> (8.0f, 62.0f, U, A).getCentre());
}

// The y axis is flipped, because the front of the car is drawn at the top. With a body 200 px
// wide, x = -0.4 lies 40 px left of its centre.
juce::Point<float> CarPlanView::toScreen (juce::Point<float> n) const
{
    const auto b = carBounds();
    return { b.getX() + b.getWidth() / 2.0f + b.getWidth() * n.x / 2.0f,
             b.getY() + b.getHeight() / 2.0f - b.getHeight() * n.y / 2.0f };
}

// The target of 14 px is wider than the drawn circle, which makes small markers easier to hit.
// Where targets overlap, the speaker with the lower index wins.
int CarPlanView::speakerAt (juce::Point<float> pixel) const
{
    for (int i = 0; i < (int) positions.size(); ++i)
        if (toScreen (positions[(size_t) i]).getDistanceFrom (pixel) < 14.0f)
            return i;
    return -1;
}

void CarPlanView::resized()
{
    repaint();
}

void CarPlanView::paint (juce::Graphics& g)
{
    const int W = getWidth();
    g.setColour (juce::Colour (VYRLookAndFeel::mainText));
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (utf8 ("차량 평면도"), 16, 8, 140, 22, juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (juce::Font (12.0f));
    g.drawText (utf8 ("운전석 기준 · 스피커를 누르면 측정"), 112, 8, W - 124, 22, juce::Justification::centredLeft, true);

    const auto body = carBounds();
    const float bw = body.getWidth(), bh = body.getHeight();
    g.setColour (juce::Colour (VYRLookAndFeel::plotBackground));
    g.fillRoundedRectangle (body, 0.3f * bw);
    g.setColour (juce::Colour (VYRLookAndFeel::outline));
    g.drawRoundedRectangle (body, 0.3f * bw, 1.5f);

    // Corners are in car coordinates; y1 is the edge nearer the front and so the upper one on
    // screen.
    auto box = [this] (float x0, float y0, float x1, float y1)
    {
        const auto a = toScreen ({ x0, y1 }), b = toScreen ({ x1, y0 });
        return juce::Rectangle<float> (a, b);
    };
    g.setColour (juce::Colour (VYRLookAndFeel::highlight).withAlpha (0.08f));
    g.fillRoundedRectangle (box (-0.84f, 0.5f, 0.84f, 0.68f), 0.1f * bw);
    g.setColour (juce::Colour (VYRLookAndFeel::highlight).withAlpha (0.05f));
    g.fillRoundedRectangle (box (-0.8f, -0.78f, 0.8f, -0.66f), 0.1f * bw);

    auto seat = [&] (float x, float y, float w, float h)
    {
        // Car coordinates span 2 units across the body, hence the halved sizes.
        const auto r = juce::Rectangle<float> (w * bw / 2.0f, h * bh / 2.0f).withCentre (toScreen ({ x, y }));
        g.setColour (juce::Colour (VYRLookAndFeel::controlFace));
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (juce::Colour (VYRLookAndFeel::disabledOutline));
        g.drawRoundedRectangle (r, 6.0f, 1.0f);
    };
    seat (-0.4f, 0.02f, 0.56f, 0.2f);
    seat (0.4f, 0.02f, 0.56f, 0.2f);
    seat (0.0f, -0.4f, 1.4f, 0.16f);

    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (juce::Font (12.0f));
    g.drawText (utf8 ("앞"), juce::Rectangle<float> (body.getX() + bw / 2.0f - 20.0f, body.getY() - 18.0f, 40.0f, 16.0f),
                juce::Justification::centred, false);

    // The microphone sits at the centre of the front left seat drawn above; both use the same
    // coordinates and must be changed together.
    const auto M = toScreen ({ -0.4f, 0.02f });
    const bool measuringAny = measuringId.isNotEmpty();

    // Links and rings are drawn in a pass of their own, so that the markers and labels of the
    // later loop lie on top of them.
    for (size_t i = 0; i < speakers.size() && i < positions.size(); ++i)
    {
        const auto& sp = speakers[i];
        const auto S = toScreen (positions[i]);
        if (measuringAny && sp.id == measuringId)
        {
            const float dist = S.getDistanceFrom (M);
            for (int j = 0; j < 3; ++j)
            {
                // Three rings a third of a cycle apart grow from the speaker towards the
                // microphone and fade on the way. At a phase of 0.5 their fractions f are 0.45,
                // 0.78 and 0.12; each starts again at 8 px once f wraps.
                const double v = (double) j / 3.0 + 0.9 * pulsePhase;
                const float f = (float) (v - std::floor (v));
                const float radius = f * dist + 8.0f;
                g.setColour (juce::Colour (VYRLookAndFeel::highlight).withAlpha ((1.0f - f) * 0.55f));
                g.drawEllipse (S.x - radius, S.y - radius, 2.0f * radius, 2.0f * radius, 2.0f);
            }
            juce::Path link, dashed;
            link.startNewSubPath (S);
            link.lineTo (M);
            const float dashes[] { 3.0f, 4.0f };
            juce::PathStrokeType (1.2f).createDashedStroke (dashed, link, dashes, 2);
            g.setColour (juce::Colour (VYRLookAndFeel::highlight).withAlpha (0.55f));
            g.fillPath (dashed);
        }
        else if (sp.state != 0)
        {
            g.setColour (juce::Colour (0x29a7b5c4));
            g.drawLine ({ S, M }, 1.0f);
        }
    }

    // The halo swings by 15 %, between about 24 and 32 px; without a measurement it rests at 28.
    const float m = measuringAny ? 1.0f + 0.15f * (float) std::sin (6.0 * pulsePhase) : 1.0f;
    g.setColour (juce::Colour (0x29ffb547));
    g.fillEllipse (juce::Rectangle<float> (28.0f * m, 28.0f * m).withCentre (M));
    g.setColour (juce::Colour (VYRLookAndFeel::notice));
    g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (M));
    g.setFont (juce::Font (12.0f));
    g.drawText (utf8 ("마이크 · 운전석"), juce::Rectangle<float> (M.x - 55.0f, M.y + 15.0f, 110.0f, 14.0f),
                juce::Justification::centred, false);

    const juce::Font mono (juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::plain);
    for (size_t i = 0; i < speakers.size() && i < positions.size(); ++i)
    {
        const auto& sp = speakers[i];
        const auto S = toScreen (positions[i]);
        const bool measured = measuringAny && sp.id == measuringId;
        const float r = (int) i == hoverIndex ? 11.0f : 9.0f;
        juce::uint32 c = sp.state == 2 ? VYRLookAndFeel::good : sp.state == 3 ? VYRLookAndFeel::alert : sp.state == 4 ? VYRLookAndFeel::caution : VYRLookAndFeel::outline;
        // The channel being measured takes the highlight colour whatever its state says.
        if (measured)
            c = VYRLookAndFeel::highlight;

        // The filled disc hides the end of the link line inside the marker.
        g.setColour (juce::Colour (VYRLookAndFeel::cardBackground));
        g.fillEllipse (S.x - r, S.y - r, 2.0f * r, 2.0f * r);
        g.setColour (juce::Colour (c));
        g.drawEllipse (S.x - r, S.y - r, 2.0f * r, 2.0f * r, 2.0f);
        if (sp.state != 0 || measured)
            g.fillEllipse (S.x - 3.5f, S.y - 3.5f, 7.0f, 7.0f);

        auto text = sp.label;
        if (sp.valueText.isNotEmpty())
            text << "  " << sp.valueText;
        g.setColour (juce::Colour (sp.state != 0 ? VYRLookAndFeel::secondaryText : VYRLookAndFeel::mutedText));
        g.setFont (mono);
        // Labels go to the outer side of the car, where carBounds() left room; speakers near the
        // centre line get theirs below the marker. The test uses car coordinates, so it does not
        // depend on the view's size.
        const float nx = positions[i].x;
        if (nx < -0.15f)
            g.drawText (text, juce::Rectangle<float> (S.x - 126.0f, S.y - 7.0f, 110.0f, 14.0f), juce::Justification::centredRight, false);
        else if (nx > 0.15f)
            g.drawText (text, juce::Rectangle<float> (S.x + 16.0f, S.y - 7.0f, 110.0f, 14.0f), juce::Justification::centredLeft, false);
        else
            g.drawText (text, juce::Rectangle<float> (S.x - 55.0f, S.y + 13.0f, 110.0f, 14.0f), juce::Justification::centred, false);
    }
}

void CarPlanView::mouseMove (const juce::MouseEvent& e)
{
    const int i = speakerAt (e.position);
    // Repaints only when the hovered speaker changes, not on every mouse move.
    if (i != hoverIndex)
    {
        hoverIndex = i;
        repaint();
    }
}

// No further move arrives once the pointer has left, so the enlarged marker must be reset here.
void CarPlanView::mouseExit (const juce::MouseEvent&)
{
    if (hoverIndex != -1)
    {
        hoverIndex = -1;
        repaint();
    }
}

void CarPlanView::mouseUp (const juce::MouseEvent& e)
{
    // Only the place of release counts, so a drag that ends on a speaker also selects it. A
    // release beside every speaker gives -1 and is ignored.
    const int i = speakerAt (e.position);
    if (i >= 0 && onSpeakerClick)
        onSpeakerClick (speakers[(size_t) i].id);
}
