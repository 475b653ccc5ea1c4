#include "jump/JumpProbeInspection.h"

#include "core/Utf8Text.h"

#include <algorithm>
#include <cctype>

namespace nerevo::JumpProbe {

namespace {

using platform::AXElement;
using platform::AXElements;
namespace ax = platform::ax;

constexpr std::string_view kInputRoles[] = {"AXTextField", "AXComboBox", "AXSearchField",
                                            "AXTextArea"};
constexpr std::string_view kSearchRoles[] = {"AXTextField", "AXSearchField", "AXComboBox"};
constexpr std::string_view kListRoles[] = {"AXTable", "AXOutline", "AXList"};
constexpr std::string_view kGuardedRoles[] = {"AXTextField", "AXTextArea", "AXComboBox",
                                              "AXSearchField"};

constexpr std::string_view kSearchLabels[] = {"代码", "名称", "简称"};
constexpr std::string_view kTitleWordsLower[] = {"login", "sign in", "signin"};
constexpr std::string_view kTitleWords[] = {"登录", "登陆"};
constexpr std::string_view kSignInPhrases[] = {"交易密码", "登录密码", "登录方式", "请先登录",
                                               "请登录"};
constexpr std::string_view kSignInButtons[] = {"登录", "登陆", "login", "signin"};

// Depth limits, counted from 0 at the walk's first element.
constexpr int kSignInDepth = 6;
constexpr int kTextDepth = 6;
constexpr int kQuoteDepth = 7;
constexpr int kSearchFieldDepth = 6;
constexpr int kSignInBudget = 160;

template <std::size_t N>
bool isOneOf(std::string_view value, const std::string_view (&list)[N]) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

template <std::size_t N>
bool containsAny(std::string_view text, const std::string_view (&words)[N]) {
    return std::any_of(std::begin(words), std::end(words),
                       [&](std::string_view word) { return text.find(word) != text.npos; });
}

// ASCII letters lowered; the rest of the text (UTF-8) stays as it is.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool past(const Inspection& in, Deadline deadline) {
    return in.clock.monotonicNow() >= deadline;
}

platform::AXResult readAttribute(const Inspection& in, const AXElement& element,
                                 std::string_view attribute) {
    return in.reads ? in.reads->read(in.accessibility, element, attribute)
                    : in.accessibility.copyAttributeValue(element, attribute);
}

AXElements children(const Inspection& in, const AXElement& element) {
    const auto result = readAttribute(in, element, ax::children);
    const AXElements* list = result.get<AXElements>();
    return list ? *list : AXElements{};
}

// Calls visit with each child in order, with the element time-out, until the deadline passes
// or visit answers false.
template <typename Visit>
void forEachChild(const Inspection& in, const AXElement& element, Deadline deadline,
                  Visit&& visit) {
    if (past(in, deadline)) {
        return;
    }
    for (AXElement child : children(in, element)) {
        if (past(in, deadline)) {
            return;
        }
        child.setMessagingTimeout(kElementTimeout);
        if (!visit(child)) {
            return;
        }
    }
}

std::string labelOf(const Inspection& in, const AXElement& element) {
    return readText(in, element, ax::title).value_or("") + " " +
           readText(in, element, ax::description).value_or("");
}

struct SignInScan {
    const Inspection& in;
    Deadline deadline;
    int budget = kSignInBudget;
    bool passwordField = false;
    int inputs = 0;
    std::vector<std::string> buttonTitles{};
    std::vector<std::string> pageTexts{};

    void scan(const AXElement& element, int depth) {
        if (depth > kSignInDepth || budget <= 0 || past(in, deadline)) {
            return;
        }
        --budget;
        const std::string role = readText(in, element, ax::role).value_or("");
        const auto title = readText(in, element, ax::title);
        const auto value = readText(in, element, ax::value);
        const auto description = readText(in, element, ax::description);
        if (role == ax::secureTextFieldRole) {
            passwordField = true;
        }
        if (isOneOf(role, kInputRoles)) {
            ++inputs;
        }
        if (role == ax::buttonRole && title && !title->empty()) {
            buttonTitles.push_back(*title);
        }
        for (const auto* text : {&title, &value, &description}) {
            if (*text && !(*text)->empty()) {
                pageTexts.push_back(**text);
            }
        }
        if (depth == kSignInDepth || budget <= 0) {
            return; // nothing below would be looked at
        }
        forEachChild(in, element, deadline, [&](const AXElement& child) {
            scan(child, depth + 1);
            return budget > 0;
        });
    }
};

struct TextCollection {
    const Inspection& in;
    Deadline deadline;
    int budget;
    std::vector<std::string>& texts;
    bool stopped = false;

    void collect(const AXElement& element, int depth) {
        if (stopped || depth > kTextDepth || budget <= 0 || past(in, deadline)) {
            return;
        }
        --budget;
        const std::string role = readText(in, element, ax::role).value_or("");
        if (!isOneOf(role, kInputRoles)) {
            for (const std::string_view attribute : {ax::title, ax::value, ax::description}) {
                if (past(in, deadline)) {
                    stopped = true;
                    return;
                }
                if (auto text = readText(in, element, attribute); text && !text->empty()) {
                    texts.push_back(std::move(*text));
                }
            }
        }
        if (depth == kTextDepth || budget <= 0) {
            return;
        }
        forEachChild(in, element, deadline, [&](const AXElement& child) {
            collect(child, depth + 1);
            return !stopped && budget > 0;
        });
    }
};

bool isSearchField(const Inspection& in, const AXElement& element, std::string_view role) {
    return isOneOf(role, kSearchRoles) && containsAny(labelOf(in, element), kSearchLabels);
}

std::optional<std::string> quoteScreen(const Inspection& in, const AXElement& element, int depth,
                                       Deadline deadline) {
    if (depth > kQuoteDepth || past(in, deadline)) {
        return std::nullopt;
    }
    const std::string role = readText(in, element, ax::role).value_or("");
    if (isOneOf(role, kListRoles)) {
        return "table";
    }
    if (isSearchField(in, element, role)) {
        return "search";
    }
    std::optional<std::string> found;
    if (depth < kQuoteDepth) {
        forEachChild(in, element, deadline, [&](const AXElement& child) {
            found = quoteScreen(in, child, depth + 1, deadline);
            return !found;
        });
    }
    return found;
}

std::optional<AXElement> searchField(const Inspection& in, const AXElement& element, int depth,
                                     Deadline deadline) {
    if (depth > kSearchFieldDepth || past(in, deadline)) {
        return std::nullopt;
    }
    if (isSearchField(in, element, readText(in, element, ax::role).value_or(""))) {
        return element;
    }
    std::optional<AXElement> found;
    if (depth < kSearchFieldDepth) {
        forEachChild(in, element, deadline, [&](const AXElement& child) {
            found = searchField(in, child, depth + 1, deadline);
            return !found;
        });
    }
    return found;
}

} // namespace

platform::AXResult ReadCache::read(platform::Accessibility& accessibility, const AXElement& element,
                                   std::string_view attribute) {
    auto key = std::tuple(element.processId(), element.path(), std::string(attribute));
    if (const auto it = answers_.find(key); it != answers_.end()) {
        return it->second;
    }
    platform::AXResult result = accessibility.copyAttributeValue(element, attribute);
    if (result.code == platform::AXError::success || result.code == platform::AXError::noValue ||
        result.code == platform::AXError::attributeUnsupported) {
        answers_.emplace(std::move(key), result);
    }
    return result;
}

AXElement applicationElement(int processId) {
    AXElement application = AXElement::application(processId);
    application.setMessagingTimeout(kElementTimeout);
    return application;
}

std::optional<std::string> readText(const Inspection& in, const AXElement& element,
                                    std::string_view attribute) {
    const auto result = readAttribute(in, element, attribute);
    const std::string* text = result.get<std::string>();
    return text ? std::optional(*text) : std::nullopt;
}

std::string_view toRaw(Road road) {
    return road == Road::x11 ? "x11" : "atspi";
}

std::optional<MainWindow> findMainWindow(const Desktop& desktop, const Inspection& in,
                                         const Target& target, int processId) {
    if (const auto window = mainWindow(in, applicationElement(processId))) {
        MainWindow found;
        found.element = *window;
        found.title = readText(in, *window, ax::title);
        return found;
    }
    const std::vector<platform::AppWindow> windows =
        desktop.workspace.windowsOf(processId, target.bundleIdentifier);
    if (windows.empty()) {
        return std::nullopt;
    }
    const auto area = [](const platform::AppWindow& window) {
        return window.frame.width * window.frame.height;
    };
    const platform::AppWindow* largest = &windows.front();
    for (const platform::AppWindow& window : windows) {
        if (area(window) > area(*largest)) {
            largest = &window;
        }
    }
    MainWindow found;
    found.road = Road::x11;
    found.window = *largest;
    found.title = largest->title;
    for (const platform::AppWindow& window : windows) {
        found.windows.push_back(window.id);
    }
    return found;
}

std::optional<AXElement> mainWindow(const Inspection& in, const AXElement& application) {
    const auto result = readAttribute(in, application, ax::windows);
    const AXElements* windows = result.get<AXElements>();
    if (!windows || windows->empty()) {
        return std::nullopt;
    }
    std::optional<AXElement> best;
    double bestArea = 0;
    for (AXElement window : *windows) {
        window.setMessagingTimeout(kWindowTimeout);
        const auto size = readAttribute(in, window, ax::size);
        const platform::Size* value = size.get<platform::Size>();
        const double area = value ? value->width * value->height : 0;
        if (!best || area > bestArea) {
            best = window;
            bestArea = area;
        }
    }
    return best;
}

std::optional<AXElement> focusedElement(const Inspection& in, const AXElement& application) {
    const auto result = in.accessibility.copyAttributeValue(application, ax::focusedUIElement);
    const AXElement* focused = result.get<AXElement>();
    if (!focused) {
        return std::nullopt;
    }
    AXElement element = *focused;
    element.setMessagingTimeout(kWindowTimeout);
    return element;
}

std::optional<std::string> signInReasonOf(const SignInSigns& signs) {
    const std::string& title = signs.title;
    if (containsAny(lowerAscii(title), kTitleWordsLower) || containsAny(title, kTitleWords)) {
        return "窗口标题「" + outsideText(title) + "」";
    }
    if (signs.passwordField) {
        return "有密码输入框";
    }
    std::string page;
    for (const std::string& text : signs.pageTexts) {
        page += page.empty() ? text : " " + text;
    }
    for (const std::string_view phrase : kSignInPhrases) {
        if (page.find(phrase) != std::string::npos) {
            return "页面有「" + std::string(phrase) + "」";
        }
    }
    if (signs.inputs > 0) {
        for (const std::string& button : signs.buttonTitles) {
            if (isOneOf(lowerAscii(Utf8Text::withoutWhiteSpace(button)), kSignInButtons)) {
                return "页面有登录表单";
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> signInReason(const Inspection& in, const AXElement& window,
                                        Deadline deadline) {
    SignInScan scan{in, deadline};
    scan.scan(window, 0);
    return signInReasonOf({readText(in, window, ax::title).value_or(""), scan.passwordField,
                           scan.inputs, std::move(scan.buttonTitles), std::move(scan.pageTexts)});
}

void collectTexts(const Inspection& in, const AXElement& element, int budget, Deadline deadline,
                  std::vector<std::string>& texts) {
    TextCollection collection{in, deadline, budget, texts};
    collection.collect(element, 0);
}

std::optional<std::string> findQuoteScreen(const Inspection& in, const AXElement& element,
                                           Deadline deadline) {
    return quoteScreen(in, element, 0, deadline);
}

std::optional<AXElement> findSearchField(const Inspection& in, const AXElement& element,
                                         Deadline deadline) {
    return searchField(in, element, 0, deadline);
}

bool typingGuardBlocks(std::string_view role, std::string_view value, bool isTested) {
    if (!isOneOf(role, kGuardedRoles)) {
        return false;
    }
    return role == ax::textAreaRole || !isTested || !value.empty();
}

bool hasFullScreenWindow(const Desktop& desktop, const Target& target) {
    const auto processId = runningProcess(desktop, target);
    if (!processId) {
        return false;
    }
    const Inspection in = inspectionOf(desktop);
    const AXElement application = applicationElement(*processId);
    const auto state = in.accessibility.copyAttributeValue(application, ax::fullScreen);
    if (const bool* full = state.get<bool>(); full && *full) {
        return true;
    }
    std::vector<platform::Size> sizes;
    const auto result = in.accessibility.copyAttributeValue(application, ax::windows);
    if (const AXElements* windows = result.get<AXElements>(); windows && !windows->empty()) {
        for (AXElement window : *windows) {
            window.setMessagingTimeout(kWindowTimeout);
            const auto size = in.accessibility.copyAttributeValue(window, ax::size);
            if (const platform::Size* value = size.get<platform::Size>()) {
                sizes.push_back(*value);
            }
        }
    } else {
        for (const platform::AppWindow& window :
             desktop.workspace.windowsOf(*processId, target.bundleIdentifier)) {
            if (window.fullScreen) {
                return true;
            }
            sizes.push_back({window.frame.width, window.frame.height});
        }
    }
    const platform::ScreenLayout layout = desktop.screens.layout();
    platform::Size screen{-2, -2};
    if (const platform::Screen* primary = layout.primary()) {
        // Window sizes are in display pixels.
        const platform::Rect frame = layout.toDisplay(primary->frame);
        screen = {frame.width - 2, frame.height - 2};
    }
    return std::any_of(sizes.begin(), sizes.end(), [&](const platform::Size& size) {
        return size.width >= screen.width && size.height >= screen.height;
    });
}

} // namespace nerevo::JumpProbe
