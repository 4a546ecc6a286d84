#include "guide/AssistRules.h"

// Is the measuring set-up in order before the measurements are trusted: an
// open device, a crossover on every enabled channel, every enabled channel
// measured, a target curve, a microphone correction file, an absolute level
// reference and a quiet car. Each rule makes at most one item.

namespace Assist::Rules
{
void deviceClosed (const Context& context, Items& out)
{
    if (context.deviceOpen)
        return;

    out.push_back (makeItem ("device_closed", 9, utf8 ("오디오 장치가 열려 있지 않아요"),
                             utf8 ("장치 화면에서 출력 장치와 마이크 입력을 고르면 측정을 시작할 수 있어요."),
                             {}, "장치 화면 열기", "device"));
}

void xoverUnset (const Context& context, Items& out)
{
    const int enabled = context.enabledChannels;
    const int crossed = context.crossoverChannels;
    if (enabled <= 0 || crossed >= enabled)
        return;

    std::vector<Evidence> evidence { { juce::String (crossed) + " / " + juce::String (enabled) + utf8 (" 채널 설정됨"), true } };
    out.push_back (makeItem ("xover_unset", 8,
                             utf8 ("크로스오버가 없는 채널이 ") + juce::String (enabled - crossed) + utf8 ("개 있어요"),
                             utf8 ("필터 없이 스윕을 크게 틀면 트위터가 상할 수 있어요. 측정 전에 크로스오버부터 설정하세요."),
                             std::move (evidence), "크로스오버 열기", "xover"));
}

void notMeasured (const Context& context, Items& out)
{
    const int enabled = context.enabledChannels;
    const int measured = countMeasuredChannels (context); // switched-on channels only
    if (enabled <= 0 || measured >= enabled)
        return;

    std::vector<Evidence> evidence { { juce::String (measured) + " / " + juce::String (enabled) + utf8 (" 측정됨"), false } };
    out.push_back (makeItem ("not_measured", 2,
                             utf8 ("아직 측정하지 않은 채널이 ") + juce::String (enabled - measured) + utf8 ("개 있어요"),
                             utf8 ("켜 둔 채널을 모두 측정해야 지연값과 레벨을 한꺼번에 맞출 수 있어요."),
                             std::move (evidence), "타임 얼라인먼트 측정", "sweep"));
}

void targetUnset (const Context& context, Items& out)
{
    if (! context.targetFreqs.empty() || countMeasuredChannels (context) == 0)
        return;

    out.push_back (makeItem ("target_unset", 1, utf8 ("목표 곡선이 정해지지 않았어요"),
                             utf8 ("목표 곡선이 있어야 EQ로 줄일 곳과 둘 곳을 구분해 드릴 수 있어요."),
                             {}, "목표 곡선 열기", "target"));
}

void micCurve (const Context& context, Items& out)
{
    if (context.micCurveLoaded || countMeasuredChannels (context) == 0)
        return;

    out.push_back (makeItem ("mic_curve", 1, utf8 ("마이크 보정 파일이 없어요"),
                             utf8 ("UMIK-1처럼 개별 보정 파일이 있는 마이크라면 불러오세요. 마이크 자체의 고음 편차가 측정에서 빠집니다."),
                             {}, "장치 화면 열기", "device"));
}

void micSpl (const Context& context, Items& out)
{
    // Speaks only once the sound meter has a reading.
    if (context.micCalibrated || ! (context.noiseDb > 0.0f) || ! isValue (context.noiseDb))
        return;

    out.push_back (makeItem ("mic_spl", 1, utf8 ("절대 음압 기준이 아직 없어요"),
                             utf8 ("기준 레벨에서 마이크 입력을 맞춰야 dB SPL 숫자를 다른 날과 비교할 수 있어요."),
                             {}, "기준 레벨 열기", "reflevel"));
}

void noiseHigh (const Context& context, Items& out)
{
    // An uncalibrated reading is no sound pressure and is not judged.
    const float noise = context.noiseDb;
    if (! context.micCalibrated || ! (noise > 50.0f) || ! isValue (noise))
        return;

    const bool loud = noise > 60.0f;
    std::vector<Evidence> evidence { { utf8 ("배경 소음 ") + formatNumber (noise, 1) + noiseUnit (context), loud } };
    const auto detail = loud ? utf8 ("이 소음이면 저음과 잔향 측정을 믿기 어려워요. 엔진과 공조를 끄고 문을 닫은 뒤 다시 재 보세요. 40 dB 아래면 좋은 조건이에요.")
                             : utf8 ("측정은 되지만 저음과 잔향이 흔들릴 수 있어요. 가능하면 엔진과 공조를 끄세요.");
    out.push_back (makeItem ("noise_high", loud ? 4 : 2, utf8 ("배경 소음이 커요"), detail,
                             std::move (evidence), "사운드 미터 열기", "soundmeter"));
}
} // namespace Assist::Rules
