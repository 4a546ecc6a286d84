#pragma once

#include "core/SessionData.h"

#include <juce_core/juce_core.h>

/** Writes the record's channel timing (and its distortion summary when there
    is one) as a CSV table for spreadsheets: UTF-8 with a byte-order mark,
    CR LF after every line. On failure sets error and returns false, leaving
    an existing file as it was; on success error is left unchanged. */
bool writeMeasurementCsv (const Session::Data& data, const juce::File& file, juce::String& error);
