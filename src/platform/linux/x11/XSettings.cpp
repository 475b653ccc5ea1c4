#include "platform/linux/x11/XSettings.h"

#include "platform/linux/x11/X11Windows.h"

#include <cstdlib>
#include <string>

namespace nerevo::platform::x11 {

namespace {

// Reads the list's numbers in the byte order its first byte names, never past its end.
class Reader {
public:
    Reader(std::string_view bytes, bool bigEndian)
        : bytes_(bytes)
        , bigEndian_(bigEndian) {}

    bool skip(std::size_t n) {
        if (n > bytes_.size() - at_) {
            return false;
        }
        at_ += n;
        return true;
    }
    std::optional<std::uint32_t> number(std::size_t width) {
        if (width > bytes_.size() - at_) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const auto byte = std::uint8_t(bytes_[at_ + (bigEndian_ ? i : width - 1 - i)]);
            value = (value << 8) | byte;
        }
        at_ += width;
        return value;
    }
    std::optional<std::string_view> text(std::size_t length) {
        if (length > bytes_.size() - at_) {
            return std::nullopt;
        }
        const std::string_view piece = bytes_.substr(at_, length);
        at_ += length;
        return piece;
    }

private:
    std::string_view bytes_;
    bool bigEndian_;
    std::size_t at_ = 0;
};

constexpr std::size_t padded(std::size_t n) {
    return (n + 3) & ~std::size_t(3);
}

enum SettingType : std::uint8_t { integer = 0, string = 1, color = 2 };

} // namespace

std::optional<std::int32_t> xsettingsInteger(std::string_view property, std::string_view name) {
    if (property.size() < 12) {
        return std::nullopt;
    }
    Reader in(property, property[0] != 0);
    in.skip(4);   // byte order and padding
    in.number(4); // serial
    const auto count = in.number(4);
    if (!count) {
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto type = in.number(1);
        const auto nameLength = in.skip(1) ? in.number(2) : std::nullopt;
        if (!type || !nameLength) {
            return std::nullopt;
        }
        const auto settingName = in.text(*nameLength);
        if (!settingName || !in.skip(padded(*nameLength) - *nameLength) || !in.number(4)) {
            return std::nullopt;
        }
        switch (*type) {
        case integer: {
            const auto value = in.number(4);
            if (!value) {
                return std::nullopt;
            }
            if (*settingName == name) {
                return std::int32_t(*value);
            }
            break;
        }
        case string: {
            const auto length = in.number(4);
            if (!length || !in.skip(padded(*length))) {
                return std::nullopt;
            }
            break;
        }
        case color:
            if (!in.skip(8)) {
                return std::nullopt;
            }
            break;
        default:
            return std::nullopt; // an unknown type's size cannot be known
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> readXSettingsInteger(xcb_connection_t* connection, int screenNumber,
                                                 std::string_view name) {
    const xcb_atom_t selection =
        internAtom(connection, "_XSETTINGS_S" + std::to_string(screenNumber));
    auto* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const xcb_window_t window = owner ? owner->owner : XCB_NONE;
    std::free(owner);
    if (window == XCB_NONE) {
        return std::nullopt;
    }
    const auto property =
        readProperty(connection, window, internAtom(connection, "_XSETTINGS_SETTINGS"), 64 * 1024);
    if (!property) {
        return std::nullopt;
    }
    return xsettingsInteger(property->bytes, name);
}

} // namespace nerevo::platform::x11
