#pragma once

#include "guide/Assist.h"

#include <juce_core/juce_core.h>

#include <vector>

/*  The tuning assistant's questions and answers.

    A fixed table of 25 typical questions of car-audio tuning. A typed text is
    matched to a row by keyword stems; a row is answered with the findings of
    the rules it names (Assist::evaluate) or, when none of them found anything,
    with the row's canned advice. The greeting and the suggested questions
    also start from the findings. Everything here is a pure function of its
    arguments and the Context: nothing is remembered between calls, and every
    answer runs the rules afresh. Message thread only. */
namespace Assist
{
/** One row of the question table. Every field points to a UTF-8 literal. */
struct Question
{
    const char* id;          // ASCII, lower case, words joined by "_"
    const char* question;    // offered as a chip; quoted in the lead of an answer
    const char* keywords;    // keyword stems joined by "|"
    const char* ruleIds;     // ids of the rules whose findings answer it, joined by ","
    const char* adviceTitle; // headline of the canned advice
    const char* adviceText;  // the canned advice (one to three sentences)
    const char* panel;       // page the advice's button opens; "auto" starts AUTO mode
    const char* buttonLabel; // label of the advice's button
};

/** What the assistant says in one turn. */
struct Reply
{
    juce::String question;   // the text asked, exactly as passed in ("" in the greeting)
    juce::String lead;       // the opening sentence
    std::vector<Item> items; // findings or advice under the lead, in order
    bool matched = true;     // false only when a typed text matched no row
    juce::StringArray chips; // the closest questions when not matched; else empty
};

/** The 25 rows, in their fixed order (which breaks every tie). Built once on
    first use (thread-safe) and never changed. */
const std::vector<Question>& questions();

/** The text reduced for matching: lower case, without white space, ASCII
    punctuation and control characters, U+00B7, U+2026 and U+2212. */
juce::String normalise (const juce::String& text);

/** The non-empty, trimmed parts of text split at every separator. */
juce::StringArray splitList (const char* text, char separator);

/** Sum of the code-point lengths of the row's (normalised) keywords that occur
    in the already normalised text; each keyword counts once. */
int matchScore (const Question& row, const juce::String& normalisedText);

/** Index of the best scoring row (the earlier row on a tie) when its score is
    at least 2, else -1. */
int bestQuestion (const juce::String& text);

/** The reply to a typed text: matched to a row with bestQuestion, or the
    no-answer reply with the three closest questions as chips. */
Reply answer (const juce::String& text, const AutoFlow::Context& context);

/** The reply of one row of the table, whatever text was asked (a chip is
    answered by its own row). row must be a valid index. */
Reply answerRow (int row, const juce::String& text, const AutoFlow::Context& context);

/** The greeting: a reading of all findings of the Context. */
Reply summary (const AutoFlow::Context& context);

/** Exactly four questions for the chips: rows pointed to by active findings
    first, then fixed fallbacks. */
juce::StringArray suggestedQuestions (const AutoFlow::Context& context);

/** Index of the row whose question is exactly this text, -1 when none. */
int questionIndex (const juce::String& question);
} // namespace Assist
