#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>

/** A number that changes with the values fed to it, to tell whether a small
    state (a set of gains, a crossover, a list of ids) has changed between two
    moments without keeping a copy of it: the 64-bit FNV-1a hash of the
    values' bytes, each value preceded by its kind so that ("ab", "c") and
    ("a", "bc") differ. The same values in the same order give the same mark;
    any other give another but for a chance of one in 2^64. */
class StateMark
{
public:
    StateMark& add (std::int64_t value) noexcept { return kind ('i').bytes (&value, sizeof (value)); }
    StateMark& add (int value) noexcept { return add ((std::int64_t) value); }
    StateMark& add (bool value) noexcept { return add ((std::int64_t) (value ? 1 : 0)); }

    /** By its bits: a value and the same value stored again give one mark. */
    StateMark& add (float value) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return kind ('f').bytes (&bits, sizeof (bits));
    }

    StateMark& add (const juce::String& text) noexcept
    {
        const auto utf8 = text.toRawUTF8();
        const auto length = (std::int64_t) std::strlen (utf8);
        return kind ('s').bytes (&length, sizeof (length)).bytes (utf8, (size_t) length);
    }

    template <typename Values>
    StateMark& addAll (const Values& values) noexcept
    {
        add ((std::int64_t) values.size());
        for (const auto& v : values)
            add (v);
        return *this;
    }

    juce::int64 value() const noexcept { return (juce::int64) hash; }

private:
    StateMark& kind (char k) noexcept { return bytes (&k, 1); }

    StateMark& bytes (const void* data, size_t size) noexcept
    {
        auto* p = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < size; ++i)
        {
            hash ^= p[i];
            hash *= 1099511628211ull;
        }
        return *this;
    }

    std::uint64_t hash = 14695981039346656037ull;
};
