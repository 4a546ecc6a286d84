#pragma once

#include <new>
#include <utility>

/** Value semantics shared by the plain records that travel between pages and
    into session files.

    Copies are deep (every string and vector is copied). A move takes over the
    strings and vectors and copies the scalars; the source keeps its scalars
    and is left with empty strings and vectors. Move construction does that by
    itself, but juce::String's move assignment swaps, which would leave the
    target's old text in the source; VYR_RECORD_VALUE_SEMANTICS gives a record
    a move assignment that empties the source's strings too.

    The special members it declares are all defaulted except the move
    assignment, so a record stays an aggregate with default member
    initialisers. */
namespace Records
{
template <typename Record>
Record& moveAssign (Record& target, Record&& source) noexcept
{
    if (&target != &source)
    {
        Record taken (std::move (source));   // leaves every string and vector of source empty
        target.~Record();
        ::new (static_cast<void*> (&target)) Record (std::move (taken));
    }
    return target;
}
} // namespace Records

#define VYR_RECORD_VALUE_SEMANTICS(Type)                                   \
    Type() = default;                                                      \
    Type (const Type&) = default;                                          \
    Type (Type&&) noexcept = default;                                      \
    Type& operator= (const Type&) = default;                               \
    Type& operator= (Type&& other) noexcept                                \
    {                                                                      \
        return Records::moveAssign (*this, std::move (other));             \
    }                                                                      \
    ~Type() = default;
