// No text of the console, the welcome window or the recent-jumps panel names a key by a macOS
// mark: the keys they name are this desktop's.

#include "support/ShownTexts.h"

#include "WindowsFixture.h"
#include "ui/PaperWindow.h"
#include "windows/HistoryPanelController.h"
#include "windows/TrayPanel.h"
#include "windows/WelcomeWindowController.h"

using namespace nerevo;
using namespace nerevo::test;

class ShownTextsTest : public ControlsTest {
protected:
    platform::fake::ManualClock clock;
};

// Gathers the texts of three windows into one list and searches it once at the end. An empty list
// would pass that search too, so the checks for "Ctrl+C" and "Alt+S" also prove that texts were
// really collected.
TEST_F(ShownTextsTest, TheCompanionWindowsNameKeysTheLinuxWay) {
    QStringList texts;

    ConsoleWindowController console(1, clock);
    console.update(consoleModel(targetOptions(6), "auto"));
    texts << shownTexts(console.panel());
    EXPECT_TRUE(texts.contains(QStringLiteral("Ctrl+C 也查")));

    // The permission card shows only while trust is missing, so the window is built in both
    // states.
    for (const bool trusted : {false, true}) {
        WelcomeWindowController::Sources sources;
        sources.isTrusted = [trusted] { return trusted; };
        sources.clock = &clock;
        WelcomeWindowController welcome(1, std::move(sources));
        texts << shownTexts(*welcome.window());
    }

    HistoryPanelController history(1, *queue, clock);
    history.remoteSendTitle = "最近这只发到另一台";
    JumpHistoryEntry entry;
    entry.name = "贵州茅台";
    entry.code = "600519";
    entry.market = "SH";
    // A failed jump adds the longer note to the row, which brings that wording into the search as
    // well.
    entry.lastSucceeded = false;
    history.show({entry}, 50, std::nullopt);
    texts << shownTexts(*history.panel());

    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) {
        return t.contains(QStringLiteral("Alt+S"));
    })) << "the welcome names the region hot key";
    EXPECT_EQ(textsWithKeyMarks(texts), QStringList());
}
