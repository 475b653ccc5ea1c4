// A window whose text no other program can read: it draws its text, offers no selection
// (never PRIMARY) and nothing to the accessibility bus, and copies the whole text to CLIPBOARD
// on Ctrl+C, as some chat programs do. Once its window is mapped it prints, one per line on
// stdout:
//   window <X window id>
//   ready
// and then "copied" for each Ctrl+C it took. It ends on "quit" or at the end of its stdin.
//
//   nerevo_test_blindapp [--text T] [--class C] [--title T] [--at X,Y]

#include "support/SelectionAnswer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), 0);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    std::string text = "blind 600519 贵州茅台";
    std::string windowClass = "nerevo-blind";
    std::string title = "Nerevo blind window";
    int x = 60, y = 360;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--text") {
            text = argv[i + 1];
        } else if (option == "--class") {
            windowClass = argv[i + 1];
        } else if (option == "--title") {
            title = argv[i + 1];
        } else if (option == "--at") {
            std::sscanf(argv[i + 1], "%d,%d", &x, &y);
        }
    }

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    const xcb_atom_t clipboard = atom(c, "CLIPBOARD");
    const xcb_atom_t targets = atom(c, "TARGETS");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");

    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {
        screen->white_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                                 XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t(x),
                      std::int16_t(y), 420, 120, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const std::string classes = windowClass + '\0' + windowClass + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        std::uint32_t(classes.size()), classes.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_NAME"), utf8, 8,
                        std::uint32_t(title.size()), title.data());
    const std::uint32_t pid = std::uint32_t(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &pid);

    // The core font draws Latin-1 only: other characters show as "?".
    const xcb_font_t font = xcb_generate_id(c);
    xcb_open_font(c, font, 5, "fixed");
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t gcValues[] = {screen->black_pixel, screen->white_pixel, font};
    xcb_create_gc(c, gc, window, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_FONT, gcValues);
    std::string drawn;
    for (unsigned char ch : text) {
        if (ch < 0x80) {
            drawn += char(ch);
        } else if ((ch & 0xC0) != 0x80) {
            drawn += '?';
        }
    }
    xcb_map_window(c, window);
    xcb_flush(c);

    bool announced = false;
    bool running = true;
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    std::string input;
    while (running && !xcb_connection_has_error(c)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            switch (event->response_type & 0x7f) {
            case XCB_MAP_NOTIFY:
                if (!announced) {
                    say("window " + std::to_string(window));
                    say("ready");
                    announced = true;
                }
                break;
            case XCB_EXPOSE:
                xcb_image_text_8(c, std::uint8_t(drawn.size()), window, gc, 20, 60, drawn.c_str());
                break;
            case XCB_KEY_PRESS: {
                const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
                const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols, key->detail, 0);
                if ((keysym == XK_c || keysym == XK_C) && (key->state & XCB_MOD_MASK_CONTROL)) {
                    xcb_set_selection_owner(c, window, clipboard, key->time);
                    say("copied");
                }
                break;
            }
            case XCB_SELECTION_REQUEST: {
                const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
                if (request->selection == clipboard) {
                    nerevo::test::answerWithText(c, *request, targets, utf8, text);
                }
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
        xcb_flush(c);
        if (::poll(fds, 2, -1) < 0) {
            break;
        }
        if (fds[1].revents) {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                running = false; // the test is gone
            } else {
                input.append(buffer, std::size_t(n));
                running = input.find("quit") == std::string::npos;
            }
        }
    }
    xcb_key_symbols_free(symbols);
    xcb_disconnect(c);
    return 0;
}
