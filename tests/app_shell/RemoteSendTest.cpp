// Handing a jump to the paired computer, driven by what the peer answers: the delegate's real
// engine, paired with a peer whose state answers and open answers each test writes (a scripted
// HTTP client), and the card double.

#include "ShellFixture.h"
#include "remote/RemoteEngineTestSupport.h"
#include "remote/RemoteValidation.h"

#include <system_error>

namespace nerevo::test {
namespace {

using nerevo::testing::ScriptedClient;
using nerevo::testing::TestPeer;

constexpr const char* kLocalId = "0f0e0d0c00004000800000000000000a";

StockHit hit(std::string code, std::string name, QuoteMarket market) {
    StockHit found;
    found.entry = StockEntry(std::move(code), std::move(name), market, SecurityKind::a);
    return found;
}

StockHit maotai() {
    return hit("600519", "贵州茅台", QuoteMarket::sh);
}

// The value of one field in a log line ("… timeout_s=75 …").
std::string fieldOf(const std::string& line, const std::string& name) {
    const std::size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) {
        return "<none>";
    }
    const std::size_t begin = at + name.size() + 2;
    const std::size_t end = line.find_first_of(" \t", begin);
    return line.substr(begin, end == std::string::npos ? end : end - begin);
}

class RemoteSendTest : public ::testing::Test {
protected:
    RemoteSendTest() {
        peer.role = RemoteRole::responder;
        AppSettingsStore(shell.defaults, shell.log).update([](AppSettings& s) {
            s.remoteOpenEnabled = true;
        });
        shell.makeRemoteEngine = [this](RemoteIdentity identity, const std::string& instance) {
            engine = RemoteEngine::create(std::move(identity), instance,
                                          {.main = shell.main,
                                           .credentials = credentials,
                                           .dnssd = dnssd,
                                           .clock = shell.clock,
                                           .client = client,
                                           .storeDirectory = shell.folder.path() / "remote"});
            return engine;
        };
        shell.remoteIdentity = [](std::string_view) {
            return RemoteIdentity{kLocalId, "客厅电脑"};
        };
    }
    ~RemoteSendTest() override {
        shell.delegate.reset();
        engine.reset();
        shell.runMain();
    }

    // Paired (this side the initiator) before start-up, the peer at a known address.
    void startPaired() {
        RemotePairStore store("", credentials, shell.folder.path() / "remote");
        ASSERT_TRUE(store.upsert(nerevo::testing::pairRecord(
            peer.id, peer.name, RemoteRole::initiator, peer.key, "192.168.1.20:25181")));
        shell.start();
        shell.runMain();
        ASSERT_TRUE(shell.card->remoteActions.back());
    }
    std::vector<ScriptedClient::Sent> sent() const { return client->sent(); }
    std::vector<std::string> paths() const {
        std::vector<std::string> all;
        for (const auto& request : sent()) {
            all.push_back(request.path);
        }
        return all;
    }
    template <class Message>
    Message opened(const ScriptedClient::Sent& request) const {
        const auto envelope = RemoteJson::decode<RemoteEnvelope>(request.body).value();
        return RemoteJson::decode<Message>(
                   envelope.open(peer.key, RemoteRole::initiator, "req").value())
            .value();
    }
    std::int64_t nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   shell.clock.now().time_since_epoch())
            .count();
    }
    template <class Response, class Request>
    Response answerTo(const Request& request) const {
        Response response;
        response.id = request.id;
        response.ts = nowMs();
        response.from = RemoteDevice{peer.id, peer.name, "win"};
        response.to = RemoteDeviceRef{kLocalId};
        response.ok = true;
        return response;
    }
    template <class Response>
    RemoteHTTPClient::Response sealed(const Response& response) {
        const auto text = RemoteJson::encode(peer.envelopeOf(response, "resp")).value();
        return {200, Bytes(text.begin(), text.end())};
    }

    // The last state question, answered with the peer's state (none: no state in the answer).
    void answerState(std::optional<RemoteQuoteState> state) {
        const auto request = sent().back();
        ASSERT_EQ(request.path, "/v1/state");
        auto response = answerTo<RemoteStateResponse>(opened<RemoteStateRequest>(request));
        response.state = std::move(state);
        request.completion(sealed(response));
        shell.runMain();
    }
    // The last state question never reached the peer, nor the one after a rescan.
    void stateUnreachable() {
        ASSERT_EQ(sent().back().path, "/v1/state");
        const std::size_t before = sent().size();
        sent().back().completion(std::make_error_code(std::errc::connection_refused));
        shell.runMain();
        shell.advance(std::chrono::seconds(1)); // the rescan finds nobody
        ASSERT_EQ(sent().size(), before + 1) << "the retry after the rescan";
        sent().back().completion(std::make_error_code(std::errc::connection_refused));
        shell.runMain();
    }
    // The last open request, answered.
    void answerOpen(const std::function<void(RemoteOpenResponse&)>& edit = {}) {
        const auto request = sent().back();
        ASSERT_EQ(request.path, "/v1/open");
        auto response = answerTo<RemoteOpenResponse>(opened<RemoteOpenRequest>(request));
        response.effectiveAction = opened<RemoteOpenRequest>(request).action;
        if (edit) {
            edit(response);
        }
        request.completion(sealed(response));
        shell.runMain();
    }
    // What was asked of the card since the journal was last cleared.
    std::vector<std::string> cardCalls() {
        std::vector<std::string> calls;
        for (const std::string& entry : shell.timeline()) {
            if (entry.starts_with("card.")) {
                calls.push_back(entry);
            }
        }
        return calls;
    }
    std::string lastStatus() const {
        return shell.card->statuses.empty() ? "" : shell.card->statuses.back().text;
    }

    static RemoteQuoteState app(bool running, bool installed) {
        return {"app", running, installed, "同花顺"};
    }

    ShellFixture shell;
    platform::fake::ScriptedDnsServiceDiscovery dnssd;
    platform::fake::MemoryCredentialStore credentials;
    std::shared_ptr<ScriptedClient> client = std::make_shared<ScriptedClient>();
    std::shared_ptr<RemoteEngine> engine;
    TestPeer peer;
};

TEST_F(RemoteSendTest, AnExplicitOpenIsAllowedTheTimeThePeersStateNeeds) {
    startPaired();
    const struct {
        const char* name;
        std::optional<RemoteQuoteState> state;
        double timeout;
    } cases[] = {
        {"readyApp", app(true, true), 10.0},
        {"readyBrowser", RemoteQuoteState{"browser", false, false, std::nullopt}, 10.0},
        {"idle", app(false, true), 75.0},
        {"missing", app(false, false), 75.0},
        {"unknown", std::nullopt, 75.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell.clock.advance(std::chrono::seconds(6)); // past the cached answer
        const std::size_t before = sent().size();
        shell.card->onRemoteOpen(maotai(), RemoteAction::open);
        ASSERT_EQ(sent().size(), before + 1);
        answerState(c.state);
        ASSERT_EQ(sent().size(), before + 2);
        const auto request = sent().back();
        ASSERT_EQ(request.path, "/v1/open");
        EXPECT_EQ(request.timeout, c.timeout);
        EXPECT_EQ(opened<RemoteOpenRequest>(request).action, "open") << "whatever the state";
        EXPECT_EQ(lastStatus(), "正在发到另一台…");
        const auto start = shell.journal.logLines("nv.remote.open.start").back();
        EXPECT_EQ(fieldOf(start, "timeout_s"), c.timeout == 10.0 ? "10" : "75");
        EXPECT_EQ(fieldOf(start, "request"), opened<RemoteOpenRequest>(request).id);
        EXPECT_EQ(fieldOf(start, "market"), "sh");
        EXPECT_EQ(fieldOf(start, "peer"), peer.name);
        answerOpen();
        EXPECT_EQ(lastStatus(), "已发到另一台打开 贵州茅台");
        EXPECT_FALSE(shell.card->statuses.back().isError);
        const auto ok = shell.journal.logLines("nv.remote.open.ok").back();
        EXPECT_EQ(fieldOf(ok, "request"), opened<RemoteOpenRequest>(request).id);
        EXPECT_EQ(fieldOf(ok, "action"), "open");
    }
    EXPECT_TRUE(shell.card->choices.empty());
    EXPECT_TRUE(shell.notifications.posted.empty());
}

TEST_F(RemoteSendTest, AHintGoesOutWithoutAProbeAndItsTextFollowsTheActionSent) {
    startPaired();
    shell.card->onRemoteOpen(maotai(), RemoteAction::hint);
    EXPECT_EQ(paths(), (std::vector<std::string>{"/v1/open"}));
    EXPECT_EQ(sent().back().timeout, 10.0);
    EXPECT_EQ(opened<RemoteOpenRequest>(sent().back()).action, "hint");
    EXPECT_EQ(lastStatus(), "正在让对方提示…");
    answerOpen([](RemoteOpenResponse& r) { r.effectiveAction = "open"; });
    EXPECT_EQ(lastStatus(), "已让另一台提示 贵州茅台，请在那台打开行情软件");
    EXPECT_EQ(fieldOf(shell.journal.logLines("nv.remote.open.ok").back(), "action"), "hint");
}

TEST_F(RemoteSendTest, FailuresSayWhyAndOfferRetryOrLocal) {
    startPaired();
    // The peer's application state, then a refusal of the open with this reason.
    const auto refusedWith = [this](bool installed, const char* reason) {
        return [this, installed, reason] {
            answerState(app(installed, installed));
            answerOpen([reason](RemoteOpenResponse& r) {
                r.ok = false;
                r.reason = RemoteReason::make(reason);
            });
        };
    };
    const struct {
        const char* name;
        std::function<void()> answer;
        std::string text;
        std::string loggedCode; // "nv.remote.open.fail"; empty: not a send failure
    } cases[] = {
        {"peer unreachable at the probe", [this] { stateUnreachable(); },
         "另一台没连上，先确认两台在同一网络", ""},
        {"refused without a reason",
         [this] {
             answerState(app(true, true));
             answerOpen([](RemoteOpenResponse& r) {
                 r.ok = false;
                 r.effectiveAction.reset();
             });
         },
         std::string(RemoteCopy::message("E_INTERNAL")), "E_INTERNAL"},
        {"not running there", refusedWith(true, "E_QUOTE_APP_NOT_RUNNING"),
         "另一台行情软件没开，这次没打开", "E_QUOTE_APP_NOT_RUNNING"},
        {"not installed there", refusedWith(false, "E_QUOTE_APP_NOT_INSTALLED"),
         "另一台没装行情软件，这次没打开", "E_QUOTE_APP_NOT_INSTALLED"},
        {"no window there", refusedWith(true, "E_NO_TARGET_WINDOW"),
         std::string(RemoteCopy::message("E_NO_TARGET_WINDOW")), "E_NO_TARGET_WINDOW"},
        {"the answer got lost",
         [this] {
             answerState(app(true, true));
             sent().back().completion(RemoteClientError::timeout);
             shell.runMain();
         },
         "另一台没连上，先确认两台在同一网络", "E_PEER_OFFLINE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell.clock.advance(std::chrono::seconds(6));
        const std::size_t choices = shell.card->choices.size();
        const std::size_t failures = shell.journal.logLines("nv.remote.open.fail").size();
        shell.card->onRemoteOpen(maotai(), RemoteAction::open);
        c.answer();
        EXPECT_EQ(lastStatus(), c.text);
        EXPECT_TRUE(shell.card->statuses.back().isError);
        ASSERT_EQ(shell.card->choices.size(), choices + 1);
        EXPECT_EQ(shell.card->choices.back().left, "重试");
        EXPECT_EQ(shell.card->choices.back().right, "在本机打开");
        const auto logged = shell.journal.logLines("nv.remote.open.fail");
        if (c.loggedCode.empty()) {
            EXPECT_EQ(logged.size(), failures) << "nothing was sent";
        } else {
            ASSERT_EQ(logged.size(), failures + 1);
            EXPECT_EQ(fieldOf(logged.back(), "code"), c.loggedCode);
        }
    }
    EXPECT_TRUE(shell.notifications.posted.empty());
}

TEST_F(RemoteSendTest, RetryAfterAnUnreachablePeerAsksAgainAndGoesThroughOnceItIsBack) {
    startPaired();
    shell.card->onRemoteOpen(maotai(), RemoteAction::open);
    stateUnreachable();
    ASSERT_EQ(shell.card->choices.size(), 1u);
    const std::size_t asked = sent().size();
    // At once, well within the time a probe's answer is kept.
    shell.card->choices[0].leftAction();
    ASSERT_EQ(sent().size(), asked + 1) << "a new probe, not the remembered failure";
    answerState(app(true, true));
    EXPECT_EQ(sent().back().path, "/v1/open");
    answerOpen();
    EXPECT_EQ(lastStatus(), "已发到另一台打开 贵州茅台");

    shell.card->choices[0].rightAction();
    EXPECT_EQ(shell.timeline().back(), "card.openLocally 600519");
}

TEST_F(RemoteSendTest, ABeijingStockIsProbedAndThenBlocked) {
    startPaired();
    shell.card->onRemoteOpen(hit("830799", "艾融软件", QuoteMarket::bj), RemoteAction::open);
    ASSERT_EQ(paths(), (std::vector<std::string>{"/v1/state"}));
    answerState(app(true, true));
    EXPECT_EQ(paths(), (std::vector<std::string>{"/v1/state"})) << "nothing sent";
    EXPECT_EQ(lastStatus(), "这只票还不支持跨设备打开，没有发出去");
    EXPECT_TRUE(shell.card->statuses.back().isError);
    EXPECT_TRUE(shell.card->choices.empty());
    const auto blocked = shell.journal.logLines("nv.remote.open.block");
    ASSERT_EQ(blocked.size(), 1u);
    EXPECT_EQ(fieldOf(blocked[0], "market"), "bj");
    EXPECT_EQ(fieldOf(blocked[0], "code_hash"), RemoteValidation::codeHash("bj", "830799"));
    EXPECT_EQ(blocked[0].find("830799"), std::string::npos);
}

TEST_F(RemoteSendTest, TheAutomaticChoiceFollowsTheProbe) {
    startPaired();
    const auto unreachable = [this] { stateUnreachable(); };
    const auto state = [this](std::optional<RemoteQuoteState> s) {
        return [this, s] { answerState(s); };
    };
    const struct {
        const char* name;
        bool localRunning;
        std::function<void()> answer;
        std::string quote, decision;
        // "open"/"hint": sent with 10 s; "ask idle"/"ask missing"; "local".
        std::string then;
    } cases[] = {
        {"ready app", true, state(app(true, true)), "readyApp", "PEER_OPEN", "open"},
        {"ready browser", false, state(RemoteQuoteState{"browser", false, false, std::nullopt}),
         "readyBrowser", "PEER_OPEN", "open"},
        {"idle", true, state(app(false, true)), "idle", "ASK_IDLE", "ask idle"},
        {"missing", false, state(app(false, false)), "missing", "ASK_MISSING", "ask missing"},
        {"unknown", true, state(std::nullopt), "unknown", "PEER_HINT", "hint"},
        {"unreachable, running here", true, unreachable, "unknown", "LOCAL", "local"},
        {"unreachable, nothing here", false, unreachable, "unknown", "BROWSER", "local"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell.clock.advance(std::chrono::seconds(6));
        shell.runningTargets =
            c.localRunning ? std::set<std::string>{"ths"} : std::set<std::string>{};
        const std::size_t before = sent().size();
        const std::size_t asks = shell.card->asks.size();
        shell.journal.clear();
        shell.card->onAutoJump(maotai());
        ASSERT_EQ(sent().size(), before + 1);
        EXPECT_EQ(sent().back().path, "/v1/state");
        c.answer();
        const auto decided = shell.journal.logLines("nv.remote.decide.ok");
        ASSERT_FALSE(decided.empty());
        EXPECT_EQ(fieldOf(decided.back(), "local"), c.localRunning ? "true" : "false");
        EXPECT_EQ(fieldOf(decided.back(), "peer_reachable"), c.then == "local" ? "false" : "true");
        EXPECT_EQ(fieldOf(decided.back(), "quote"), c.quote);
        EXPECT_EQ(fieldOf(decided.back(), "decision"), c.decision);
        const auto calls = cardCalls();
        const bool local =
            std::find(calls.begin(), calls.end(), "card.openLocally 600519") != calls.end();
        if (c.then == "open" || c.then == "hint") {
            ASSERT_EQ(sent().back().path, "/v1/open");
            EXPECT_EQ(opened<RemoteOpenRequest>(sent().back()).action, c.then);
            EXPECT_EQ(sent().back().timeout, 10.0);
            answerOpen();
            EXPECT_FALSE(local);
        } else if (c.then == "local") {
            EXPECT_TRUE(local);
            EXPECT_NE(sent().back().path, "/v1/open");
        } else {
            ASSERT_EQ(shell.card->asks.size(), asks + 1);
            const auto& ask = shell.card->asks.back();
            EXPECT_EQ(ask.kind, c.then == "ask idle" ? PeerAskKind::idle : PeerAskKind::missing);
            EXPECT_EQ(ask.peerName, peer.name);
            EXPECT_NE(sent().back().path, "/v1/open") << "nothing sent before the answer";
            EXPECT_FALSE(local);
        }
    }

    // The ask's three answers: a hint to the peer, here, or here after the countdown.
    const auto& ask = shell.card->asks.back();
    ask.send();
    ASSERT_EQ(sent().back().path, "/v1/open");
    EXPECT_EQ(opened<RemoteOpenRequest>(sent().back()).action, "hint");
    EXPECT_EQ(sent().back().timeout, 10.0);
    shell.journal.clear();
    ask.stay();
    EXPECT_EQ(cardCalls(), (std::vector<std::string>{"card.openLocally 600519"}));
    shell.journal.clear();
    ask.timeout();
    EXPECT_EQ(cardCalls(),
              (std::vector<std::string>{"card.askTimeout", "card.openLocally 600519"}));
}

TEST_F(RemoteSendTest, TheAutomaticChoiceWithoutAPeerJumpsHereWithoutAProbe) {
    shell.start();
    shell.runMain();
    shell.journal.clear();
    shell.card->onAutoJump(maotai());
    EXPECT_EQ(cardCalls(), (std::vector<std::string>{"card.openLocally 600519"}));
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(shell.journal.logLines("nv.remote.decide.ok").empty());
}

TEST_F(RemoteSendTest, TheAutomaticChoiceWithThePeerSwitchedOffJumpsHereWithoutAProbe) {
    startPaired();
    shell.delegate->applySettings([](AppSettings& s) { s.remoteOpenEnabled = false; }, false);
    shell.runMain();
    shell.journal.clear();
    shell.card->onAutoJump(maotai());
    EXPECT_EQ(cardCalls(), (std::vector<std::string>{"card.openLocally 600519"}));
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(shell.journal.logLines("nv.remote.decide.ok").empty());
}

} // namespace
} // namespace nerevo::test
