#include "remote/RemoteErrors.h"
#include "remote/RemoteHTTPClient.h"
#include "remote/RemoteHTTPServer.h"

#include <gtest/gtest.h>

using namespace nerevo;

namespace {

std::optional<RemoteHTTPRequest> parse(std::string_view bytes) {
    return RemoteHTTPServer::parseRequest(bytes, "10.0.0.2");
}

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(RemoteHTTPServerParse, RequestsAndTheirFraming) {
    struct Case {
        const char* label;
        std::string bytes;
        std::optional<RemoteHTTPRequest> request; // none: not (yet) a request
    } cases[] = {
        {"no version", "GET /v1/info\r\n\r\n",
         RemoteHTTPRequest{"GET", "/v1/info", {}, {}, "10.0.0.2"}},
        {"case and query kept", "get  /v1/open?x=%20  HTTP/1.1\r\n\r\n",
         RemoteHTTPRequest{"get", "/v1/open?x=%20", {}, {}, "10.0.0.2"}},
        {"body of its length, more bytes ignored",
         "POST /v1/open HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}xyz",
         RemoteHTTPRequest{"POST", "/v1/open", {{"content-length", "2"}}, {'{', '}'}, "10.0.0.2"}},
        {"no length, empty body", "POST /a HTTP/1.1\r\n\r\nabc",
         RemoteHTTPRequest{"POST", "/a", {}, {}, "10.0.0.2"}},
        {"length not a number counts as 0", "POST /a HTTP/1.1\r\nContent-Length: abc\r\n\r\nabc",
         RemoteHTTPRequest{"POST", "/a", {{"content-length", "abc"}}, {}, "10.0.0.2"}},
        {"header rules",
         "POST /a HTTP/1.1\r\nX-A: 1\r\n \t Content-Type \t:  text \t\r\nno colon here\r\n"
         "x-a: 2\r\nX-Empty:\r\n\r\n",
         RemoteHTTPRequest{"POST",
                           "/a",
                           {{"content-type", "text"}, {"x-a", "2"}, {"x-empty", ""}},
                           {},
                           "10.0.0.2"}},
        {"Unicode blanks trimmed", "GET /a\r\n\u3000Name\u00a0: v\u2003\r\n\r\n",
         RemoteHTTPRequest{"GET", "/a", {{"name", "v"}}, {}, "10.0.0.2"}},
        {"one token only", "GET\r\n\r\n", std::nullopt},
        {"header block not complete", "GET /a HTTP/1.1\r\nHost: x\r\n\r", std::nullopt},
        {"bare line feeds never end a header block", "GET /a HTTP/1.1\n\n", std::nullopt},
        {"not UTF-8", "GET /\xff HTTP/1.1\r\n\r\n", std::nullopt},
        {"body still arriving", "POST /a\r\nContent-Length: 5\r\n\r\n1234", std::nullopt},
        // Only plain digits frame a body.
        {"signed length", "POST /a\r\nContent-Length: +5\r\n\r\n12345", std::nullopt},
        {"negative length", "POST /a\r\nContent-Length: -1\r\n\r\n", std::nullopt},
        {"overflowing length", "POST /a\r\nContent-Length: 18446744073709551617\r\n\r\n",
         std::nullopt},
        {"length over the limit",
         "POST /a\r\nContent-Length: 65537\r\n\r\n" + std::string(65537, 'x'), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(parse(c.bytes), c.request);
    }

    const std::string largest =
        "POST /a\r\nContent-Length: 65536\r\n\r\n" + std::string(65536, 'b');
    const auto request = parse(largest);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->body.size(), 65536u);
}

TEST(RemoteHTTPServerParse, SplitDeliveriesGiveTheSameRequest) {
    const std::string bytes =
        "POST /v1/state HTTP/1.1\r\nContent-Type: application/x-nerevo-aead\r\n"
        "Content-Length: 11\r\n\r\n{\"ct\":\"ab\"}";
    const auto whole = parse(bytes);
    ASSERT_TRUE(whole);
    // Every cut, inside CR LF CR LF too, leaves no request until the last byte is there.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        ASSERT_FALSE(parse(std::string_view(bytes).substr(0, cut))) << cut;
    }
    EXPECT_EQ(parse(bytes), whole);
}

TEST(RemoteHTTPRequestReader, ByteByByteGivesTheRequestOfTheWholeOnceItIsComplete) {
    const std::string cases[] = {
        "POST /v1/open HTTP/1.1\r\nContent-Length: 2\r\nX-A: 1\r\n\r\n{}xyz",
        "GET /v1/info\r\n\r\n",
        "POST /a HTTP/1.1\r\nContent-Length: 0\r\n\r\n\r\n\r\n",
        "POST /a HTTP/1.1\r\n\r\r\n\nX: y\r\n\r\nbody", // CR LF CR LF not as the first end
        // Heads that never start a request, however much follows.
        "GET /\xff HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n",
        "POST /a\r\nContent-Length: -1\r\n\r\n\r\n\r\n",
        "GET\r\n\r\nGET /a\r\n\r\n",
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        const auto whole = parse(bytes);
        RemoteHTTPRequestReader reader("10.0.0.2");
        std::size_t taken = 0;
        std::optional<RemoteHTTPRequest> request;
        while (taken < bytes.size() && !request) {
            request = reader.append(std::string_view(bytes).substr(taken++, 1));
        }
        EXPECT_EQ(request, whole);
        if (whole) {
            // Handed out with its last byte, not one byte later.
            EXPECT_FALSE(parse(std::string_view(bytes).substr(0, taken - 1)));
            EXPECT_FALSE(reader.append("more"));
        }
        EXPECT_EQ(reader.size(), taken);
    }
}

TEST(RemoteHTTPServerReply, StatusLineAndSortedHeaders) {
    EXPECT_EQ(
        RemoteHTTPServer::responseBytes(
            200,
            {{"X-Trace", "t"}, {"Content-Type", "application/json"}, {"Connection", "keep-alive"}},
            bytesOf("{}")),
        "HTTP/1.1 200 OK\r\nCache-Control: no-store\r\nConnection: close\r\n"
        "Content-Length: 2\r\nContent-Type: application/json\r\nX-Trace: t\r\n\r\n{}");
    EXPECT_EQ(RemoteHTTPServer::responseBytes(418, {}, {}),
              "HTTP/1.1 418 Error\r\nCache-Control: no-store\r\nConnection: close\r\n"
              "Content-Length: 0\r\n\r\n");
    const std::pair<int, const char*> reasons[] = {
        {200, "OK"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {409, "Conflict"},
        {413, "Payload Too Large"},
        {415, "Unsupported Media Type"},
        {426, "Upgrade Required"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {503, "Service Unavailable"},
        {302, "Error"},
    };
    for (const auto& [status, phrase] : reasons) {
        EXPECT_EQ(RemoteHTTPStatus::reason(status), phrase);
    }
}

TEST(RemoteHTTPServerReply, ErrorBody) {
    const auto body = RemoteHTTPServer::errorBody(RemoteErrorCode::versionTooOld, "req-1", 1, 1);
    const auto decoded = RemoteJson::decode<RemoteErrorBody>(body);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->ok);
    EXPECT_EQ(decoded->v, 1);
    EXPECT_EQ(decoded->error, RemoteReason::make(RemoteErrorCode::versionTooOld, false));
    EXPECT_EQ(decoded->id, "req-1");
    EXPECT_EQ(decoded->current, 1);
    EXPECT_EQ(decoded->minSupported, 1);
    const std::string plain = text(RemoteHTTPServer::errorBody(RemoteErrorCode::notLocalTarget));
    EXPECT_EQ(plain.find("\"id\""), std::string::npos);
    EXPECT_EQ(plain.find("null"), std::string::npos);
    EXPECT_EQ(plain.rfind(R"({"ok":false,"v":1,"error":{"code":"E_NOT_LOCAL_TARGET")", 0), 0u);
}

TEST(RemoteHTTPServerPeers, LocalNetworkRule) {
    struct Case {
        const char* address; // as the socket reports it
        bool local;
    } cases[] = {
        {"127.0.0.1", true},
        {"::1", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"192.168.0.9", true},
        {"169.254.3.4", true},
        {"fe80::1%en0", true},
        {"fd12::5", true},
        {"fc00::1", true},
        {"::ffff:192.168.1.5", true},
        {"::FFFF:10.0.0.7", true},
        {"::ffff:127.0.0.1", true},
        {"172.32.0.1", false},
        {"172.15.0.1", false},
        {"8.8.8.8", false},
        {"2001:db8::1", false},
        {"::ffff:8.8.8.8", false},
        {"::ffff:172.32.0.1", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(RemoteHTTPServer::isLocalPeer(RemoteHTTPServer::normalizedRemoteHost(c.address)),
                  c.local);
    }
    EXPECT_FALSE(RemoteHTTPServer::isLocalPeer(std::nullopt));
    EXPECT_EQ(RemoteHTTPServer::normalizedRemoteHost("::ffff:192.168.1.5"), "192.168.1.5");
    EXPECT_EQ(RemoteHTTPServer::normalizedRemoteHost("fe80::1%en0"), "fe80::1");
    EXPECT_EQ(RemoteHTTPServer::normalizedRemoteHost("::ffff:c0a8:105"), "::ffff:c0a8:105");
}

TEST(RemoteHTTPClientFraming, RequestWriter) {
    EXPECT_EQ(RemoteHTTPClient::writeRequest(
                  "POST", "/v1/open",
                  {{"X-Id", "7"}, {"Content-Type", "application/x-nerevo-aead"}, {"Host", "peer"}},
                  bytesOf("{}")),
              "POST /v1/open HTTP/1.1\r\nConnection: close\r\nContent-Length: 2\r\n"
              "Content-Type: application/x-nerevo-aead\r\nHost: nerevo\r\nX-Id: 7\r\n\r\n{}");
    EXPECT_EQ(RemoteHTTPClient::writeRequest("GET", "/v1/info", {}, {}),
              "GET /v1/info HTTP/1.1\r\nConnection: close\r\nContent-Length: 0\r\nHost: nerevo\r\n"
              "\r\n");
}

TEST(RemoteHTTPClientFraming, ResponseParser) {
    using State = RemoteHTTPClient::Parse::State;
    struct Case {
        const char* label;
        std::string bytes;
        State state;
        int status = 0;
        std::string body{};
    } cases[] = {
        {"plain", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", State::response, 200, "{}"},
        {"no length: empty body, extra bytes ignored", "HTTP/1.1 200 OK\r\n\r\nmore",
         State::response, 200},
        {"no reason phrase", "HTTP/1.1 404\r\n\r\n", State::response, 404},
        {"lower-case name, blanks around the value",
         "HTTP/1.1 200 OK\r\ncontent-LENGTH: \t3 \r\n\r\nabc", State::response, 200, "abc"},
        {"a later length replaces an earlier one",
         "HTTP/1.1 200 OK\r\nContent-Length: -1\r\nContent-Length: 1\r\n\r\nx", State::response,
         200, "x"},
        {"space before the colon is another name",
         "HTTP/1.1 200 OK\r\nContent-Length : 5\r\n\r\nabcde", State::response, 200},
        {"status not a number", "HTTP/1.1 abc\r\n\r\n", State::incomplete},
        {"body short", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nab", State::incomplete},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -3\r\n\r\n", State::refused},
        {"body over 65,536 bytes", "HTTP/1.1 200 OK\r\nContent-Length: 65537\r\n\r\n",
         State::refused},
        {"header block over 8 KiB",
         "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(8192, 'p') + "\r\n\r\n", State::refused},
        {"8 KiB without an end", "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(8192, 'p'),
         State::refused},
        {"an unreadable head followed by more than any response holds",
         "HTTP/1.1 abc\r\n\r\n" + std::string(8192 + 65536, 'z'), State::refused},
        {"not UTF-8, followed by more than any response holds",
         "HTTP/1.1 200 \xff\r\n\r\n" + std::string(8192 + 65536, 'z'), State::refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto parse = RemoteHTTPClient::parseResponse(c.bytes);
        EXPECT_EQ(parse.state, c.state);
        if (c.state == State::response) {
            EXPECT_EQ(parse.response.status, c.status);
            EXPECT_EQ(text(parse.response.body), c.body);
        }
    }
    // One byte at a time: nothing until the last byte.
    const std::string bytes = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        ASSERT_EQ(RemoteHTTPClient::parseResponse(bytes.substr(0, cut)).state, State::incomplete);
    }
    const std::string largest =
        "HTTP/1.1 200 OK\r\nContent-Length: 65536\r\n\r\n" + std::string(65536, 'z');
    EXPECT_EQ(RemoteHTTPClient::parseResponse(largest).response.body.size(), 65536u);
}
