#pragma once

#include "core/SessionData.h"

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

/** Writes a customer report of the record as one self-contained HTML file
    (inline style sheet, the measurement tables, the report pictures as PNG
    data). Pictures that are invalid or cannot be encoded are left out. On
    failure sets error and returns false, leaving an existing file as it was;
    on success error is left unchanged. */
bool writeHtmlReport (const Session::Data& data, const juce::File& file,
                      const std::vector<std::pair<juce::String, juce::Image>>& charts,
                      juce::String& error);

/** "&" → "&amp;", then "<" → "&lt;", ">" → "&gt;", '"' → "&quot;". */
juce::String htmlEscape (const juce::String& text);

/** The picture as PNG in standard Base64 on one line; empty when the picture
    is invalid or cannot be encoded. */
juce::String imageToPngBase64 (const juce::Image& image);
