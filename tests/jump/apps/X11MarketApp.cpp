// A market application for the jump tests that only X11 knows of: a plain Xlib window drawn with
// Xft, on no accessibility bus, as a program under Wine or with a toolkit of its own would be.
// Its page shows an input line "代码" with what was typed, a header and a few index quotes.
// Digits and letters typed go into the input line; Return enters them: for a code it knows the
// header becomes the security's name and code and the input line is cleared, for any other the
// typed text stays in the input line. Each key press ("key 6", "key Return") and each Return
// ("return text=600519") goes to the key log. Once its window is mapped and drawn it prints
// "window <X window id>" and "ready" on stdout; it ends on "quit" or at the end of its stdin
// when started with --stdin, else when its window is closed or it is signalled. --rows fills the
// page below with up to that many rows of a quote table, as a full quote page has them.
//
//   nerevo_x11_market [--title T] [--class C] [--keylog FILE] [--size WxH] [--rows N] [--stdin]

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

namespace {

const std::map<std::string, std::string> kKnown = {
    {"600519", "贵州茅台"}, {"000001", "平安银行"}, {"00700", "腾讯控股"}, {"300750", "宁德时代"}};

const char* const kQuotes[] = {"上证指数  3052.18  +0.52%", "深证成指  9876.54  -0.13%",
                               "创业板指  1890.33  +1.02%"};

const char* const kTable[] = {
    "600036  招商银行    35.12   +0.35%   12.6亿", "601398  工商银行     5.02   -0.20%    8.1亿",
    "000858  五粮液     142.60   +1.18%   21.4亿", "600900  长江电力    28.33   +0.07%    9.7亿",
    "601012  隆基绿能    18.45   -2.11%   15.2亿", "000333  美的集团    68.90   +0.61%   11.0亿",
    "600276  恒瑞医药    45.77   -0.48%    7.9亿", "002594  比亚迪     245.10   +2.36%   30.5亿",
    "601888  中国中免    70.25   -1.02%    6.3亿", "000651  格力电器    39.86   +0.15%    5.8亿",
    "600030  中信证券    21.04   +0.96%   14.7亿", "601166  兴业银行    17.38   -0.11%    4.4亿",
    "000568  泸州老窖   170.40   +0.88%    9.2亿", "600309  万华化学    82.19   -0.73%    6.6亿",
};

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class KeyLog {
public:
    explicit KeyLog(const std::string& path)
        : file_(path.empty() ? nullptr : std::fopen(path.c_str(), "a")) {}
    ~KeyLog() {
        if (file_) {
            std::fclose(file_);
        }
    }
    void note(const std::string& line) {
        if (file_) {
            std::fprintf(file_, "%s\n", line.c_str());
            std::fflush(file_);
        }
    }

private:
    FILE* file_;
};

struct Page {
    Display* display;
    Window window;
    XftDraw* draw;
    XftFont* body;
    XftFont* header;
    XftColor ink;
    XftColor muted;
    int width;
    int height;
    int rows;
    std::string typed;
    std::string headline;

    void text(XftFont* font, const XftColor& color, int x, int y, const std::string& s) {
        XftDrawStringUtf8(draw, &color, font, x, y, reinterpret_cast<const FcChar8*>(s.data()),
                          int(s.size()));
    }

    void paint() {
        XClearWindow(display, window);
        GC gc = DefaultGC(display, DefaultScreen(display));
        XSetForeground(display, gc, BlackPixel(display, DefaultScreen(display)));
        text(body, ink, 24, 44, "代码");
        XDrawRectangle(display, window, gc, 90, 16, 260, 38);
        text(body, ink, 100, 44, typed);
        text(header, ink, 24, 124, headline);
        int y = 190;
        for (const char* quote : kQuotes) {
            text(body, muted, 24, y, quote);
            y += 44;
        }
        y += 12;
        for (int row = 0; row < rows && row < int(std::size(kTable)) && y < height - 8; ++row) {
            text(body, ink, 24, y, kTable[row]);
            y += 32;
        }
        XFlush(display);
    }
};

} // namespace

int main(int argc, char** argv) {
    std::string title = "行情";
    std::string windowClass = "NerevoX11Market";
    std::string keylogPath;
    int width = 900, height = 560, rows = 0;
    bool fromStdin = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (option == "--stdin") {
            fromStdin = true;
            continue;
        }
        ++i;
        if (option == "--title") {
            title = value;
        } else if (option == "--class") {
            windowClass = value;
        } else if (option == "--keylog") {
            keylogPath = value;
        } else if (option == "--size") {
            std::sscanf(value, "%dx%d", &width, &height);
        } else if (option == "--rows") {
            rows = std::atoi(value);
        }
    }
    KeyLog log(keylogPath);

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel(display, screen);
    attributes.event_mask = ExposureMask | KeyPressMask | StructureNotifyMask;
    const Window window = XCreateWindow(
        display, RootWindow(display, screen), 80, 60, unsigned(width), unsigned(height), 0,
        CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    std::string instance = windowClass;
    XClassHint classHint{instance.data(), windowClass.data()};
    XSetClassHint(display, window, &classHint);
    XStoreName(display, window, title.c_str()); // WM_NAME, for what reads no other name
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                    int(title.size()));
    const long pid = long(::getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);

    Visual* visual = DefaultVisual(display, screen);
    const Colormap colormap = DefaultColormap(display, screen);
    Page page{display,
              window,
              XftDrawCreate(display, window, visual, colormap),
              XftFontOpenName(display, screen, "Noto Sans CJK SC:pixelsize=22"),
              XftFontOpenName(display, screen, "Noto Sans CJK SC:pixelsize=34:weight=bold"),
              {},
              {},
              width,
              height,
              rows,
              {},
              "自选股"};
    if (!page.body || !page.header) {
        std::fprintf(stderr, "no CJK font\n");
        return 1;
    }
    XftColorAllocName(display, visual, colormap, "#101010", &page.ink);
    XftColorAllocName(display, visual, colormap, "#404040", &page.muted);
    XMapWindow(display, window);
    XFlush(display);

    bool announced = false;
    bool running = true;
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    std::string input;
    while (running) {
        while (running && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            switch (event.type) {
            case Expose:
                if (event.xexpose.count == 0) {
                    page.paint();
                    if (!announced) {
                        say("window " + std::to_string(window));
                        say("ready");
                        announced = true;
                    }
                }
                break;
            case KeyPress: {
                char buffer[16] = {};
                KeySym keysym = NoSymbol;
                const int n =
                    XLookupString(&event.xkey, buffer, sizeof buffer - 1, &keysym, nullptr);
                if (keysym == XK_Return || keysym == XK_KP_Enter) {
                    log.note("key Return");
                    log.note("return text=" + page.typed);
                    if (const auto known = kKnown.find(page.typed); known != kKnown.end()) {
                        page.headline = known->second + " " + known->first;
                        page.typed.clear();
                    }
                    page.paint();
                } else if (keysym == XK_BackSpace) {
                    log.note("key BackSpace");
                    if (!page.typed.empty()) {
                        page.typed.pop_back();
                    }
                    page.paint();
                } else if (n == 1 && std::isalnum(static_cast<unsigned char>(buffer[0]))) {
                    log.note(std::string("key ") + buffer[0]);
                    page.typed += buffer[0];
                    page.paint();
                }
                break;
            }
            case ClientMessage:
                if (Atom(event.xclient.data.l[0]) == deleteWindow) {
                    running = false;
                }
                break;
            default:
                break;
            }
        }
        if (!running) {
            break;
        }
        if (::poll(fds, fromStdin ? 2 : 1, -1) < 0) {
            break;
        }
        if (fromStdin && fds[1].revents) {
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
    XftDrawDestroy(page.draw);
    XCloseDisplay(display);
    return 0;
}
