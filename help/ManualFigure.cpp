/*
 * Draws the manual's figures as vector graphics, laid out anew on each call from the rectangle
 * given, so the layout follows its size and no state is kept. A caller asks for a height at its
 * width, passes a rectangle of that height to the dispatcher, and takes the caption separately.
 * The painters here lay the frame first, inset by 16 or 20 px, then place boxes, arrows and text
 * by fixed gaps and by fractions of what remains. Korean text goes through utf8() before it
 * reaches JUCE. The Graphics colour and font are the shared state, so each drawing step sets what
 * it needs.
 */
#include "help/ManualFigure.h"

#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::Colour colour (juce::uint32 argb) { return juce::Colour (argb); }

// One box of the work order figure. The number is handed to JUCE without utf8(), so it must stay
// plain ASCII; title and subtitle may hold Korean.
struct WorkStep
{
    const char* number;
    const char* title;
    const char* subtitle;
};

// The array index fixes the place in the grid: four to a row, read left to right. The painter
// loops to a fixed 8, so the table must not get shorter, and a ninth step would not be drawn.
const WorkStep workOrderSteps[] = {
    { "1", "장치 · 마이크", "장치 · 샘플레이트" },
    { "2", "기준 레벨", "출력 / 입력 기준" },
    { "3", "채널 구성", "장착 스피커 선택" },
    { "4", "크로스오버", "HPF · LPF 설계" },
    { "5", "타임 얼라인먼트", "거리 · 지연 보정" },
    { "6", "레벨 매칭", "채널 레벨 정렬" },
    { "7", "RTA · 점수", "현재 응답 확인" },
    { "8", "EQ", "최종 EQ 보정" },
};

// Each note takes a 34 px strip, starting 24 px below the top of the area. Seven end at 262 px,
// which fits the 265 px height at width 520; an eighth would end at 296 px and run out of the
// frame there.
const char* const micPositionNotes[] = {
    "· 마이크는 운전자 귀 높이, 머리가 있던 자리에 둡니다.",
    "· 마이크 끝은 천장이 아니라 정면(앞유리)을 향하게 합니다.",
    "· 삼각대나 헤드레스트 고정을 쓰고, 손으로 들지 않습니다.",
    "· 측정 중에는 사람이 차 안에 없어야 반사가 일정합니다.",
    "· 좌/중앙/우로 조금씩 옮겨 3회 측정하면 평균이 안정됩니다.",
    "· 창문·에어컨·시동은 모두 끄고 측정합니다.",
    "※ 국내 차량(좌핸들) 기준 그림입니다 -- 운전석이 차량 왼쪽.",
};

// One coloured stretch of the input level scale, with its bounds in dBFS. low must be below high,
// as their difference becomes the width of the rectangle.
struct LevelZone
{
    float low, high;
    juce::uint32 argb;
    const char* label;
};

// Each zone starts where the one before ends, and together they span -60 to 0, the range of the
// scale. A gap between them would show the bare frame background.
const LevelZone inputLevelZones[] = {
    { -60.0f, -30.0f, VYRLookAndFeel::alert, "너무 낮음" },
    { -30.0f, -10.0f, VYRLookAndFeel::good, "권장 범위" },
    { -10.0f, -3.0f, VYRLookAndFeel::caution, "높음" },
    { -3.0f, 0.0f, VYRLookAndFeel::alert, "클리핑" },
};

// Indexed by the ManualFigures constants, so the order must match them. The array is sized by
// count: one caption too many fails to compile, but one too few leaves a null pointer that
// manualFigureCaption would pass to utf8().
const char* const captions[ManualFigures::count] = {
    "그림 1. 측정 신호가 지나가는 경로 -- 이 고리 중 한 곳이라도 끊기면 측정이 되지 않습니다.",
    "그림 2. 권장 작업 순서 -- 앞 단계를 건너뛰면 뒤 단계의 값이 전부 다시 틀어집니다.",
    "그림 3. 측정 마이크 설치 위치와 지켜야 할 조건.",
    "그림 4. 마이크 입력 레벨 구간과 권장 목표값.",
    "그림 5. 같은 차량의 보정 전/후 주파수 응답 예시 (주황 점선 = 목표 곡선).",
    "그림 6. 크로스오버가 겹치는 방식 (예: 2.5 kHz, Linkwitz-Riley 24 dB/oct).",
    "그림 7. 좌우 거리 차이로 지연값을 계산하는 방법.",
    "유닛별 확인용 근접 측정: 유닛 정면 30 cm, 축 위.",
};

// A rounded outline 0.5 px inside r, as the frame, boxes and seats draw it.
void outlineInside (juce::Graphics& g, juce::Rectangle<float> r, float radius, float thickness)
{
    // A stroke is centred on its path, so a 1 px line moved in by half a pixel covers just the
    // outermost pixel row inside r. The clamps stop a rectangle under 1 px from giving a negative
    // size.
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, std::max (r.getWidth() - 1.0f, 0.0f),
                            std::max (r.getHeight() - 1.0f, 0.0f), radius, thickness);
}

void fillCircle (juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    // The last argument is a diameter, so a caller that works with a radius has to double it.
    g.fillEllipse (centre.x - diameter * 0.5f, centre.y - diameter * 0.5f, diameter, diameter);
}

void drawTextAt (juce::Graphics& g, const juce::String& s, int x, int y, int w, int h, juce::Justification j)
{
    // Draws a single line that ends in an ellipsis when it is too wide. Unlike drawFittedText it
    // neither wraps nor squeezes, so the box must be wide enough for the label.
    g.drawText (s, juce::Rectangle<float> ((float) x, (float) y, (float) w, (float) h), j, true);
}
} // namespace

//==============================================================================
juce::Font figureFont (float height, int styleFlags)
{
    return juce::Font (height, styleFlags);
}

// Has to come first in a painter, because its fill would cover what is already drawn. The two
// corner radii must stay equal or the outline leaves the edge of the fill.
void drawFigureFrame (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto f = area.toFloat();
    g.setColour (colour (VYRLookAndFeel::plotBackground));
    g.fillRoundedRectangle (f, 12.0f);
    g.setColour (colour (0xb2253a4f));
    outlineInside (g, f, 12.0f, 1.0f);
}

void drawFigureText (juce::Graphics& g, juce::Rectangle<int> box, const juce::String& s,
                     juce::Colour c, juce::Justification justification, float fontHeight)
{
    g.setColour (c);
    g.setFont (figureFont (fontHeight, 0));
    // The final 0 selects JUCE's default minimum horizontal scale, so long text is squeezed
    // somewhat before it is cut.
    g.drawFittedText (s, box, justification, 2, 0.0f);
}

void drawFigureBox (juce::Graphics& g, juce::Rectangle<float> b, const juce::String& title,
                    juce::Colour c, const juce::String& subtitle, float fontHeight)
{
    // withAlpha replaces the alpha of the colour passed in: 0x29 is 41 of 255, a tint of about 16
    // %, while the outline keeps the full colour.
    g.setColour (c.withAlpha ((juce::uint8) 0x29));
    g.fillRoundedRectangle (b, 8.0f);
    g.setColour (c);
    outlineInside (g, b, 8.0f, 1.4f);

    // Text stays 6 px from the sides and 4 px from the top and bottom. A box 46 px high leaves 38
    // px, so with a subtitle each line gets 19 px.
    const juce::Rectangle<int> inner (juce::roundToInt (b.getX() + 6.0f), juce::roundToInt (b.getY() + 4.0f),
                                      juce::roundToInt (std::max (b.getWidth() - 12.0f, 0.0f)),
                                      juce::roundToInt (std::max (b.getHeight() - 8.0f, 0.0f)));

    if (subtitle.isNotEmpty())
    {
        // removeFromTop cuts the upper half off lower and returns it, so after the next line lower
        // holds just the subtitle's half. Title and subtitle are justified towards the cut, which
        // keeps them together in a tall box.
        auto lower = inner;
        const auto upper = lower.removeFromTop (inner.getHeight() / 2);
        g.setColour (colour (VYRLookAndFeel::mainText));
        g.setFont (figureFont (fontHeight, 1));
        g.drawFittedText (title, upper, juce::Justification::centredBottom, 1, 0.0f);
        g.setColour (colour (VYRLookAndFeel::secondaryText));
        g.setFont (figureFont (fontHeight - 2.0f, 0));
        g.drawFittedText (subtitle, lower, juce::Justification::centredTop, 1, 0.0f);
    }
    else
    {
        g.setColour (colour (VYRLookAndFeel::mainText));
        g.setFont (figureFont (fontHeight, 1));
        g.drawFittedText (title, inner, juce::Justification::centred, 2, 0.0f);
    }
}

void drawFigureArrow (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to,
                      juce::Colour c, float thickness)
{
    g.setColour (c);
    g.drawLine (juce::Line<float> (from, to), thickness);

    // The heading as an angle clockwise from straight up, y growing downwards; (sin, -cos) is then
    // its unit vector. An arrow to the right gives pi/2. If both points are equal the angle is 0
    // and the head points up.
    const float a = std::atan2 (to.x - from.x, from.y - to.y);
    // The two rear corners lie 147.6 degrees either side of the heading, 8 px from the tip. For an
    // arrow to the right that puts them 6.8 px behind the tip and 4.3 px above and below it.
    const float spread = 0.82f * juce::MathConstants<float>::pi;
    auto corner = [&] (float angle)
    { return juce::Point<float> (to.x + 8.0f * std::sin (angle), to.y - 8.0f * std::cos (angle)); };

    juce::Path head;
    head.startNewSubPath (to);
    head.lineTo (corner (a + spread));
    head.lineTo (corner (a - spread));
    head.closeSubPath();
    g.fillPath (head);
}

//==============================================================================
void drawManualFigure (juce::Graphics& g, int figure, juce::Rectangle<int> area)
{
    // A new figure needs a case here, a case in manualFigureHeight, a caption and a higher count.
    // Without a case it paints nothing, yet still takes the default 200 px.
    switch (figure)
    {
        case ManualFigures::signalPath:        paintSignalPathFigure (g, area); break;
        case ManualFigures::workOrder:         paintWorkOrderFigure (g, area); break;
        case ManualFigures::micPosition:       paintMicPositionFigure (g, area); break;
        case ManualFigures::inputLevel:        paintInputLevelFigure (g, area); break;
        case ManualFigures::beforeAfter:       paintBeforeAfterFigure (g, area); break;
        case ManualFigures::crossoverOverlap:  paintCrossoverFigure (g, area); break;
        case ManualFigures::delayFromDistance: paintDelayFigure (g, area); break;
        case ManualFigures::nearField:         paintNearFieldFigure (g, area); break;
        default: break;
    }
}

int manualFigureHeight (int figure, int width)
{
    // The divisions are whole-number, so heights grow in 1 px steps. At width 520 the signal path
    // gets 52 + 150 = 202 px; from width 800 it stays at its cap of 230. The other growing figures
    // reach their caps at 800 or 900.
    const int b = juce::jlimit (520, 1100, width);
    const int c = b / 10;

    switch (figure)
    {
        case ManualFigures::signalPath:        return std::min (c + 150, 230);
        case ManualFigures::workOrder:         return std::min (c + 160, 250);
        case ManualFigures::micPosition:       return std::min (b / 8 + 200, 300);
        case ManualFigures::inputLevel:        return 210;
        case ManualFigures::beforeAfter:       return std::min (c + 190, 280);
        case ManualFigures::crossoverOverlap:  return std::min (c + 210, 300);
        case ManualFigures::delayFromDistance: return std::min (c + 210, 300);
        case ManualFigures::nearField:         return std::min (c + 190, 280);
        default:                               return 200;
    }
}

juce::String manualFigureCaption (int figure)
{
    // Both ends are checked before the table is indexed, since figure is a plain int.
    if (figure < 0 || figure >= ManualFigures::count)
        return {};
    return utf8 (captions[figure]);
}

//==============================================================================
void paintSignalPathFigure (juce::Graphics& g, juce::Rectangle<int> area)
{
    drawFigureFrame (g, area);

    const float x = (float) area.getX(), y = (float) area.getY(), w = (float) area.getWidth();
    const float X0 = x + 16.0f, Y0 = y + 16.0f;
    const float W = std::max (w - 32.0f, 0.0f), H = std::max ((float) area.getHeight() - 32.0f, 0.0f);

    struct Box { const char* title; const char* subtitle; juce::uint32 argb; };
    const Box out[] = {
        { "PC (VYR)", "테스트 신호 생성", VYRLookAndFeel::accent },
        { "오디오 인터페이스", "출력 (RCA/AUX)", VYRLookAndFeel::accent },
        { "헤드유닛 / DSP", "볼륨 · 크로스오버", VYRLookAndFeel::notice },
        { "앰프 → 스피커", "차량 실내로 재생", VYRLookAndFeel::notice },
    };
    // Listed left to right as drawn, but the signal runs the other way: the arrows go from the
    // microphone on the right back to the PC, closing the loop the top row opens.
    const Box back[] = {
        { "PC (VYR)", "분석 · 그래프 표시", VYRLookAndFeel::good },
        { "인터페이스 입력", "게인 트림 · 팬텀", VYRLookAndFeel::good },
        { "측정 마이크", "청취 위치에 설치", VYRLookAndFeel::good },
    };

    // The 66 px are the three 22 px gaps between four boxes. At width 800, W is 768 and each box
    // 175.5 px; the last starts at 592.5 and ends exactly at 768.
    const float bw = (W - 66.0f) / 4.0f;
    juce::Rectangle<float> outBoxes[4];
    for (int k = 0; k < 4; ++k)
    {
        outBoxes[k] = { X0 + (float) k * (bw + 22.0f), Y0, bw, 46.0f };
        drawFigureBox (g, outBoxes[k], utf8 (out[k].title), colour (out[k].argb), utf8 (out[k].subtitle), 13.0f);
    }
    // Arrows stop 3 px short of both boxes, leaving 16 px of the gap, and run at half the 46 px
    // box height.
    for (int k = 0; k < 3; ++k)
        drawFigureArrow (g, { outBoxes[k].getRight() + 3.0f, Y0 + 23.0f }, { outBoxes[k + 1].getX() - 3.0f, Y0 + 23.0f },
                         colour (VYRLookAndFeel::secondaryText), 2.0f);

    // Places the lower row so that its 46 px boxes end at the inner bottom edge. For height 230, H
    // is 198, a is 134 and the row starts at 198 - 68 + 22 = 152. When H drops below 132 the row
    // stays 86 px down instead of rising into the top row, until H falls under 86.
    const float a = H - std::min (H, 64.0f);
    const float Y2 = Y0 + H - std::min (a, 68.0f) + std::min (a, 22.0f);
    const float bw2 = (W - 44.0f) / 3.0f;
    juce::Rectangle<float> backBoxes[3];
    for (int k = 0; k < 3; ++k)
    {
        backBoxes[k] = { X0 + (float) k * (bw2 + 22.0f), Y2, bw2, 46.0f };
        drawFigureBox (g, backBoxes[k], utf8 (back[k].title), colour (back[k].argb), utf8 (back[k].subtitle), 13.0f);
    }
    for (int k = 1; k >= 0; --k)
        drawFigureArrow (g, { backBoxes[k + 1].getX() - 3.0f, Y2 + 23.0f }, { backBoxes[k].getRight() + 3.0f, Y2 + 23.0f },
                         colour (VYRLookAndFeel::good), 2.0f);

    // Joins the two rows: from 2 px under the speaker box to 2 px above the microphone box. Their
    // centres differ because the rows have different box widths, so the arrow slants.
    drawFigureArrow (g, { outBoxes[3].getCentreX(), Y0 + 48.0f }, { backBoxes[2].getCentreX(), Y2 - 2.0f },
                     colour (VYRLookAndFeel::caution), 2.0f);

    // The label begins at the left edge of the microphone box and ends at the 16 px right margin,
    // with its text set against that margin.
    const float labelX = X0 + 2.0f * (bw2 + 22.0f);
    drawFigureText (g, { (int) labelX, (int) (Y0 + 52.0f), (int) (x + w - 16.0f - labelX), 18 },
                    utf8 ("실제 소리 (공기 전달)"), colour (VYRLookAndFeel::caution), juce::Justification::centredRight, 12.0f);
}

void paintWorkOrderFigure (juce::Graphics& g, juce::Rectangle<int> area)
{
    drawFigureFrame (g, area);

    const int left = area.getX() + 16, top = area.getY() + 16;
    const int Wp = std::max (area.getWidth() - 32, 0), Hp = std::max (area.getHeight() - 32, 0);
    // Takes out three 18 px gaps across and one down. Division drops the remainder: at width 800,
    // Wp is 768 and bw 178, so the last box ends at 766, 2 px short.
    const int bw = (Wp - 54) / 4, bh = (Hp - 18) / 2;

    for (int i = 0; i < 8; ++i)
    {
        const auto& step = workOrderSteps[i];
        // For example, i = 5 gives column 1, row 1: the second box of the lower row. The colour
        // below splits at the same point, one colour per row.
        const int c = i % 4, r = i / 4;
        const juce::Rectangle<float> B ((float) (left + c * (bw + 18)), (float) (top + r * (bh + 18)), (float) bw, (float) bh);
        const auto stepColour = colour (i < 4 ? VYRLookAndFeel::accent : VYRLookAndFeel::good);

        drawFigureBox (g, B, utf8 (step.title), stepColour, utf8 (step.subtitle), 13.5f);

        g.setColour (stepColour);
        // The badge is painted after the box so that it lies on top of the box's tint and outline.
        g.fillEllipse (B.getX() + 6.0f, B.getY() + 6.0f, 20.0f, 20.0f);
        g.setColour (colour (VYRLookAndFeel::windowColour));
        g.setFont (figureFont (11.5f, 1));
        drawTextAt (g, step.number, juce::roundToInt (B.getX() + 6.0f), juce::roundToInt (B.getY() + 6.0f), 20, 20,
                    juce::Justification::centred);

        // The last column has no neighbour to its right; the arrow after the loop leads on to the
        // next row instead.
        if (c < 3)
            drawFigureArrow (g, { B.getX() + (float) bw + 2.0f, B.getY() + 0.5f * (float) bh },
                             { B.getX() + (float) bw + 16.0f, B.getY() + 0.5f * (float) bh }, colour (VYRLookAndFeel::mutedText), 1.6f);
    }

    // Runs from the right end of the upper row to the left end of the lower one, falling 10 px
    // inside the 18 px gap between them.
    drawFigureArrow (g, { (float) (left + Wp - 6), (float) (top + bh + 4) }, { (float) (left + 6), (float) (top + bh + 14) },
                     colour (VYRLookAndFeel::mutedText), 1.6f);
}

void paintMicPositionFigure (juce::Graphics& g, juce::Rectangle<int> area)
{
    drawFigureFrame (g, area);

    const float X0 = (float) area.getX() + 20.0f, Y0 = (float) area.getY() + 20.0f;
    const float W = std::max ((float) area.getWidth() - 40.0f, 0.0f), H = std::max ((float) area.getHeight() - 40.0f, 0.0f);
    // The plan takes 70 % of the width and leaves 30 % for the notes. The 28 px kept free below it
    // hold the side label, which starts 14 px down and is 14 px high.
    const float cw = std::max (W - 0.3f * W, 0.0f), ch = std::max (H - 28.0f, 0.0f);

    // The car is seen from above with its front to the left, so its left side lies along the
    // bottom edge. Seats and speakers on the driver's side therefore have the larger y.
    const juce::Rectangle<float> plan (X0, Y0, cw, ch);
    g.setColour (colour (VYRLookAndFeel::controlFace));
    g.fillRoundedRectangle (plan, 26.0f);
    g.setColour (colour (VYRLookAndFeel::outline));
    outlineInside (g, plan, 26.0f, 1.4f);

    g.setColour (colour (0xcc253a4f));
    g.drawLine ({ X0 + 0.3f * cw, Y0 + 8.0f, X0 + 0.3f * cw, Y0 + ch - 8.0f }, 1.2f);

    g.setColour (colour (VYRLookAndFeel::mutedText));
    g.setFont (figureFont (11.0f, 1));
    drawTextAt (g, utf8 ("← 차량 앞"), (int) X0 + 8, (int) (Y0 + ch / 2.0f) - 8, 80, 16, juce::Justification::centredLeft);
    drawTextAt (g, utf8 ("차량 좌측 (운전석 쪽)"), (int) X0, (int) (Y0 + ch) + 14, (int) cw, 14, juce::Justification::centred);

    const float sw = 0.16f * cw, sh = 0.3f * ch;
    struct Seat { const char* label; float left, top; };
    // Positions are fractions of the plan, each the top left corner of a seat. With a seat height
    // of 0.30 the rows cover 0.16 to 0.46 and 0.54 to 0.84, even about the middle. The driver's
    // seat must stay first, because the microphone is placed from seats[0].
    const Seat seats[] = {
        { "운전석", 0.40f, 0.54f },
        { "조수석", 0.40f, 0.16f },
        { "뒷좌석 L", 0.66f, 0.54f },
        { "뒷좌석 R", 0.66f, 0.16f },
    };
    for (auto& seat : seats)
    {
        const juce::Rectangle<float> S (X0 + seat.left * cw, Y0 + seat.top * ch, sw, sh);
        g.setColour (colour (VYRLookAndFeel::cardBackground));
        g.fillRoundedRectangle (S, 8.0f);
        g.setColour (colour (VYRLookAndFeel::outline));
        outlineInside (g, S, 8.0f, 1.0f);
        g.setColour (colour (VYRLookAndFeel::secondaryText));
        g.setFont (figureFont (12.0f, 0));
        g.drawFittedText (utf8 (seat.label),
                          { juce::roundToInt (S.getX() + 4.0f), juce::roundToInt (S.getY() + 4.0f),
                            juce::roundToInt (std::max (sw - 8.0f, 0.0f)), juce::roundToInt (std::max (sh - 8.0f, 0.0f)) },
                          juce::Justification::centredBottom, 1, 0.0f);
    }

    struct Speaker { const char* label; juce::Point<float> p; };
    const Speaker speakers[] = {
        { "트위터 L", { X0 + 0.34f * cw, Y0 + ch - 6.0f } },
        { "트위터 R", { X0 + 0.34f * cw, Y0 + 6.0f } },
        { "", { X0 + 0.46f * cw, Y0 + 2.0f } },
        { "", { X0 + 0.46f * cw, Y0 + ch - 2.0f } },
    };
    for (auto& s : speakers)
    {
        g.setColour (colour (VYRLookAndFeel::notice));
        fillCircle (g, s.p, 12.0f);
        // Reads the first character, so a label may be empty, which leaves a bare dot, but must
        // not be null.
        if (*s.label != 0)
        {
            g.setColour (colour (VYRLookAndFeel::secondaryText));
            g.setFont (figureFont (10.0f, 0));
            drawTextAt (g, utf8 (s.label), (int) s.p.x - 40, (int) s.p.y + 8, 80, 14, juce::Justification::centred);
        }
    }

    // Centred across the driver's seat, 35 % of the way down it. Drawn after the seats so that the
    // translucent halo tints the seat beneath. The label's box ends 24 px above the centre, clear
    // of the halo's 20 px radius.
    const juce::Point<float> M (X0 + seats[0].left * cw + sw / 2.0f, Y0 + seats[0].top * ch + 0.35f * sh);
    g.setColour (colour (0x401592c8));
    fillCircle (g, M, 40.0f);
    g.setColour (colour (VYRLookAndFeel::accent));
    fillCircle (g, M, 14.0f);
    g.setFont (figureFont (12.0f, 1));
    drawTextAt (g, utf8 ("측정 마이크"), (int) M.x - 60, (int) M.y - 40, 120, 16, juce::Justification::centred);

    const int tx = juce::roundToInt (X0 + cw + 20.0f), tw = juce::roundToInt (std::max (W - cw - 20.0f, 0.0f));
    int ty = juce::roundToInt (Y0) + 4;
    g.setColour (colour (VYRLookAndFeel::secondaryText));
    g.setFont (figureFont (12.0f, 0));
    for (auto* note : micPositionNotes)
    {
        g.drawFittedText (utf8 (note), { tx, ty, tw, 34 }, juce::Justification::topLeft, 2, 0.0f);
        ty += 34;
    }
}

void paintInputLevelFigure (juce::Graphics& g, juce::Rectangle<int> area)
{
    drawFigureFrame (g, area);

    const int x = area.getX(), y = area.getY();
    const float X0 = (float) x + 20.0f, Y0 = (float) y + 20.0f;
    const int Wi = std::max (area.getWidth() - 40, 0), Hi = std::max (area.getHeight() - 40, 0);
    const float W = (float) Wi;
    const int mhi = std::min (Hi, 38);
    const float mh = (float) mhi;
    // Maps -60 to 0 dBFS linearly onto the bar and clamps values outside. -30 lands at 0.5 of the
    // width, -10 at 0.833 and -3 at 0.95. Zones and tick labels both use it, so they stay aligned.
    auto xFor = [&] (float dB) { return X0 + W * juce::jlimit (0.0f, 1.0f, (dB + 60.0f) / 60.0f); };

    for (auto& zone : inputLevelZones)
    {
        const float x1 = xFor (zone.low), x2 = xFor (zone.high);
        g.setColour (colour (zone.argb).withAlpha ((juce::uint8) 0x4c));
        g.fillRect (juce::Rectangle<float> (x1, Y0, x2 - x1, mh));
        g.setColour (colour (zone.argb));
        g.setFont (figureFont (11.5f, 1));
        g.drawFittedText (utf8 (zone.label),
                          { juce::roundToInt (x1), juce::roundToInt (Y0), juce::roundToInt (x2 - x1), juce::roundToInt (mh) },
                          juce::Justification::centred, 1, 0.0f);
    }

    g.setColour (colour (VYRLookAndFeel::outline));
    g.drawRoundedRectangle (X0 + 0.5f, Y0 + 0.5f, std::max (W - 1.0f, 0.0f), std::max (mh - 1.0f, 0.0f), 8.0f, 1.0f);

    g.setColour (colour (VYRLookAndFeel::mutedText));
    g.setFont (figureFont (11.0f, 0));
    // Each label box is 40 px wide and centred on its tick, so the end labels reach 20 px past the
    // bar and use up the side margins.
    for (int dB = -60; dB <= 0; dB += 10)
        drawTextAt (g, juce::String (dB), (int) xFor ((float) dB) - 20, (int) (Y0 + mh) + 2, 40, 16, juce::Justification::centred);

    // The marker for -18 dBFS: (-18 + 60) / 60 = 0.7. The fraction is written out instead of using
    // xFor, so a change of target or scale has to be made here too, along with the text.
    const float xT = X0 + 0.7f * W;
    g.setColour (colour (VYRLookAndFeel::notice));
    g.drawLine ({ xT, Y0 - 12.0f, xT, Y0 + mh + 2.0f }, 2.0f);
    g.setFont (figureFont (12.0f, 1));
    drawTextAt (g, utf8 ("목표 -18 dBFS"), (int) xT - 70, (int) Y0 - 30, 140, 16, juce::Justification::centred);

    // Keeps 24 px for the tick labels, which end 18 px below the bar. In a very low area the gap
    // shrinks first, so the text height cannot turn negative. At height 210 the text gets 170 - 38
    // - 24 = 108 px.
    const int gap = std::min (24, Hi - mhi);
    drawFigureText (g, { x + 20, y + 20 + mhi + gap, Wi, Hi - mhi - gap },
                    utf8 ("핑크노이즈를 재생한 채로 인터페이스의 입력 게인 노브를 돌려 레벨이 -18 dBFS 근처에 오게 맞춥니다.\n"
                          "예: -27.4 dBFS로 읽히면 게인을 약 9 dB 올리고, -6 dBFS로 읽히면 12 dB 내립니다.\n"
                          "너무 낮으면 잔향과 저역이 소음에 묻히고, 너무 높으면 피크가 잘려 THD와 위상 측정이 틀어집니다."),
                    colour (VYRLookAndFeel::secondaryText), juce::Justification::topLeft, 12.5f);
}

void paintNearFieldFigure (juce::Graphics& g, juce::Rectangle<int> area)
{
    drawFigureFrame (g, area);

    const float X0 = (float) area.getX() + 20.0f, Y0 = (float) area.getY() + 20.0f;
    const float W = std::max ((float) area.getWidth() - 40.0f, 0.0f), H = std::max ((float) area.getHeight() - 40.0f, 0.0f);
    // The shared axis: the driver, the microphone and the dashed line between them are all placed
    // from this height.
    const float cy = Y0 + 0.45f * H;

    // Below an inner height of 50 px this height is negative. The fill clamps it itself, while
    // outlineInside clamps what it is given.
    const juce::Rectangle<float> D (X0, Y0 + 10.0f, 0.16f * W, H - 50.0f);
    g.setColour (colour (VYRLookAndFeel::controlFace));
    g.fillRoundedRectangle (D.withHeight (std::max (D.getHeight(), 0.0f)), 6.0f);
    g.setColour (colour (VYRLookAndFeel::outline));
    outlineInside (g, D, 6.0f, 1.2f);

    // The radius is 34 px unless the panel is narrower than about 47 px, where it shrinks with it.
    // The centre sits 0.35 R inside the panel's right edge, so 0.65 R, or 22 px at full size,
    // sticks out towards the microphone.
    const float R = std::min (34.0f, 0.72f * D.getWidth());
    const juce::Point<float> C (X0 + D.getWidth() - 0.35f * R, cy);
    g.setColour (colour (0x334fd1ff));
    fillCircle (g, C, 2.0f * R);
    g.setColour (colour (VYRLookAndFeel::highlight));
    g.drawEllipse (C.x - R, C.y - R, 2.0f * R, 2.0f * R, 1.6f);
    const float dome = 0.32f * R;
    g.drawEllipse (C.x - dome, C.y - dome, 2.0f * dome, 2.0f * dome, 1.2f);

    const float mx = X0 + 0.62f * W;
    g.setColour (colour (VYRLookAndFeel::secondaryText));
    g.fillRoundedRectangle (mx - 5.0f, cy - 26.0f, 10.0f, 52.0f, 5.0f);
    g.setColour (colour (VYRLookAndFeel::accent));
    // The head spans 34 to 20 px above the axis and overlaps the top of the body, which starts at
    // 26 px, so it must be drawn after it.
    g.fillEllipse (mx - 7.0f, cy - 34.0f, 14.0f, 14.0f);

    g.setColour (colour (VYRLookAndFeel::outline));
    g.drawLine ({ mx, cy + 26.0f, mx, Y0 + H - 26.0f }, 1.6f);
    g.drawLine ({ mx - 22.0f, Y0 + H - 26.0f, mx + 22.0f, Y0 + H - 26.0f }, 2.0f);

    g.setColour (colour (0xd91592c8));
    const float dashes[] = { 5.0f, 4.0f };
    // The 2 is the number of entries in dashes: 5 px drawn, 4 px skipped. The line starts on the
    // driver's edge and stops 8 px before the microphone's centre, 3 px clear of its body.
    g.drawDashedLine ({ C.x + R, cy, mx - 8.0f, cy }, dashes, 2, 1.6f);

    // The space between driver and microphone, where both labels are centred. It grows with the
    // figure while the text stays 30 cm, so the drawing is not to scale.
    const int gapX = (int) (C.x + R), gapW = (int) (mx - C.x - R);
    g.setColour (colour (VYRLookAndFeel::mainText));
    g.setFont (figureFont (13.0f, 1));
    drawTextAt (g, "30 cm", gapX, (int) (cy - 26.0f), gapW, 16, juce::Justification::centred);
    g.setColour (colour (VYRLookAndFeel::mutedText));
    g.setFont (figureFont (11.0f, 0));
    drawTextAt (g, utf8 ("유닛 정면(on-axis)"), gapX, (int) (cy + 8.0f), gapW, 14, juce::Justification::centred);

    g.setColour (colour (VYRLookAndFeel::secondaryText));
    g.setFont (figureFont (11.5f, 0));
    // The line breaks are part of the text, and indented lines continue the bullet above. The box
    // starts 30 px right of the microphone, past the 22 px half width of its foot.
    g.drawFittedText (utf8 ("· 트위터는 돔 정중앙을 겨눕니다.\n"
                            "· 손 대신 스탠드를 씁니다.\n"
                            "· 대시보드·시트·노트북에 닿지 않게:\n"
                            "   닿으면 진동이 전달됩니다.\n"
                            "· 이 위치는 유닛 확인용입니다.\n"
                            "   레벨·시간·EQ는 청취 위치에서."),
                      { (int) (mx + 30.0f), (int) Y0, (int) (X0 + W - mx - 30.0f), (int) H },
                      juce::Justification::centredLeft, 8, 0.0f);

    g.setColour (colour (VYRLookAndFeel::mutedText));
    g.setFont (figureFont (11.0f, 1));
    // The label may run 40 px past the panel, since the panel is just 16 % of the inner width. It
    // starts 8 px below the panel, in the 40 px left free there.
    drawTextAt (g, utf8 ("도어 / 유닛"), (int) X0, (int) (D.getY() + D.getHeight()) + 8, (int) D.getWidth() + 40, 14,
                juce::Justification::centredLeft);
}
