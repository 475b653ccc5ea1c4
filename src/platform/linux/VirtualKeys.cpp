#include "platform/linux/VirtualKeys.h"

#include <X11/keysym.h>

namespace nerevo::platform {

namespace {

struct VirtualKey {
    std::uint32_t keyCode;
    std::uint32_t keysym;
    std::string_view name;
};

constexpr VirtualKey kKeys[] = {
    {0, XK_a, "a"},
    {11, XK_b, "b"},
    {8, XK_c, "c"},
    {2, XK_d, "d"},
    {14, XK_e, "e"},
    {3, XK_f, "f"},
    {5, XK_g, "g"},
    {4, XK_h, "h"},
    {34, XK_i, "i"},
    {38, XK_j, "j"},
    {40, XK_k, "k"},
    {37, XK_l, "l"},
    {46, XK_m, "m"},
    {45, XK_n, "n"},
    {31, XK_o, "o"},
    {35, XK_p, "p"},
    {12, XK_q, "q"},
    {15, XK_r, "r"},
    {1, XK_s, "s"},
    {17, XK_t, "t"},
    {32, XK_u, "u"},
    {9, XK_v, "v"},
    {13, XK_w, "w"},
    {7, XK_x, "x"},
    {16, XK_y, "y"},
    {6, XK_z, "z"},
    {29, XK_0, "0"},
    {18, XK_1, "1"},
    {19, XK_2, "2"},
    {20, XK_3, "3"},
    {21, XK_4, "4"},
    {23, XK_5, "5"},
    {22, XK_6, "6"},
    {26, XK_7, "7"},
    {28, XK_8, "8"},
    {25, XK_9, "9"},
    {122, XK_F1, "F1"},
    {120, XK_F2, "F2"},
    {99, XK_F3, "F3"},
    {118, XK_F4, "F4"},
    {96, XK_F5, "F5"},
    {97, XK_F6, "F6"},
    {98, XK_F7, "F7"},
    {100, XK_F8, "F8"},
    {101, XK_F9, "F9"},
    {109, XK_F10, "F10"},
    {103, XK_F11, "F11"},
    {111, XK_F12, "F12"},
    {49, XK_space, "space"},
    {36, XK_Return, "Return"},
    {48, XK_Tab, "Tab"},
    {53, XK_Escape, "Escape"},
    {123, XK_Left, "Left"},
    {124, XK_Right, "Right"},
    {125, XK_Down, "Down"},
    {126, XK_Up, "Up"},
    {51, XK_BackSpace, "BackSpace"},
    {117, XK_Delete, "Delete"},
    {115, XK_Home, "Home"},
    {119, XK_End, "End"},
    {116, XK_Prior, "Prior"},
    {121, XK_Next, "Next"},
    {76, XK_KP_Enter, "KP_Enter"},
    {27, XK_minus, "minus"},
    {24, XK_equal, "equal"},
    {33, XK_bracketleft, "bracketleft"},
    {30, XK_bracketright, "bracketright"},
    {41, XK_semicolon, "semicolon"},
    {39, XK_apostrophe, "apostrophe"},
    {43, XK_comma, "comma"},
    {47, XK_period, "period"},
    {44, XK_slash, "slash"},
    {42, XK_backslash, "backslash"},
    {50, XK_grave, "grave"},
    {55, XK_Super_L, "Super_L"},
    {54, XK_Super_R, "Super_R"},
    {56, XK_Shift_L, "Shift_L"},
    {60, XK_Shift_R, "Shift_R"},
    {58, XK_Alt_L, "Alt_L"},
    {61, XK_Alt_R, "Alt_R"},
    {59, XK_Control_L, "Control_L"},
    {62, XK_Control_R, "Control_R"},
    {57, XK_Caps_Lock, "Caps_Lock"},
};

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::optional<std::uint32_t> keysymForVirtualKey(std::uint32_t keyCode) {
    for (const auto& key : kKeys) {
        if (key.keyCode == keyCode) {
            return key.keysym;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> virtualKeyForKeysym(std::uint32_t keysym) {
    if (keysym >= XK_A && keysym <= XK_Z) {
        keysym += XK_a - XK_A;
    }
    for (const auto& key : kKeys) {
        if (key.keysym == keysym) {
            return key.keyCode;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> virtualKeyForKeysymName(std::string_view name) {
    for (const auto& key : kKeys) {
        if (key.name.size() != name.size()) {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) {
            same = lowerAscii(key.name[i]) == lowerAscii(name[i]);
        }
        if (same) {
            return key.keyCode;
        }
    }
    return std::nullopt;
}

} // namespace nerevo::platform
