#include "platform/linux/KeyFile.h"

namespace nerevo::platform {

std::string_view trimKeyFileBlanks(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

void forEachKeyInGroup(std::string_view text, std::string_view group,
                       const std::function<void(std::string_view, std::string_view)>& visit) {
    bool inGroup = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimKeyFileBlanks(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            inGroup = line.size() == group.size() + 2 && line.back() == ']' &&
                      line.substr(1, group.size()) == group;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (inGroup && equals != std::string_view::npos) {
            visit(trimKeyFileBlanks(line.substr(0, equals)),
                  trimKeyFileBlanks(line.substr(equals + 1)));
        }
    }
}

} // namespace nerevo::platform
