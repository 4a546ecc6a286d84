/*
 * Guards borrowed list pointers with one mutex per loan, so that reading a list and ending the
 * loan can't overlap. The lender tracks its loans by weak pointer and does not keep them alive;
 * borrowers own them.
 */
#include "core/ListLoan.h"

#include <algorithm>

// count is read from the member, which is declared before it. Being const, it outlives withdraw()
// clearing the lists and lets size() work without the lock.
ListLoan::ListLoan (std::vector<const std::vector<float>*> l)
    : lists (std::move (l)), count (lists.size())
{
}

bool ListLoan::copy (size_t index, std::vector<float>& out) const
{
    // Held for the whole copy, which is what makes withdraw() wait.
    std::lock_guard<std::mutex> guard (lock);
    if (withdrawn || index >= lists.size())
    {
        out.clear();
        return false;
    }
    if (lists[index] != nullptr)
        out.assign (lists[index]->begin(), lists[index]->end());
    else
        out.clear();
    return true;
}

size_t ListLoan::sizeOf (size_t index) const
{
    std::lock_guard<std::mutex> guard (lock);
    return withdrawn || index >= lists.size() || lists[index] == nullptr ? 0 : lists[index]->size();
}

bool ListLoan::isWithdrawn() const
{
    std::lock_guard<std::mutex> guard (lock);
    return withdrawn;
}

void ListLoan::withdraw()
{
    std::lock_guard<std::mutex> guard (lock);
    withdrawn = true;
    lists.clear();
}

std::shared_ptr<ListLoan> ListLoan::Lender::lend (std::vector<const std::vector<float>*> lists)
{
    // Loans nobody holds any more are forgotten.
    loans.erase (std::remove_if (loans.begin(), loans.end(), [] (const std::weak_ptr<ListLoan>& l) { return l.expired(); }),
                 loans.end());
    auto loan = std::make_shared<ListLoan> (std::move (lists));
    loans.push_back (loan);
    return loan;
}

void ListLoan::Lender::withdrawAll()
{
    for (auto& l : loans)
        if (auto loan = l.lock())
            loan->withdraw();
    loans.clear();
}
