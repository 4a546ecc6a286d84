/*
 * Turns the session's stored acoustics and distortion results into findings for the assistant.
 * Each rule reads one of the two results from the Context and returns without touching the list
 * when that result is not valid, the threshold is not passed or a number it would print is not
 * finite. Otherwise it appends an item carrying the measured figures and a button for the matching
 * page. The rules share no state and do not look at each other's items, so several can fire on the
 * same result and their call order only sets the order of the items.
 */
#include "guide/AssistRules.h"

#include "core/RoomAcoustics.h"

#include <cmath>

// The room-acoustics result (reverberation, low-frequency ringing, clarity)
// and the distortion summary (THD, Rub & Buzz, the measurement's floor).
// A value equal to a threshold does not fire, except the factor of two of
// reverb_lf. Each rule makes at most one item.

namespace Assist::Rules
{
namespace
{
const char* acousticsLabel = "실내 음향 열기";
const char* distortionLabel = "왜율 스윕 열기";
} // namespace

void reverbLong (const Context& context, Items& out)
{
    const auto& acoustics = context.session.acoustics;
    // The negated comparison also turns NaN away, since NaN > 250 is false; isValue is then left
    // to stop +infinity, which would pass the threshold.
    if (! acoustics.valid || ! (acoustics.t20Ms > 250.0f) || ! isValue (acoustics.t20Ms))
        return;

    std::vector<Evidence> evidence { { "T20 " + formatNumber (acoustics.t20Ms, 0) + " ms", true } };
    out.push_back (makeItem ("reverb_long", 2, utf8 ("잔향이 차 안치고 길어요"),
                             utf8 ("소리가 뭉치고 답답하게 들릴 수 있어요. 시트·매트 같은 흡음이 적거나 마이크 주변이 단단한 면이면 이렇게 나와요."),
                             std::move (evidence), acousticsLabel, "acoustics"));
}

// Compares the longest decay among the low bands with the mean decay of the mid bands, so the
// verdict is relative: a car with long decay in every band does not fire here.
void reverbLf (const Context& context, Items& out)
{
    const auto& acoustics = context.session.acoustics;
    const auto& centres = acoustics.bandCentres;
    const auto& t20 = acoustics.bandT20Ms;
    // The two arrays are read with one index, so unequal lengths would pair a centre with the
    // wrong time or run past the end.
    if (! acoustics.valid || centres.empty() || centres.size() != t20.size())
        return;

    int lowBands = 0;
    float longest = 0.0f, boomHz = 0.0f;
    std::vector<float> mids;

    for (size_t i = 0; i < centres.size(); ++i)
    {
        // A band time shorter than its octave filter can show is no figure.
        if (! isBandDecayFigure (centres[i], t20[i]))
            continue;
        const float centre = centres[i];
        // Bands between these groups, such as 250 Hz, and those above 2 kHz count for neither
        // side.
        if (centre <= 125.0f)
        {
            // The first low band is taken whatever its time; later ones must be strictly longer,
            // so a tie keeps the earlier band.
            if (lowBands++ == 0 || t20[i] > longest)
            {
                longest = t20[i];
                boomHz = centre;
            }
        }
        else if (centre >= 500.0f && centre <= 2000.0f)
        {
            mids.push_back (t20[i]);
        }
    }

    // Without a usable band on both sides there is no ratio to judge.
    if (lowBands == 0 || mids.empty() || ! isValue (boomHz))
        return;

    const float mid = meanOf (mids);
    // With a mid mean of 150 ms, a low band of 300 ms fires and one of 299 ms does not.
    if (2.0 * (double) mid > (double) longest)
        return;

    std::vector<Evidence> evidence { { formatFrequency (boomHz) + " T20 " + formatNumber (longest, 0) + " ms", true },
                                     { utf8 ("중음 평균 ") + formatNumber (mid, 0) + " ms", false } };
    out.push_back (makeItem ("reverb_lf", 3, formatFrequency (boomHz) + utf8 (" 대역이 오래 울려요"),
                             utf8 ("저음이 중음보다 두 배 넘게 오래 남아요. 부밍(웅웅거림)으로 들리고, 이 대역의 넓은 봉우리는 EQ 컷이 잘 듣습니다."),
                             std::move (evidence), acousticsLabel, "acoustics"));
}

void clarityLow (const Context& context, Items& out)
{
    const auto& acoustics = context.session.acoustics;
    if (! acoustics.valid || ! (acoustics.c50Db < 0.0f) || ! isValue (acoustics.c50Db))
        return;

    std::vector<Evidence> evidence { { "C50 " + formatSignedDb (acoustics.c50Db, 1), true } };
    out.push_back (makeItem ("clarity_low", 2, utf8 ("말소리 명료도가 낮아요"),
                             utf8 ("초반 50 ms 안의 소리보다 그 뒤 소리가 더 커요. 보컬이 흐리게 들릴 수 있어요."),
                             std::move (evidence), acousticsLabel, "acoustics"));
}

void thdHigh (const Context& context, Items& out)
{
    const auto& d = context.session.distortion;
    // The frequency is checked too because it appears in both the headline and the evidence.
    if (! d.valid || ! (d.worstThdPct > 3.0f) || ! isValue (d.worstThdPct) || ! isValue (d.worstThdHz))
        return;

    const auto where = formatFrequency (d.worstThdHz);
    std::vector<Evidence> evidence { { "THD " + formatNumber (d.worstThdPct, 1) + "% @ " + where, true },
                                     { d.channelName, false } };
    out.push_back (makeItem ("thd_high", 4, where + utf8 ("에서 왜율이 높아요"),
                             utf8 ("이 주파수에서 소리가 깨지기 시작해요. 그 대역의 EQ 부스트를 줄이거나, 크로스오버를 조금 올려 유닛 부담을 덜어 주세요."),
                             std::move (evidence), distortionLabel, "distortion"));
}

void rubBuzz (const Context& context, Items& out)
{
    const auto& d = context.session.distortion;
    if (! d.valid || ! (d.worstRubPct > 1.0f) || ! isValue (d.worstRubPct) || ! isValue (d.worstRubHz))
        return;

    const auto where = formatFrequency (d.worstRubHz);
    std::vector<Evidence> evidence { { "Rub & Buzz " + formatNumber (d.worstRubPct, 1) + "% @ " + where, true } };
    out.push_back (makeItem ("rubbuzz", 4, where + utf8 ("에서 떨림 성분이 있어요"),
                             utf8 ("6~10차 고조파가 튀는 건 도어 트림이나 패널이 떠는 소리일 가능성이 커요. 그 주파수의 톤을 틀어 놓고 떨리는 곳을 손으로 눌러 찾아 보세요."),
                             std::move (evidence), distortionLabel, "distortion"));
}

void distortionFloor (const Context& context, Items& out)
{
    const auto& d = context.session.distortion;
    // A high floor adds this item but does not hold back thdHigh or rubBuzz.
    if (! d.valid || ! (d.noiseFloorPct > 1.0f) || ! isValue (d.noiseFloorPct))
        return;

    std::vector<Evidence> evidence { { utf8 ("측정 한계 ") + formatNumber (d.noiseFloorPct, 1) + "%", false } };
    out.push_back (makeItem ("distortion_floor", 1, utf8 ("왜율 측정의 바닥이 높아요"),
                             utf8 ("소음 때문에 이보다 작은 왜율은 구분할 수 없어요. 출력을 올리거나 조용한 곳에서 다시 재면 더 작은 값까지 볼 수 있어요."),
                             std::move (evidence), distortionLabel, "distortion"));
}
} // namespace Assist::Rules
