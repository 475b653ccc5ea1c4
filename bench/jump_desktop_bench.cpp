// The jump's standard readiness probe against the fake market application over the real
// accessibility bus. Needs a desktop of its own:
//   scripts/with-test-service.sh desktop -- build/bench/jump_desktop_bench
// and skips its cases without one.

#include "jump/JumpProbeInspection.h"
#include "jump/JumpProbeLaunch.h"
#include "platform/fake/FakeCapture.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/x11/X11Desktop.h"

#include <csignal>
#include <cstdlib>
#include <thread>

#include <benchmark/benchmark.h>

using namespace nerevo;

namespace {

struct RealDesktop {
    platform::fake::ManualMainQueue main;
    std::unique_ptr<platform::ProcessLauncher> launcher = platform::ProcessLauncher::create();
    std::unique_ptr<platform::Workspace> workspace =
        platform::x11::createWorkspace(main, launcher.get());
    std::unique_ptr<platform::Accessibility> accessibility =
        platform::x11::createAccessibility(main);
    std::unique_ptr<platform::Applications> applications =
        platform::Applications::create(*launcher);
    std::unique_ptr<platform::Screens> screens = platform::x11::createScreens();
    // The fake market application is on the bus: nothing is read from the screen.
    platform::fake::FakeScreenCapture capture;
    platform::fake::FakeTextRecognizer recognizer;
    JumpProbe::LexiconNames names;
    JumpProbe::Desktop desktop{*workspace,
                               *accessibility,
                               *applications,
                               *launcher,
                               *screens,
                               capture,
                               recognizer,
                               names,
                               platform::systemClock(),
                               [](const LogRecord&) {}};
};

} // namespace

// One readiness probe of a market application showing its quote page: its windows, their
// sizes, the sign-in scan and the quote-screen search, each a call over the bus.
static void BM_ProbeReadinessOfAQuotePage(benchmark::State& state) {
    if (!std::getenv("NEREVO_TEST_DESKTOP")) {
        state.SkipWithError("needs scripts/with-test-service.sh desktop");
        return;
    }
    RealDesktop real;
    platform::LaunchRequest request;
    request.arguments = {NEREVO_FAKE_MARKET};
    request.applicationId = "bench";
    const int pid = real.launcher->launch(request).processId;
    const JumpProbe::Target target{"custom:bench", "假行情", "bench", "", false};
    JumpProbe::ReadinessReport report;
    for (int i = 0; i < 100 && report.state != JumpProbe::Readiness::ready; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        report = JumpProbe::probeReadiness(real.desktop, target, pid);
    }
    if (report.state != JumpProbe::Readiness::ready) {
        state.SkipWithError("the fake market application did not become ready");
    } else {
        for (auto _ : state) {
            benchmark::DoNotOptimize(JumpProbe::probeReadiness(real.desktop, target, pid));
        }
    }
    ::kill(pid, SIGTERM);
    real.launcher->waitForExit(pid, std::chrono::seconds(5));
}
BENCHMARK(BM_ProbeReadinessOfAQuotePage)->Unit(benchmark::kMillisecond);
