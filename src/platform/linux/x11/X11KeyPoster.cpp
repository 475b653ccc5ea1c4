#include "platform/linux/VirtualKeys.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11Input.h"

#include <cstdlib>
#include <utility>

#include <X11/keysym.h>
#include <xcb/xtest.h>

namespace nerevo::platform::x11 {

namespace {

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
        if (!connection_ || !hasXTest_ || connection_->failed()) {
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
        for (const auto& [code, down] : strokes) {
            journal_->record(code, down, event.sourceUserData);
            xcb_test_fake_input(connection_->get(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code,
                                XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        xcb_flush(connection_->get());
        return !connection_->failed();
    }

private:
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
