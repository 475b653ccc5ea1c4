// The open and hint requests a peer sends, their answers, and the checks the receiver makes of
// the stock they name.

#include "RemoteRoundTrip.h"
#include "remote/RemoteMessages.h"
#include "remote/RemoteValidation.h"

using namespace nerevo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value = RemoteJson::parseObject(fuzz::textOf(data, size));
    if (!value) {
        return 0;
    }
    if (const auto request = fuzz::checkRoundTrip<RemoteOpenRequest>(*value, "open request")) {
        (void)RemoteValidation::checkVersion(request->v);
        (void)RemoteValidation::isLoop(request->origin.id, request->to.id);
        if (const auto market = RemoteValidation::normalizeMarket(request->market)) {
            if (const auto stock = RemoteValidation::normalizeCode(*market, request->code)) {
                (void)RemoteValidation::codeHash(stock->market, stock->code);
            }
        }
    }
    fuzz::checkRoundTrip<RemoteOpenResponse>(*value, "open response");
    return 0;
}
