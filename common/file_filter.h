#pragma once
// File filters as the programs keep them, "description|patterns|description|patterns" with
// the patterns of a pair separated by ";", in the form the dialogs take.

#include <string>
#include <string_view>
#include <vector>

// One entry per pair, "description (pattern pattern)". "*.*", every file on Windows, becomes
// "*", which here also matches names without a dot; a pair without patterns names nothing to
// choose and is left out; an empty description shows the patterns.
std::vector<std::string> DialogNameFilters(std::string_view filter);
