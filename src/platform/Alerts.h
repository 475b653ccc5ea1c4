#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nerevo::platform {

// A question to the user in a modal alert of the program's own.
struct Alert {
    // A warning says that something went wrong; the rest only ask or inform.
    enum class Style { informational, warning };

    std::string message;              // the bold first line
    std::string informativeText;      // the sentence under it
    std::vector<std::string> buttons; // the first is the default answer (Return)
    Style style = Style::informational;

    bool operator==(const Alert&) const = default;
};

class Alerts {
public:
    virtual ~Alerts() = default;
    // Shows the alert, waits for an answer while events go on being handled, and returns the
    // index of the button chosen. Closing it any other way (Esc, the window's close button)
    // answers with the last button. Main thread only.
    virtual std::size_t runModal(const Alert& alert) = 0;
};

} // namespace nerevo::platform
