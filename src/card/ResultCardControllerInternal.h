#pragma once

// What the result card controller's files (ResultCardController*.cpp) share: its times, the
// small conversions every part of it makes, and the weak callbacks it installs.

#include "card/ResultCardController.h"

#include <QString>
#include <cmath>

namespace nerevo::card_controller {

constexpr double kActivationGrace = 1.2;
constexpr double kNoticeSeconds = 8;
constexpr double kStatusSeconds = 1.6;
constexpr double kJumpedSeconds = 0.9;
constexpr double kFooterResetSeconds = 2.5;
constexpr double kSettleCheckSeconds = 0.4;
constexpr double kAskSeconds = 10;
constexpr double kAskSlack = 0.05;
// The pages the width rule measures: ten hits.
constexpr std::size_t kPageSize = 10;

inline platform::Duration seconds(double value) {
    return std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(value));
}

inline QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

inline std::string integer(double value) {
    return std::to_string(static_cast<long long>(std::isfinite(value) ? value : 0));
}

inline std::string openingText(const StockHit& hit) {
    return "正在打开 " + hit.entry->name + "…";
}

// A failure's own text, else the fallback: a danger footer never stands empty.
inline QString failureText(const std::optional<std::string>& problem, std::string_view fallback) {
    const QString text = problem ? qt(*problem).trimmed() : QString();
    return text.isEmpty() ? QString::fromUtf8(fallback.data(), qsizetype(fallback.size())) : text;
}

} // namespace nerevo::card_controller

namespace nerevo {

template <typename F>
auto ResultCardController::weak(F f) {
    return [self = std::weak_ptr<ResultCardController*>(self_), f](auto&&... args) {
        if (const auto alive = self.lock()) {
            f(**alive, std::forward<decltype(args)>(args)...);
        }
    };
}

} // namespace nerevo
