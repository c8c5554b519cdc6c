#pragma once

#include <functional>

namespace orvane {

// A two-way binding to a value its caller owns: the view reads it with get() whenever it needs the
// current value (so the caller's changes show at the next paint) and writes the user's choice with
// set(). Both are called on the main thread.
template <class T> struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;

    // A binding to a variable; the variable must outlive every copy of the binding.
    static Binding to(T& value)
    {
        return {[&value] { return value; }, [&value](const T& next) { value = next; }};
    }
};

} // namespace orvane
