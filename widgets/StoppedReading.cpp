/*
 * Joins fixed Korean words around the 24-hour time passed in.
 */
#include "widgets/StoppedReading.h"

#include "core/Utf8.h"

juce::String StoppedReading::text (juce::Time measuredAt)
{
    return utf8 ("중지됨 · ") + measuredAt.formatted ("%H:%M:%S") + utf8 (" 측정값");
}
