#include "platform/linux/VirtualKeys.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11Input.h"

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>
#include <utility>

#include <X11/keysym.h>
#include <xcb/xtest.h>

namespace nerevo::platform::x11 {

namespace {

using namespace std::chrono_literals;

// How long a character's spare key keeps its keysym after the release: the client reads the
// new map only when it handles the change, which it does before the key, but in its own time.
constexpr auto kSpareKeyHold = 100ms;

// The keysym that types the character: Latin-1 is its own, the rest of Unicode is offset.
std::optional<xcb_keysym_t> keysymForCharacter(char32_t c) {
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) {
        return xcb_keysym_t(c);
    }
    if (c > 0xff && c <= 0x10ffff && !(c >= 0xd800 && c <= 0xdfff)) {
        return xcb_keysym_t(0x01000000 | c);
    }
    return std::nullopt;
}

// The keyboard map as the display has it this moment.
struct KeyboardMap {
    xcb_keycode_t first = 0;
    int perKeycode = 0;
    std::vector<xcb_keysym_t> keysyms;

    int keycodes() const { return perKeycode ? int(keysyms.size()) / perKeycode : 0; }
    xcb_keysym_t at(int index, int column) const {
        return keysyms[std::size_t(index * perKeycode + column)];
    }
    // The key that carries the keysym on the first (plain) or the second (Shift) level.
    std::optional<std::pair<xcb_keycode_t, int>> find(xcb_keysym_t keysym) const {
        for (int level = 0; level < std::min(perKeycode, 2); ++level) {
            for (int i = 0; i < keycodes(); ++i) {
                if (at(i, level) == keysym) {
                    return std::pair{xcb_keycode_t(first + i), level};
                }
            }
        }
        return std::nullopt;
    }
    // The highest key with no keysym at all.
    std::optional<xcb_keycode_t> spare() const {
        for (int i = keycodes() - 1; i >= 0; --i) {
            bool empty = true;
            for (int column = 0; column < perKeycode && empty; ++column) {
                empty = at(i, column) == XCB_NO_SYMBOL;
            }
            if (empty) {
                return xcb_keycode_t(first + i);
            }
        }
        return std::nullopt;
    }
};

class X11KeyPoster final : public KeyPoster {
public:
    explicit X11KeyPoster(std::shared_ptr<PostedKeyJournal> journal)
        : journal_(std::move(journal))
        , connection_(X11Connection::open()) {
        if (connection_) {
            const xcb_query_extension_reply_t* xtest =
                xcb_get_extension_data(connection_->get(), &xcb_test_id);
            hasXTest_ = xtest && xtest->present;
        }
    }

    bool post(const KeyEvent& event) override {
        if (!usable()) {
            return false;
        }
        readPendingEvents();
        std::vector<std::pair<xcb_keycode_t, bool>> strokes;
        std::vector<xcb_keycode_t> modifierKeys;
        static constexpr std::pair<std::uint32_t, xcb_keysym_t> kModifierKeys[] = {
            {HotkeyModifier::control, XK_Control_L},
            {HotkeyModifier::option, XK_Alt_L},
            {HotkeyModifier::shift, XK_Shift_L},
            {HotkeyModifier::command, XK_Super_L}};
        for (const auto& [bit, keysym] : kModifierKeys) {
            if (event.modifiers & bit) {
                const auto code = keycodeFor(keysym);
                if (!code) {
                    return false;
                }
                modifierKeys.push_back(*code);
            }
        }
        const auto keysym = keysymForVirtualKey(event.keyCode);
        const auto key = keysym ? keycodeFor(*keysym) : std::nullopt;
        if (!key) {
            return false;
        }
        if (event.keyDown) {
            for (xcb_keycode_t code : modifierKeys) {
                strokes.emplace_back(code, true);
            }
            strokes.emplace_back(*key, true);
        } else {
            strokes.emplace_back(*key, false);
            for (auto it = modifierKeys.rbegin(); it != modifierKeys.rend(); ++it) {
                strokes.emplace_back(*it, false);
            }
        }
        return send(strokes, event.sourceUserData);
    }

    bool postCharacter(char32_t character, std::uint64_t sourceUserData) override {
        const auto keysym = keysymForCharacter(character);
        if (!usable() || !keysym) {
            return false;
        }
        readPendingEvents();
        const auto map = readKeyboardMap();
        if (!map) {
            return false;
        }
        if (const auto key = map->find(*keysym)) {
            const auto [code, level] = *key;
            if (level == 0) {
                return send({{code, true}, {code, false}}, sourceUserData);
            }
            const auto shift = map->find(XK_Shift_L);
            if (shift && shift->second == 0) {
                return send(
                    {{shift->first, true}, {code, true}, {code, false}, {shift->first, false}},
                    sourceUserData);
            }
        }
        return postOnSpareKey(*map, *keysym, sourceUserData);
    }

    bool releaseHeldModifiers(std::uint64_t sourceUserData) override {
        if (!usable()) {
            return false;
        }
        readPendingEvents();
        xcb_connection_t* c = connection_->get();
        const auto keymapCookie = xcb_query_keymap(c);
        const auto modifiersCookie = xcb_get_modifier_mapping(c);
        auto* keymap = xcb_query_keymap_reply(c, keymapCookie, nullptr);
        auto* modifiers = xcb_get_modifier_mapping_reply(c, modifiersCookie, nullptr);
        std::vector<std::pair<xcb_keycode_t, bool>> releases;
        if (keymap && modifiers) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers);
            const int count = xcb_get_modifier_mapping_keycodes_length(modifiers);
            std::set<xcb_keycode_t> seen;
            for (int i = 0; i < count; ++i) {
                const xcb_keycode_t code = codes[i];
                const bool down = (keymap->keys[code / 8] >> (code % 8)) & 1;
                if (code != 0 && down && seen.insert(code).second) {
                    releases.emplace_back(code, false);
                }
            }
        }
        const bool asked = keymap && modifiers;
        std::free(keymap);
        std::free(modifiers);
        return asked && send(releases, sourceUserData);
    }

private:
    bool usable() const { return connection_ && hasXTest_ && !connection_->failed(); }

    // Notes each stroke in the journal, then hands it to XTest.
    bool send(const std::vector<std::pair<xcb_keycode_t, bool>>& strokes,
              std::uint64_t sourceUserData) {
        for (const auto& [code, down] : strokes) {
            journal_->record(code, down, sourceUserData);
            xcb_test_fake_input(connection_->get(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code,
                                XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        // A round trip: once this returns the server has delivered the keys, so a focus check
        // made next sees where they went, not where they are still going.
        xcb_connection_t* c = connection_->get();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        return !connection_->failed();
    }

    std::optional<KeyboardMap> readKeyboardMap() {
        xcb_connection_t* c = connection_->get();
        const xcb_setup_t* setup = xcb_get_setup(c);
        auto* reply = xcb_get_keyboard_mapping_reply(
            c,
            xcb_get_keyboard_mapping(c, setup->min_keycode,
                                     std::uint8_t(setup->max_keycode - setup->min_keycode + 1)),
            nullptr);
        if (!reply) {
            return std::nullopt;
        }
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
        KeyboardMap map{setup->min_keycode,
                        reply->keysyms_per_keycode,
                        {keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(reply)}};
        std::free(reply);
        return map;
    }

    // Gives a key without keysyms the character on every level, types it, and takes it away
    // again once the client has had time to read the map.
    bool postOnSpareKey(const KeyboardMap& map, xcb_keysym_t keysym, std::uint64_t sourceUserData) {
        const auto spare = map.spare();
        if (!spare || map.perKeycode <= 0) {
            return false;
        }
        xcb_connection_t* c = connection_->get();
        std::vector<xcb_keysym_t> keysyms(std::size_t(map.perKeycode), XCB_NO_SYMBOL);
        keysyms[0] = keysym;
        if (map.perKeycode > 1) {
            keysyms[1] = keysym;
        }
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_change_keyboard_mapping_checked(
                                     c, 1, *spare, std::uint8_t(map.perKeycode), keysyms.data()));
        if (error) {
            std::free(error);
            return false;
        }
        const bool sent = send({{*spare, true}, {*spare, false}}, sourceUserData);
        std::this_thread::sleep_for(kSpareKeyHold);
        std::fill(keysyms.begin(), keysyms.end(), XCB_NO_SYMBOL);
        xcb_change_keyboard_mapping(c, 1, *spare, std::uint8_t(map.perKeycode), keysyms.data());
        xcb_flush(c);
        return sent;
    }

    // Nothing is selected on this connection, but the display announces keyboard map changes
    // to every client; errors are dropped.
    void readPendingEvents() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(connection_->get())) {
            if ((e->response_type & 0x7f) == XCB_MAPPING_NOTIFY) {
                connection_->refreshKeyboardMap(reinterpret_cast<xcb_mapping_notify_event_t*>(e));
            }
            std::free(e);
        }
    }

    std::optional<xcb_keycode_t> keycodeFor(xcb_keysym_t keysym) const {
        const auto codes = connection_->keycodesFor(keysym);
        if (codes.empty()) {
            return std::nullopt;
        }
        return codes.front();
    }

    std::shared_ptr<PostedKeyJournal> journal_;
    std::unique_ptr<X11Connection> connection_;
    bool hasXTest_ = false;
};

} // namespace

std::unique_ptr<KeyPoster> createKeyPoster(std::shared_ptr<PostedKeyJournal> journal) {
    return std::make_unique<X11KeyPoster>(std::move(journal));
}

} // namespace nerevo::platform::x11
