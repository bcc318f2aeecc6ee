#pragma once

// Every filter type's place in the voices' filter sections, in one table
// indexed by FilterType: how its chains run side by side in FilterBatch's
// packs (its pack kind), the family by which the packs group its chains, and
// for an analog model the coefficients its tick reads (a field set of
// AnalogCoefs, which the packs move into lanes at every settings update).
// FilterSection::batchPath (familyOf), the packs' runners and their marshalling
// (FilterBatchPasses.h) and the analog models' dispatch (withAnalogModel)
// read it: a new type is a row here, never arithmetic on the enum.
//
// The families are numbered from the table: 0 is a chain left to its own
// section, then each type takes the next number in the enum's order, the
// ladder three (twice the rate, high quality by two and by four).

#include "engine/dsp/Fields.h"
#include "engine/dsp/Lanes.h"
#include "engine/filters/AnalogKernels.h"
#include "engine/filters/FilterType.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace vorn {

// How a type's chains run in a pack.
enum class PackKind
{
    ladder,        // the ladder's staggered runner at twice the rate, or its high-quality one
    analog,        // an analog model at twice the rate, inside its half-band ring
    stateVariable, // a state-variable type at the rate
};

struct FilterKind
{
    FilterType type; // the row's own type (the rows follow the enum)
    PackKind pack;
    FieldSet analogFields; // the AnalogCoefs fields the tick of an analog model reads
    int family = 0;        // numbered by the table: the ladder's is its first of three
};

namespace filterkinds {

using A = AnalogCoefs<float>;

constexpr FilterKind kRows[] = {
    { FilterType::lp12, PackKind::stateVariable, 0 },
    { FilterType::lp24, PackKind::stateVariable, 0 },
    { FilterType::hp12, PackKind::stateVariable, 0 },
    { FilterType::bandPass, PackKind::stateVariable, 0 },
    { FilterType::notch, PackKind::stateVariable, 0 },
    { FilterType::ladder24, PackKind::ladder, 0 },
    { FilterType::diode18, PackKind::analog,
      fieldSet<A> (&A::inScale, &A::k, &A::comp, &A::cp, &A::inv, &A::sub, &A::resp, &A::dcCoef, &A::fbCoef) },
    { FilterType::ota24, PackKind::analog, fieldSet<A> (&A::inScale, &A::k, &A::G, &A::comp) },
    { FilterType::cem24, PackKind::analog, fieldSet<A> (&A::inScale, &A::k, &A::G, &A::comp) },
    { FilterType::svf12Multimode, PackKind::analog,
      fieldSet<A> (&A::inScale, &A::k, &A::a1, &A::a2, &A::a3, &A::mode, &A::modeNorm, &A::bandPass) },
    { FilterType::scream12, PackKind::analog, fieldSet<A> (&A::inScale, &A::k, &A::G, &A::c0, &A::c1, &A::c2) },
};

constexpr int familiesOf (PackKind pack) noexcept
{
    return pack == PackKind::ladder ? 3 : 1;
}

constexpr std::array<FilterKind, std::size (kRows)> numbered() noexcept
{
    std::array<FilterKind, std::size (kRows)> kinds {};
    int next = 1;
    for (std::size_t t = 0; t < kinds.size(); ++t)
    {
        kinds[t] = kRows[t];
        kinds[t].family = next;
        next += familiesOf (kRows[t].pack);
    }
    return kinds;
}

constexpr bool inEnumOrder() noexcept
{
    for (std::size_t t = 0; t < std::size (kRows); ++t)
        if (kRows[t].type != FilterType (t))
            return false;
    return true;
}

} // namespace filterkinds

constexpr std::array<FilterKind, kNumFilterTypes> kFilterKinds = filterkinds::numbered();
static_assert (std::size (filterkinds::kRows) == kNumFilterTypes, "one row per filter type");
static_assert (filterkinds::inEnumOrder(), "the rows follow FilterType");

constexpr const FilterKind& filterKind (FilterType type) noexcept
{
    return kFilterKinds[std::size_t (type)];
}

namespace filterkinds {
// The types of a pack kind as bits, and each type's family as a byte: the
// table's columns in the forms the settings updates read fastest.
constexpr std::uint32_t typesOf (PackKind pack) noexcept
{
    std::uint32_t bits = 0;
    for (const FilterKind& k : kFilterKinds)
        if (k.pack == pack)
            bits |= std::uint32_t (1) << int (k.type);
    return bits;
}
constexpr std::uint32_t kAnalogTypes = typesOf (PackKind::analog);
constexpr std::uint32_t kLadderTypes = typesOf (PackKind::ladder);
static_assert (kNumFilterTypes <= 32, "a type is a bit of a word");

constexpr std::array<std::uint8_t, kNumFilterTypes> familiesByType() noexcept
{
    std::array<std::uint8_t, kNumFilterTypes> f {};
    for (std::size_t t = 0; t < f.size(); ++t)
        f[t] = std::uint8_t (kFilterKinds[t].family);
    return f;
}
constexpr std::array<std::uint8_t, kNumFilterTypes> kFamilyByType = familiesByType();
} // namespace filterkinds

// The analog models are the types whose chains run in the analog packs.
constexpr bool isAnalogModel (FilterType type) noexcept
{
    return ((filterkinds::kAnalogTypes >> int (type)) & 1u) != 0;
}

// A pack family: the type whose chains it groups, with their pack kind and,
// for the ladder, the high-quality factor (0 off, 1 by two, 2 by four).
struct FamilyKind
{
    FilterType type = FilterType::lp12;
    PackKind pack = PackKind::stateVariable;
    int hqFactor = 0;
    FieldSet analogFields = 0;
};

constexpr int kNumFamilies = kFilterKinds.back().family + filterkinds::familiesOf (kFilterKinds.back().pack);

namespace filterkinds {
constexpr std::array<FamilyKind, kNumFamilies> families() noexcept
{
    std::array<FamilyKind, kNumFamilies> all {};
    for (const FilterKind& k : kFilterKinds)
        for (int f = 0; f < familiesOf (k.pack); ++f)
            all[std::size_t (k.family + f)] = { k.type, k.pack, f, k.analogFields };
    return all;
}
} // namespace filterkinds

// By family (0, a chain on its own, has none: its row is unused).
constexpr std::array<FamilyKind, kNumFamilies> kFamilies = filterkinds::families();

constexpr const FamilyKind& familyKind (int family) noexcept
{
    return kFamilies[std::size_t (family)];
}

// The family of a type's chains; for the ladder by its high-quality factor
// (0 off, 1 by two, 2 by four).
constexpr int familyOf (FilterType type, int hqFactor = 0) noexcept
{
    const int family = filterkinds::kFamilyByType[std::size_t (type)];
    if (((filterkinds::kLadderTypes >> int (type)) & 1u) == 0 || hqFactor <= 0)
        return family;
    return family + (hqFactor == 2 ? 2 : 1);
}

inline namespace VORN_ISA_NAMESPACE {

template <FilterType Type>
using FilterTypeConstant = std::integral_constant<FilterType, Type>;

namespace filterkinds {
template <std::size_t I, typename F>
VORN_LANE_INLINE decltype (auto) withAnalogModelFrom (FilterType type, F& f)
{
    if constexpr (I == kFilterKinds.size())
        return f (FilterTypeConstant<FilterType::scream12> {});
    else if constexpr (kFilterKinds[I].pack != PackKind::analog)
        return withAnalogModelFrom<I + 1> (type, f);
    else
    {
        if (type == kFilterKinds[I].type)
            return f (FilterTypeConstant<kFilterKinds[I].type> {});
        return withAnalogModelFrom<I + 1> (type, f);
    }
}
} // namespace filterkinds

namespace filterkinds {
template <typename F, int... Families>
VORN_LANE_INLINE void withFamilyIn (int family, F& f, std::integer_sequence<int, Families...>)
{
    (void) ((family == Families + 1 ? (f (std::integral_constant<int, Families + 1> {}), true) : false) || ...);
}
} // namespace filterkinds

// f (std::integral_constant<int, family>) for a family known only as it runs
// (any after 0, which no pack holds): code that depends on the family's row
// compiles for each.
template <typename F>
VORN_LANE_INLINE void withFamily (int family, F&& f)
{
    filterkinds::withFamilyIn (family, f, std::make_integer_sequence<int, kNumFamilies - 1> {});
}

// f (FilterTypeConstant<model>) for an analog model's type; any other type
// takes the Scream's, as the model's constants do (AnalogFilter::model).
template <typename F>
VORN_LANE_INLINE decltype (auto) withAnalogModel (FilterType type, F&& f)
{
    return filterkinds::withAnalogModelFrom<0> (type, f);
}

} // namespace VORN_ISA_NAMESPACE
} // namespace vorn
