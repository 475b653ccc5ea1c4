// What the pairing window computes on every refresh and every engine callback while nothing has
// changed: the presentation, the ordered peer list with its signature, the address pieces.

#include "remote/ui/PairingWindowControls.h"
#include "remote/ui/PairingWindowModel.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace nerevo;
using namespace nerevo::PairingWindowModel;

namespace {

std::vector<Peer> peers(int count) {
    std::vector<Peer> list;
    for (int i = 0; i < count; ++i) {
        Peer peer;
        peer.id = "peer-" + std::to_string(i);
        peer.name = "书房的电脑 " + std::to_string(count - i);
        peer.platform = i % 3 == 0 ? "win" : "mac";
        peer.pairing = i % 2 == 0;
        list.push_back(std::move(peer));
    }
    return list;
}

void BM_UnchangedRefresh(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "remote_ui_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    const auto order = localizedNameOrder();
    PresentationInput input;
    input.peers = peers(int(state.range(0)));
    input.ownId = "self";
    input.state = RemotePairingState::ResponderCode{"042917", TimePoint{} + std::chrono::hours(1)};
    const std::string endpoints = "192.168.1.7:25181  10.20.30.40:25181";
    for (auto _ : state) {
        const Presentation out = present(input);
        const PeerListing listing = listPeers(input.peers, input.ownId, std::nullopt, order);
        const auto pieces = addressPieces(endpoints);
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(listing.signature);
        benchmark::DoNotOptimize(addressSignature(pieces));
    }
}
BENCHMARK(BM_UnchangedRefresh)->Arg(2)->Arg(20);

} // namespace
