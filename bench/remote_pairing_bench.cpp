// One whole pairing of two engines on loopback: the code window, the hello and challenge with
// both key agreements and derivations, the status poll, the approval at once, the finish and
// both pair records written to files. The poll's half-second wait is skipped (its timer runs at
// once on a manual main queue). Reported: the process's CPU time per pairing, halved (per side).

#include "platform/fake/FakeCredentialStore.h"
#include "platform/fake/FakeDnsServiceDiscovery.h"
#include "platform/fake/FakePlatform.h"
#include "remote/RemoteEngine.h"

#include <condition_variable>
#include <ctime>
#include <thread>

#include <benchmark/benchmark.h>

using namespace nerevo;

namespace {

constexpr std::string_view kIdA = "a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1";
constexpr std::string_view kIdB = "b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2";

// CPU time of all threads of the process, so the work of both engines is counted and time spent
// sleeping is not. For example, 2 s and 500000000 ns give 2500 ms.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Side a opens the code window and approves; side b starts the pairing and polls. The benchmark
// thread drives both and learns of their progress through the shared mutex and condition variable.
struct Pairing {
    struct Side {
        Side(Pairing& pairing, std::string_view id, std::string_view folder)
            : engine(RemoteEngine::create({std::string(id), std::string(folder)}, "",
                                          {.main = main,
                                           .credentials = credentials,
                                           .dnssd = dnssd,
                                           .storeDirectory = pairing.temp.path() / folder})) {
            // Set before start, so no state change goes unnoticed. It only wakes the waiting
            // thread, which then reads the engines' states itself.
            engine->onPairingState = [&pairing](const RemoteEngine::PairingState&) {
                std::lock_guard lock(pairing.mutex);
                pairing.changed.notify_all();
            };
            engine->start(0);
            // There is no port until the engine listens, and the Pairing constructor dereferences
            // that of side a.
            while (!engine->listenPort()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        platform::fake::ManualMainQueue main;
        platform::fake::MemoryCredentialStore credentials;
        platform::fake::ScriptedDnsServiceDiscovery dnssd;
        std::shared_ptr<RemoteEngine> engine;
    };

    Pairing()
        : a(*this, kIdA, "a")
        , b(*this, kIdB, "b") {
        // Describes side a by hand, so side b can connect over loopback without having discovered
        // it.
        peerA.id = std::string(kIdA);
        peerA.name = a.engine->identity().name;
        peerA.pairing = true;
        peerA.endpoint = {"127.0.0.1", *a.engine->listenPort()};
    }
    ~Pairing() {
        a.engine->stop();
        b.engine->stop();
    }

    // Back to unpaired, nothing in progress.
    void reset() {
        // Both records must go, as each engine stores the other under its id. Before the first
        // pairing there is nothing to remove.
        a.engine->store().remove(kIdB);
        b.engine->store().remove(kIdA);
        a.engine->cancelPairing();
        b.engine->cancelPairing();
    }

    // Returns true as soon as the condition holds and false once 10 s have passed. The condition
    // is checked before the deadline, so a late success still counts.
    template <class Condition>
    bool waitFor(Condition condition, bool runPoll = false) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::unique_lock lock(mutex);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            if (runPoll) {
                // Advancing the queue may run engine code on this thread that reports a state
                // change. That callback takes the same mutex, which is not recursive, so holding
                // it here would deadlock.
                lock.unlock();
                b.main.advance(std::chrono::milliseconds(500));
                lock.lock();
            }
            // The short timeout keeps the loop turning without a notification, so that the queue
            // is advanced again and the deadline checked.
            changed.wait_for(lock, std::chrono::milliseconds(2));
        }
        return true;
    }

    bool pairOnce() {
        using S = RemoteEngine::PairingState;
        const auto code = a.engine->openCodeWindow();
        if (!code) {
            return false;
        }
        b.engine->startPairing(peerA, *code, [](std::optional<RemoteReason>) {});
        if (!waitFor([&] { return a.engine->pairingState().is<S::ResponderPendingApproval>(); })) {
            return false;
        }
        // Approval comes only after side a reports a pending request; there is nothing to approve
        // earlier.
        a.engine->approvePendingPairing();
        return waitFor(
            [&] {
                return a.engine->pairingState().is<S::Paired>() &&
                       b.engine->pairingState().is<S::Paired>();
            },
            true);
    }

    // Declared before the sides, whose constructors use the directory and whose callbacks use the
    // mutex and condition variable. Members are destroyed in reverse order, so these outlive both
    // engines' owners.
    platform::fake::TemporaryDirectory temp;
    std::mutex mutex;
    std::condition_variable changed;
    Side a;
    Side b;
    RemoteDiscovery::Peer peerA;
};

void BM_WholePairing(benchmark::State& state) {
    Pairing pairing;
    double cpu = 0;
    int pairings = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pairing.reset();
        state.ResumeTiming();
        const double before = processCpuMs();
        if (!pairing.pairOnce()) {
            state.SkipWithError("the two engines did not pair");
            break;
        }
        cpu += processCpuMs() - before;
        ++pairings;
    }
    if (pairings > 0) {
        // Total over the completed pairings, then split between two sides: 400 ms for 50 pairings
        // gives 4 ms.
        state.counters["cpu_ms_per_side"] = cpu / pairings / 2;
    }
}
BENCHMARK(BM_WholePairing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

} // namespace
