#include "widgets/OutputChoice.h"

#include "core/Utf8.h"

void OutputChoice::fill (juce::ComboBox& box)
{
    box.addItem (utf8 ("출력: 전체"), 1);
    for (int k = 1; k <= 8; ++k)
        box.addItem (utf8 ("출력: ") + juce::String (k), k + 1);
    box.setSelectedId (1, juce::dontSendNotification);
}
