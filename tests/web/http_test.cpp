// SPDX-License-Identifier: GPL-3.0-or-later
// HTTP client: URL rules, response parsing, whole requests against a server thread on 127.0.0.1, and
// HTTPS against a TLS server on 127.0.0.1 whose certificate a throw-away authority signed.
#include "web/http.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set, so the time limits in these tests
// hold.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What the server thread does with the one connection it accepts.
struct Script {
    std::vector<std::string> pieces = {}; // sent in order, `pause` seconds apart
    double pause = 0.0;
    double delay = 0.0;     // before the first piece
    bool hold_open = false; // keep the connection until the test ends
    bool accept = true;     // false: never accept (the connection waits in the backlog)
};

// A one-connection HTTP server on 127.0.0.1 with a port chosen by the system, so that tests can
// run in parallel.
class LocalServer {
  public:
    // The socket is bound and listening before the thread starts. A client may therefore connect
    // as soon as the constructor returns: the kernel queues the connection until serve() accepts
    // it.
    explicit LocalServer(Script script, int backlog = 4) : script_(std::move(script)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The port in `address` is still 0, which lets the system pick a free one; getsockname
        // then writes the chosen port back into the same structure.
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(listener_, backlog) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "cannot listen on 127.0.0.1: " << strerror(errno);
        port_ = ntohs(address.sin_port);
        // Started last, in the constructor's body: by then all members are initialised, also those
        // declared after thread_, such as stop_, which serve() reads.
        thread_ = std::thread([this] { serve(); });
    }
    // The flag ends the waiting loops in serve(), so the join does not sit out a 60 second hold.
    // The listener is closed after the join because the thread still uses it until then.
    ~LocalServer() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }
    // The request text received so far; read it after the request has finished.
    std::string request() const { return request_; }

  private:
    // Waits up to `seconds` for `fd` to become readable, giving up early when the test ends.
    bool wait_readable(int fd, double seconds) {
        auto start = Clock::now();
        while (!stop_ && seconds_since(start) < seconds) {
            pollfd p{fd, POLLIN, 0};
            // Waits in slices of 10 ms so that stop_ is noticed soon. A hang-up or an error also
            // counts as readable; the accept or recv that follows then reports it.
            if (poll(&p, 1, 10) > 0) return true;
        }
        return false;
    }
    void sleep_unless_stopped(double seconds) {
        auto start = Clock::now();
        while (!stop_ && seconds_since(start) < seconds)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void serve() {
        // The listening socket stays open while the thread idles here, so connection attempts are
        // left to the kernel's queue instead of being refused.
        if (!script_.accept) {
            sleep_unless_stopped(60);
            return;
        }
        if (!wait_readable(listener_, 30)) return;
        int client = accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        // A GET has no body, so the blank line ends the request. The search runs over all the text
        // gathered so far, which finds the end even when it is split between two recv calls. After
        // 10 quiet seconds the script goes on regardless.
        while (request_.find("\r\n\r\n") == std::string::npos && wait_readable(client, 10)) {
            char buffer[1024];
            ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request_.append(buffer, size_t(n));
        }
        sleep_unless_stopped(script_.delay);
        for (size_t i = 0; i < script_.pieces.size(); i++) {
            if (i > 0) sleep_unless_stopped(script_.pause);
            const std::string& piece = script_.pieces[i];
            for (size_t sent = 0; sent < piece.size();) {
                // send may take just part of a piece, hence the loop. Without MSG_NOSIGNAL, a
                // client that hangs up early, as the time-out tests do, would raise SIGPIPE and
                // end the whole test program.
                ssize_t n = send(client, piece.data() + sent, piece.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += size_t(n);
            }
        }
        if (script_.hold_open) sleep_unless_stopped(60);
        // Closing is what marks the end of the body for an answer that carries no Content-Length.
        close(client);
    }

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    // Atomic because the test's thread sets it while the server thread reads it.
    std::atomic<bool> stop_ = false;
    std::string request_;
};

// If the polling limit runs out, status is still HTTP_PENDING, so a request that hangs shows up as
// a wrong status and does not block the test run.
struct Outcome {
    int status = HTTP_PENDING;
    int calls = 0;
    double longest_call = 0.0; // seconds
};

// Polls like the frame loop does, once a millisecond, until the request is no longer pending.
Outcome poll_until_done(HttpRequest* request, double limit = 20.0) {
    Outcome outcome;
    auto start = Clock::now();
    while (seconds_since(start) < limit) {
        auto before = Clock::now();
        outcome.status = http_process(request);
        // Times http_process alone; the 1 ms sleep between calls is left out, so the longest call
        // shows whether the client ever blocked.
        outcome.longest_call = std::max(outcome.longest_call, seconds_since(before));
        outcome.calls++;
        if (outcome.status != HTTP_PENDING) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return outcome;
}

// Runs one request against a server with the given script.
struct Exchange {
    // Must stay declared before `request`: members are initialised in this order, and the
    // request's initialiser asks the server for its URL. On the way out the destructor's body
    // releases the request first, then the server stops.
    LocalServer server;
    HttpRequest* request;
    Outcome outcome;
    explicit Exchange(Script script, std::string_view path = "/")
        : server(std::move(script)), request(http_get(server.url(path))) {
        if (request) outcome = poll_until_done(request);
    }
    ~Exchange() { http_release(request); }
};

// Takes the length from response_size and not from the terminating zero, so a body with zero bytes
// in it would be compared whole.
std::string body_of(const HttpRequest* request) {
    return std::string(request->response_data, request->response_size);
}

TEST(HttpUrl, SplitsHostPortAndPath) {
    // Rejected rows give just the URL and false; the defaults fill the rest. The port is kept as
    // text and limited by length: 15 digits pass and 16 fail, whatever their value. Blanks and
    // control bytes are refused in the path because it goes into the request line as it stands,
    // where a line break would start a new header.
    const struct {
        const char* url;
        bool accepted;
        const char* host = "";
        const char* port = "";
        const char* path = "";
    } cases[] = {
        {"http://example.com/path", true, "example.com", "80", "/path"},
        {"http://example.com:8080/a/b?c=d", true, "example.com", "8080", "/a/b?c=d"},
        {"http://127.0.0.1:32886", true, "127.0.0.1", "32886", "/"},
        {"http://host", true, "host", "80", "/"},
        {"http://host/a:b", true, "host", "80", "/a:b"}, // a ':' after the path began is no port
        {"http://host:123456789012345/", true, "host", "123456789012345", "/"},
        {"http://host:1234567890123456/", false},
        {"https://example.com/", true, "example.com", "443", "/"},
        {"https://example.com:8443/list.json", true, "example.com", "8443", "/list.json"},
        {"HTTPS://example.com/", false},
        {"HTTP://example.com/", false},
        {"Http://example.com/", false},
        {"ftp://example.com/", false},
        {"example.com/", false},
        {"http://", false},
        {"http:///path", false},
        {"http://:80/", false},
        {"http://host:/", false},
        {"http://host/a b", false},
        {"http://host/a\r\nX-Injected: 1", false},
        {"http://host/\x7F", false},
    };
    for (const auto& c : cases) {
        HttpUrl url;
        // Ends the test on a mismatch, since after a wrong verdict the fields of `url` would have
        // nothing meaningful to compare.
        ASSERT_EQ(http_parse_url(c.url, &url), c.accepted) << c.url;
        if (!c.accepted) continue;
        EXPECT_STREQ(url.host, c.host) << c.url;
        EXPECT_STREQ(url.port, c.port) << c.url;
        EXPECT_EQ(url.path, c.path) << c.url;
    }
}

TEST(HttpUrl, HostLengthLimit) {
    HttpUrl url;
    // The limit applies to the host alone: 255 characters pass with a port behind them, while 256
    // fail with and without one.
    std::string host255(255, 'h'), host256(256, 'h');
    EXPECT_TRUE(http_parse_url("http://" + host255 + ":1/", &url));
    EXPECT_EQ(std::string(url.host), host255);
    EXPECT_FALSE(http_parse_url("http://" + host256 + ":1/", &url));
    EXPECT_FALSE(http_parse_url("http://" + host256, &url));
    // http_get reports a URL that the parser refuses by returning null, so callers have to check
    // the pointer before they poll.
    EXPECT_EQ(http_get("http://" + host256 + ":1/"), nullptr);
    EXPECT_EQ(http_get("ftp://127.0.0.1:1/"), nullptr);
}

// Parses a response given as text, the way http_process does once the server has closed.
struct Parsed {
    // The object owns a copy of the text and keeps it as long as the request, so response_data may
    // point into it while the checks run.
    std::vector<char> bytes;
    HttpRequest request{};
    int status;
    explicit Parsed(std::string_view text) : bytes(text.begin(), text.end()) {
        status = http_parse_response(&request, std::span(bytes.data(), bytes.size()));
    }
    // "(none)" tells a missing body from an empty one: a 204 answer without content gives "",
    // while a header that never ends gives "(none)".
    std::string body() const { return request.response_data ? body_of(&request) : std::string("(none)"); }
};

TEST(HttpResponse, StatusLineHeadersAndBody) {
    // The code must be exactly three digits, followed by a blank or the end of the line: "200"
    // passes, "200OK", "2000" and "000000000000200" do not. A status line that breaks this leaves
    // code 0 and no body.
    const struct {
        const char* name;
        std::string text;
        // Codes 200 to 299 complete; 199, 301 and 404 fail here although they parse well.
        // Redirects are not followed at this level, so a 301 is simply a failure.
        int status;
        // Filled in even when the response fails, provided the status line was sound: a body of 3
        // bytes announced as 10 fails but still reports 200.
        int code;
        const char* reason;
        const char* content_type;
        // With Content-Length the body is cut to that length, so 3 turns "abcdef" into "abc". A
        // length of -3 is no number and is ignored, and the body then runs to the end of the text.
        const char* body;
    } cases[] = {
        {"ok", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nabc", HTTP_COMPLETED, 200, "OK",
         "text/plain", "abc"},
        {"no headers, empty body", "HTTP/1.0 204 No Content\r\n\r\n", HTTP_COMPLETED, 204, "No Content", "",
         ""},
        {"header name in lower case",
         "HTTP/1.1 200 OK\r\nServer: x\r\ncontent-type: application/json\r\n\r\n{}", HTTP_COMPLETED, 200,
         "OK", "application/json", "{}"},
        {"empty reason", "HTTP/1.0 200 \r\n\r\nx", HTTP_COMPLETED, 200, "", "", "x"},
        {"body holding a blank line", "HTTP/1.0 200 OK\r\n\r\na\r\n\r\nb", HTTP_COMPLETED, 200, "OK", "",
         "a\r\n\r\nb"},
        {"content type in the body only", "HTTP/1.0 200 OK\r\n\r\nContent-Type: x\r\n", HTTP_COMPLETED, 200,
         "OK", "", "Content-Type: x\r\n"},
        {"highest success", "HTTP/1.0 299 Fine\r\n\r\n", HTTP_COMPLETED, 299, "Fine", "", ""},
        {"redirect fails", "HTTP/1.0 301 Moved\r\nLocation: /b\r\n\r\n", HTTP_FAILED, 301, "Moved", "", ""},
        {"not found fails", "HTTP/1.0 404 Not Found\r\n\r\nmissing", HTTP_FAILED, 404, "Not Found", "",
         "missing"},
        {"15-character token", "HTTP/1.0 000000000000200 OK\r\n\r\n", HTTP_FAILED, 0, "", "", "(none)"},
        {"16-character token", "HTTP/1.0 0000000000000200 OK\r\n\r\n", HTTP_FAILED, 0, "", "", "(none)"},
        {"long token", "HTTP/1.0 2000000000000000000000000000 OK\r\n\r\n", HTTP_FAILED, 0, "", "", "(none)"},
        {"15-digit code", "HTTP/1.0 999999999999999 X\r\n\r\n", HTTP_FAILED, 0, "", "", "(none)"},
        {"four digits", "HTTP/1.0 2000 OK\r\n\r\n", HTTP_FAILED, 0, "", "", "(none)"},
        {"informational is no success", "HTTP/1.0 199 Info\r\n\r\nx", HTTP_FAILED, 199, "Info", "", "x"},
        {"code 0", "HTTP/1.0 000 X\r\n\r\n", HTTP_FAILED, 0, "X", "", ""},
        {"not HTTP at all", "SSH-2.0 200 OpenSSH\r\n\r\n", HTTP_FAILED, 0, "", "", "(none)"},
        {"another version", "HTTP/2 200 OK\r\n\r\n", HTTP_FAILED, 0, "", "", "(none)"},
        {"version in lower case", "http/1.0 200 OK\r\n\r\n", HTTP_FAILED, 0, "", "", "(none)"},
        {"body cut at its length", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", HTTP_COMPLETED, 200,
         "OK", "", "abc"},
        {"length in any case, blanks around", "HTTP/1.1 200 OK\r\ncontent-length:  2 \r\n\r\nabc",
         HTTP_COMPLETED, 200, "OK", "", "ab"},
        {"body shorter than its length", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc", HTTP_FAILED, 200,
         "OK", "", "(none)"},
        {"length that is no number is ignored", "HTTP/1.0 200 OK\r\nContent-Length: -3\r\n\r\nabc",
         HTTP_COMPLETED, 200, "OK", "", "abc"},
        {"word for a code", "HTTP/1.0 OK fine\r\n\r\n", HTTP_FAILED, 0, "", "", "(none)"},
        {"negative code", "HTTP/1.0 -1 X\r\n\r\n", HTTP_FAILED, 0, "", "", "(none)"},
        {"two blanks before the code", "HTTP/1.0  200 OK\r\n\r\n", HTTP_FAILED, 0, "", "", "(none)"},
        {"no reason phrase", "HTTP/1.0 200\r\n\r\n", HTTP_COMPLETED, 200, "", "", ""},
        {"code run into the reason", "HTTP/1.0 200OK\r\n\r\n", HTTP_FAILED, 0, "", "", "(none)"},
        {"blanks only in a later header", "HTTP/1.0\r\nX: 200 OK\r\n\r\n", HTTP_FAILED, 0, "", "", "(none)"},
        {"no end of header", "HTTP/1.0 200 OK\r\nContent-Type: a\r\n", HTTP_FAILED, 0, "", "", "(none)"},
        {"nothing", "", HTTP_FAILED, 0, "", "", "(none)"},
    };
    for (const auto& c : cases) {
        Parsed parsed(c.text);
        EXPECT_EQ(parsed.status, c.status) << c.name;
        // The return value and the request's own field have to agree, as later calls of
        // http_process answer from the stored state.
        EXPECT_EQ(parsed.request.status, c.status) << c.name;
        EXPECT_EQ(parsed.request.status_code, c.code) << c.name;
        EXPECT_STREQ(parsed.request.reason_phrase, c.reason) << c.name;
        EXPECT_STREQ(parsed.request.content_type, c.content_type) << c.name;
        EXPECT_EQ(parsed.body(), c.body) << c.name;
    }
}

TEST(HttpResponse, LongTextsAreCutToTheirFields) {
    std::string reason(2000, 'r'), type(400, 't');
    Parsed parsed("HTTP/1.0 200 " + reason + "\r\nContent-Type: " + type + "\r\n\r\nz");
    EXPECT_EQ(parsed.status, HTTP_COMPLETED);
    // One character less than 1024 and 256 leaves room for the terminating zero. Overlong texts
    // are no failure: the response completes and the body after them is still found.
    EXPECT_EQ(std::string(parsed.request.reason_phrase), reason.substr(0, 1023));
    EXPECT_EQ(std::string(parsed.request.content_type), type.substr(0, 255));
    EXPECT_EQ(parsed.body(), "z");
}

TEST(HttpGet, CompletesWithBodyAndSendsTheRequestLine) {
    Exchange exchange({.pieces = {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nabc"}}, "/a");
    ASSERT_NE(exchange.request, nullptr);
    HttpRequest* request = exchange.request;
    EXPECT_EQ(exchange.outcome.status, HTTP_COMPLETED);
    EXPECT_EQ(request->status_code, 200);
    EXPECT_STREQ(request->reason_phrase, "OK");
    EXPECT_STREQ(request->content_type, "text/plain");
    ASSERT_EQ(request->response_size, 3u);
    EXPECT_EQ(body_of(request), "abc");
    // A zero follows the body without being counted in response_size, so callers can read the data
    // as a C string.
    EXPECT_EQ(request->response_data[3], 0);
    // Compares the whole request, so an added header or a changed version would show here too. The
    // Host line includes the port because it is not the default one.
    EXPECT_EQ(exchange.server.request(),
              "GET /a HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(exchange.server.port()) + "\r\n\r\n");
    // A finished request keeps its state.
    EXPECT_EQ(http_process(request), HTTP_COMPLETED);
}

TEST(HttpGet, LongRequestTextIsSentWhole) {
    std::string path = "/" + std::string(600, 'p');
    Exchange exchange({.pieces = {"HTTP/1.0 200 OK\r\n\r\n"}}, path);
    ASSERT_NE(exchange.request, nullptr);
    EXPECT_EQ(exchange.outcome.status, HTTP_COMPLETED);
    EXPECT_EQ(exchange.request->response_size, 0u);
    // An empty body still has a buffer that holds the terminating zero; the pointer is not null.
    EXPECT_EQ(exchange.request->response_data[0], 0);
    EXPECT_EQ(exchange.server.request(), "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1:" +
                                             std::to_string(exchange.server.port()) + "\r\n\r\n");
}

TEST(HttpGet, ErrorStatusFailsAfterTheTransfer) {
    Exchange exchange({.pieces = {"HTTP/1.0 404 Not Found\r\n\r\nno such page"}});
    ASSERT_NE(exchange.request, nullptr);
    EXPECT_EQ(exchange.outcome.status, HTTP_FAILED);
    EXPECT_EQ(exchange.request->status_code, 404);
    // The failure is decided after the whole answer has been read, so the server's error page
    // stays available to the caller.
    EXPECT_EQ(body_of(exchange.request), "no such page");
    EXPECT_STREQ(exchange.request->error, "HTTP 404 Not Found"); // what the browser says
    EXPECT_EQ(http_process(exchange.request), HTTP_FAILED);
}

TEST(HttpGet, ServerClosingWithoutAnswerFails) {
    // With an empty script the server reads the request, sends nothing and closes the connection.
    Exchange exchange({});
    ASSERT_NE(exchange.request, nullptr);
    EXPECT_EQ(exchange.outcome.status, HTTP_FAILED);
    EXPECT_EQ(exchange.request->status_code, 0);
    EXPECT_STREQ(exchange.request->error, "the answer ended early");
}

TEST(HttpGet, OverlongStatusTokenFails) {
    // The overlong code again, this time over a connection: the request has to end as failed and
    // must not stay pending.
    Exchange exchange({.pieces = {"HTTP/1.0 2000000000000000000 OK\r\n\r\nabc"}});
    ASSERT_NE(exchange.request, nullptr);
    EXPECT_EQ(exchange.outcome.status, HTTP_FAILED);
    EXPECT_EQ(exchange.request->status_code, 0);
}

TEST(HttpGet, LargeBodyGrowsTheBuffer) {
    std::string body;
    // Counting numbers make the text differ from place to place, so a piece lost, repeated or
    // shifted while the buffer grows would be noticed. A body of one repeated letter would hide
    // that.
    for (int i = 0; body.size() < 300000; i++) body += std::to_string(i) + ",";
    // Sent in pieces with pauses, so the client sees many partial reads across calls.
    std::string whole = "HTTP/1.0 200 OK\r\n\r\n" + body;
    Script script{.pause = 0.002};
    // Cuts a little over 300000 bytes into seven pieces, the last one short.
    for (size_t at = 0; at < whole.size(); at += 50000) script.pieces.push_back(whole.substr(at, 50000));
    Exchange exchange(script);
    ASSERT_NE(exchange.request, nullptr);
    EXPECT_EQ(exchange.outcome.status, HTTP_COMPLETED);
    EXPECT_EQ(exchange.request->status_code, 200);
    ASSERT_EQ(exchange.request->response_size, body.size());
    EXPECT_EQ(body_of(exchange.request), body);
    EXPECT_EQ(exchange.request->response_data[body.size()], 0);
    // Confirms that the buffer did grow; otherwise the test would pass without having touched the
    // code it is meant for.
    EXPECT_GT(exchange.request->receive_capacity, HTTP_INITIAL_BUFFER);
}

TEST(HttpGet, ResponseFillingTheFirstBufferExactlyKeepsRoomForTheTerminator) {
    std::string header = "HTTP/1.0 200 OK\r\n\r\n";
    // Header (19 bytes) and body together fill the buffer to its last byte. If the client did not
    // make room for one more, the terminating zero would land behind the end.
    std::string body(HTTP_INITIAL_BUFFER - header.size(), 'b');
    Exchange exchange({.pieces = {header + body}});
    ASSERT_NE(exchange.request, nullptr);
    EXPECT_EQ(exchange.outcome.status, HTTP_COMPLETED);
    ASSERT_EQ(exchange.request->response_size, body.size());
    EXPECT_EQ(exchange.request->response_data[body.size()], 0);
    EXPECT_EQ(body_of(exchange.request), body);
}

TEST(HttpGet, NoCallBlocksOnASlowServer) {
    // The server answers after 0.4 s, in two halves 0.4 s apart: a blocking call would last that long.
    Exchange exchange({.pieces = {"HTTP/1.0 200 OK\r\n\r\nfirst ", "second"}, .pause = 0.4, .delay = 0.4});
    ASSERT_NE(exchange.request, nullptr);
    EXPECT_EQ(exchange.outcome.status, HTTP_COMPLETED);
    EXPECT_EQ(body_of(exchange.request), "first second");
    // The answer takes at least 0.8 s, so polling once a millisecond allows several hundred calls;
    // 100 leaves room for a slow machine. A client that blocked would return after a handful.
    EXPECT_GT(exchange.outcome.calls, 100);
    // Far below the server's pauses, with room for a loaded machine.
    EXPECT_LT(exchange.outcome.longest_call, 0.1);
}

// A keep-alive server leaves the connection open: the announced length ends the response, long
// before the idle time-out; the body may arrive after the headers.
TEST(HttpGet, ContentLengthCompletesWithoutTheServerClosing) {
    // The announced 11 bytes are "hello" (5) and " world" (6), sent separately. The first piece
    // therefore must not complete the request, and the second must, although the connection stays
    // open.
    Exchange exchange({.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello", " world"},
                       .pause = 0.05,
                       .hold_open = true});
    ASSERT_NE(exchange.request, nullptr);
    EXPECT_EQ(exchange.outcome.status, HTTP_COMPLETED);
    EXPECT_EQ(body_of(exchange.request), "hello world");
    EXPECT_EQ(exchange.request->response_data[11], 0);
}

TEST(HttpGet, ServerThatNeverClosesTimesOut) {
    // Without a Content-Length just the closing of the connection could end this body, and that
    // does not come. The part received so far must not pass for a complete answer.
    LocalServer server({.pieces = {"HTTP/1.0 200 OK\r\n\r\npartial"}, .hold_open = true});
    HttpRequest* request = http_get(server.url("/"));
    ASSERT_NE(request, nullptr);
    // Shortened before the first http_process call, so the test need not wait for the default
    // limit.
    request->idle_timeout = 0.3;
    auto start = Clock::now();
    Outcome outcome = poll_until_done(request, 10.0);
    EXPECT_EQ(outcome.status, HTTP_FAILED);
    EXPECT_GE(seconds_since(start), 0.3);
    EXPECT_LT(outcome.longest_call, 0.1);
    EXPECT_STREQ(request->error, "no answer in time");
    http_release(request);
}

TEST(HttpGet, TrickleIsCutByTheTotalTimeOut) {
    // Progress every 50 ms keeps the idle time-out away; the total limit still ends it.
    Script script{.pieces = {"HTTP/1.0 200 OK\r\n\r\n"}, .pause = 0.05, .hold_open = true};
    // Forty pieces 50 ms apart last about 2 s, well beyond the total limit of 0.8 s, while each
    // gap is a tenth of the idle limit. That leaves the total limit as the one that can end the
    // request.
    for (int i = 0; i < 40; i++) script.pieces.push_back("x");
    LocalServer server(script);
    auto start = Clock::now(); // before the request's own clock starts, so the limit is a lower bound
    HttpRequest* request = http_get(server.url("/"));
    ASSERT_NE(request, nullptr);
    request->idle_timeout = 0.5;
    request->total_timeout = 0.8;
    EXPECT_EQ(poll_until_done(request, 10.0).status, HTTP_FAILED);
    EXPECT_GE(seconds_since(start), 0.8);
    http_release(request);
}

TEST(HttpGet, ConnectionThatNeverCompletesTimesOut) {
    // Filling the listener's backlog makes the kernel ignore our connection attempt.
    LocalServer server({.accept = false}, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; i++) {
        // Non-blocking, because connect on a blocking socket would hang here once the queue is
        // full. With a backlog of 0, Linux queues a single connection, so four attempts are more
        // than enough.
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(server.port()));
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    // Gives the kernel time to finish the first handshake, so that the queue is full before the
    // request under test tries to connect.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    HttpRequest* request = http_get(server.url("/"));
    ASSERT_NE(request, nullptr);
    // The idle limit also covers the connecting stage, where no byte has been exchanged yet.
    request->idle_timeout = 0.3;
    Outcome outcome = poll_until_done(request, 10.0);
    EXPECT_EQ(outcome.status, HTTP_FAILED);
    EXPECT_EQ(request->status_code, 0);
    http_release(request);
    // Closed after the request has ended, since the open sockets are what keeps the queue full.
    for (int fd : fillers) close(fd);
}

TEST(HttpGet, RefusedConnectionFails) {
    // A port that was just free: nothing listens there.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    // The socket was bound but never listened, so after the close the kernel answers a connection
    // attempt on this port with a reset.
    close(fd);
    HttpRequest* request = http_get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
    // The refusal shows either at once or at the first check.
    if (request) {
        EXPECT_EQ(poll_until_done(request, 5.0).status, HTTP_FAILED);
        // The system's own wording for the error reaches the user unchanged.
        EXPECT_STREQ(request->error, "Connection refused");
        http_release(request);
    }
}

// A certificate authority made for the test, a certificate it signed for 127.0.0.1, and a TLS server
// (openssl s_server) serving the files of its folder over HTTPS.
class TlsServer {
  public:
    TlsServer() {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X's.
        char name[] = "/tmp/gw-tls-XXXXXX";
        dir_ = mkdtemp(name);
        std::string quiet = " >/dev/null 2>&1";
        std::string d = dir_ + "/";
        // system returns 0 when the command succeeded, and && skips the later steps after a
        // failure. The authority signs itself and is marked as a CA; the server's key gets just a
        // signing request here, signed further down.
        bool made = system(("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=GravelwingTestCA"
                            " -addext basicConstraints=critical,CA:TRUE -keyout " +
                            d + "ca.key -out " + d + "ca.pem" + quiet)
                               .c_str()) == 0 &&
                    system(("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + d +
                            "server.key -out " + d + "server.csr" + quiet)
                               .c_str()) == 0;
        // The client connects to an IP address, and OpenSSL matches that against an IP entry in
        // subjectAltName, not against the common name.
        std::ofstream(d + "ext") << "subjectAltName=IP:127.0.0.1\n";
        std::ofstream(d + "list.json") << "[{\"name\":\"over TLS\"}]";
        made = made &&
               system(("openssl x509 -req -days 2 -in " + d + "server.csr -CA " + d + "ca.pem -CAkey " + d +
                       "ca.key -CAcreateserial -extfile " + d + "ext -out " + d + "server.pem" + quiet)
                          .c_str()) == 0;
        // Returns with pid_ at -1 and output_ null, so the destructor has no process to stop and
        // just removes the folder.
        if (!made) {
            ADD_FAILURE() << "openssl could not make the test certificates";
            return;
        }
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        // The child sends both output streams into the pipe, where the parent looks for the port.
        // It changes into the folder because -WWW serves files relative to the current directory,
        // and the certificate names are relative too.
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(out[1], 2);
            close(out[0]);
            if (chdir(dir_.c_str()) != 0) _exit(1);
            execlp("openssl", "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", "server.pem", "-key",
                   "server.key", "-WWW", static_cast<char*>(nullptr));
            // Reached if openssl could not be started. _exit leaves out the exit handlers and
            // buffered output that the child inherited from the test program.
            _exit(127);
        }
        // The parent must give up its own write end: with it open, the reading loop below would
        // never see the end of the output if openssl quit before naming a port.
        close(out[1]);
        // The server names its port once it listens: "ACCEPT 127.0.0.1:PORT".
        FILE* text = fdopen(out[0], "r");
        char line[256];
        while (text && fgets(line, sizeof line, text))
            if (const char* at = strstr(line, "ACCEPT 127.0.0.1:")) {
                port_ = atoi(at + strlen("ACCEPT 127.0.0.1:"));
                break;
            }
        // Kept open until the destructor, because a server that writes to a pipe without a reader
        // is stopped by SIGPIPE.
        output_ = text;
        if (!port_) ADD_FAILURE() << "openssl s_server did not start";
    }
    // waitpid follows the signal so that no zombie remains and the server is gone before its files
    // are deleted.
    ~TlsServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (output_) fclose(output_);
        system(("rm -rf " + dir_).c_str());
    }
    std::string url(std::string_view path) const {
        return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }
    // Names a file in the temporary folder, so the path is good for as long as this object lives.
    std::string authority() const { return dir_ + "/ca.pem"; }

  private:
    std::string dir_;
    pid_t pid_ = -1;
    int port_ = 0;
    FILE* output_ = nullptr;
};

// The CA setting for one test.
struct GivenAuthority {
    explicit GivenAuthority(const std::string& path) {
        // http_ca_file is a global buffer that the client reads, so the setting applies to all
        // requests made while this object exists.
        snprintf(http_ca_file, sizeof http_ca_file, "%s", path.c_str());
    }
    // Cleared again so that later tests in the same process fall back to the system's authorities;
    // the test that expects a rejected certificate depends on it.
    ~GivenAuthority() { http_ca_file[0] = 0; }
};

TEST(HttpsGet, AServerThatTheGivenAuthorityVouchesForAnswers) {
    TlsServer tls;
    // Declared after the server and so destroyed before it: the setting is withdrawn before the
    // file it names is removed.
    GivenAuthority ca(tls.authority());
    HttpRequest* request = http_get(tls.url("/list.json"));
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(poll_until_done(request).status, HTTP_COMPLETED) << request->error;
    EXPECT_EQ(request->status_code, 200);
    EXPECT_EQ(body_of(request), "[{\"name\":\"over TLS\"}]");
    EXPECT_EQ(request->response_data[request->response_size], 0);
    http_release(request);
}

TEST(HttpsGet, AServerNoTrustedAuthorityVouchesForFailsWithTheReason) {
    TlsServer tls;
    HttpRequest* request = http_get(tls.url("/list.json")); // checked against the system's authorities
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(poll_until_done(request).status, HTTP_FAILED);
    // The certificate is rejected during the handshake, before any HTTP answer arrives, so there
    // is no status code to report.
    EXPECT_EQ(request->status_code, 0);
    // Looks for one word, as the rest of the message is worded by the TLS library and may differ
    // between its versions.
    EXPECT_NE(std::string(request->error).find("certificate"), std::string::npos) << request->error;
    http_release(request);
}

TEST(HttpsGet, ARedirectFromHttpIsFollowedToHttps) {
    TlsServer tls;
    // Needed although the first request is plain HTTP: the redirect leads to the TLS server, whose
    // certificate is checked like that of a direct request.
    GivenAuthority ca(tls.authority());
    // The first server takes a single connection and the target lies on another port, so the
    // client has to open a new connection and switch to TLS within the same HttpRequest.
    Exchange exchange({.pieces = {"HTTP/1.0 301 Moved Permanently\r\nLocation: " + tls.url("/list.json") +
                                  "\r\nContent-Length: 0\r\n\r\n"}});
    ASSERT_NE(exchange.request, nullptr);
    EXPECT_EQ(exchange.outcome.status, HTTP_COMPLETED) << exchange.request->error;
    EXPECT_EQ(exchange.request->status_code, 200); // the last answer's, not the redirect's
    EXPECT_EQ(body_of(exchange.request), "[{\"name\":\"over TLS\"}]");
}

} // namespace
