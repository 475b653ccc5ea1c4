// Where the command-line pairing may take its code from: standard input or a private file of
// this user, never the arguments themselves.

#include "remote/ui/PairingCommandLine.h"

#include "platform/fake/FakePlatform.h"

#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nerevo;
namespace fs = std::filesystem;

namespace {

// Builds the whole argument vector, program name first, so a test varies nothing but where the
// code comes from. The address is fixed and comes back unchanged in the request.
std::vector<std::string> arguments(std::string source) {
    return {"nerevo", "--remote-pair-manual", "192.168.1.8:52845", std::move(source)};
}

fs::path writeFile(const fs::path& path, const std::string& content, mode_t mode) {
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the mode changes and before a test reads the file.
    std::ofstream(path) << content;
    ::chmod(path.c_str(), mode);
    // The mode is set by chmod because a newly created file takes its permissions from the process
    // umask, while the tests depend on exact ones such as 0640.
    return path;
}

// A pipe whose read end stands in for standard input.
struct Pipe {
    int fds[2]{-1, -1};
    // Writes everything before anyone reads, so the text has to fit into the pipe's buffer or the
    // write would block. The write end is then closed, which lets a reader meet end of file after
    // the text instead of waiting for more.
    explicit Pipe(const std::string& written) {
        EXPECT_EQ(::pipe(fds), 0);
        EXPECT_EQ(::write(fds[1], written.data(), written.size()), ssize_t(written.size()));
        ::close(fds[1]);
    }
    ~Pipe() { ::close(fds[0]); }
};

// Gives "taken" for anything that is not a refusal, an accepted request and an empty result alike.
// A row expecting a reason therefore fails visibly when the source is accepted.
std::string refusalReason(const PairingCommandLine::Result& result) {
    const auto* refusal = std::get_if<PairingCommandLine::Refusal>(&result);
    return refusal ? refusal->reason : "taken";
}

} // namespace

TEST(PairingCommandLine, TakesTheCodeFromStandardInputOrAPrivateFile) {
    platform::fake::TemporaryDirectory temp;
    const auto file = writeFile(temp.path() / "code", "042917\n", 0600);
    const auto fromFile = PairingCommandLine::read(arguments(file));
    ASSERT_TRUE(std::holds_alternative<PairingCommandLine::Request>(fromFile));
    EXPECT_EQ(std::get<PairingCommandLine::Request>(fromFile).address, "192.168.1.8:52845");
    // The code stays text: the leading zero survives and the file's trailing newline is gone.
    EXPECT_EQ(std::get<PairingCommandLine::Request>(fromFile).code, "042917");

    // One line of standard input; what follows it is left alone.
    Pipe input("135790\nnext line\n");
    const auto fromInput = PairingCommandLine::read(arguments("-"), input.fds[0]);
    ASSERT_TRUE(std::holds_alternative<PairingCommandLine::Request>(fromInput));
    EXPECT_EQ(std::get<PairingCommandLine::Request>(fromInput).code, "135790");
    char rest[16]{};
    // The code line takes 7 bytes and "next line\n" is exactly 10. A reader that fetched a larger
    // block from the descriptor would leave fewer than 10 here.
    EXPECT_EQ(::read(input.fds[0], rest, sizeof rest - 1), 10);
}

TEST(PairingCommandLine, RefusesEverythingElse) {
    platform::fake::TemporaryDirectory temp;
    const auto shared = writeFile(temp.path() / "shared", "042917\n", 0644);
    const auto group = writeFile(temp.path() / "group", "042917\n", 0640);
    // Private and regular, so its 65 characters are the one ground for refusing it.
    const auto big = writeFile(temp.path() / "big", std::string(65, '1'), 0600);
    // The link's target would be accepted if named directly, so that row fails for being a link
    // and not for what it points to.
    const auto target = writeFile(temp.path() / "target", "042917\n", 0600);
    fs::create_symlink(target, temp.path() / "link");
    struct Row {
        std::string source;
        std::string reason;
    };
    const std::vector<Row> rows{
        {"042917", "not_a_file"}, // a literal code
        {shared, "group_or_other_access"},
        {group, "group_or_other_access"},
        {big, "too_long"},
        {temp.path() / "link", "symbolic_link"},
        {temp.path(), "not_a_regular_file"},
    };
    for (const Row& row : rows) {
        const auto result = PairingCommandLine::read(arguments(row.source));
        EXPECT_EQ(refusalReason(result), row.reason) << row.source;
        if (const auto* refusal = std::get_if<PairingCommandLine::Refusal>(&result)) {
            // In the first row the source argument is itself the code, so a message that echoed
            // the argument would print the secret.
            EXPECT_EQ(refusal->message.find("042917"), std::string::npos);
            EXPECT_NE(refusal->message.find("--remote-pair-manual"), std::string::npos);
        }
    }
    // The length check holds for standard input too: 70 digits are refused rather than cut down to
    // a shorter code.
    Pipe longLine(std::string(70, '1') + "\n");
    EXPECT_EQ(refusalReason(PairingCommandLine::read(arguments("-"), longLine.fds[0])), "too_long");

    // Without the option or its two arguments nothing is asked for.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(PairingCommandLine::read({"nerevo"})));
    // An incomplete option gives the empty alternative, not a refusal, so a caller can tell "not
    // requested" from "requested and rejected".
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        PairingCommandLine::read({"nerevo", "--remote-pair-manual", "192.168.1.8:52845"})));
}
