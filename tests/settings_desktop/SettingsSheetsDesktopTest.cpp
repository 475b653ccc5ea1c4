/*
 * Exercises the settings window where it reaches outside itself: the autostart entry behind the
 * login switch, the program that opens the log, and the detail sheets shown over the window. SetUp
 * points the XDG configuration folders into a temporary folder before any window exists, so
 * entries are written there and not in the user's own configuration. Tests of a control go through
 * open(), expand() and click(), while the sheet screenshots call the sheets directly. The login
 * item, silence list and clock belong to the fixture and are lent to each window as plain
 * pointers.
 */
#include "appsettings/AppSettingsStore.h"
#include "capture/AutoSilenceList.h"
#include "core/LogFile.h"
#include "core/NerevoLog.h"
#include "platform/LoginItem.h"
#include "platform/Preferences.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/DesktopExec.h"
#include "settings/SettingsDetailSheet.h"
#include "settings/SettingsSectionView.h"
#include "settings/SettingsSheets.h"
#include "settings/SettingsWindow.h"
#include "support/DesktopTest.h"
#include "support/SettingsCallbacks.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindow.h"

#include <QDir>
#include <QScrollBar>
#include <fstream>
#include <memory>
#include <sstream>

#include <sys/stat.h>

using namespace nerevo;
using nerevo::test::waitUntil;
namespace fs = std::filesystem;

namespace {

// A file that is missing gives an empty string, the same as an empty one. The polling in the log
// test relies on that, since it reads before the file exists.
std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SettingsSheetsDesktopTest : public test::DesktopTest {
protected:
    void SetUp() override {
        test::DesktopTest::SetUp();
        // The base may have skipped the test; the environment is then left alone and the store
        // stays null.
        if (IsSkipped()) {
            return;
        }
        ::setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (folder.path() / "system").c_str(), 1);
        defaults = platform::Preferences::openFile(folder.path() / "preferences.json");
        store = std::make_unique<AppSettingsStore>(*defaults, log);
    }
    void TearDown() override {
        // The window goes while the variables still point into the temporary folder, so nothing it
        // does on its way out can reach the real configuration.
        window.reset();
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_CONFIG_DIRS");
        test::DesktopTest::TearDown();
    }

    void open(std::int64_t scaleIndex = 0) {
        store->update([scaleIndex](AppSettings& r) { r.uiScale = scaleIndex; });
        SettingsWindowServices services;
        services.appStatus = [](const JumpProbe::Target& target) {
            const bool ths = target.id == JumpProbe::thsTarget.id;
            return JumpProbe::AppStatus{target.title, target.bundleIdentifier, ths, ths};
        };
        // Plain pointers into the fixture: these objects must outlive the window, and none may be
        // replaced while one is open.
        services.loginItem = loginItem.get();
        services.autoSilence = &silence;
        services.clock = &clock;
        window = std::make_unique<SettingsWindow>(*store, test::settingsCallbacks(), services);
        window->applySettings(store->current());
        window->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->controller().window()));
    }
    void expand(int number) {
        SettingsWindowController& frame = window->controller();
        SettingsSectionView* section = frame.sections().at(std::size_t(number - 1));
        section->onToggle();
        // The scroll position is worked out from the layout, so the opened section has to be laid
        // out first.
        QTest::qWait(50);
        QWidget* page = frame.scrollView()->widget();
        // The top of the section in page coordinates is the scroll value that brings it to the top
        // of the view. The scroll bar limits the value to its range, so a section near the end may
        // stop lower down.
        frame.scrollView()->verticalScrollBar()->setValue(section->mapTo(page, QPoint(0, 0)).y());
        QTest::qWait(50);
    }
    void click(QWidget* control) {
        // The null check is for visibleLink(), which returns null when no link matches; that
        // becomes a plain test failure here.
        ASSERT_TRUE(control && control->isVisible());
        // A synchronous move waits for motion: never start where the control is.
        ASSERT_EQ(xdotool({"mousemove", "1", "1"}), 0);
        ASSERT_EQ(pointAt(control, control->rect().center()), 0);
        ASSERT_EQ(xdotool({"click", "1"}), 0);
    }
    // Links in closed sections are children of the window too and may carry the same text, so the
    // first one that is also visible is taken.
    PaperLinkButton* visibleLink(const QString& text) {
        for (auto* link : window->controller().window()->findChildren<PaperLinkButton*>()) {
            if (link->text() == text && link->isVisible()) {
                return link;
            }
        }
        return nullptr;
    }

    platform::fake::TemporaryDirectory folder;
    LogFile log{folder.path() / "log.txt"};
    std::unique_ptr<platform::Preferences> defaults;
    std::unique_ptr<AppSettingsStore> store;
    // A path with a blank and a dollar: the entry must still run exactly it.
    fs::path program = folder.path() / "禾鸢 $HOME" / "nerevo";
    // The last argument says whether the program runs from a build tree; false lets the switch
    // write its entry. The program is only a path here, no such file is created.
    std::unique_ptr<platform::LoginItem> loginItem =
        platform::LoginItem::createXdg("dev.nerevo.Nerevo", program, false);
    platform::fake::ManualClock clock;
    platform::fake::MemoryPreferences silenceDefaults;
    AutoSilenceList silence{silenceDefaults, clock};
    // Declared last, so it is destroyed before everything it points to.
    std::unique_ptr<SettingsWindow> window;
};

TEST_F(SettingsSheetsDesktopTest, LoginSwitchWritesAndRemovesTheAutostartEntry) {
    open();
    expand(5);
    // XDG_CONFIG_HOME, then autostart, then the id given to createXdg with .desktop added.
    const fs::path entry = folder.path() / "config/autostart/dev.nerevo.Nerevo.desktop";
    PaperToggleButton* box = window->controls().launchAtLoginBox;
    EXPECT_FALSE(box->isOn());
    click(box);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(entry); }));
    EXPECT_TRUE(box->isOn());
    struct stat info {};
    ASSERT_EQ(::stat(entry.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto parsed = platform::DesktopEntries::parse(readAll(entry), "dev.nerevo.Nerevo");
    ASSERT_TRUE(parsed);
    // The entry is read back and split into arguments instead of being compared as text, so any
    // correct quoting passes. Left unquoted, the blank in the path would give two arguments, and
    // an expanded $HOME would give another path.
    EXPECT_EQ(platform::execArguments(*parsed), std::vector<std::string>{program.string()});

    click(box);
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(entry); }));
    EXPECT_FALSE(box->isOn());
}

// Run from a build tree the switch writes no entry, and the line under it says what to do.
TEST_F(SettingsSheetsDesktopTest, FromABuildTreeTheLoginSwitchAsksForMakeInstall) {
    // Replaced before the first open(), because each window takes the raw pointer when it is
    // built.
    loginItem = platform::LoginItem::createXdg("dev.nerevo.Nerevo", program, true);
    QDir().mkpath(screenshotFolder());
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        AppAppearance::shared().setApplicationAppearance(appearance);
        open();
        expand(5);
        PaperNoteRow* hint = window->controls().launchHintRow;
        ASSERT_TRUE(hint->isVisible());
        EXPECT_EQ(hint->label()->text(),
                  QStringLiteral("从构建目录运行：开机启动和自动更新要先执行 make install"));
        const QString name = QStringLiteral("/settings-login-build-tree-%1.png")
                                 .arg(appearance == Appearance::dark ? QStringLiteral("dark")
                                                                     : QStringLiteral("light"));
        EXPECT_TRUE(window->controller().window()->grab().save(screenshotFolder() + name));
        click(window->controls().launchAtLoginBox);
        // Something that must not happen cannot be waited for, so a fixed pause gives a write the
        // time to show itself.
        QTest::qWait(200);
        EXPECT_FALSE(window->controls().launchAtLoginBox->isOn());
        // Not even the folder may appear, which also rules out an entry under some other name.
        EXPECT_FALSE(fs::exists(folder.path() / "config/autostart"));
        window.reset();
    }
}

TEST_F(SettingsSheetsDesktopTest, OpenLogRunsXdgOpenWithThePathAsOneArgument) {
    // A stand-in xdg-open first in PATH that writes down what it was given.
    const fs::path bin = folder.path() / "bin";
    fs::create_directories(bin);
    const fs::path record = folder.path() / "xdg-open.args";
    {
        // The stream lives in a block of its own so that the script is flushed and closed before
        // it is run.
        std::ofstream script(bin / "xdg-open");
        // Writes the number of arguments, then each argument on its own line. A path that had been
        // split at a blank would show as a count above 1.
        script << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '"
               << record.string() << "'\n";
    }
    // Without the execute bit the search through PATH would pass over the script.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // Copied into a string before PATH is changed, since the pointer from getenv may not survive
    // the setenv below.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);

    open();
    expand(6);
    click(visibleLink(QStringLiteral("打开")));
    // The redirection creates the file while it is still empty, so its existence proves nothing; a
    // newline shows that the script has written.
    const bool ran = waitUntil([&] { return readAll(record).find('\n') != std::string::npos; });
    ::setenv("PATH", path.c_str(), 1);
    // Asserted only after PATH is back: a failed ASSERT returns at once and would leave the
    // changed PATH to the tests that follow.
    ASSERT_TRUE(ran);
    std::error_code ec;
    const auto logFile = NerevoLog::ensureLogFile(ec);
    ASSERT_TRUE(logFile);
    EXPECT_EQ(readAll(record), "1\n" + logFile->string() + "\n");
}

// The review sheets: every detail sheet over the window, light and dark, at 1.0 and 2.0.
TEST_F(SettingsSheetsDesktopTest, ReviewScreenshots) {
    QDir().mkpath(screenshotFolder());
    FalsePositiveMark pattern;
    pattern.text = "中中";
    pattern.code = "000001";
    pattern.scope = FalsePositiveScope::pattern;
    pattern.rightContext = "99";
    FalsePositiveMark global;
    global.text = "茅台";
    global.code = "600519";
    global.name = "贵州茅台";
    // Stored before any window opens, so the sheets have entries to list instead of their empty
    // state. The two marks differ in scope: the first is a pattern with a right context, the
    // second keeps the default scope and has a name.
    store->update([&](AppSettings& r) {
        r.showNotThis = true;
        r.falsePositiveMarks = {pattern, global};
        r.excludedApps = {{"org.keepassxc.KeePassXC", "KeePassXC"}};
        CustomJumpApp gone;
        gone.bundleID = "org.example.tdx";
        gone.title = "通达信";
        r.customApps = {gone};
        r.hiddenApps = {"em"};
    });
    // As many failures as the threshold, all for one application, to give the silenced sheet
    // something to show.
    for (int i = 0; i < AutoSilenceList::kFailureThreshold; ++i) {
        silence.recordFailure("org.gnome.Terminal");
    }
    // A market application the folder scan finds.
    const fs::path candidate =
        fs::path(std::getenv("XDG_DATA_HOME")) / "applications" / "org.example.dzh.desktop";
    fs::create_directories(candidate.parent_path());
    // The temporary stream closes at the end of the statement, so the entry is complete before the
    // scan can read it.
    std::ofstream(candidate) << "[Desktop Entry]\nType=Application\nName=大智慧行情\nExec=dzh\n";
    // The name goes into the file name of the shot, and the member pointer lets one loop present
    // every sheet.
    struct Sheet {
        const char* name;
        void (SettingsSheets::*present)();
    };
    const Sheet sheets[] = {{"misfire", &SettingsSheets::presentMisfire},
                            {"kinds", &SettingsSheets::presentKindPriority},
                            {"apps", &SettingsSheets::presentApps},
                            {"excluded", &SettingsSheets::presentExcluded},
                            {"silenced", &SettingsSheets::presentSilenced},
                            {"status", &SettingsSheets::presentStatus},
                            {"update", &SettingsSheets::presentUpdate}};
    struct Step {
        std::int64_t index;
        const char* label;
    };
    for (const Step step : {Step{0, "1.0"}, Step{5, "2.0"}}) {
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            AppAppearance::shared().setApplicationAppearance(appearance);
            ASSERT_EQ(xdotool({"mousemove", "1", "1"}), 0);
            open(step.index);
            for (const Sheet& sheet : sheets) {
                (window->sheets().*sheet.present)();
                // Compared as a string_view, because == on two char pointers would compare
                // addresses.
                if (std::string_view(sheet.name) == "apps") {
                    // The folder scan answers on the main queue.
                    waitUntil([&] { return !window->sheets().candidateScanInFlight(); });
                }
                QTest::qWait(80);
                const QString name =
                    QStringLiteral("/settings-sheet-%1-%2-%3x.png")
                        .arg(QString::fromLatin1(sheet.name))
                        .arg(appearance == Appearance::dark ? QStringLiteral("dark")
                                                            : QStringLiteral("light"))
                        .arg(QString::fromLatin1(step.label));
                EXPECT_TRUE(window->controller().window()->grab().save(screenshotFolder() + name))
                    << name.toStdString();
            }
            window.reset();
        }
    }
    // The entry lies outside the fixture's folder and would not go away with it.
    fs::remove(candidate);
}

} // namespace
