#include "ui/base/UISpecTables.h"

namespace nerevo::UISpec {

namespace {

using C = Control;
using S = State;
using T = Token;

template <typename E, std::size_t N>
std::optional<E> fromRaw(const std::array<E, N>& all, std::string_view raw) {
    for (E value : all) {
        if (toRaw(value) == raw) {
            return value;
        }
    }
    return std::nullopt;
}

constexpr std::array<Token, 12> allTokens{T::fieldBorder,  T::hoverFill,      T::onAccent,
                                          T::paperAccent,  T::paperLine,      T::primary,
                                          T::primaryHover, T::primaryPressed, T::primarySoft,
                                          T::softFill,     T::textMuted,      T::textStrong};
constexpr std::array<InvariantID, 5> allInvariants{
    InvariantID::ISCROLLBIND, InvariantID::IRIGHTEDGESCALE, InvariantID::IFOCUSVISIBLE,
    InvariantID::IASYNCORIGIN, InvariantID::IESCCONSISTENT};

constexpr std::string_view notForLinks = "值链接没有选中、未选中或加载状态";
constexpr std::string_view restFromSelection = "静止外观取自选中或未选中";
constexpr std::string_view inkOnly = "只改文字色，下划线保持选中或未选中的颜色";
constexpr std::string_view mutedNotFaded = "用未选中的颜色，不是淡化的强调色";
constexpr std::string_view noLoading = "没有加载状态";
constexpr std::string_view notChoosable = "不是选择类控件";
constexpr std::string_view dotsNotFocusable = "圆点不可聚焦、不是无障碍元素，也从不停用";
constexpr std::string_view notThisNotFocusable = "按钮不可聚焦";
constexpr std::string_view badgeStatic = "角标不响应悬停、按下和焦点";
constexpr std::string_view rowLayer = "强调条 2 x s 宽，位于行首";
constexpr std::string_view sharedLayer = "键盘选中与焦点共用这一层，不另画焦点环";

// clang-format off
const std::array<StateRule, 72> kStateRules{{
    {.control = C::settingsHotkeyValue, .state = S::normal, .ink = T::paperAccent, .underline = T::paperAccent},
    {.control = C::settingsHotkeyValue, .state = S::hover, .ink = T::primaryHover, .underline = T::paperAccent},
    {.control = C::settingsHotkeyValue, .state = S::pressed, .ink = T::primaryPressed, .underline = T::paperAccent},
    {.control = C::settingsHotkeyValue, .state = S::focus, .ring = T::paperAccent},
    {.control = C::settingsHotkeyValue, .state = S::disabled, .ink = T::textMuted, .underline = T::textMuted, .alpha = 1.0, .note = mutedNotFaded},
    {.control = C::settingsHotkeyValue, .state = S::selected, .naReason = notForLinks},
    {.control = C::settingsHotkeyValue, .state = S::unselected, .naReason = notForLinks},
    {.control = C::settingsHotkeyValue, .state = S::loading, .naReason = notForLinks},

    {.control = C::settingsToggle, .state = S::normal, .naReason = restFromSelection},
    {.control = C::settingsToggle, .state = S::hover, .ink = T::primaryHover, .note = inkOnly},
    {.control = C::settingsToggle, .state = S::pressed, .ink = T::primaryPressed, .note = inkOnly},
    {.control = C::settingsToggle, .state = S::focus, .ring = T::paperAccent},
    {.control = C::settingsToggle, .state = S::disabled, .ink = T::textMuted, .underline = T::textMuted, .alpha = 1.0},
    {.control = C::settingsToggle, .state = S::selected, .ink = T::paperAccent, .underline = T::paperAccent},
    {.control = C::settingsToggle, .state = S::unselected, .ink = T::textMuted, .underline = T::textMuted},
    {.control = C::settingsToggle, .state = S::loading, .naReason = noLoading},

    {.control = C::settingsChoice, .state = S::normal, .naReason = restFromSelection},
    {.control = C::settingsChoice, .state = S::hover, .ink = T::primaryHover, .note = inkOnly},
    {.control = C::settingsChoice, .state = S::pressed, .ink = T::primaryPressed, .note = inkOnly},
    {.control = C::settingsChoice, .state = S::focus, .ring = T::paperAccent},
    {.control = C::settingsChoice, .state = S::disabled, .ink = T::textMuted, .underline = T::textMuted, .alpha = 1.0},
    {.control = C::settingsChoice, .state = S::selected, .ink = T::paperAccent, .underline = T::paperAccent},
    {.control = C::settingsChoice, .state = S::unselected, .ink = T::textMuted, .underline = T::textMuted},
    {.control = C::settingsChoice, .state = S::loading, .naReason = noLoading},

    {.control = C::settingsSlider, .state = S::normal, .ink = T::paperAccent, .surface = T::fieldBorder, .note = "填充段和滑块用 ink，轨道用 surface"},
    {.control = C::settingsSlider, .state = S::hover, .ink = T::primaryHover, .surface = T::fieldBorder},
    {.control = C::settingsSlider, .state = S::pressed, .ink = T::primaryHover, .surface = T::fieldBorder, .note = "拖动中"},
    {.control = C::settingsSlider, .state = S::focus, .ink = T::paperAccent, .surface = T::fieldBorder, .ring = T::paperAccent},
    {.control = C::settingsSlider, .state = S::disabled, .ink = T::textMuted, .surface = T::fieldBorder, .alpha = 1.0},
    {.control = C::settingsSlider, .state = S::selected, .naReason = notChoosable},
    {.control = C::settingsSlider, .state = S::unselected, .naReason = notChoosable},
    {.control = C::settingsSlider, .state = S::loading, .naReason = noLoading},

    {.control = C::settingsScaleDots, .state = S::normal, .ink = T::paperLine, .note = "圆环"},
    {.control = C::settingsScaleDots, .state = S::hover, .ink = T::textMuted, .surface = T::hoverFill, .note = "16 x s 的背景；未选中的圆环提到 textMuted"},
    {.control = C::settingsScaleDots, .state = S::pressed, .undefinedReason = dotsNotFocusable},
    {.control = C::settingsScaleDots, .state = S::focus, .undefinedReason = dotsNotFocusable},
    {.control = C::settingsScaleDots, .state = S::disabled, .undefinedReason = dotsNotFocusable},
    {.control = C::settingsScaleDots, .state = S::selected, .ink = T::paperAccent, .note = "实心圆点"},
    {.control = C::settingsScaleDots, .state = S::unselected, .ink = T::paperLine, .note = "圆环"},
    {.control = C::settingsScaleDots, .state = S::loading, .naReason = noLoading},

    {.control = C::settingsPrimaryButton, .state = S::normal, .ink = T::onAccent, .surface = T::primary},
    {.control = C::settingsPrimaryButton, .state = S::hover, .ink = T::onAccent, .surface = T::primaryHover},
    {.control = C::settingsPrimaryButton, .state = S::pressed, .ink = T::onAccent, .surface = T::primaryPressed},
    {.control = C::settingsPrimaryButton, .state = S::focus, .ring = T::paperAccent, .note = "画在按钮边缘外 3 x s"},
    {.control = C::settingsPrimaryButton, .state = S::disabled, .ink = T::textMuted, .surface = T::softFill, .alpha = 1.0},
    {.control = C::settingsPrimaryButton, .state = S::selected, .naReason = notChoosable},
    {.control = C::settingsPrimaryButton, .state = S::unselected, .naReason = notChoosable},
    {.control = C::settingsPrimaryButton, .state = S::loading, .naReason = noLoading},

    {.control = C::resultRow, .state = S::normal, .ink = T::textStrong, .surface = T::primarySoft, .alpha = 1.0},
    {.control = C::resultRow, .state = S::hover, .ink = T::textStrong, .surface = T::hoverFill, .accent = T::primary, .note = rowLayer},
    {.control = C::resultRow, .state = S::pressed, .ink = T::textStrong, .surface = T::hoverFill, .accent = T::primary, .alpha = ResultRow::pressedAlpha, .note = "悬停外观，整行短暂（0.08 s）变淡"},
    {.control = C::resultRow, .state = S::focus, .ink = T::textStrong, .surface = T::hoverFill, .accent = T::primary, .note = sharedLayer},
    {.control = C::resultRow, .state = S::disabled, .ink = T::textMuted, .surface = T::softFill, .alpha = 1.0, .note = "无悬停层、强调条和按下变淡；键盘选中仍显示选中层（I-FOCUS-VISIBLE）"},
    {.control = C::resultRow, .state = S::selected, .ink = T::textStrong, .surface = T::hoverFill, .accent = T::primary, .note = sharedLayer},
    {.control = C::resultRow, .state = S::unselected, .ink = T::textStrong, .surface = T::primarySoft},
    {.control = C::resultRow, .state = S::loading, .naReason = "进度显示在卡片底栏"},

    {.control = C::resultNotThis, .state = S::normal, .ink = T::textMuted, .alpha = ResultRow::notThisIdleAlphaLight, .alphaDark = ResultRow::notThisIdleAlphaDark},
    {.control = C::resultNotThis, .state = S::hover, .ink = T::primaryHover, .alpha = 1.0},
    {.control = C::resultNotThis, .state = S::pressed, .undefinedReason = notThisNotFocusable},
    {.control = C::resultNotThis, .state = S::focus, .undefinedReason = notThisNotFocusable},
    {.control = C::resultNotThis, .state = S::disabled, .ink = T::textMuted, .alpha = ResultRow::notThisIdleAlphaLight, .alphaDark = ResultRow::notThisIdleAlphaDark, .note = "保持静止外观；与所在行同时启用"},
    {.control = C::resultNotThis, .state = S::selected, .naReason = notChoosable},
    {.control = C::resultNotThis, .state = S::unselected, .naReason = notChoosable},
    {.control = C::resultNotThis, .state = S::loading, .naReason = noLoading},

    {.control = C::resultNumberBadge, .state = S::normal, .ink = T::textMuted, .surface = T::primarySoft},
    {.control = C::resultNumberBadge, .state = S::hover, .naReason = badgeStatic},
    {.control = C::resultNumberBadge, .state = S::pressed, .naReason = badgeStatic},
    {.control = C::resultNumberBadge, .state = S::focus, .naReason = badgeStatic},
    {.control = C::resultNumberBadge, .state = S::disabled, .ink = T::textMuted, .surface = T::primarySoft, .alpha = ResultRow::badgeInactiveAlpha, .note = "不在最前的固定卡片的角标"},
    {.control = C::resultNumberBadge, .state = S::selected, .naReason = notChoosable},
    {.control = C::resultNumberBadge, .state = S::unselected, .naReason = notChoosable},
    {.control = C::resultNumberBadge, .state = S::loading, .naReason = noLoading},
}};

constexpr RowField kValueOnlyFields[] = {
    {1, "label", "行名", "intrinsic", "second", "尾部截断"},
    {2, "help", "行尾 ?", "16s", "never", ""},
    {3, "leader", "点线", "flex", "first", "可缩到零宽，但不伸入值栈"},
    {4, "valueStack", "滑条 + 读数 / 选项组 / 值链接", "intrinsic", "never", "值从不截断，值栈不缩到零宽"},
};

constexpr RowField kValuePlusToggleFields[] = {
    {1, "label", "行名", "intrinsic", "second", "尾部截断"},
    {2, "help", "行尾 ?", "16s", "never", ""},
    {3, "leader", "点线", "flex", "first", "可缩到零宽，但不伸入值栈"},
    {4, "valueStack", "值", "intrinsic", "never", "让出 34 x s 的开关列；值从不截断"},
    {5, "toggleColumn", "开 / 关", "34s", "never", "22 x s 可视框加 12 x s 间距；总在最后，文字右缘与正文右缘对齐"},
};

constexpr RowField kResultRowFields[] = {
    {1, "numberBadge", "数字角标", "18s×16s", "never", "距行首 6 x s；滚动模式下可视区外的角标不显示，但保留列宽"},
    {2, "name", "名称", "flex", "first-truncate", "独占第一行，空间不足时最先截断"},
    {3, "detail", "代码 + 申购 / 上市", "intrinsic", "second-truncate", "第二行从名称前缘起，先截代码再截角标"},
    {4, "badge", "品类 / ETF / 港股通 / 匹配方式", "intrinsic", "never", "在代码后 6 x s"},
    {5, "notThis", "⊘ 不是这只", "20s", "never", "在角标后 12 x s，行尾留 6 x s（滚动模式 18 x s）"},
};

constexpr RowField kResultFooterFields[] = {
    {1, "footerText", "跳转提示 / 错误 / 不可跳转原因", "flex", "first-truncate", "单行；错误用 danger，其余用 textSecondary"},
};
// clang-format on

constexpr RowSpec kRowSpecs[] = {
    {"settings.row.valueOnly", "settings", kValueOnlyFields, "aligned"},
    {"settings.row.valuePlusToggle", "settings", kValuePlusToggleFields, "aligned"},
    {"result.row", "result-card", kResultRowFields, "aligned"},
    {"result.footer", "result-card", kResultFooterFields, "aligned"},
};

} // namespace

std::string_view toRaw(State state) {
    switch (state) {
    case S::normal:
        return "normal";
    case S::hover:
        return "hover";
    case S::pressed:
        return "pressed";
    case S::focus:
        return "focus";
    case S::disabled:
        return "disabled";
    case S::selected:
        return "selected";
    case S::unselected:
        return "unselected";
    case S::loading:
        return "loading";
    }
    return {};
}

std::string_view toRaw(Token token) {
    switch (token) {
    case T::fieldBorder:
        return "fieldBorder";
    case T::hoverFill:
        return "hoverFill";
    case T::onAccent:
        return "onAccent";
    case T::paperAccent:
        return "paperAccent";
    case T::paperLine:
        return "paperLine";
    case T::primary:
        return "primary";
    case T::primaryHover:
        return "primaryHover";
    case T::primaryPressed:
        return "primaryPressed";
    case T::primarySoft:
        return "primarySoft";
    case T::softFill:
        return "softFill";
    case T::textMuted:
        return "textMuted";
    case T::textStrong:
        return "textStrong";
    }
    return {};
}

std::string_view toRaw(Control control) {
    switch (control) {
    case C::settingsHotkeyValue:
        return "settings.hotkey.value";
    case C::settingsToggle:
        return "settings.toggle";
    case C::settingsChoice:
        return "settings.choice";
    case C::settingsSlider:
        return "settings.slider";
    case C::settingsScaleDots:
        return "settings.scaleDots";
    case C::settingsPrimaryButton:
        return "settings.primaryButton";
    case C::resultRow:
        return "result.row";
    case C::resultNotThis:
        return "result.notThis";
    case C::resultNumberBadge:
        return "result.numberBadge";
    }
    return {};
}

std::string_view toRaw(InvariantID id) {
    switch (id) {
    case InvariantID::ISCROLLBIND:
        return "I-SCROLL-BIND";
    case InvariantID::IRIGHTEDGESCALE:
        return "I-RIGHT-EDGE-SCALE";
    case InvariantID::IFOCUSVISIBLE:
        return "I-FOCUS-VISIBLE";
    case InvariantID::IASYNCORIGIN:
        return "I-ASYNC-ORIGIN";
    case InvariantID::IESCCONSISTENT:
        return "I-ESC-CONSISTENT";
    }
    return {};
}

std::optional<State> stateFromRaw(std::string_view raw) {
    return fromRaw(allStates, raw);
}
std::optional<Token> tokenFromRaw(std::string_view raw) {
    return fromRaw(allTokens, raw);
}
std::optional<Control> controlFromRaw(std::string_view raw) {
    return fromRaw(allControls, raw);
}
std::optional<InvariantID> invariantFromRaw(std::string_view raw) {
    return fromRaw(allInvariants, raw);
}

std::span<const StateRule> stateRules() {
    return kStateRules;
}

const StateRule* stateRule(Control control, State state) {
    for (const StateRule& rule : kStateRules) {
        if (rule.control == control && rule.state == state) {
            return &rule;
        }
    }
    return nullptr;
}

std::vector<const StateRule*> undefinedStateRules() {
    std::vector<const StateRule*> rules;
    for (const StateRule& rule : kStateRules) {
        if (rule.undefinedReason) {
            rules.push_back(&rule);
        }
    }
    return rules;
}

std::span<const RowSpec> rowSpecs() {
    return kRowSpecs;
}

} // namespace nerevo::UISpec
