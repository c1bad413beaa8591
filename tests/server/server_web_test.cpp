// SPDX-License-Identifier: GPL-3.0-or-later
// server_web_test.cpp -- the practice server's web documents and LAN answer, read as the browser reads them
#include "server.h"
#include "server/support/server_harness.h"

#include "core/file.h"
#include "web/base64.h"
#include "web/http.h"
#include "web/json.h"

#include <gtest/gtest.h>

#include <lodepng.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Starts a real server process for each test and reads its web documents and LAN answer over
// loopback. Where a listener is wanted, its port is given as 0 and logged_port() then finds the
// real one in the server's log, so start() has to come before it and any request after it. fetch()
// runs the HTTP client to its end and copies the outcome into a Fetched, whose body Json parses
// and owns as a tree.
struct Fetched {
    int status = HTTP_FAILED;
    int code = 0;
    std::string body;
    std::string type;
};

// The browser's own HTTP client, polled until it ends.
Fetched fetch(uint16_t port, const std::string& path, double seconds = 20.0) {
    // Begins as HTTP_FAILED, so a request that could not even be created reads like one that
    // failed.
    Fetched out;
    HttpRequest* request = http_get("http://127.0.0.1:" + std::to_string(port) + path);
    if (!request) return out;
    double deadline = harness_time() + seconds;
    // Past the deadline the status is still HTTP_PENDING, which fails a test that expects
    // HTTP_COMPLETED.
    while (http_process(request) == HTTP_PENDING && harness_time() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    out.status = request->status;
    out.code = request->status_code;
    out.type = request->content_type;
    // Copied before http_release() gives up the request; a response without data leaves the body
    // empty.
    if (request->response_data) out.body.assign(request->response_data, request->response_size);
    http_release(request);
    return out;
}

// Returns the number right behind the marker, or 0 if the marker does not appear within 10
// seconds. atoi stops at the first character that is not a digit, so the rest of the log does no
// harm.
uint16_t logged_port(const ServerProcess& server, const std::string& marker) {
    if (!server.wait_log(marker, 10.0)) return 0;
    std::string log = server.log();
    return uint16_t(atoi(log.c_str() + log.find(marker) + marker.size()));
}

// The directory exists as soon as the ServerProcess is constructed, so a file can be written
// before start() and passed to it as an argument. It goes away together with that directory.
std::string write_file(const ServerProcess& server, const char* name, const std::string& text) {
    std::string path = server.dir + "/" + name;
    file_write(path.c_str(), text.data(), text.size());
    return path;
}

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Frees the tree at the end of the scope, so values looked up in it must not be used after that.
// Do not copy a Json: both copies would free the same root.
struct Json {
    JsonValue* root;
    explicit Json(const std::string& text) : root(json_parse(text)) {}
    ~Json() { json_free(root); }
};

} // namespace

TEST(ServerWeb, DocumentsTheBrowserReads) {
    ServerProcess server;
    // The raw strings keep the backslashes for the JSON parser. The second entry carries an
    // escaped quote, backslash and control character, and the comma before the closing bracket
    // must not spoil the list.
    std::string extra =
        write_file(server, "extra.json",
                   R"([{"name":"Far away","identifier":"oru://10.1.2.3:32887","country":"DE",)"
                   R"("players_current":5,"players_max":16},)"
                   R"({"name":"Quote \" and \\ and \u0001"},])");
    ASSERT_TRUE(server.start({"--http-port", "0", "--no-lan", "--name", "Cellar", "--max-players", "8",
                              "--list-extra", extra, "--web-version", "v0.2.0"}))
        << server.log();
    uint16_t http = logged_port(server, "HTTP on 127.0.0.1:");
    ASSERT_NE(http, 0) << server.log();

    Fetched list = fetch(http, "/serverlist.json");
    ASSERT_EQ(list.status, HTTP_COMPLETED) << server.log();
    EXPECT_EQ(list.type, "application/json");
    Json parsed(list.body);
    // The server itself comes first, then the two extra entries in the order of the file.
    ASSERT_EQ(json_array_count(parsed.root), 3) << list.body;
    const JsonValue* self = json_array_get(parsed.root, 0);
    EXPECT_STREQ(json_string(json_object_get(self, "name")), "Cellar");
    EXPECT_STREQ(json_string(json_object_get(self, "map")), "riverside");
    EXPECT_STREQ(json_string(json_object_get(self, "game_mode")), "ctf");
    // The fallback of -1 tells a missing count from a real 0.
    EXPECT_EQ(json_int(json_object_get(self, "players_current"), -1), 0);
    EXPECT_EQ(json_int(json_object_get(self, "players_max")), 8);
    EXPECT_EQ(std::string(json_string(json_object_get(self, "identifier"))),
              "oru://127.0.0.1:" + std::to_string(server.port));
    // The extra entries come back as they were given, re-written.
    EXPECT_STREQ(json_string(json_object_get(json_array_get(parsed.root, 1), "country")), "DE");
    // The text is decoded when the server loads it, escaped again when it is served and decoded
    // once more here, so a slip in either direction changes it.
    EXPECT_STREQ(json_string(json_object_get(json_array_get(parsed.root, 2), "name")),
                 "Quote \" and \\ and \x01");

    // The player count is live.
    TestClient player;
    ASSERT_TRUE(player.connect(server.port));
    // Gives the server time to take in the connection. The client has not joined a team, yet it
    // counts as a player.
    player.pump(0.1);
    Json again(fetch(http, "/serverlist.json").body);
    EXPECT_EQ(json_int(json_object_get(json_array_get(again.root, 0), "players_current")), 1);

    Fetched version = fetch(http, "/gw/version/");
    ASSERT_EQ(version.status, HTTP_COMPLETED);
    EXPECT_EQ(version.body, "v0.2.0"); // nothing after it: a line break would be another version

    Fetched news = fetch(http, "/gw/news/");
    ASSERT_EQ(news.status, HTTP_COMPLETED);
    Json items(news.body);
    ASSERT_EQ(json_array_count(items.root), 2) << news.body;
    EXPECT_EQ(std::string(json_string(json_object_get(json_array_get(items.root, 0), "url"))),
              "oru://127.0.0.1:" + std::to_string(server.port));
    // The first item leads to the game port, the second to the download page on the HTTP port, so
    // the two must not be mixed up.
    EXPECT_EQ(std::string(json_string(json_object_get(json_array_get(items.root, 1), "url"))),
              "http://127.0.0.1:" + std::to_string(http) + "/gw/download/");
    for (int i = 0; i < 2; i++) {
        const JsonValue* item = json_array_get(items.root, i);
        EXPECT_GT(json_string_length(json_object_get(item, "caption")), 0u);
        EXPECT_LE(json_string_length(json_object_get(item, "caption")), 64u);
        EXPECT_EQ(json_number(json_object_get(item, "tilesize")), 2.0);
        // The picture is a PNG of the tile's shape.
        std::vector<uint8_t> png;
        ASSERT_TRUE(base64_decode(json_string(json_object_get(item, "image")), &png));
        unsigned char* pixels = nullptr;
        unsigned w = 0, h = 0;
        // lodepng allocates the pixels, hence the free(), which also accepts the null pointer left
        // by a failed decode. A tilesize of 2 means a picture twice as wide as it is high.
        EXPECT_EQ(lodepng_decode32(&pixels, &w, &h, png.data(), png.size()), 0u);
        free(pixels);
        EXPECT_EQ(w, 2 * h);
    }

    EXPECT_EQ(fetch(http, "/gw/download/").code, 200);
    Fetched missing = fetch(http, "/etc/passwd");
    // The client reports any such answer as failed, so the code is what tells a 404 from a lost
    // connection.
    EXPECT_EQ(missing.status, HTTP_FAILED);
    EXPECT_EQ(missing.code, 404);
}

// What an operator sees: a status page at "/", the address players are told (--public-address), dated
// log lines in a log file that SIGHUP reopens after a rotation, with nobody disconnected.
TEST(ServerWeb, StatusPagePublicAddressAndARotatedLog) {
    ServerProcess server;
    std::string log_file = server.dir + "/operator.log";
    ASSERT_TRUE(server.start({"--http-port", "0", "--no-lan", "--name", "Cellar <&> club", "--bots", "2",
                              "--public-address", "play.example.org:40000", "--log-file", log_file}))
        << server.log();
    uint16_t http = logged_port(server, "HTTP on 127.0.0.1:");
    ASSERT_NE(http, 0) << server.log();
    ASSERT_TRUE(server.wait_log("2 bots joined", 10.0)) << server.log();

    Fetched status = fetch(http, "/");
    ASSERT_EQ(status.status, HTTP_COMPLETED) << server.log();
    EXPECT_EQ(status.type, "text/html; charset=utf-8");
    for (const char* part : {"<h1>Cellar &lt;&amp;&gt; club</h1>", "Map riverside, capture the flag",
                             "Blue 0", "Green 0", "(bot)", "oru://play.example.org:40000"})
        EXPECT_NE(status.body.find(part), std::string::npos) << part << "\n" << status.body;
    Fetched download = fetch(http, "/gw/download/");
    EXPECT_NE(download.body.find("apt install"), std::string::npos) << download.body;
    EXPECT_EQ(download.body.find("scripts/run.sh"), std::string::npos);

    Json list(fetch(http, "/serverlist.json").body);
    EXPECT_STREQ(json_string(json_object_get(json_array_get(list.root, 0), "identifier")),
                 "oru://play.example.org:40000");
    Json news(fetch(http, "/gw/news/").body);
    EXPECT_EQ(std::string(json_string(json_object_get(json_array_get(news.root, 1), "url"))),
              "http://play.example.org:" + std::to_string(http) + "/gw/download/");

    // Every line is dated, on the console and in the file.
    std::string first;
    ASSERT_TRUE(access(log_file.c_str(), F_OK) == 0);
    {
        size_t length = 0;
        char* text = file_try_load(log_file.c_str(), &length);
        ASSERT_NE(text, nullptr);
        first.assign(text, length);
        free(text);
    }
    EXPECT_NE(first.find("Listening on"), std::string::npos) << first;
    EXPECT_TRUE(isdigit(static_cast<unsigned char>(first[0])) && first[4] == '-' && first[7] == '-') << first;
    std::string console = server.log();
    EXPECT_TRUE(console[4] == '-' && console[7] == '-' && console[10] == ' ') << console.substr(0, 40);

    TestClient player;
    ASSERT_TRUE(player.connect(server.port));
    player.pump(0.2);
    ASSERT_EQ(rename(log_file.c_str(), (log_file + ".1").c_str()), 0);
    size_t mark = server.log().size();
    ASSERT_EQ(kill(server.pid, SIGHUP), 0);
    ASSERT_TRUE(server.wait_log("Log file " + log_file + " reopened", 10.0, mark)) << server.log();
    EXPECT_TRUE(server.running());
    EXPECT_TRUE(access(log_file.c_str(), F_OK) == 0);
    player.pump(0.2);
    Json again(fetch(http, "/serverlist.json").body);
    EXPECT_EQ(json_int(json_object_get(json_array_get(again.root, 0), "players_current")), 3); // 2 bots + us
}

TEST(ServerWeb, OversizedAndSilentRequestsDoNotStopTheListener) {
    ServerProcess server;
    ASSERT_TRUE(server.start({"--http-port", "0", "--no-lan"}));
    uint16_t http = logged_port(server, "HTTP on 127.0.0.1:");
    ASSERT_NE(http, 0);
    // A connection that never finishes its request, and one whose headers pass the size limit.
    int idle = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(http);
    ASSERT_EQ(connect(idle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_GT(write(idle, "GET /gw/ver", 11), 0);
    int big = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(big, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string request = "GET /gw/version/ HTTP/1.0\r\nX-Padding: " + std::string(40000, 'a') + "\r\n\r\n";
    ssize_t sent = send(big, request.data(), request.size(), MSG_NOSIGNAL);
    EXPECT_GT(sent, 0);
    char reply[256] = {};
    ssize_t got = recv(big, reply, sizeof reply - 1, 0);
    if (got > 0) {
        EXPECT_EQ(std::string(reply).find(" 200 "), std::string::npos) << reply;
    }
    close(big);
    // Meanwhile others are served.
    Fetched version = fetch(http, "/gw/version/");
    EXPECT_EQ(version.body, "v0.1.5");
    close(idle);
    EXPECT_TRUE(server.running());
}

TEST(ServerWeb, ASlowlorisFromOneHostLeavesTheListServedToOthers) {
    ServerProcess server;
    ASSERT_TRUE(server.start({"--http-port", "0", "--no-lan"}));
    uint16_t http = logged_port(server, "HTTP on 127.0.0.1:");
    ASSERT_NE(http, 0);
    // 64 connections from another host (127.0.0.2), each holding an unfinished request and adding a
    // byte to it between our requests, so that none is ever idle.
    sockaddr_in to = loopback(http);
    std::vector<int> slow;
    for (int i = 0; i < 64; i++) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from = {};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
            send(fd, "GET /serverlist.json HTTP/1.0\r\nX-Slow: ", 39, MSG_NOSIGNAL) > 0)
            slow.push_back(fd);
        else
            close(fd);
    }
    int served = 0, asked = 20;
    for (int i = 0; i < asked; i++) {
        for (int fd : slow) send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        Fetched list = fetch(http, "/serverlist.json", 5.0);
        served += list.code == 200 && !list.body.empty();
    }
    printf("slowloris: %zu connections from 127.0.0.2; %d of %d list requests from 127.0.0.1 served\n",
           slow.size(), served, asked);
    EXPECT_EQ(served, asked);
    // The library warns of each connection it refused: 20 of those lines, and their count at the end
    // of the interval.
    std::string log = server.log();
    int warnings = 0;
    for (size_t at = 0, end; at < log.size(); at = end + 1) {
        end = std::min(log.find('\n', at), log.size());
        std::string line = log.substr(at, end - at);
        warnings += line.find(" WARN ") != std::string::npos && line.find("HTTP: ") != std::string::npos;
    }
    EXPECT_EQ(warnings, 20) << log;
    const std::string summary = " warnings of the web library in the last 10 s";
    ASSERT_TRUE(server.wait_log(summary, 15.0)) << server.log();
    log = server.log();
    size_t end = log.find(summary), begin = log.rfind("HTTP: ", end) + 6;
    EXPECT_GE(atoi(log.substr(begin, end - begin).c_str()), 40) << log.substr(begin, end - begin);
    for (int fd : slow) close(fd);
    EXPECT_TRUE(server.running());
}

// A request must be whole in time however slowly its bytes come: one sent a byte every 0.2 s, never
// silent for the idle timeout, is cut off.
TEST(ServerWeb, ARequestSentAByteAtATimeIsCutOffAtItsDeadline) {
    ServerProcess server;
    ASSERT_TRUE(server.start({"--http-port", "0", "--no-lan", "--log-level", "info"}));
    uint16_t http = logged_port(server, "HTTP on 127.0.0.1:");
    ASSERT_NE(http, 0);
    sockaddr_in to = loopback(http);
    int slow = socket(AF_INET, SOCK_STREAM, 0);
    timeval wait = {0, 200 * 1000};
    setsockopt(slow, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ASSERT_EQ(connect(slow, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    double start = harness_time(), end = 0;
    ASSERT_GT(send(slow, "GET /gw/version/ HTTP/1.1\r\nX-Slow: ", 35, MSG_NOSIGNAL), 0);
    while (!end && harness_time() - start < 30.0) {
        char byte;
        ssize_t n = recv(slow, &byte, 1, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            end = harness_time();
        else
            send(slow, "a", 1, MSG_NOSIGNAL);
    }
    close(slow);
    ASSERT_TRUE(end > 0) << server.log();
    printf("request deadline: the slow request was cut off after %.1f s\n", end - start);
    EXPECT_GT(end - start, 9.0);
    EXPECT_LT(end - start, 15.0);
    EXPECT_TRUE(
        server.wait_log("HTTP: closed a connection from 127.0.0.1 whose request took more than 10 s", 5.0))
        << server.log();
    // The listener goes on.
    EXPECT_EQ(fetch(http, "/gw/version/").body, "v0.1.5");
}

TEST(ServerWeb, LanAnswerComesFromTheGamePort) {
    ServerProcess server;
    ASSERT_TRUE(server.start({"--no-http", "--lan-port", "0", "--mode", "tc", "--name", "Basement"}));
    uint16_t lan = logged_port(server, "LAN discovery on 127.0.0.1:");
    ASSERT_NE(lan, 0) << server.log();

    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    timeval tv = {10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in to = loopback(lan);
    // Anything but "HELLOLAN" is ignored; the probe after it is answered.
    sendto(fd, "HELLO", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    sendto(fd, "HELLOLAN", 8, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    char data[2048];
    sockaddr_in from = {};
    socklen_t from_length = sizeof from;
    ssize_t n = recvfrom(fd, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
    close(fd);
    ASSERT_GT(n, 0);
    EXPECT_EQ(ntohs(from.sin_port), server.port);
    Json answer(std::string(data, size_t(n)));
    ASSERT_EQ(json_kind(answer.root), JSON_OBJECT) << std::string(data, size_t(n));
    EXPECT_STREQ(json_string(json_object_get(answer.root, "name")), "Basement");
    EXPECT_STREQ(json_string(json_object_get(answer.root, "game_mode")), "tc");
    EXPECT_EQ(json_int(json_object_get(answer.root, "players_max")), 32);
}

TEST(ServerWeb, ExtraListThatIsNotAnArrayStopsTheStart) {
    // One text is valid JSON of the wrong kind, the other is no JSON at all; both have to end in
    // the same message.
    for (const char* text : {"{\"name\":\"x\"}", "not json"}) {
        ServerProcess server;
        std::string path = write_file(server, "extra.json", text);
        // start() returns false as soon as the process ends without its listening line, and the
        // log can still be read afterwards.
        EXPECT_FALSE(server.start({"--http-port", "0", "--no-lan", "--list-extra", path}));
        EXPECT_FALSE(server.running());
        EXPECT_NE(server.log().find("is not a JSON array"), std::string::npos) << server.log();
    }
    ServerProcess missing;
    EXPECT_FALSE(missing.start({"--no-lan", "--list-extra", "/nonexistent/list.json"}));
    EXPECT_NE(missing.log().find("Cannot read the extra server list"), std::string::npos);
}
