#pragma once

#include <array>
#include <cstddef>
#include <utility>

// Arrays of components, which can be neither copied nor moved: each element is
// built in place from the same arguments, or from its own index.
namespace MemberArrays
{
namespace detail
{
template <typename T, typename... Args, std::size_t... I>
std::array<T, sizeof...(I)> same (std::index_sequence<I...>, const Args&... args)
{
    return { { ((void) I, T (args...))... } };
}

template <typename T, std::size_t... I>
std::array<T, sizeof...(I)> indexed (std::index_sequence<I...>)
{
    return { { T ((int) I)... } };
}
} // namespace detail

template <typename T, std::size_t N, typename... Args>
std::array<T, N> of (const Args&... args)
{
    return detail::same<T> (std::make_index_sequence<N> {}, args...);
}

template <typename T, std::size_t N>
std::array<T, N> indexed()
{
    return detail::indexed<T> (std::make_index_sequence<N> {});
}
} // namespace MemberArrays
