#pragma once

// The arrival rules the statistics program compares: "now" (checkArrival as
// built) first, then any rule that an extra source file registers with add
// (see VYR_ARRIVAL_RULES in bench/CMakeLists.txt), e.g. an earlier version
// of the check kept outside the tree, so that before and after are judged on
// the very same responses.

#include "core/ImpulseChecks.h"

#include <string>
#include <vector>

namespace arrivalRules
{
using Rule = ArrivalCheck (*) (const ImpulseResponse&, std::size_t, std::size_t, std::size_t);

struct Named
{
    std::string name;
    Rule rule;
};

std::vector<Named>& all();

/** Registers a rule; returns true so that a file can call it from a static initialiser. */
bool add (const char* name, Rule rule);
} // namespace arrivalRules
