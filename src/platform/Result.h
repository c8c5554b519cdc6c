#pragma once

#include <string>
#include <utility>
#include <variant>

namespace orvane {

// A value or an error. Used where a failure has to travel back to the caller as a value: no exception
// crosses a module boundary.
template <class T, class E = std::string> class Result {
public:
    Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    static Result failure(E error) { return Result(std::in_place_index<1>, std::move(error)); }

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_v); }
    const T& value() const& { return std::get<0>(m_v); }
    T&& value() && { return std::get<0>(std::move(m_v)); }
    const E& error() const { return std::get<1>(m_v); }

private:
    template <std::size_t I, class V> Result(std::in_place_index_t<I> i, V&& v) : m_v(i, std::forward<V>(v)) {}
    std::variant<T, E> m_v;
};

} // namespace orvane
