/*
 * Words the output choices for a combo box, its tooltip and sentences. Item ids run one above the
 * shown number, so "출력: 3" has id 4 and stands for output index 2.
 */
#include "widgets/OutputChoice.h"

#include "core/Utf8.h"

void OutputChoice::fill (juce::ComboBox& box)
{
    box.addItem (utf8 ("출력: 전체"), 1);
    for (int k = 1; k <= 8; ++k)
        box.addItem (utf8 ("출력: ") + juce::String (k), k + 1);
    box.setSelectedId (1, juce::dontSendNotification);
}

juce::String OutputChoice::tooltip()
{
    return utf8 ("테스트 신호를 인터페이스의 어느 출력으로 내보낼지 고릅니다.\n"
                 "All = 모든 출력으로 동시에. 1~8 = 그 출력 하나로만.\n"
                 "채널을 하나씩 재려면 그 스피커가 연결된 출력 번호를 고르세요.");
}

juce::String OutputChoice::outputName (int output)
{
    return output < 0 ? utf8 ("모든 출력") : utf8 ("출력 ") + juce::String (output + 1);
}
