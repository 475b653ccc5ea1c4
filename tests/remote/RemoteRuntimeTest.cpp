#include "remote/RemoteRuntime.h"

#include "platform/fake/FakeMachineInfo.h"
#include "platform/fake/FakePlatform.h"
#include "remote/RemoteCrypto.h"
#include "support/Files.h"

#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace nerevo;
namespace fs = std::filesystem;
using platform::fake::FixedMachineInfo;

namespace {

using nerevo::test::readAll;

std::chrono::system_clock::time_point at(std::int64_t seconds) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

} // namespace

TEST(RemoteRuntime, InstanceNames) {
    const std::string refused(RemoteRuntime::instanceNameProblemMessage);
    struct Case {
        std::vector<std::string> arguments;
        RemoteRuntime::InstanceOption option;
    } cases[] = {
        {{"nerevo"}, {}},
        {{"nerevo", "--remote-instance", " b \n"}, {"b", {}}},
        {{"nerevo", "--remote-instance"}, {}},
        {{"nerevo", "--remote-instance", "a", "--remote-instance", "b"}, {"a", {}}},
        {{"nerevo", "--remote-instance=b"}, {}},
        {{"nerevo", "--remote-instance", "Lab_2-x"}, {"Lab_2-x", {}}},
        {{"nerevo", "--remote-instance", std::string(32, 'z')}, {std::string(32, 'z'), {}}},
        {{"nerevo", "--remote-instance", std::string(33, 'z')}, {{}, refused}},
        {{"nerevo", "--remote-instance", "../../x"}, {{}, refused}},
        {{"nerevo", "--remote-instance", "a b"}, {{}, refused}},
        {{"nerevo", "--remote-instance", "甲"}, {{}, refused}},
        {{"nerevo", "--remote-instance", "  "}, {{}, refused}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoteRuntime::instanceOptionFrom(c.arguments), c.option) << c.arguments.back();
    }
    // This test program runs without the option.
    EXPECT_EQ(RemoteRuntime::instanceName(), "");
    EXPECT_FALSE(RemoteRuntime::hasInstance());
    EXPECT_FALSE(RemoteRuntime::instanceNameProblem());
}

TEST(RemoteRuntime, LocalIdentity) {
    const FixedMachineInfo machine(" 4c4c4544-0042-3510-8052-b4c04f4e4d32\n", "ann-laptop");
    const auto plain = RemoteRuntime::localIdentity("", "", machine);
    EXPECT_EQ(plain.id, RemoteCrypto::deviceId("4c4c4544-0042-3510-8052-b4c04f4e4d32"));
    EXPECT_EQ(plain.name, "ann-laptop");
    EXPECT_EQ(plain.platform, "mac");

    const auto instance = RemoteRuntime::localIdentity("   ", "b", machine);
    EXPECT_EQ(instance.id, RemoteCrypto::deviceId("4c4c4544-0042-3510-8052-b4c04f4e4d32:b"));
    EXPECT_NE(instance.id, plain.id);
    EXPECT_EQ(instance.name, "ann-laptop · b");

    EXPECT_EQ(RemoteRuntime::localIdentity(" 书房\t电脑 ", "", machine).name, "书房电脑")
        << "a given name is used as given, then cleaned";
    EXPECT_EQ(RemoteRuntime::localIdentity(std::string(70, 'n'), "b", machine).name,
              std::string(64, 'n'))
        << "a long name loses the instance suffix";

    const FixedMachineInfo nameOnly("", "den");
    EXPECT_EQ(RemoteRuntime::localIdentity("", "", nameOnly).id, RemoteCrypto::deviceId("den"));
    const FixedMachineInfo nothing("", "");
    const auto bare = RemoteRuntime::localIdentity("", "", nothing);
    EXPECT_EQ(bare.id, RemoteCrypto::deviceId("unknown-mac"));
    EXPECT_EQ(bare.name, "Mac");

    const auto system = RemoteRuntime::localIdentity("");
    EXPECT_EQ(system.id.size(), 32u);
    EXPECT_FALSE(system.name.empty());
}

TEST(RemoteRuntime, TestLogNameAndLines) {
    EXPECT_FALSE(RemoteRuntime::testLogName({"nerevo"}, ""));
    EXPECT_EQ(RemoteRuntime::testLogName({"nerevo", "--remote-test-log"}, ""), "release");
    EXPECT_EQ(RemoteRuntime::testLogName({"nerevo", "--remote-test-log"}, "b"), "b");
    EXPECT_EQ(RemoteRuntime::testLogName({"nerevo"}, "b"), "b");
    EXPECT_EQ(RemoteRuntime::testLogPath("/s/Nerevo", "b"),
              fs::path("/s/Nerevo/nerevo-remote-b.log"));
    EXPECT_EQ(RemoteRuntime::testLogLine("打开 code_hash=ab\nnext", at(1772352930)),
              "[2026-03-01T08:15:30Z] 打开 code_hash=ab\nnext\n");
}

TEST(RemoteRuntime, TestLogAppendsToAPrivateFile) {
    platform::fake::TemporaryDirectory dir;
    const fs::path log = RemoteRuntime::testLogPath(dir.path() / "state" / "Nerevo", "b");
    ASSERT_TRUE(RemoteRuntime::appendTestLogLine(log, "one", at(0)));
    ASSERT_TRUE(RemoteRuntime::appendTestLogLine(log, "two", at(1)));
    EXPECT_EQ(readAll(log), "[1970-01-01T00:00:00Z] one\n[1970-01-01T00:00:01Z] two\n");
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(log.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Lines written at the same moment from several threads never mix.
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&log, t] {
            for (int i = 0; i < 50; ++i) {
                RemoteRuntime::appendTestLogLine(log, std::string(200, static_cast<char>('a' + t)),
                                                 at(2));
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    std::istringstream lines(readAll(log));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        if (count++ < 2) {
            continue;
        }
        const std::string body = line.substr(line.find("] ") + 2);
        EXPECT_EQ(body, std::string(200, body[0]));
    }
    EXPECT_EQ(count, 202);

    // A symbolic link in its place is not followed.
    const fs::path target = dir.path() / "elsewhere";
    std::ofstream(target) << "x";
    const fs::path linked = dir.path() / "linked.log";
    fs::create_symlink(target, linked);
    EXPECT_FALSE(RemoteRuntime::appendTestLogLine(linked, "three", at(3)));
    EXPECT_EQ(readAll(target), "x");
}
