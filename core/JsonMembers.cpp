/*
 * Reads members of parsed JSON by the type expected of them, giving a default instead of
 * converting a value of another type. The readers hand a type test to take(), which looks the
 * member up and passes it to element(), where a mismatch raises the dropped count. A missing
 * member is not counted. The count is never reset here, so one Reader can add up a whole document.
 */
#include "core/JsonMembers.h"

#include "core/JsonValues.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <limits>

namespace JsonMembers
{
bool isObject (const juce::var& v)       { return v.getDynamicObject() != nullptr; }
bool isNumber (const juce::var& v)       { return v.isInt() || v.isInt64() || v.isDouble(); }
bool isNumberOrNull (const juce::var& v) { return isNumber (v) || v.isVoid(); }
bool isText (const juce::var& v)         { return v.isString(); }
bool isTruth (const juce::var& v)        { return v.isBool(); }
bool isList (const juce::var& v)         { return v.isArray(); }

namespace
{
/** The finite number a text holds whole (blanks around it allowed), if any. */
std::optional<double> numberInText (const juce::var& v)
{
    const auto text = v.toString().trim().toStdString();
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double d = std::strtod (text.c_str(), &end);
    // strtod stops at the first character it can't use, so "12abc" ends early and is refused;
    // "inf" and "1e999" are read whole but aren't finite.
    if (end != text.c_str() + text.size() || ! std::isfinite (d))
        return std::nullopt;
    return d;
}
} // namespace

float toFloat (const juce::var& v)
{
    const double d = (double) v;
    // A double beyond the float range must not reach the cast below, whose result would be
    // undefined; 1e39 becomes infinity.
    if (d > (double) FLT_MAX)  return std::numeric_limits<float>::infinity();
    if (d < -(double) FLT_MAX) return -std::numeric_limits<float>::infinity();
    return (float) d;
}

bool Reader::take (const juce::var& object, const char* key, bool (*fits) (const juce::var&), juce::var& value)
{
    auto* o = object.getDynamicObject();
    if (o == nullptr || ! o->hasProperty (key))
        return false;
    // Filled before the type test, so after a mismatch value holds the misfit; callers use it only
    // on true.
    value = o->getProperty (key);
    return element (value, fits);
}

juce::String Reader::text (const juce::var& object, const char* key, const juce::String& fallback)
{
    juce::var v;
    return take (object, key, isText, v) ? v.toString() : fallback;
}

float Reader::number (const juce::var& object, const char* key, float fallback, float ifNull)
{
    juce::var v;
    if (! take (object, key, isNumberOrNull, v))
        return fallback;
    return v.isVoid() ? ifNull : toFloat (v);
}

double Reader::number64 (const juce::var& object, const char* key, double fallback)
{
    juce::var v;
    // Null passes the test and converts to 0, so the fallback stands only for a missing or
    // mistyped member.
    return take (object, key, isNumberOrNull, v) ? (double) v : fallback;
}

int Reader::integer (const juce::var& object, const char* key, int fallback)
{
    juce::var v;
    return take (object, key, isNumber, v) ? JsonValues::toInt (v) : fallback;
}

juce::String Reader::scalarText (const juce::var& object, const char* key, const juce::String& fallback)
{
    juce::var v;
    return take (object, key, [] (const juce::var& x) { return isText (x) || isNumber (x) || isTruth (x); }, v)
             ? v.toString()
             : fallback;
}

int Reader::integerOrNumericText (const juce::var& object, const char* key, int fallback)
{
    juce::var v;
    if (! take (object, key, [] (const juce::var& x) { return isNumber (x) || (isText (x) && numberInText (x)); }, v))
        return fallback;
    // The test above has already parsed this text, so the optional holds a value; "2.7" becomes
    // 2.7, then 2.
    return JsonValues::toInt (isNumber (v) ? v : juce::var (*numberInText (v)));
}

bool Reader::truth (const juce::var& object, const char* key, bool fallback)
{
    juce::var v;
    return take (object, key, isTruth, v) ? (bool) v : fallback;
}

juce::Array<juce::var> Reader::list (const juce::var& object, const char* key)
{
    juce::var v;
    return take (object, key, isList, v) ? *v.getArray() : juce::Array<juce::var>();
}

juce::var Reader::section (const juce::var& object, const char* key)
{
    juce::var v;
    // A void result can be passed on as the object: reads from it give their fallbacks and count
    // nothing.
    return take (object, key, isObject, v) ? v : juce::var();
}

std::vector<float> Reader::numbers (const juce::var& object, const char* key)
{
    const auto array = list (object, key);
    std::vector<float> out;
    out.reserve ((size_t) array.size());
    // A misfit still takes its place, so positions stay aligned: [1, "x", 3] gives 1, 0, 3 and
    // raises dropped by one.
    for (const auto& item : array)
        out.push_back (element (item, isNumberOrNull) ? toFloat (item) : 0.0f);
    return out;
}

bool Reader::element (const juce::var& item, bool (*fits) (const juce::var&))
{
    if (fits (item))
        return true;
    ++dropped;
    return false;
}
} // namespace JsonMembers
