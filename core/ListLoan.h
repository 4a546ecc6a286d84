#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

/** Lists a page keeps (curves of hundreds of thousands of points), lent to
    another thread (an analysis, a session's writer) so that the message
    thread hands them over without a copy. The borrower copies one list at a time under the loan's
    lock; the lender withdraws the loan, under the same lock, before any lent
    list changes or goes. A copy is therefore made whole before the list
    changes, or refused after: the borrower then knows its lists are gone
    and drops what it made of them.

    Made by the lender on the message thread (ListLoan::Lender); copy() on
    any thread. */
class ListLoan
{
public:
    /** The lists, by pointer, in the order copy() numbers them; a null
        pointer lends an empty list. */
    explicit ListLoan (std::vector<const std::vector<float>*> lists);

    /** Copies list `index` into out; false (out emptied) once the loan is
        withdrawn, and for an index beyond the lists. */
    bool copy (size_t index, std::vector<float>& out) const;

    /** The number of values of list `index` (0 once withdrawn). */
    size_t sizeOf (size_t index) const;

    size_t size() const noexcept { return count; }
    bool isWithdrawn() const;

    /** After this no list is read any more (waits for a copy in progress). */
    void withdraw();

    /** The lender's side: every loan it made, withdrawn together. */
    class Lender
    {
    public:
        ~Lender() { withdrawAll(); }
        std::shared_ptr<ListLoan> lend (std::vector<const std::vector<float>*> lists);
        /** Before a lent list changes or goes. */
        void withdrawAll();

    private:
        std::vector<std::weak_ptr<ListLoan>> loans;
    };

private:
    mutable std::mutex lock;
    std::vector<const std::vector<float>*> lists;
    const size_t count;
    bool withdrawn = false;
};
