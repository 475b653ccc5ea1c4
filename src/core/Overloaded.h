#pragma once

// A visitor made of several lambdas, for std::visit.

namespace nerevo {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Spelled out for compilers without class template argument deduction for aggregates.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

} // namespace nerevo
