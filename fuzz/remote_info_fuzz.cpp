// The answer to GET /v1/info and the error body of every refusal, as the asking side reads them.

#include "RemoteRoundTrip.h"
#include "remote/RemoteErrors.h"
#include "remote/RemoteMessages.h"

using namespace nerevo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value = RemoteJson::parseObject(fuzz::textOf(data, size));
    if (!value) {
        return 0;
    }
    fuzz::checkRoundTrip<RemoteInfo>(*value, "info answer");
    fuzz::checkRoundTrip<RemoteErrorBody>(*value, "error body");
    return 0;
}
