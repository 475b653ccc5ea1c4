#pragma once

#include "platform/Accessibility.h"
#include "platform/Geometry.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

#include <optional>
#include <string>
#include <string_view>

namespace nerevo {

// Stateless reads of another application's selection through the accessibility interface:
// the selected text by the first of three ways that works (the selected-text attribute, the
// selected range, the web views' text markers), refusing what looks like an input method's
// composition; where the selection is on screen; the text under the pointer; and error codes
// as short texts. Every call blocks for at most the messaging time-outs it sets, so callers run
// it on their background queues. Safe on any thread.
class SelectionReader {
public:
    struct Outcome {
        std::optional<std::string> text; // as read, not trimmed
        std::string reason;
        bool operator==(const Outcome&) const = default;
    };
    struct PlainText {
        std::optional<std::string> text;
        platform::AXError code = platform::AXError::failure;
    };
    struct FocusedElement {
        std::optional<platform::AXElement> element;
        platform::AXError code = platform::AXError::failure;
    };

    static constexpr std::string_view kSuccess = "成功";
    static constexpr std::string_view kRangeSuccess = "成功（Range 回退）";
    static constexpr std::string_view kTextMarkerSuccess = "成功（TextMarker 回退）";
    static constexpr std::string_view kEmptySelection =
        "AXSelectedText 返回空（无选区或控件不支持）";
    static constexpr std::string_view kWholeField = "整段字段内容（组字或全选）";
    static constexpr std::string_view kShortWordAtEnd = "输入框末尾的短字母数字（读不到选区范围）";
    static constexpr std::string_view kCompositionAtEnd = "字段末尾的字母数字组字串";
    static constexpr std::string_view kShortWordNoValue = "输入框里的短字母数字（读不到字段内容）";

    static constexpr std::string_view kMethodSelectedText = "AXSelectedText";
    static constexpr std::string_view kMethodRange = "AXSelectedTextRange + AXStringForRange";
    static constexpr std::string_view kMethodTextMarker = "AXSelectedTextMarkerRange（WebKit）";

    SelectionReader(platform::Accessibility& accessibility, const platform::Screens& screens)
        : ax_(accessibility)
        , screens_(screens) {}

    // The focused element of the application of this process, with the code of the read.
    FocusedElement focusedElement(int processId) const;
    std::optional<platform::AXElement> focusedElementOnly(int processId) const {
        return focusedElement(processId).element;
    }
    Outcome readSelectedText(const platform::AXElement& element) const;
    // Only the selected-text attribute: no fallback, no composition guard.
    PlainText plainSelectedText(const platform::AXElement& element) const;
    // How readSelectedText got its text; the reason when it got none.
    std::string methodLabel(const platform::AXElement& element) const;
    // The same for an outcome of readSelectedText already at hand.
    static std::string methodLabel(const Outcome& outcome);
    std::optional<std::string> compositionReason(const std::string& text,
                                                 const platform::AXElement& element) const;
    bool isTextInput(const platform::AXElement& element) const;
    // In global points; none when no rectangle with an area was found or there is no screen.
    std::optional<platform::Rect> selectionBounds(const platform::AXElement& element) const;
    // The selected text of the element under the pointer or of one of its three nearest
    // ancestors.
    std::optional<std::string> textAtPointer() const;

    static std::string errorText(platform::AXError code);
    // Why a selection s in a field of value v with the selected range looks like composition
    // rather than a selection; none when it does not.
    static std::optional<std::string>
    compositionGuard(std::string_view s, const std::optional<std::string>& v,
                     const std::optional<platform::AXTextRange>& range);

private:
    std::optional<platform::AXTextRange> selectedRange(const platform::AXElement& element) const;
    std::optional<std::string> fieldValue(const platform::AXElement& element) const;
    std::optional<Outcome> rangeFallback(const platform::AXElement& element) const;
    std::optional<Outcome> textMarkerFallback(const platform::AXElement& element) const;
    std::optional<Outcome> guarded(const std::string& text, const platform::AXElement& element,
                                   const std::optional<platform::AXTextRange>& range) const;

    platform::Accessibility& ax_;
    const platform::Screens& screens_;
};

// Tells whether a selection tool that copies every selection by itself is running.
class SelectionToolDetector {
public:
    explicit SelectionToolDetector(const platform::Workspace& workspace)
        : workspace_(workspace) {}
    bool isSelectionToolRunning() const;
    static bool isSelectionTool(std::string_view appId);

private:
    const platform::Workspace& workspace_;
};

} // namespace nerevo
