/*
 * Checks how an Exec line becomes an argument list and how a program name becomes a path.
 * execArguments splits and unquotes the line and fills field codes from the entry and the given
 * addresses; a line it cannot accept gives nullopt as a whole, not a partial list. execProgram
 * returns just the program, and findExecutable searches PATH.
 */
#include "platform/linux/DesktopExec.h"

#include "platform/fake/FakePlatform.h"

#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace nerevo::platform;
namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

// Fills the fields the codes draw on: %i uses the icon, %k the file and %c the name, where the
// Chinese name is expected over the plain one.
DesktopEntry entryWith(std::string exec) {
    DesktopEntry entry;
    entry.id = "org.example.Quotes";
    entry.file = "/usr/share/applications/org.example.Quotes.desktop";
    entry.name = "Quotes";
    entry.chineseName = "行情";
    entry.icon = "quotes";
    entry.exec = std::move(exec);
    return entry;
}

} // namespace

TEST(DesktopExec, ArgumentsOfTheExecLine) {
    struct Case {
        const char* exec; // after the entry's own escapes
        std::optional<Args> arguments;
    };
    // A code with no value drops its word if it stood alone, but keeps the text around it:
    // --file=%u leaves "--file=" and -%m- leaves "--". A quoted empty string remains an argument.
    const Case cases[] = {
        {"quotes", Args{"quotes"}},
        {"  /opt/q/bin/quotes   --new\t-x ", Args{"/opt/q/bin/quotes", "--new", "-x"}},
        {R"("/opt/My Quotes/quotes" "a \"b\" \$c \`d\` \\e" \f)",
         Args{"/opt/My Quotes/quotes", R"(a "b" $c `d` \e)", "f"}},
        {R"(sh -c 'echo "$1"' x)", Args{"sh", "-c", R"(echo "$1")", "x"}},
        {R"(quotes --"long name"=1)", Args{"quotes", "--long name=1"}},
        {"quotes --rate 100%%", Args{"quotes", "--rate", "100%"}},
        {"quotes %U", Args{"quotes"}},
        {"quotes %f %F %u --file=%u", Args{"quotes", "--file="}},
        {"quotes %i --name %c", Args{"quotes", "--icon", "quotes", "--name", "行情"}},
        {"quotes --from %k",
         Args{"quotes", "--from", "/usr/share/applications/org.example.Quotes.desktop"}},
        {"quotes %d %D %n %N %v %m -%m-", Args{"quotes", "--"}},
        {R"(quotes "")", Args{"quotes", ""}},
        {"quotes %z", std::nullopt},
        {"quotes 100%", std::nullopt},
        {R"("quotes --open)", std::nullopt},
        {"quotes 'open", std::nullopt},
        {"%U", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(execArguments(entryWith(c.exec)), c.arguments) << c.exec;
    }
}

TEST(DesktopExec, AddressesGoWhereTheCodesSayOrAtTheEnd) {
    const Args urls{"https://a.example/1", "https://b.example/2"};
    // Given two addresses, %u takes the first, %U makes a separate argument of each, and a line
    // with no code gets both appended.
    const std::pair<const char*, Args> cases[] = {
        {"browser %u", {"browser", "https://a.example/1"}},
        {"browser %U --x", {"browser", "https://a.example/1", "https://b.example/2", "--x"}},
        {"browser --url=%u", {"browser", "--url=https://a.example/1"}},
        {"browser", {"browser", "https://a.example/1", "https://b.example/2"}},
    };
    for (const auto& [exec, expected] : cases) {
        EXPECT_EQ(execArguments(entryWith(exec), urls), expected) << exec;
    }
    EXPECT_EQ(execProgram(R"("/opt/My Quotes/quotes" %U)"), "/opt/My Quotes/quotes");
    EXPECT_EQ(execProgram(R"("/opt/q %U)"), std::nullopt);
}

TEST(DesktopExec, ProgramsAreFoundByPathOrInPath) {
    fake::TemporaryDirectory folder;
    const fs::path tool = folder.path() / "nerevo-tool";
    const fs::path plain = folder.path() / "nerevo-plain";
    std::ofstream(tool) << "#!/bin/sh\n";
    std::ofstream(plain) << "text\n";
    ::chmod(tool.c_str(), 0755);
    fs::create_directory(folder.path() / "nerevo-dir");
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", ("relative:" + folder.path().string() + ":/usr/bin").c_str(), 1);
    EXPECT_EQ(findExecutable("nerevo-tool"), tool);
    EXPECT_EQ(findExecutable(tool.string()), tool);
    EXPECT_EQ(findExecutable("nerevo-plain"), std::nullopt) << "not executable";
    // Folders usually carry execute permission too, so the permission bits alone would not rule
    // this one out.
    EXPECT_EQ(findExecutable("nerevo-dir"), std::nullopt) << "a folder";
    // A name with a slash is not joined to the PATH folders, where this one would have matched the
    // tool.
    EXPECT_EQ(findExecutable("./nerevo-tool"), std::nullopt);
    EXPECT_EQ(findExecutable("sh"), fs::path("/usr/bin/sh"));
    EXPECT_EQ(findExecutable(""), std::nullopt);
    ::setenv("PATH", path.c_str(), 1);
}
