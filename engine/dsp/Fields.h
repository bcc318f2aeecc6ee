#pragma once

// Structures that declare their fields once: a static constexpr member
// function fields() gives a tuple of pointers to every data member, in
// order. Code that moves a structure field by field (a chain's coefficients
// and states into a lane and back, FilterBatch and the tests) walks that
// list, and a static_assert next to the structure checks that the list
// leaves no field out (declaresEveryField): a field added to the structure
// but not to its list fails the build instead of silently keeping its
// default in the lanes.
//
// The check compares the sum of the listed fields' sizes with the
// structure's size, so it is made on an instance without padding: the lane
// instances (fields of F4 and of its mask), where every field is one
// register.

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

// A walk melts into its caller: a structure's moves then cost what writing
// them out field by field did.
#if defined(__GNUC__)
#define VORN_FIELDS_INLINE inline __attribute__ ((always_inline))
#else
#define VORN_FIELDS_INLINE inline
#endif

namespace vorn {

namespace fielddetail {

template <typename P>
struct MemberOf;
template <typename C, typename M>
struct MemberOf<M C::*>
{
    using Type = M;
};

template <typename S>
using FieldList = decltype (std::remove_const_t<S>::fields());

template <typename S>
constexpr std::size_t kFieldCount = std::tuple_size_v<FieldList<S>>;

// f (x, y) for a field of each, an array field element by element.
template <typename X, typename Y, typename F>
VORN_FIELDS_INLINE void fieldPair (X& x, Y& y, F& f) noexcept
{
    if constexpr (std::is_array_v<X>)
    {
        static_assert (std::extent_v<X> == std::extent_v<std::remove_const_t<Y>>, "twins' arrays differ");
        for (std::size_t i = 0; i < std::extent_v<X>; ++i)
            fieldPair (x[i], y[i], f);
    }
    else
        f (x, y);
}

template <std::uint64_t Set, typename A, typename B, typename F, std::size_t... I>
VORN_FIELDS_INLINE void eachFieldAt (A& a, B& b, F& f, std::index_sequence<I...>) noexcept
{
    constexpr auto fa = std::remove_const_t<A>::fields();
    constexpr auto fb = std::remove_const_t<B>::fields();
    ((((Set >> I) & 1u) != 0 ? fieldPair (a.*std::get<I> (fa), b.*std::get<I> (fb), f) : void()), ...);
}

// Called only where a field set names a member its structure does not list:
// not constexpr, so that the set's constant fails to compile.
inline std::uint64_t memberNotListed() noexcept
{
    return 0;
}

template <typename S, typename M, std::size_t... I>
constexpr std::uint64_t bitOf (M member, std::index_sequence<I...>) noexcept
{
    constexpr auto list = S::fields();
    std::uint64_t bits = 0;
    (
        [&] {
            if constexpr (std::is_same_v<std::tuple_element_t<I, FieldList<S>>, M>)
                if (std::get<I> (list) == member)
                    bits |= std::uint64_t (1) << I;
        }(),
        ...);
    return bits != 0 ? bits : memberNotListed();
}

} // namespace fielddetail

// The sum of the sizes of S's listed fields.
template <typename S>
constexpr std::size_t sizeOfFields() noexcept
{
    return std::apply (
        [] (auto... m) { return (std::size_t (0) + ... + sizeof (typename fielddetail::MemberOf<decltype (m)>::Type)); },
        S::fields());
}

// Whether S's list names every field (S an instance without padding).
template <typename S>
constexpr bool declaresEveryField() noexcept
{
    return sizeOfFields<S>() == sizeof (S);
}

// A set of S's fields, as bits by their place in its list; a member the list
// leaves out fails the build where the set is a constant.
using FieldSet = std::uint64_t;
constexpr FieldSet kEveryField = ~FieldSet (0);

template <typename S, typename... M>
constexpr FieldSet fieldSet (M... members) noexcept
{
    static_assert (fielddetail::kFieldCount<S> <= 64, "a field set holds 64 fields");
    return (FieldSet (0) | ... | fielddetail::bitOf<S> (members, std::make_index_sequence<fielddetail::kFieldCount<S>> {}));
}

// f (a's field, b's field) for each listed field of two instances of one
// structure template (a lane structure and its one-chain twin), in list
// order, an array field element by element; with a set, only its fields
// (known when it compiles, so that the walk is the fields' moves alone).
template <FieldSet Set = kEveryField, typename A, typename B, typename F>
VORN_FIELDS_INLINE void eachField (A& a, B& b, F&& f) noexcept
{
    static_assert (fielddetail::kFieldCount<A> == fielddetail::kFieldCount<B>, "twins list as many fields");
    fielddetail::eachFieldAt<Set> (a, b, f, std::make_index_sequence<fielddetail::kFieldCount<A>> {});
}

} // namespace vorn
