// One cross-device engine in a process of its own, driven line by line on stdin and reporting
// one line per event on stdout, so that tests can run two computers, kill one and restart it.
//
//   nerevo-remote-harness --id <device id> --name <name> [--instance <suffix>]
//                         [--revoke-retry <seconds between unpair notice retries>]
//                         [--window [--remote-pairing-manual] [--remote-pair-manual ADDR SOURCE]]
//
// Its pair records live where the application keeps them ($NEREVO_REMOTE_DIR or the XDG data
// folder), its keys in the session's Secret Service. The first line is "pid <pid>". Commands
// (words separated by spaces) are listed in `commands` below. A pairing code travels only through
// the pipes: `code` prints it, `pair` reads it.
//
// --window: the pairing window for this engine on the X display, for tests that drive it as a
// user would (xdotool); its own options are read by the window as the program's are. The main
// queue is then Qt's, and `windowCommands` are added: `show` and `view <name>` (where a control
// is, in root-window pixels).

#include "core/LogEventFormatter.h"
#include "platform/fake/FakeDnsServiceDiscovery.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/secret/SecretServiceCredentialStore.h"
#include "remote/RemoteEngine.h"

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>

#include <poll.h>
#include <unistd.h>

#ifdef NEREVO_HARNESS_WINDOW
#include "platform/qt/QtMainQueue.h"
#include "remote/ui/PairingWindowControls.h"
#include "remote/ui/RemotePairingWindowController.h"
#include "ui/PaperChoiceButton.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindow.h"

#include <QApplication>
#include <QSocketNotifier>
#endif

namespace nerevo {
class RemotePairingWindowController;
}

using namespace nerevo;

namespace {

std::mutex outputMutex;

void emit(const std::string& line) {
    std::lock_guard lock(outputMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// executeOpen waits here while the test holds it.
class Hold {
public:
    void set(bool held) {
        std::lock_guard lock(mutex_);
        held_ = held;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !held_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
};

#ifdef NEREVO_HARNESS_WINDOW
// The engine's callbacks reach the window through its main-queue entry points, for as long as
// it exists.
struct WindowLink {
    std::mutex mutex;
    RemotePairingWindowController* window = nullptr;
    void forward(void (RemotePairingWindowController::*entry)()) {
        std::lock_guard lock(mutex);
        if (window) {
            (window->*entry)();
        }
    }
};
#endif

struct Harness {
    platform::CredentialStore* credentials = nullptr;
    std::shared_ptr<RemoteEngine> engine;
    Hold hold;
    std::mutex stateMutex;
    std::optional<RemoteQuoteState> providedState;
    // The computer the last `manual` found.
    std::optional<RemoteDiscovery::Peer> manualPeer;
    bool quit = false;
#ifdef NEREVO_HARNESS_WINDOW
    WindowLink link;
#endif
};

// The pairing state without its code: the code only ever leaves through `code`.
std::string describe(const RemoteEngine::PairingState& state) {
    std::string text(state.logName());
    if (const auto peer = state.peerName()) {
        text += " peer=" + *peer;
    }
    if (const auto message = state.failureMessage()) {
        text += " message=" + *message;
    }
    std::visit(
        [&](const auto& value) {
            if constexpr (requires { value.fingerprint; }) {
                text += " fingerprint=" + value.fingerprint;
            }
        },
        state.value);
    return text;
}

using Words = std::vector<std::string>;
using Command = void (*)(Harness&, const Words&);

std::string word(const Words& words, std::size_t index, std::string fallback = {}) {
    return index < words.size() ? words[index] : fallback;
}

// seed <peer id> <peer name> <initiator|responder> <key base64url>: a fresh pair record.
void seed(Harness& h, const Words& words) {
    RemotePairRecord record;
    record.peerId = word(words, 1);
    record.peerName = word(words, 2);
    record.peerPlatform = "mac";
    record.pairId = "0123456789abcdef";
    record.role = remoteRoleFromRaw(word(words, 3)).value_or(RemoteRole::initiator);
    record.key = word(words, 4);
    record.createdAt = static_cast<double>(nowMs()) / 1000.0;
    const bool saved = h.engine->store().upsert(record);
    emit("seeded peer=" + record.peerId + " ok=" + (saved ? "1" : "0"));
}

// start [port]
void start(Harness& h, const Words& words) {
    const auto port =
        words.size() > 1
            ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(std::stoul(words[1])))
            : std::nullopt;
    h.engine->start(port);
    emit(std::string("running ") + (h.engine->isRunning() ? "1" : "0"));
}

void stop(Harness& h, const Words&) {
    h.engine->stop();
    emit("running 0");
}

// endpoint <host:port>: the typed address of the pair record.
void endpoint(Harness& h, const Words& words) {
    emit(std::string("endpoint ok=") + (h.engine->setManualEndpoint(word(words, 1)) ? "1" : "0"));
}

// send <request id> <market> <code> <open|hint> [timeout seconds]
void send(Harness& h, const Words& words) {
    RemoteEngine::SendOpen arguments;
    arguments.requestId = word(words, 1);
    arguments.market = word(words, 2);
    arguments.code = word(words, 3);
    arguments.action = remoteActionFromRaw(word(words, 4, "open")).value_or(RemoteAction::open);
    arguments.timeout = std::stod(word(words, 5, "10"));
    const std::string rid = *arguments.requestId;
    h.engine->sendOpen(std::move(arguments), [rid](RemoteEngine::SendOpenResult result) {
        if (const auto* response = std::get_if<RemoteOpenResponse>(&result)) {
            emit("sent rid=" + rid + " ok=" + (response->ok ? "1" : "0") +
                 " action=" + response->effectiveAction.value_or("-") +
                 " deduped=" + (response->deduped ? "1" : "0"));
        } else {
            emit("send_failed rid=" + rid + " code=" + std::get<RemoteReason>(result).code);
        }
    });
}

// probe [force]: asks the paired computer for its quote state as a jump does.
void probe(Harness& h, const Words& words) {
    h.engine->probePeer(word(words, 1) == "force", [](RemotePeerProbe result) {
        emit(std::string("probe reachable=") + (result.reachable ? "1" : "0") +
             " quote=" + std::string(toRaw(result.quote)) +
             " code=" + (result.reason ? result.reason->code : std::string("-")));
    });
}

// unpair: ends the pairing here and tells the paired computer.
void unpair(Harness& h, const Words&) {
    h.engine->unpair([](RemoteEngine::RemoteUnpairResult result) {
        using Result = RemoteEngine::RemoteUnpairResult;
        emit(std::string("unpaired result=") + (result == Result::delivered     ? "delivered"
                                                : result == Result::unconfirmed ? "unconfirmed"
                                                                                : "unreachable"));
    });
}

// tombstones <peer id>: the stored unpair notices, and whether the keyring holds a key under
// that peer's notice entry (earlier versions kept one there).
void tombstones(Harness& h, const Words& words) {
    auto& store = h.engine->revokeStore();
    const auto kept = h.credentials->read({store.fileURL().stem().string(), word(words, 1)});
    emit("tombstones count=" + std::to_string(store.all().size()) +
         " key=" + (kept.secret ? "1" : "0"));
}

// provide <app|browser|none>: what this side answers to state requests.
void provide(Harness& h, const Words& words) {
    std::lock_guard lock(h.stateMutex);
    const std::string delivery = word(words, 1, "none");
    h.providedState = delivery == "none"
                          ? std::nullopt
                          : std::optional(RemoteQuoteState{delivery, true, true, {}});
    emit("provided " + delivery);
}

// block / release: incoming opens wait while blocked.
void block(Harness& h, const Words&) {
    h.hold.set(true);
    emit("blocked");
}

void release(Harness& h, const Words&) {
    h.hold.set(false);
    emit("released");
}

// paired: the stored pair records.
void paired(Harness& h, const Words&) {
    std::string line = "paired";
    for (const auto& record : h.engine->store().all()) {
        line += " " + record.peerId + (record.keyData() ? ":key" : ":nokey");
    }
    emit(line);
}

// code: opens the pairing code window and prints its code (on this pipe only).
void code(Harness& h, const Words&) {
    emit("code " + h.engine->openCodeWindow().value_or("none"));
}

// manual <host:port>: asks the address who is there; `pair` then pairs with it.
void manual(Harness& h, const Words& words) {
    h.engine->probeManualEndpoint(word(words, 1), [&h](RemoteEngine::ManualProbeResult result) {
        if (const auto* peer = std::get_if<RemoteDiscovery::Peer>(&result)) {
            {
                std::lock_guard lock(h.stateMutex);
                h.manualPeer = *peer;
            }
            emit("manual ok id=" + peer->id + " pairing=" + (peer->pairing ? "1" : "0"));
        } else {
            emit("manual_failed code=" + std::get<RemoteReason>(result).code);
        }
    });
}

// pair [code]: pairs with the computer `manual` found, with the code its screen shows (none:
// without a code).
void pair(Harness& h, const Words& words) {
    std::optional<RemoteDiscovery::Peer> peer;
    {
        std::lock_guard lock(h.stateMutex);
        peer = h.manualPeer;
    }
    if (!peer) {
        emit("pair_failed code=no_peer");
        return;
    }
    h.engine->startPairing(*peer, word(words, 1), [](std::optional<RemoteReason> failure) {
        emit(failure ? "pair_failed code=" + failure->code : std::string("pair started"));
    });
}

void approve(Harness& h, const Words&) {
    h.engine->approvePendingPairing();
    emit("approved");
}

void reject(Harness& h, const Words&) {
    h.engine->rejectPendingPairing();
    emit("rejected");
}

void cancel(Harness& h, const Words&) {
    h.engine->cancelPairing();
    emit("cancelled");
}

// state: the pairing state ("state <log name> [peer=…] [message=…] [fingerprint=…]").
void state(Harness& h, const Words&) {
    emit("state " + describe(h.engine->pairingState()));
}

void quit(Harness& h, const Words&) {
    h.hold.set(false);
    h.engine->stop();
    h.quit = true;
}

const std::map<std::string, Command, std::less<>> commands = {
    {"seed", seed},       {"start", start},   {"stop", stop},       {"endpoint", endpoint},
    {"send", send},       {"probe", probe},   {"provide", provide}, {"block", block},
    {"release", release}, {"paired", paired}, {"unpair", unpair},   {"tombstones", tombstones},
    {"code", code},       {"manual", manual}, {"pair", pair},       {"approve", approve},
    {"reject", reject},   {"cancel", cancel}, {"state", state},     {"quit", quit},
};

Words split(const std::string& line) {
    Words words;
    std::istringstream in(line);
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

#ifdef NEREVO_HARNESS_WINDOW
using WindowCommand = void (*)(Harness&, RemotePairingWindowController&, const Words&);

void showWindow(Harness&, RemotePairingWindowController& window, const Words&) {
    window.showWindow();
    emit("shown window=" + std::to_string(window.views().window->winId()));
}

QWidget* viewNamed(RemotePairingWindowController& window, const std::string& name) {
    const auto& v = window.views();
    const std::map<std::string, QWidget*, std::less<>> named = {
        {"window", v.window},           {"modeChoice", v.modeChoice},
        {"manualField", v.manualField}, {"codeField", v.codeField},
        {"manualPair", v.manualPair},   {"localCode", v.localCode},
        {"requestCode", v.requestCode}, {"confirm", v.confirm},
        {"cancel", v.cancel},           {"pairedSection", v.pairedSection},
        {"unpair", v.unpair},           {"repair", v.repair},
        {"footerClose", v.footerClose},
    };
    const auto found = named.find(name);
    return found == named.end() ? nullptr : found->second;
}

// view <name>: "view <name> shown=<0|1> <x> <y> <width> <height>", or "view <name> none".
void view(Harness&, RemotePairingWindowController& window, const Words& words) {
    const std::string name = word(words, 1);
    const QWidget* widget = viewNamed(window, name);
    if (!widget) {
        emit("view " + name + " none");
        return;
    }
    // xdotool speaks the display's pixels, Qt its own points.
    const double ratio = widget->devicePixelRatioF();
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    emit("view " + name + " shown=" + (widget->isVisible() ? "1" : "0") + " " +
         std::to_string(std::lround(origin.x() * ratio)) + " " +
         std::to_string(std::lround(origin.y() * ratio)) + " " +
         std::to_string(std::lround(widget->width() * ratio)) + " " +
         std::to_string(std::lround(widget->height() * ratio)));
}

const std::map<std::string, WindowCommand, std::less<>> windowCommands = {
    {"show", showWindow},
    {"view", view},
};
#endif

// Runs every complete line of the input.
void runLines(Harness& h, std::string& pending,
              [[maybe_unused]] RemotePairingWindowController* window) {
    for (auto end = pending.find('\n'); end != std::string::npos && !h.quit;
         end = pending.find('\n')) {
        const Words words = split(pending.substr(0, end));
        pending.erase(0, end + 1);
        if (words.empty()) {
            continue;
        }
#ifdef NEREVO_HARNESS_WINDOW
        if (const auto command = windowCommands.find(words[0]);
            window && command != windowCommands.end()) {
            command->second(h, *window, words);
            continue;
        }
#endif
        const auto command = commands.find(words[0]);
        if (command == commands.end()) {
            emit("unknown " + words[0]);
        } else {
            command->second(h, words);
        }
    }
}

struct Options {
    std::map<std::string, std::string, std::less<>> values;
    bool window = false;
};

// Options with a value, and the flag --window; anything else is the window's.
Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--window") {
            options.window = true;
        } else if ((option == "--id" || option == "--name" || option == "--instance" ||
                    option == "--revoke-retry") &&
                   i + 1 < argc) {
            options.values[std::string(option)] = argv[++i];
        }
    }
    return options;
}

std::string value(const Options& options, std::string_view name) {
    const auto found = options.values.find(name);
    return found == options.values.end() ? std::string() : found->second;
}

void makeEngine(Harness& h, const Options& options, platform::MainQueue& main,
                platform::DnsServiceDiscovery& dnssd) {
    h.engine = RemoteEngine::create(
        RemoteIdentity{value(options, "--id"), value(options, "--name")},
        value(options, "--instance"),
        RemoteEngineServices{.main = main, .credentials = *h.credentials, .dnssd = dnssd});
    if (const std::string retry = value(options, "--revoke-retry"); !retry.empty()) {
        h.engine->revokeRetryInterval = std::stod(retry);
    }
    h.engine->onLog = [](const LogRecord& record) {
        emit("log " + LogEventFormatter::format(record.level, record.event, record.fields,
                                                record.message.value_or("")));
    };
    h.engine->executeOpen = [&h](const RemoteOpenRequest& request) {
        emit("execute rid=" + request.id + " action=" + request.action + " code=" + request.code);
        h.hold.wait();
        return RemoteOpenOutcome::success(request.action, "行情软件", request.code);
    };
    // Every change of the pairing state, as `state` prints it.
    h.engine->onPairingState = [&h](const RemoteEngine::PairingState& state) {
        emit("pairing " + describe(state));
#ifdef NEREVO_HARNESS_WINDOW
        h.link.forward(&RemotePairingWindowController::refreshOnMain);
#endif
    };
#ifdef NEREVO_HARNESS_WINDOW
    h.engine->onPeersChange = [&h](const std::vector<RemoteDiscovery::Peer>&) {
        h.link.forward(&RemotePairingWindowController::refreshOnMain);
    };
    h.engine->onPairedPeerChange = [&h](const std::optional<RemotePairRecord>& record) {
        h.link.forward(&RemotePairingWindowController::refreshOnMain);
        if (!record) {
            h.link.forward(&RemotePairingWindowController::pairedPeerDidChange);
        }
    };
#endif
    h.engine->stateProvider = [&h] {
        std::lock_guard lock(h.stateMutex);
        return h.providedState;
    };
}

#ifdef NEREVO_HARNESS_WINDOW
int runWithWindow(int argc, char** argv, const Options& options) {
    QApplication app(argc, argv);
    // Closing the window only hides it; the harness lives on until `quit`.
    app.setQuitOnLastWindowClosed(false);
    const auto credentials = platform::makeSecretServiceCredentialStore();
    platform::qt::QtMainQueue main;
    platform::fake::ScriptedDnsServiceDiscovery dnssd;
    Harness h;
    h.credentials = credentials.get();
    makeEngine(h, options, main, dnssd);
    emit("pid " + std::to_string(::getpid()));

    // Built after the first line: "-" as the code's source reads the line that answers it.
    auto window = std::make_unique<RemotePairingWindowController>(
        h.engine, 1.0,
        RemotePairingWindowServices{
            .main = main,
            .arguments = std::vector<std::string>(argv, argv + argc),
            .log =
                [](const LogRecord& record) {
                    emit("log " + LogEventFormatter::format(record.level, record.event,
                                                            record.fields,
                                                            record.message.value_or("")));
                },
            .tellUser = [](const std::string& line) { emit("told " + line); }});
    {
        std::lock_guard lock(h.link.mutex);
        h.link.window = window.get();
    }

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            h.quit = true; // the test went away
        } else {
            pending.append(buffer, static_cast<std::size_t>(n));
            runLines(h, pending, window.get());
        }
        if (h.quit) {
            app.quit();
        }
    });
    app.exec();

    h.hold.set(false);
    h.engine->stop();
    {
        std::lock_guard lock(h.link.mutex);
        h.link.window = nullptr;
    }
    window.reset();
    h.engine.reset();
    emit("bye");
    return 0;
}
#endif

} // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    if (options.window) {
#ifdef NEREVO_HARNESS_WINDOW
        return runWithWindow(argc, argv, options);
#else
        std::fputs("nerevo-remote-harness: built without Qt, so without --window\n", stderr);
        return 2;
#endif
    }
    const auto credentials = platform::makeSecretServiceCredentialStore();
    platform::fake::ManualMainQueue main;
    platform::fake::ScriptedDnsServiceDiscovery dnssd;

    Harness h;
    h.credentials = credentials.get();
    makeEngine(h, options, main, dnssd);
    emit("pid " + std::to_string(::getpid()));

    // The main queue runs on this thread in real time, between lines of input.
    std::string pending;
    auto last = std::chrono::steady_clock::now();
    while (!h.quit) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 10) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                break; // the test went away
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            runLines(h, pending, nullptr);
        }
        const auto now = std::chrono::steady_clock::now();
        main.advance(now - last);
        last = now;
    }
    h.hold.set(false);
    h.engine.reset();
    main.runPending();
    emit("bye");
    return 0;
}
