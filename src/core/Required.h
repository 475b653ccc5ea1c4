#pragma once

// A callback that must be wired: it has no default, so a structure or class holding one cannot
// be made without it (an aggregate with the member left out does not build), and an empty one
// (nullptr, an empty std::function) is refused where it is made with std::invalid_argument,
// which ends the program at start-up rather than leaving a control that silently does nothing.

#include <concepts>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace nerevo {

template <typename Signature>
class Required;

template <typename R, typename... Arguments>
class Required<R(Arguments...)> {
public:
    using Function = std::function<R(Arguments...)>;

    template <typename F>
    requires(!std::same_as<std::remove_cvref_t<F>, Required> &&
             std::constructible_from<Function, F>) Required(F&& callback)
        : callback_(std::forward<F>(callback)) {
        if (!callback_) {
            throw std::invalid_argument("a required callback is not wired");
        }
    }

    R operator()(Arguments... arguments) const {
        return callback_(std::forward<Arguments>(arguments)...);
    }
    // Handed on to whoever keeps a plain callback.
    const Function& function() const { return callback_; }
    operator const Function&() const { return callback_; }

private:
    Function callback_;
};

} // namespace nerevo
