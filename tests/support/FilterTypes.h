/*
 * Turns a filter type into text by using its choice number as an index into the filter name list,
 * so that list has to stay in choice order.
 */
#pragma once

// Every filter type, for tests that go through all of them, and their names
// in test messages.

#include "engine/filters/FilterType.h"
#include "params/ChoiceLists.h"

#include <ostream>
#include <string>

namespace vorn {

// Sits in namespace vorn so that argument-dependent lookup finds it when GoogleTest prints a
// FilterType.
inline std::ostream& operator<< (std::ostream& os, FilterType type)
{
    return os << '"' << vornparams::filterNames()[size_t (choiceOf (type))] << '"';
}

} // namespace vorn

namespace vorntest {

constexpr vorn::FilterType kAllFilterTypes[] = { vorn::FilterType::lp12, vorn::FilterType::lp24,
                                                 vorn::FilterType::hp12, vorn::FilterType::bandPass,
                                                 vorn::FilterType::notch, vorn::FilterType::ladder24,
                                                 vorn::FilterType::diode18, vorn::FilterType::ota24,
                                                 vorn::FilterType::cem24, vorn::FilterType::svf12Multimode,
                                                 vorn::FilterType::scream12 };
// When kNumFilterTypes changes, the build stops until the list above has as many entries; only the
// count is compared, not which types are listed.
static_assert (sizeof (kAllFilterTypes) / sizeof (kAllFilterTypes[0]) == vorn::kNumFilterTypes);

// Gives the bare name, without the quotes the stream operator adds.
inline std::string nameOf (vorn::FilterType type) { return vornparams::filterNames()[size_t (vorn::choiceOf (type))]; }

} // namespace vorntest
