#pragma once

// The login item in memory: what was asked of it, and a refusal the test scripts.

#include "platform/LoginItem.h"

namespace nerevo::platform::fake {

class FakeLoginItem final : public LoginItem {
public:
    std::optional<std::string> registerItem() override {
        ++registerCalls;
        if (refusal) {
            return refusal;
        }
        status_ = Status::enabled;
        return std::nullopt;
    }
    std::optional<std::string> unregisterItem() override {
        ++unregisterCalls;
        if (refusal) {
            return refusal;
        }
        status_ = Status::notRegistered;
        return std::nullopt;
    }
    Status status() const override { return status_; }

    void setStatus(Status status) { status_ = status; }
    std::optional<std::string> refusal;
    int registerCalls = 0;
    int unregisterCalls = 0;

private:
    Status status_ = Status::notRegistered;
};

} // namespace nerevo::platform::fake
