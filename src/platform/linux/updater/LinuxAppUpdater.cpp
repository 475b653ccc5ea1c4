#include "platform/linux/updater/LinuxAppUpdater.h"

#include "platform/Base64.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/SystemErrorText.h"
#include "platform/linux/updater/UpdateFeed.h"
#include "platform/linux/updater/UpdateInstall.h"
#include "platform/linux/updater/UpdateSigning.h"

#include <optional>

namespace nerevo::platform {

namespace {

namespace fs = std::filesystem;
using updater::ErrorCode;
using updater::FeedItem;

AppUpdaterError errorOf(ErrorCode code, std::string text, std::string detail = {}) {
    return {AppUpdaterError::domain, static_cast<std::int64_t>(code), std::move(text),
            std::move(detail)};
}

AppUpdateItem itemOf(const FeedItem& item) {
    return {item.version, item.build};
}

std::int64_t secondsSince1970(std::chrono::system_clock::time_point moment) {
    return std::chrono::duration_cast<std::chrono::seconds>(moment.time_since_epoch()).count();
}

// Removes every entry of the folder, creating it (0700) when missing.
void clearFolder(const fs::path& dir) {
    std::error_code ec;
    if (!ensurePrivateDirectory(dir, ec)) {
        return;
    }
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
}

void removeFile(SerialQueue& worker, fs::path file) {
    worker.async([file = std::move(file)] {
        std::error_code ec;
        fs::remove(file, ec);
    });
}

class Updater : public std::enable_shared_from_this<Updater> {
public:
    Updater(LinuxAppUpdaterEnvironment environment, HttpClient& http, Preferences& preferences,
            MainQueue& main, CoarseTicker& ticker, SerialQueue& worker, const Clock& clock,
            std::weak_ptr<AppUpdaterDelegate> delegate)
        : env_(std::move(environment))
        , publicKey_(decodeBase64(env_.publicKey).value_or(std::string()))
        , http_(http)
        , preferences_(preferences)
        , main_(main)
        , ticker_(ticker)
        , worker_(worker)
        , clock_(clock)
        , delegate_(std::move(delegate)) {}

    ~Updater() { tick_.cancel(); }

    void start() {
        tick_ = ticker_.add([weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                self->tick();
            }
        });
        // Nothing of an earlier run is trusted: its downloads go.
        worker_.async([dir = env_.downloadDir] { clearFolder(dir); });
    }

    bool automaticChecks() const {
        return preferences_.flag(updater::automaticChecksKey).value_or(false);
    }
    void setAutomaticChecks(bool on) { preferences_.setFlag(updater::automaticChecksKey, on); }
    bool automaticDownloads() const {
        return preferences_.flag(updater::automaticDownloadsKey).value_or(false);
    }
    void setAutomaticDownloads(bool on) {
        preferences_.setFlag(updater::automaticDownloadsKey, on);
    }
    void setInterval(std::chrono::seconds interval) {
        interval_ = std::max(interval, std::chrono::seconds(60));
    }
    bool sessionInProgress() const { return session_ || installing_; }

    std::optional<std::chrono::system_clock::time_point> lastCheck() const {
        const auto stored = preferences_.integer(updater::lastCheckKey);
        if (!stored) {
            return std::nullopt;
        }
        return std::chrono::system_clock::time_point(std::chrono::seconds(*stored));
    }

    void checkForUpdates() {
        if (!sessionInProgress()) {
            beginCycle();
        }
    }

    bool installOnQuit() {
        if (!ready_ || installing_) {
            return false;
        }
        const auto layout = updater::InstallLayout::of(env_.executable);
        std::optional<updater::InstallFailure> error =
            updater::InstallFailure{std::string(updater::notUpdatableText)};
        if (layout) {
            error = updater::installArchive(*layout, archiveOf(*ready_), env_.extractTimeout);
        }
        std::error_code ec;
        fs::remove(ready_->archive, ec);
        ready_.reset();
        return !error;
    }

private:
    struct Ready {
        FeedItem item;
        fs::path archive;
    };

    std::shared_ptr<AppUpdaterDelegate> delegate() const { return delegate_.lock(); }

    updater::ArchiveToInstall archiveOf(const Ready& ready) const {
        return {ready.archive, ready.item.build, ready.item.length, ready.item.signature,
                publicKey_};
    }

    // Posts to the main queue a step that runs only while the updater exists.
    template <typename F>
    static Task later(std::weak_ptr<Updater> weak, F step) {
        return [weak = std::move(weak), step = std::move(step)]() mutable {
            if (const auto self = weak.lock()) {
                step(*self);
            }
        };
    }

    void tick() {
        if (!automaticChecks() || sessionInProgress()) {
            return;
        }
        const std::int64_t now = secondsSince1970(clock_.now());
        const auto last = preferences_.integer(updater::lastCheckKey);
        // Due after the interval, and at once when the clock was set back past the last check.
        if (!last || now - *last >= interval_.count() || *last > now) {
            beginCycle();
        }
    }

    void beginCycle() {
        session_ = true;
        preferences_.setInteger(updater::lastCheckKey, secondsSince1970(clock_.now()));
        http_.get(env_.feedURL, {updater::maxFeedBytes, env_.feedTimeout},
                  [weak = weak_from_this()](HttpResult result) {
                      if (const auto self = weak.lock()) {
                          self->onFeed(std::move(result));
                      }
                  });
    }

    void onFeed(HttpResult result) {
        if (const auto* error = std::get_if<HttpTransportError>(&result)) {
            finish(errorOf(ErrorCode::feedUnavailable, "连不上更新源：" + error->description + "。",
                           error->detail));
            return;
        }
        const auto& response = std::get<HttpResponse>(result);
        if (response.status != 200) {
            finish(errorOf(ErrorCode::feedUnavailable,
                           "连不上更新源：服务器回答 " + std::to_string(response.status) + "。"));
            return;
        }
        const updater::FeedResult feed = updater::readFeed(response.body, publicKey_);
        if (const auto* problem = std::get_if<updater::FeedProblem>(&feed)) {
            switch (*problem) {
            case updater::FeedProblem::notAFeed:
                finish(errorOf(ErrorCode::feedInvalid, "更新源返回的不是更新列表。"));
                return;
            case updater::FeedProblem::badSignature:
                finish(errorOf(ErrorCode::feedInvalid, "更新列表的签名不对，已忽略。"));
                return;
            case updater::FeedProblem::badDocument:
                break;
            }
            finish(errorOf(ErrorCode::feedInvalid, "更新列表的格式不对，已忽略。"));
            return;
        }
        const auto item = updater::newestItem(std::get<std::vector<FeedItem>>(feed),
                                              env_.architecture, env_.currentBuild, env_.isNewer);
        if (!item) {
            if (const auto d = delegate()) {
                d->didNotFindUpdate();
            }
            finish(AppUpdaterError{AppUpdaterError::domain, AppUpdaterError::noUpdateFound,
                                   "已是最新版本。"});
            return;
        }
        if (const auto d = delegate()) {
            d->didFindValidUpdate(itemOf(*item));
        }
        if (!automaticDownloads()) {
            finish(std::nullopt);
            return;
        }
        if (!updater::InstallLayout::of(env_.executable)) {
            finish(
                errorOf(ErrorCode::locationNotUpdatable, std::string(updater::notUpdatableText)));
            return;
        }
        if (ready_ && ready_->item == *item) {
            offerInstall();
            return;
        }
        if (ready_) {
            removeFile(worker_, ready_->archive);
            ready_.reset();
        }
        startDownload(*item);
    }

    void startDownload(const FeedItem& item) {
        if (const auto d = delegate()) {
            d->willDownloadUpdate(itemOf(item));
        }
        const fs::path part = env_.downloadDir / (item.build + ".tar.gz.part");
        worker_.async([weak = weak_from_this(), &main = main_, dir = env_.downloadDir, part, item] {
            std::error_code ec;
            if (ensurePrivateDirectory(dir, ec)) {
                fs::remove(part, ec);
            }
            main.async(later(weak, [ec, part, item](Updater& self) {
                if (ec) {
                    self.failDownload(item, ErrorCode::downloadFailed,
                                      "更新包下载失败：" + systemErrorPhrase(ec) + "。",
                                      ec.message());
                } else {
                    self.fetchArchive(item, part);
                }
            }));
        });
    }

    void fetchArchive(const FeedItem& item, const fs::path& part) {
        http_.download(item.url, {static_cast<std::size_t>(item.length), env_.archiveTimeout}, part,
                       [weak = weak_from_this(), item, part](HttpDownloadResult result) {
                           if (const auto self = weak.lock()) {
                               self->onArchive(item, part, std::move(result));
                           }
                       });
    }

    void onArchive(const FeedItem& item, const fs::path& part, HttpDownloadResult result) {
        if (const auto* error = std::get_if<HttpTransportError>(&result)) {
            failDownload(item, ErrorCode::downloadFailed,
                         "更新包下载失败：" + error->description + "。", error->detail);
            return;
        }
        const auto& download = std::get<HttpDownload>(result);
        if (download.status != 200) {
            removeFile(worker_, part);
            failDownload(item, ErrorCode::downloadFailed,
                         "更新包下载失败：服务器回答 " + std::to_string(download.status) + "。");
            return;
        }
        if (download.bytes != item.length) {
            removeFile(worker_, part);
            failDownload(item, ErrorCode::archiveInvalid, "更新包不完整，已丢弃。");
            return;
        }
        const fs::path archive = env_.downloadDir / (item.build + ".tar.gz");
        worker_.async(
            [weak = weak_from_this(), &main = main_, item, part, archive, key = publicKey_] {
                std::error_code ec;
                const bool verified =
                    updater::verifyArchiveFile(part, item.length, key, item.signature, ec) &&
                    ::rename(part.c_str(), archive.c_str()) == 0;
                if (!verified) {
                    fs::remove(part, ec);
                }
                main.async(later(weak, [verified, item, archive](Updater& self) {
                    if (verified) {
                        self.downloaded(item, archive);
                    } else {
                        self.failDownload(item, ErrorCode::archiveInvalid,
                                          "更新包的签名不对，已丢弃。");
                    }
                }));
            });
    }

    void downloaded(const FeedItem& item, const fs::path& archive) {
        ready_ = Ready{item, archive};
        if (const auto d = delegate()) {
            d->didDownloadUpdate(itemOf(item));
        }
        offerInstall();
    }

    void failDownload(const FeedItem& item, ErrorCode code, std::string text,
                      std::string detail = {}) {
        const AppUpdaterError error = errorOf(code, std::move(text), std::move(detail));
        if (const auto d = delegate()) {
            d->didFailToDownloadUpdate(itemOf(item), error);
        }
        finish(error);
    }

    // The update waits, either way the delegate answers: for the delegate's install action or
    // for the program to quit. An install started from inside the answer ends this cycle.
    void offerInstall() {
        offering_ = true;
        installStartedInOffer_ = false;
        if (const auto d = delegate()) {
            d->willInstallUpdateOnQuit(itemOf(ready_->item), installAction(ready_->item.build));
        }
        offering_ = false;
        if (!installStartedInOffer_) {
            finish(std::nullopt);
        }
    }

    std::function<void()> installAction(std::string build) {
        return [weak = weak_from_this(), build = std::move(build)] {
            if (const auto self = weak.lock()) {
                self->installNow(build);
            }
        };
    }

    void installNow(const std::string& build) {
        if (installing_ || !ready_ || ready_->item.build != build || (session_ && !offering_)) {
            return;
        }
        installing_ = true;
        if (offering_) {
            installStartedInOffer_ = true;
        }
        main_.async(later(weak_from_this(), [](Updater& self) { self.beginInstall(); }));
    }

    void beginInstall() {
        const auto layout = updater::InstallLayout::of(env_.executable);
        if (!ready_ || !layout) {
            endInstall(
                errorOf(ErrorCode::locationNotUpdatable, std::string(updater::notUpdatableText)));
            return;
        }
        if (const auto d = delegate()) {
            d->willInstallUpdate(itemOf(ready_->item));
        }
        worker_.async([weak = weak_from_this(), &main = main_, layout = *layout,
                       archive = archiveOf(*ready_), timeout = env_.extractTimeout] {
            std::optional<updater::InstallFailure> error =
                updater::installArchive(layout, archive, timeout);
            std::error_code ec;
            fs::remove(archive.file, ec);
            main.async(later(weak, [layout, error](Updater& self) {
                if (error) {
                    self.endInstall(errorOf(ErrorCode::installFailed, error->text, error->detail));
                } else {
                    self.relaunch(layout);
                }
            }));
        });
    }

    // A failed install drops the download: the next cycle fetches it again.
    void endInstall(const AppUpdaterError& error) {
        installing_ = false;
        if (ready_) {
            removeFile(worker_, ready_->archive);
            ready_.reset();
        }
        finish(error);
    }

    // The cycle ends with the program: the new version records what comes next.
    void relaunch(const updater::InstallLayout& layout) {
        ready_.reset();
        std::vector<std::string> arguments{layout.currentProgram().string()};
        arguments.insert(arguments.end(), env_.relaunchArguments.begin(),
                         env_.relaunchArguments.end());
        std::error_code ec;
        if (!startDetachedProcess(arguments, ec)) {
            installing_ = false;
            finish(errorOf(ErrorCode::relaunchFailed,
                           "新版本已装好，但没能启动它：" + systemErrorPhrase(ec) + "。",
                           ec.message()));
            return;
        }
        tick_.cancel();
        if (env_.quit) {
            env_.quit();
        }
    }

    void finish(const std::optional<AppUpdaterError>& error) {
        session_ = false;
        if (const auto d = delegate()) {
            d->didFinishUpdateCycle(error);
        }
    }

    const LinuxAppUpdaterEnvironment env_;
    const std::string publicKey_; // raw; empty when the configured one does not decode
    HttpClient& http_;
    Preferences& preferences_;
    MainQueue& main_;
    CoarseTicker& ticker_;
    SerialQueue& worker_;
    const Clock& clock_;
    const std::weak_ptr<AppUpdaterDelegate> delegate_;

    CancelToken tick_;
    std::chrono::seconds interval_{86400};
    bool session_ = false;
    bool installing_ = false;
    bool offering_ = false;
    bool installStartedInOffer_ = false;
    std::optional<Ready> ready_;
};

class LinuxAppUpdater final : public AppUpdater {
public:
    explicit LinuxAppUpdater(std::shared_ptr<Updater> updater)
        : updater_(std::move(updater)) {}

    bool automaticallyChecksForUpdates() const override { return updater_->automaticChecks(); }
    void setAutomaticallyChecksForUpdates(bool on) override { updater_->setAutomaticChecks(on); }
    bool automaticallyDownloadsUpdates() const override { return updater_->automaticDownloads(); }
    void setAutomaticallyDownloadsUpdates(bool on) override { updater_->setAutomaticDownloads(on); }
    void setUpdateCheckInterval(std::chrono::seconds interval) override {
        updater_->setInterval(interval);
    }
    bool sessionInProgress() const override { return updater_->sessionInProgress(); }
    void checkForUpdates() override { updater_->checkForUpdates(); }
    std::optional<std::chrono::system_clock::time_point> lastUpdateCheckDate() const override {
        return updater_->lastCheck();
    }
    bool installOnQuit() override { return updater_->installOnQuit(); }

private:
    const std::shared_ptr<Updater> updater_;
};

} // namespace

std::unique_ptr<AppUpdater> makeLinuxAppUpdater(LinuxAppUpdaterEnvironment environment,
                                                HttpClient& http, Preferences& preferences,
                                                MainQueue& main, CoarseTicker& ticker,
                                                SerialQueue& worker, const Clock& clock,
                                                std::weak_ptr<AppUpdaterDelegate> delegate) {
    auto updater = std::make_shared<Updater>(std::move(environment), http, preferences, main,
                                             ticker, worker, clock, std::move(delegate));
    updater->start();
    return std::make_unique<LinuxAppUpdater>(std::move(updater));
}

} // namespace nerevo::platform
