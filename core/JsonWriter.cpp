/*
 * Walks a variant tree depth first and streams it out as JSON text. The public overloads all end
 * in one recursive function, which picks a form by the value's type and passes the same style and
 * a growing indent down to each member. Strings and member names share one escaping routine, and
 * doubles go through a formatter that checks its text by reading it back. No state outlives a
 * call, so the output depends on the value, the style and the stream alone.
 */
#include "core/JsonWriter.h"

#include "core/JsonValues.h"
#include "core/TextInput.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
constexpr int indentStep = 2;

void writeIndent (juce::OutputStream& out, int spaces)
{
    if (spaces > 0)
        out.writeRepeatedByte (' ', (size_t) spaces);
}

// A number's text as JsonReader reads it.
double readBack (const juce::String& text)
{
    const char* digits = text.toRawUTF8();
    // numberValue takes text without a sign, so the sign is cut off here and put back by negation,
    // which also turns "-0.0" into negative zero.
    const bool negative = *digits == '-';
    if (negative)
        ++digits;
    const double value = JsonValues::numberValue (digits, std::strlen (digits));
    return negative ? -value : value;
}

// The framework's short form when it reads back as the same double, else 17
// significant digits in exponent form, which always do (subnormal numbers
// included).
juce::String exactText (double d)
{
    auto text = juce::var (d).toString();
    // The sign bit is compared as well because -0.0 == 0.0 holds. A text without a point or
    // exponent is turned down even when its value matches, since it would be read back as an
    // integer and the member would change type.
    const double back = readBack (text);
    if (back == d && std::signbit (back) == std::signbit (d) && text.containsAnyOf (".eE"))
        return text;

    char buffer[40];
    // One digit before the point and 16 after it make the 17. The longest result, such as
    // -1.2345678901234567e-308, has 24 characters, well inside the buffer.
    std::snprintf (buffer, sizeof (buffer), "%.16e", d);
    return buffer;
}

} // namespace

juce::String JsonWriter::toString (const juce::var& value, bool allOnOneLine)
{
    Style style;
    // Only the line layout differs from the default style; the other variations stay off.
    style.allOnOneLine = allOnOneLine;
    return toString (value, style);
}

juce::String JsonWriter::toString (const juce::var& value, const Style& style)
{
    juce::MemoryOutputStream out;
    write (out, value, style);
    return out.toUTF8();
}

void JsonWriter::write (juce::OutputStream& out, const juce::var& value, bool allOnOneLine)
{
    Style style;
    style.allOnOneLine = allOnOneLine;
    write (out, value, style);
}

void JsonWriter::write (juce::OutputStream& out, const juce::var& value, const Style& style)
{
    // The root starts at indent 0, and nothing is written after its last character, not even a
    // line end.
    writeValue (out, value, 0, style);
}

juce::String JsonWriter::formatDouble (double value, const Style& style)
{
    const double magnitude = std::abs (value);
    // The magnitude tests come before the int cast and keep finite values within its range. Zero
    // and tiny values leave here too, because a fixed number of places could round them to
    // nothing.
    if (style.maxDecimalPlaces <= 0 || magnitude >= 1.0e6 || magnitude <= 1.0e-5
        || (double) (int) value == value)
        return exactText (value);

    // The framework's decimal count for this magnitude (about 16 significant
    // digits), capped.
    int places = magnitude < 1.0e-4 ? 20 : magnitude < 1.0e-3 ? 19 : magnitude < 1.0e-2 ? 18
               : magnitude < 1.0e-1 ? 17 : magnitude < 1.0    ? 16 : magnitude < 1.0e1  ? 15
               : magnitude < 1.0e2  ? 14 : magnitude < 1.0e3  ? 13 : magnitude < 1.0e4  ? 12
               : magnitude < 1.0e5  ? 11 : 10;
    // The smaller count wins: 0.12346 would get 16 places, but with a limit of 4 it becomes
    // 0.1235.
    places = juce::jmin (places, style.maxDecimalPlaces);

    auto text = juce::String (value, places);
    const int dot = text.indexOfChar ('.');
    if (dot < 0)
        return text;

    int end = text.length();
    // Stopping at dot + 2 keeps one digit after the point, so the text still reads as a double:
    // 2.5000 becomes 2.5, and 2.0000 becomes 2.0.
    while (end > dot + 2 && text[end - 1] == '0')
        --end;
    return text.substring (0, end);
}

void JsonWriter::writeString (juce::OutputStream& out, const juce::String& text)
{
    writeString (out, text, true);
}

void JsonWriter::writeString (juce::OutputStream& out, const juce::String& text, bool escapeDelete)
{
    // juce::String holds UTF-8: copy runs of bytes that need no escape as
    // they are (multi-byte sequences included) and escape the rest. A text
    // that is not well-formed (encoded surrogates) is mended first, so no
    // file ever holds bytes that no reader takes.
    const auto wellFormed = TextInput::wellFormed (text);
    const auto* bytes = reinterpret_cast<const unsigned char*> (wellFormed.toRawUTF8());
    // The size is in bytes, not characters, since the loop below steps through bytes.
    const size_t size = wellFormed.getNumBytesAsUTF8();

    out << '"';
    size_t runStart = 0;

    for (size_t i = 0; i < size; ++i)
    {
        const unsigned char c = bytes[i];
        // Bytes of multi-byte sequences are 0x80 or more and pass as they are; this needs the
        // unsigned type, as a signed char would make them negative and look like control
        // characters.
        if (c >= 0x20 && c != '"' && c != '\\' && (c != 0x7f || ! escapeDelete))
            continue;

        // The pending run must go out before the escape to keep the order. For a"b the quote at
        // index 1 first flushes a, then runStart becomes 2, and b is left for the write after the
        // loop.
        if (i > runStart)
            out.write (bytes + runStart, i - runStart);
        runStart = i + 1;

        switch (c)
        {
            case '"':  out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\b': out << "\\b";  break;
            case '\f': out << "\\f";  break;
            case '\n': out << "\\n";  break;
            case '\r': out << "\\r";  break;
            case '\t': out << "\\t";  break;
            default:   out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4); break;
        }
    }

    // A text that needs no escape is written here in a single call.
    if (size > runStart)
        out.write (bytes + runStart, size - runStart);
    out << '"';
}

// Calls itself once per nesting level, so stack use grows with the depth of the tree. The caller
// has already placed the cursor; indent is the column of the line this value starts on, used for
// its closing bracket.
void JsonWriter::writeValue (juce::OutputStream& out, const juce::var& value, int indent, const Style& style)
{
    const bool allOnOneLine = style.allOnOneLine;

    if (value.isString())
    {
        writeString (out, value.toString(), style.escapeDelete);
    }
    else if (value.isBool())
    {
        out << (static_cast<bool> (value) ? "true" : "false");
    }
    else if (value.isInt() || value.isInt64())
    {
        out << juce::String (static_cast<juce::int64> (value));
    }
    else if (value.isDouble())
    {
        const auto d = static_cast<double> (value);
        // JSON has no spelling for infinity or NaN.
        if (std::isfinite (d))
            out << formatDouble (d, style);
        else
            out << "null";
    }
    else if (const auto* array = value.getArray())
    {
        out << '[';
        if (! array->isEmpty())
        {
            for (int i = 0; i < array->size(); ++i)
            {
                if (allOnOneLine)
                {
                    if (i > 0)
                        out << ", ";
                }
                else
                {
                    // The comma goes before the line end of the next member, so the last member is
                    // never followed by one.
                    out << (i > 0 ? "," : "") << juce::newLine;
                    writeIndent (out, indent + indentStep);
                }
                writeValue (out, array->getReference (i), indent + indentStep, style);
            }

            if (! allOnOneLine)
            {
                // Reached only for arrays with members; an empty one stays "[]" in every style.
                out << juce::newLine;
                writeIndent (out, indent);
            }
        }
        out << ']';
    }
    else if (auto* object = value.getDynamicObject())
    {
        const auto& properties = object->getProperties();
        out << '{';
        if (! properties.isEmpty())
        {
            for (int i = 0; i < properties.size(); ++i)
            {
                if (allOnOneLine)
                {
                    if (i > 0)
                        out << ", ";
                }
                else
                {
                    out << (i > 0 ? "," : "") << juce::newLine;
                    writeIndent (out, indent + indentStep);
                }
                // Names need the same escaping as values, or a quote inside a name would end it
                // early.
                writeString (out, properties.getName (i).toString(), style.escapeDelete);
                out << ": ";
                writeValue (out, properties.getValueAt (i), indent + indentStep, style);
            }

            if (! allOnOneLine)
            {
                out << juce::newLine;
                writeIndent (out, indent);
            }
        }
        else if (style.emptyObjectOnTwoLines && ! allOnOneLine)
        {
            // One-line output wins over this option, so an empty object is still "{}" there.
            out << juce::newLine;
            writeIndent (out, indent);
        }
        out << '}';
    }
    else
    {
        out << "null";
    }
}
