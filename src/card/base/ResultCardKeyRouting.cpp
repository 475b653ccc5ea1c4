#include "card/base/ResultCardKeyRouting.h"

#include "card/base/RemoteShortcut.h"
#include "card/base/ResultCardNavigation.h"
#include "ui/base/PaperKeys.h"

#include <array>

namespace nerevo::ResultCardKeyRouting {

namespace {

namespace K = PaperKey;

constexpr std::array<std::uint32_t, 13> kCardKeys{
    K::returnKey, K::keypadEnter, K::deleteKey, K::forwardDelete, K::escape,    K::home,   K::end,
    K::pageUp,    K::pageDown,    K::leftArrow, K::rightArrow,    K::downArrow, K::upArrow};

bool isConfirm(std::uint16_t keyCode) {
    return keyCode == K::returnKey || keyCode == K::keypadEnter;
}

std::optional<int> asciiDigit(const std::optional<std::string>& characters) {
    if (!characters || characters->size() != 1 || (*characters)[0] < '0' ||
        (*characters)[0] > '9') {
        return std::nullopt;
    }
    return (*characters)[0] - '0';
}

Decision card(Action action, int row = 0) {
    return {action, std::nullopt, row, true};
}

} // namespace

Owner owner(std::uint16_t keyCode, bool command, bool control, bool option, bool shift,
            const std::optional<std::string>& characters) {
    if (command || control || option || shift) {
        return Owner::sourceApp;
    }
    for (std::uint32_t code : kCardKeys) {
        if (keyCode == code) {
            return Owner::card;
        }
    }
    return asciiDigit(characters) ? Owner::card : Owner::sourceApp;
}

Decision decide(const KeyPress& key, const CardState& state) {
    if (key.isSynthetic) {
        return {Action::swallow};
    }
    const bool anyModifier = key.command || key.control || key.option || key.shift;
    if (key.keyCode == K::escape && !anyModifier) {
        return {Action::dismiss};
    }
    if (!state.keyboardNav || !state.hasCard) {
        return {Action::pass};
    }
    if (state.isAsking) {
        if (key.keyCode == K::tab) {
            return {Action::toggleAskFocus};
        }
        if (isConfirm(key.keyCode)) {
            return {key.option ? Action::askSend : Action::askFocused};
        }
    }
    if (const auto remote =
            RemoteShortcut::action(key.keyCode, key.option, key.shift, key.command, key.control)) {
        return {Action::sendToPeer, remote};
    }
    if (owner(key.keyCode, key.command, key.control, key.option, key.shift, key.characters) ==
        Owner::sourceApp) {
        return {Action::forwardToSource};
    }
    switch (key.keyCode) {
    case K::returnKey:
    case K::keypadEnter:
        return card(Action::pickSelected);
    case K::deleteKey:
    case K::forwardDelete:
        return card(Action::markNotThis);
    case K::home:
        return card(Action::selectFirst);
    case K::end:
        return card(Action::selectLast);
    case K::pageUp:
        return card(state.isScrollMode ? Action::scrollPageUp : Action::previousPage);
    case K::pageDown:
        return card(state.isScrollMode ? Action::scrollPageDown : Action::nextPage);
    case K::leftArrow:
        return card(state.isScrollMode ? Action::swallow : Action::previousPage);
    case K::rightArrow:
        return card(state.isScrollMode ? Action::swallow : Action::nextPage);
    case K::upArrow:
        return card(Action::moveUp);
    case K::downArrow:
        return card(Action::moveDown);
    default:
        break;
    }
    if (const auto digit = asciiDigit(key.characters)) {
        if (const auto row = ResultCardNavigation::rowNumber(*digit)) {
            return card(Action::pickRow, *row);
        }
    }
    return {Action::pass};
}

} // namespace nerevo::ResultCardKeyRouting
