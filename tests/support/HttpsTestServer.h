#pragma once

// A real HTTPS server on 127.0.0.1 for tests of downloads (https_test_server.py beside this
// file), with certificates made for the test by openssl. Each server listens on a port of its
// own and is ended by its process id.

#include "platform/fake/FakePlatform.h"
#include "support/Files.h"
#include "support/Tools.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nerevo::test {

// An authority the client under test is told to trust, with leaves signed by it for
// 127.0.0.1 and for another name, and a leaf for 127.0.0.1 from an authority nobody trusts.
class TestCertificates {
public:
    enum class Leaf { localhost, otherName, unknownAuthority };

    TestCertificates() {
        const std::string leaf = "basicConstraints = CA:FALSE\nkeyUsage = critical, "
                                 "digitalSignature\nextendedKeyUsage = serverAuth\n";
        std::ofstream(configPath()) << "[req]\ndistinguished_name = dn\nprompt = no\n"
                                       "[dn]\nCN = Nerevo Test Authority\n"
                                       "[authority]\nbasicConstraints = critical, CA:TRUE\n"
                                       "keyUsage = critical, keyCertSign, cRLSign\n"
                                       "subjectKeyIdentifier = hash\n"
                                    << "[localhost]\n"
                                    << leaf << "subjectAltName = IP:127.0.0.1\n"
                                    << "[otherName]\n"
                                    << leaf << "subjectAltName = DNS:other.invalid\n";
        ok_ = makeAuthority("trusted") && makeAuthority("stranger") &&
              makeLeaf("localhost", "trusted", "localhost") &&
              makeLeaf("otherName", "trusted", "otherName") &&
              makeLeaf("unknownAuthority", "stranger", "localhost");
    }

    // One set for the whole test program, made on first use.
    static const TestCertificates& shared() {
        static const TestCertificates certificates;
        return certificates;
    }

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    // The PEM file of the trusted authority.
    std::filesystem::path authority() const { return dir_.path() / "trusted.pem"; }
    std::filesystem::path certificate(Leaf leaf) const {
        return dir_.path() / (name(leaf) + ".pem");
    }
    std::filesystem::path key(Leaf leaf) const { return dir_.path() / (name(leaf) + ".key"); }

private:
    static std::string name(Leaf leaf) {
        switch (leaf) {
        case Leaf::localhost:
            return "localhost";
        case Leaf::otherName:
            return "otherName";
        case Leaf::unknownAuthority:
            break;
        }
        return "unknownAuthority";
    }

    bool openssl(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "openssl");
        const ToolRun run = runTool(arguments);
        if (run.status != 0) {
            error_ = run.output;
        }
        return run.status == 0;
    }

    bool makeAuthority(const std::string& stem) {
        const std::string base = (dir_.path() / stem).string();
        return openssl({"req", "-x509", "-new", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:P-256", "-nodes", "-keyout", base + ".key", "-out",
                        base + ".pem", "-days", "2", "-config", configPath(), "-extensions",
                        "authority"});
    }

    bool makeLeaf(const std::string& stem, const std::string& authority,
                  const std::string& extensions) {
        const std::string base = (dir_.path() / stem).string();
        const std::string ca = (dir_.path() / authority).string();
        return openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                        "-nodes", "-keyout", base + ".key", "-out", base + ".csr", "-subj",
                        "/CN=" + stem, "-config", configPath()}) &&
               openssl({"x509", "-req", "-in", base + ".csr", "-CA", ca + ".pem", "-CAkey",
                        ca + ".key", "-set_serial", std::to_string(++serial_), "-out",
                        base + ".pem", "-days", "2", "-extfile", configPath(), "-extensions",
                        extensions});
    }

    std::string configPath() const { return (dir_.path() / "openssl.cnf").string(); }

    platform::fake::TemporaryDirectory dir_;
    bool ok_ = false;
    std::string error_;
    int serial_ = 1;
};

class HttpsTestServer {
public:
    explicit HttpsTestServer(const TestCertificates& certificates,
                             TestCertificates::Leaf leaf = TestCertificates::Leaf::localhost) {
        setRoutes(nlohmann::json::object());
        const std::string script = (supportFolder() / "https_test_server.py").string();
        const std::vector<std::string> arguments = {
            "python3",  script,
            "--cert",   certificates.certificate(leaf).string(),
            "--key",    certificates.key(leaf).string(),
            "--routes", routesPath().string(),
            "--log",    logPath().string()};
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);

        int out[2];
        if (::pipe(out) != 0) {
            error_ = "pipe failed";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            pid_ = -1;
            error_ = "python3 could not be started (scripts/install-deps.sh installs it)";
            return;
        }
        const std::string line = readLine(out[0], std::chrono::seconds(20));
        ::close(out[0]);
        if (line.rfind("port ", 0) == 0) {
            port_ = std::stoi(line.substr(5));
        } else {
            error_ = "the server printed no port: " + line;
        }
    }

    ~HttpsTestServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    bool started() const { return port_ > 0; }
    const std::string& error() const { return error_; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return "https://" + hostPort() + path; }
    // A folder for the files that bodies are read from.
    const std::filesystem::path& folder() const { return dir_.path(); }

    // The answers from now on (see https_test_server.py for the fields of a route).
    void setRoutes(const nlohmann::json& routes) {
        const std::filesystem::path temp = routesPath().string() + ".tmp";
        std::ofstream(temp) << routes.dump();
        std::filesystem::rename(temp, routesPath());
    }

    // The requests received so far, oldest first: {"method", "path", "headers"}.
    std::vector<nlohmann::json> requests() const {
        std::vector<nlohmann::json> lines;
        std::istringstream in(readAll(logPath()));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(nlohmann::json::parse(line));
        }
        return lines;
    }

private:
    // The script sits beside this header. A compiler cache with a base folder makes __FILE__
    // relative to the build folder, not to where the test runs: the test data's folder, which
    // every test is given, comes first.
    static std::filesystem::path supportFolder() {
        if (const char* data = std::getenv("NEREVO_TEST_DATA"); data && *data) {
            return std::filesystem::path(data).parent_path() / "support";
        }
        return std::filesystem::path(__FILE__).parent_path();
    }

    std::filesystem::path routesPath() const { return dir_.path() / "routes.json"; }
    std::filesystem::path logPath() const { return dir_.path() / "requests.jsonl"; }

    static std::string readLine(int fd, std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        std::string text;
        while (text.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                break;
            }
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text.substr(0, text.find('\n'));
    }

    platform::fake::TemporaryDirectory dir_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string error_;
};

} // namespace nerevo::test
