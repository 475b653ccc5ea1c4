#include "capture/SelectionReader.h"

#include "core/Utf8Text.h"
#include "recognition/Utf16.h"

#include <set>

namespace nerevo {

using platform::AXElement;
using platform::AXError;
using platform::AXTextRange;
namespace ax = platform::ax;

namespace {

using namespace std::chrono_literals;

constexpr auto kApplicationTimeout = 1000ms;
constexpr auto kBoundsTimeout = 800ms;
constexpr auto kHitTestTimeout = 600ms;
constexpr auto kPointerElementTimeout = 150ms;
// The element under the pointer and its three nearest ancestors.
constexpr int kPointerElements = 4;

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Letters, digits and "_" of ASCII only: what an input method composes before it commits.
bool isWord(std::u16string_view text) {
    return utf16::allCodePoints(
        text, [](char32_t c) { return utf16::isAsciiLetterOrDigit(c) || c == u'_'; });
}

} // namespace

SelectionReader::FocusedElement SelectionReader::focusedElement(int processId) const {
    AXElement application = AXElement::application(processId);
    application.setMessagingTimeout(kApplicationTimeout);
    const platform::AXResult result = ax_.copyAttributeValue(application, ax::focusedUIElement);
    if (const AXElement* element = result.get<AXElement>()) {
        AXElement focused = *element;
        focused.setMessagingTimeout(kApplicationTimeout);
        return {focused, result.code};
    }
    return {std::nullopt, result.code};
}

SelectionReader::PlainText SelectionReader::plainSelectedText(const AXElement& element) const {
    const platform::AXResult result = ax_.copyAttributeValue(element, ax::selectedText);
    if (const std::string* text = result.get<std::string>()) {
        return {*text, result.code};
    }
    return {std::nullopt, result.code};
}

SelectionReader::Outcome SelectionReader::readSelectedText(const AXElement& element) const {
    const platform::AXResult result = ax_.copyAttributeValue(element, ax::selectedText);
    if (const std::string* text = result.get<std::string>()) {
        if (!text->empty()) {
            if (isTextInput(element)) {
                if (auto refused = guarded(*text, element, selectedRange(element))) {
                    return *refused;
                }
            }
            return {*text, std::string(kSuccess)};
        }
        if (auto fallback = rangeFallback(element)) {
            return *fallback;
        }
        return {std::nullopt, std::string(kEmptySelection)};
    }
    if (result.code == AXError::success || result.code == AXError::noValue ||
        result.code == AXError::attributeUnsupported) {
        if (auto fallback = rangeFallback(element)) {
            return *fallback;
        }
        if (auto fallback = textMarkerFallback(element)) {
            return *fallback;
        }
        // A read that succeeded without a text found nothing; "成功" would hide that.
        if (result.code == AXError::success) {
            return {std::nullopt, std::string(kEmptySelection)};
        }
    }
    return {std::nullopt, errorText(result.code)};
}

// The composition guard's verdict on a text a read found: none when it stands.
std::optional<SelectionReader::Outcome>
SelectionReader::guarded(const std::string& text, const AXElement& element,
                         const std::optional<AXTextRange>& range) const {
    if (auto refused = compositionGuard(text, fieldValue(element), range)) {
        return Outcome{std::nullopt, std::move(*refused)};
    }
    return std::nullopt;
}

std::optional<SelectionReader::Outcome>
SelectionReader::rangeFallback(const AXElement& element) const {
    const std::optional<AXTextRange> range = selectedRange(element);
    if (!range) {
        return std::nullopt;
    }
    const platform::AXResult result =
        ax_.copyParameterizedAttributeValue(element, ax::stringForRange, *range);
    const std::string* text = result.get<std::string>();
    if (!text || text->empty()) {
        return std::nullopt;
    }
    if (isTextInput(element)) {
        if (auto refused = guarded(*text, element, range)) {
            return refused;
        }
    }
    return Outcome{*text, std::string(kRangeSuccess)};
}

std::optional<SelectionReader::Outcome>
SelectionReader::textMarkerFallback(const AXElement& element) const {
    const platform::AXResult markers = ax_.copyAttributeValue(element, ax::selectedTextMarkerRange);
    if (!markers.ok()) {
        return std::nullopt;
    }
    const platform::AXResult result =
        ax_.copyParameterizedAttributeValue(element, ax::stringForTextMarkerRange, *markers.value);
    const std::string* text = result.get<std::string>();
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return Outcome{*text, std::string(kTextMarkerSuccess)};
}

std::optional<AXTextRange> SelectionReader::selectedRange(const AXElement& element) const {
    const platform::AXResult result = ax_.copyAttributeValue(element, ax::selectedTextRange);
    const AXTextRange* range = result.get<AXTextRange>();
    if (!range || range->length <= 0) {
        return std::nullopt;
    }
    return *range;
}

std::optional<std::string> SelectionReader::fieldValue(const AXElement& element) const {
    const platform::AXResult result = ax_.copyAttributeValue(element, ax::value);
    if (const std::string* text = result.get<std::string>()) {
        return *text;
    }
    return std::nullopt;
}

std::string SelectionReader::methodLabel(const AXElement& element) const {
    return methodLabel(readSelectedText(element));
}

std::string SelectionReader::methodLabel(const Outcome& outcome) {
    if (!outcome.text) {
        return outcome.reason;
    }
    if (outcome.reason == kRangeSuccess) {
        return std::string(kMethodRange);
    }
    if (outcome.reason == kTextMarkerSuccess) {
        return std::string(kMethodTextMarker);
    }
    return std::string(kMethodSelectedText);
}

std::optional<std::string> SelectionReader::compositionReason(const std::string& text,
                                                              const AXElement& element) const {
    if (!isTextInput(element)) {
        return std::nullopt;
    }
    return compositionGuard(text, fieldValue(element), selectedRange(element));
}

bool SelectionReader::isTextInput(const AXElement& element) const {
    const platform::AXResult role = ax_.copyAttributeValue(element, ax::role);
    if (const std::string* name = role.get<std::string>()) {
        if (*name == ax::textFieldRole || *name == ax::textAreaRole || *name == ax::comboBoxRole ||
            *name == ax::searchFieldRole) {
            return true;
        }
    }
    const platform::AXSettable settable = ax_.isAttributeSettable(element, ax::value);
    return settable.code == AXError::success && settable.settable;
}

std::optional<platform::Rect> SelectionReader::selectionBounds(const AXElement& element) const {
    AXElement target = element;
    target.setMessagingTimeout(kBoundsTimeout);
    const platform::ScreenLayout layout = screens_.layout();
    auto toBounds = [&](const platform::AXResult& result) -> std::optional<platform::Rect> {
        const platform::Rect* rect = result.get<platform::Rect>();
        if (!rect || rect->width <= 0 || rect->height <= 0 || layout.empty()) {
            return std::nullopt;
        }
        return layout.toGlobal(*rect);
    };
    if (const std::optional<AXTextRange> range = selectedRange(target)) {
        if (auto bounds =
                toBounds(ax_.copyParameterizedAttributeValue(target, ax::boundsForRange, *range))) {
            return bounds;
        }
    }
    const platform::AXResult markers = ax_.copyAttributeValue(target, ax::selectedTextMarkerRange);
    if (!markers.ok()) {
        return std::nullopt;
    }
    return toBounds(
        ax_.copyParameterizedAttributeValue(target, ax::boundsForTextMarkerRange, *markers.value));
}

std::optional<std::string> SelectionReader::textAtPointer() const {
    const std::optional<platform::Point> pointer = screens_.pointerLocation();
    const platform::ScreenLayout layout = screens_.layout();
    if (!pointer || layout.empty()) {
        return std::nullopt;
    }
    AXElement systemWide = AXElement::systemWide();
    systemWide.setMessagingTimeout(kHitTestTimeout);
    const platform::AXResult hit = ax_.elementAtPosition(systemWide, layout.toDisplay(*pointer));
    const AXElement* found = hit.get<AXElement>();
    if (!found) {
        return std::nullopt;
    }
    AXElement current = *found;
    for (int i = 0; i < kPointerElements; ++i) {
        current.setMessagingTimeout(kPointerElementTimeout);
        const Outcome outcome = readSelectedText(current);
        if (outcome.text && !outcome.text->empty()) {
            return outcome.text;
        }
        if (i + 1 == kPointerElements) {
            break;
        }
        const platform::AXResult parent = ax_.copyAttributeValue(current, ax::parent);
        const AXElement* next = parent.get<AXElement>();
        if (!next) {
            return std::nullopt;
        }
        current = *next;
    }
    return std::nullopt;
}

std::string SelectionReader::errorText(AXError code) {
    switch (code) {
    case AXError::success:
        return "成功";
    case AXError::failure:
        return "failure";
    case AXError::illegalArgument:
        return "illegalArgument";
    case AXError::invalidUIElement:
        return "invalidUIElement";
    case AXError::invalidUIElementObserver:
        return "invalidUIElementObserver";
    case AXError::cannotComplete:
        return "cannotComplete";
    case AXError::attributeUnsupported:
        return "attributeUnsupported（控件不暴露选区）";
    case AXError::actionUnsupported:
        return "actionUnsupported";
    case AXError::notificationUnsupported:
        return "notificationUnsupported";
    case AXError::notImplemented:
        return "notImplemented";
    case AXError::notificationAlreadyRegistered:
        return "notificationAlreadyRegistered";
    case AXError::notificationNotRegistered:
        return "notificationNotRegistered";
    case AXError::apiDisabled:
        return "apiDisabled（辅助功能未授权）";
    case AXError::noValue:
        return "noValue（无选区）";
    case AXError::parameterizedAttributeUnsupported:
        return "parameterizedAttributeUnsupported";
    case AXError::notEnoughPrecision:
        return "notEnoughPrecision";
    }
    return "unknown(" + std::to_string(platform::code(code)) + ")";
}

std::optional<std::string>
SelectionReader::compositionGuard(std::string_view s, const std::optional<std::string>& v,
                                  const std::optional<AXTextRange>& range) {
    const std::u16string t = utf16::fromUtf8(Utf8Text::trimWhiteSpace(s));
    if (t.empty()) {
        return std::nullopt;
    }
    const bool word = isWord(t);
    if (v && !v->empty()) {
        const std::size_t valueUnits = utf16::fromUtf8(*v).size();
        if (valueUnits <= 200 && s == *v) {
            return std::string(kWholeField);
        }
        if (word && endsWith(*v, s)) {
            if (!range) {
                return t.size() < 17 ? std::optional<std::string>(kShortWordAtEnd) : std::nullopt;
            }
            if (range->length >= 1 && range->length <= 32 && range->location >= 0) {
                const auto end = static_cast<std::uint64_t>(range->location) +
                                 static_cast<std::uint64_t>(range->length);
                return end >= valueUnits ? std::optional<std::string>(kCompositionAtEnd)
                                         : std::nullopt;
            }
        }
        return std::nullopt;
    }
    if (v) {
        return std::nullopt;
    }
    if (word && !range) {
        return t.size() < 17 ? std::optional<std::string>(kShortWordNoValue) : std::nullopt;
    }
    return std::nullopt;
}

bool SelectionToolDetector::isSelectionTool(std::string_view appId) {
    static const std::set<std::string, std::less<>> tools{"com.pilotmoon.popclip",
                                                          "com.pilotmoon.popclip-setapp"};
    return !appId.empty() && tools.contains(appId);
}

bool SelectionToolDetector::isSelectionToolRunning() const {
    for (const platform::RunningApplication& app : workspace_.runningApplications()) {
        if (isSelectionTool(app.appId)) {
            return true;
        }
    }
    return false;
}

} // namespace nerevo
