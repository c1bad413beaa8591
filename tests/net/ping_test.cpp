// SPDX-License-Identifier: GPL-3.0-or-later
// The ping thread against local UDP responders: answers, wrong answers, silence and LAN answers.
#include "net/ping.h"
#include "net/support/net_support.h"
#include "ui/server_list.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Replies = std::vector<std::string>;

/// A UDP socket on 127.0.0.1 and a free port whose thread answers every datagram with the datagrams
/// `answer(data)` returns, after `delay`.
struct Responder {
    // Opened by the constructor, used by the thread, and closed by the destructor once that thread
    // has ended.
    int fd = -1;
    uint16_t port = 0;
    // Counts datagrams before their answer is worked out, so one that gets no reply counts too. It
    // is atomic because the test reads it while the responder's thread writes it.
    std::atomic<int> received{0};
    std::atomic<bool> stop{false};
    std::thread thread;

    // The socket is bound before the constructor returns, so `port` is valid at once and a
    // datagram sent before the thread first reads waits in the kernel's buffer. `answer` is a
    // plain function pointer, so a lambda passed here must not capture anything.
    Responder(Replies (*answer)(const std::string&), std::chrono::milliseconds delay) {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        // The address was bound with port 0, which lets the kernel pick a free one. This reads the
        // choice back, in network order.
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        timeval tv = {0, 20000}; // the loop looks at `stop` this often
        // Without the 20 ms timeout `recvfrom` could block for good on a quiet socket, and the
        // destructor's join would hang.
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // The thread keeps `this`, so a Responder has to stay at one address for its whole life.
        thread = std::thread([this, answer, delay] {
            while (!stop) {
                char data[2048];
                sockaddr_in from;
                socklen_t from_length = sizeof from;
                ssize_t n =
                    recvfrom(fd, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
                // A timeout also lands here and leads back to the check of `stop`.
                if (n < 0) continue;
                received++;
                Replies replies = answer(std::string(data, size_t(n)));
                if (replies.empty()) continue;
                // The delay is spent on the receiving thread, once for each batch of replies.
                // Datagrams that arrive meanwhile wait in the socket, so their delays add up.
                std::this_thread::sleep_for(delay);
                for (const std::string& reply : replies)
                    sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                           from_length);
            }
        });
    }
    // The order matters: the thread uses `fd` until it sees `stop`, so the socket may be closed
    // only after the join. That can take one receive timeout, or one answer delay if a reply is
    // pending.
    ~Responder() {
        stop = true;
        thread.join();
        close(fd);
    }
    std::string identifier() const { return "oru://127.0.0.1:" + std::to_string(port); }
};

// One call of the result callback, copied so that a test can look at it later. `entry` keeps its
// initial values unless `lan` is true.
struct Result {
    bool lan;
    float seconds;
    std::string identifier;
    PingLanEntry entry;
};
// Guards `results`, which the callback fills while the test's own thread reads it.
std::mutex results_lock;
std::vector<Result> results;

// A null `lan` marks the answer to a single ping, and a null identifier is stored as an empty
// string. Both arguments are copied, so nothing here depends on the pointers after the call.
void collect(const PingLanEntry* lan, float seconds, const char* identifier) {
    std::lock_guard guard(results_lock);
    Result r = {lan != nullptr, seconds, identifier ? identifier : "", {}};
    if (lan) r.entry = *lan;
    results.push_back(r);
}

// Takes `results_lock` itself. The mutex is not recursive, so a caller must not already hold it;
// the tests wait first and lock afterwards to read the entries.
size_t result_count() {
    std::lock_guard guard(results_lock);
    return results.size();
}

// Polls every 5 ms and returns as soon as the condition holds, so `seconds` is a ceiling for slow
// machines and costs nothing when a test passes.
bool wait_until(const std::function<bool()>& done, double seconds = 20.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look, for a condition that came true during the final sleep.
    return done();
}

struct PingFixture : ::testing::Test {
    PingService service;
    void SetUp() override {
        // The static runs `enet_initialize` once for all tests of this fixture and keeps the
        // outcome, so a failure fails each of them here.
        static bool initialised = enet_initialize() == 0;
        ASSERT_TRUE(initialised);
        std::lock_guard guard(results_lock);
        results.clear();
    }
    // The callback is set before the thread starts, so no answer can arrive without a receiver. A
    // failed assertion leaves only this helper, not the test that called it.
    void start(PingConfig config) {
        ASSERT_TRUE(ping_open(&service, config));
        ping_set_result(&service, collect);
        ping_start(&service);
    }
    // Also runs after tests that stopped the service themselves or never opened it, as
    // LongerReplyNeedsHiAndNul does, so `ping_stop` has to accept both.
    void TearDown() override { ping_stop(&service); }
};

// Settings with the LAN search off, so that results come only from requested pings. Tests that
// wait for a request to be given up pass 0.2 s, which brings three sends down to about 0.6 s.
PingConfig no_lan(float retry = 2.0f) {
    PingConfig config;
    config.lan_host = 0;
    config.retry_seconds = retry;
    return config;
}

Replies hi(const std::string&) {
    return {"HI"};
}
// A reply that does not count as an answer: the ping is retried just as if nothing had come.
Replies hello(const std::string&) {
    return {"HELLO"};
}
// An empty list makes the responder skip both the delay and the send, after it has counted the
// datagram.
Replies silent(const std::string&) {
    return {};
}

} // namespace

TEST_F(PingFixture, AnswerAfter80msIsReportedWithItsRoundTrip) {
    Responder server(hi, std::chrono::milliseconds(80));
    start(no_lan());
    ping_request(&service, server.identifier().c_str());
    ASSERT_TRUE(wait_until([] { return result_count() == 1; }));
    std::lock_guard guard(results_lock);
    EXPECT_FALSE(results[0].lan);
    EXPECT_EQ(results[0].identifier, server.identifier());
    // The responder sleeps at least 80 ms; the missing millisecond leaves room for rounding in the
    // float and between clocks.
    EXPECT_GE(results[0].seconds, 0.079f);
    EXPECT_LT(results[0].seconds, 1.5f); // a loaded machine adds a little, never a retry's worth
}

// Giving up takes about 0.6 s here. A thread that woke every millisecond would make some 600
// passes in that time, far beyond the limit of 30.
TEST_F(PingFixture, ThreadSleepsUntilItsNextSendOrAnswer) {
    Responder quiet(silent, std::chrono::milliseconds(0));
    start(no_lan(0.2f));
    ping_request(&service, quiet.identifier().c_str());
    ASSERT_TRUE(wait_until([&] { return service.given_up == 1; }));
    // Three sends 0.2 s apart: a handful of wake-ups, not one a millisecond.
    EXPECT_LT(service.passes, 30);
}

TEST_F(PingFixture, LongerReplyNeedsHiAndNul) {
    // The first reply is 14 bytes: "HI", a NUL and the 11 characters of "server data". Its length
    // is given explicitly because a string built from the literal alone would end at the NUL.
    // "HIGH" has a G where the NUL must be.
    struct Case {
        Replies (*answer)(const std::string&);
        bool counts;
    } cases[] = {
        {[](const std::string&) { return Replies{std::string("HI\0server data", 14)}; }, true},
        {[](const std::string&) { return Replies{"HIGH"}; }, false},
    };
    for (const Case& c : cases) {
        Responder server(c.answer, std::chrono::milliseconds(0));
        // Each case opens and stops a service of its own, so `given_up` starts afresh. The fixture
        // contributes only the ENet start-up.
        PingService one;
        ASSERT_TRUE(ping_open(&one, no_lan(0.2f)));
        ping_set_result(&one, collect);
        ping_start(&one);
        {
            // The block ends the guard before `result_count` below takes the same lock.
            std::lock_guard guard(results_lock);
            results.clear();
        }
        ping_request(&one, server.identifier().c_str());
        if (c.counts) {
            EXPECT_TRUE(wait_until([] { return result_count() == 1; }));
        } else {
            // Waiting until the request is given up shows that the wrong reply was turned down,
            // not merely that it had not arrived yet.
            EXPECT_TRUE(wait_until([&] { return one.given_up == 1; }));
            EXPECT_EQ(result_count(), 0u);
        }
        ping_stop(&one);
    }
}

TEST_F(PingFixture, WrongAnswerIsRetriedAndSilenceWarnsTwiceWithoutResult) {
    LogCapture log(3); // warnings and above
    Responder wrong(hello, std::chrono::milliseconds(0));
    Responder quiet(silent, std::chrono::milliseconds(0));
    start(no_lan(0.2f));
    ping_request(&service, wrong.identifier().c_str());
    ping_request(&service, quiet.identifier().c_str());
    // Both requests must run out. The responders count on their own threads, so their totals are
    // waited for as well instead of being read at once.
    ASSERT_TRUE(wait_until([&] { return service.given_up == 2; }));
    // The first send and two retries each.
    EXPECT_TRUE(wait_until([&] { return wrong.received == 3 && quiet.received == 3; }));
    EXPECT_EQ(result_count(), 0u);
    std::string text = log.text();
    for (const std::string& id : {wrong.identifier(), quiet.identifier()}) {
        std::string line = "Ping timeout on " + id + ", retrying";
        // Each search starts one character after the last match. Two retries give two lines, and a
        // third match would mean that the final timeout also announced a retry.
        size_t first = text.find(line);
        ASSERT_NE(first, std::string::npos) << text;
        size_t second = text.find(line, first + 1);
        ASSERT_NE(second, std::string::npos) << text;
        EXPECT_EQ(text.find(line, second + 1), std::string::npos) << text;
    }
}

TEST_F(PingFixture, ClearedRequestsAreNeverSent) {
    Responder server(hi, std::chrono::milliseconds(0));
    PingConfig config = no_lan();
    ASSERT_TRUE(ping_open(&service, config));
    ping_set_result(&service, collect);
    // Queued before the thread runs, then dropped: the thread never sees them.
    for (int i = 0; i < 5; i++) ping_request(&service, server.identifier().c_str());
    ping_clear(&service);
    ping_start(&service);
    // The marker's answer proves that the thread is running and serving its queue. Without it, a
    // count of 0 at `server` could just mean that the thread had not started yet.
    Responder marker(hi, std::chrono::milliseconds(0));
    ping_request(&service, marker.identifier().c_str());
    ASSERT_TRUE(wait_until([] { return result_count() == 1; }));
    EXPECT_EQ(server.received, 0);
}

TEST_F(PingFixture, LanAnswersAreReadAfterAByteOrderMarkAndJunkIsIgnored) {
    // Every "HELLOLAN" gets three answers: not JSON, not an object, then the description.
    Responder lan(
        [](const std::string& request) -> Replies {
            if (request != "HELLOLAN") return {};
            // The junk goes out first, so the thread meets it before the real description. Had
            // either piece ended the search or been reported, the check for exactly one result
            // would fail.
            return {"x", "[1]",
                    "\xEF\xBB\xBF{\"name\":\"Basement\",\"map\":\"cave\",\"game_mode\":\"tc\",\"players_"
                    "current\":2}"};
        },
        std::chrono::milliseconds(0));
    PingConfig config = no_lan();
    ENetAddress local;
    // This call fills in the host and leaves the port unset, so only `local.host` is used
    // afterwards.
    enet_address_set_host_ip(&local, "127.0.0.1");
    config.lan_host = local.host;
    config.lan_first_port = lan.port;
    // A range of one port keeps the search to this responder and away from other programs on the
    // machine.
    config.lan_port_count = 1;
    start(config);
    ASSERT_TRUE(wait_until([] { return result_count() >= 1; }));
    EXPECT_EQ(lan.received, 1); // once per run
    std::lock_guard guard(results_lock);
    ASSERT_EQ(results.size(), 1u);
    const Result& r = results[0];
    EXPECT_TRUE(r.lan);
    EXPECT_EQ(r.identifier, "");
    // A LAN entry carries its own identifier, with the address as one decimal number and the port
    // of the server that answered; the callback's identifier argument stays empty.
    EXPECT_EQ(std::string(r.entry.identifier), "oru://16777343:" + std::to_string(lan.port));
    EXPECT_STREQ(r.entry.name, "Basement");
    EXPECT_STREQ(r.entry.map, "cave");
    EXPECT_STREQ(r.entry.game_mode, "tc");
    EXPECT_EQ(r.entry.players_current, 2);
    EXPECT_EQ(r.entry.players_max, 0);
    // A loopback round trip can take less than a millisecond, which would show as 0 if it were
    // rounded down.
    EXPECT_GE(r.entry.ping, 1); // rounded up
}

TEST(PingParse, LanAnswerFields) {
    // The cases pin how odd values are read: "territory" is cut to the seven characters of
    // "territo", a number sent as the string "7" counts as 0, 1e300 is clamped to 2147483647, -3.9
    // loses its fraction and becomes -3, and a name that is a number becomes empty.
    struct Case {
        std::string text;
        bool ok;
        const char* name;
        const char* map;
        const char* mode;
        int current, max;
    } cases[] = {
        {"\xEF\xBB\xBF{\"name\":\"Cellar\",\"map\":\"riverside\",\"game_mode\":\"ctf\",\"players_current\":"
         "3}",
         true, "Cellar", "riverside", "ctf", 3, 0},
        {"{\"name\":\"" + std::string(40, 'n') + "\",\"map\":\"" + std::string(30, 'm') +
             "\",\"game_mode\":\"territory\",\"players_current\":\"7\",\"players_max\":1e300}",
         true, "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "mmmmmmmmmmmmmmmmmmmm", "territo", 0, 2147483647},
        {"{\"name\":5,\"players_max\":-3.9}", true, "", "", "", 0, -3},
        {"[1,2]", false, "", "", "", 0, 0},
        {"\"text\"", false, "", "", "", 0, 0},
        {"{\"name\":", false, "", "", "", 0, 0},
        {"", false, "", "", "", 0, 0},
        {"\xEF\xBB", false, "", "", "", 0, 0},
    };
    for (const Case& c : cases) {
        // The fields are compared for refused texts too, so after a failure the entry must hold
        // empty strings and zero counts.
        PingLanEntry entry;
        EXPECT_EQ(ping_parse_lan_answer(c.text.data(), c.text.size(), &entry), c.ok) << c.text;
        EXPECT_STREQ(entry.name, c.name) << c.text;
        EXPECT_STREQ(entry.map, c.map) << c.text;
        EXPECT_STREQ(entry.game_mode, c.mode) << c.text;
        EXPECT_EQ(entry.players_current, c.current) << c.text;
        EXPECT_EQ(entry.players_max, c.max) << c.text;
    }
}

TEST(PingParse, BroadcastSetting) {
    static bool initialised = enet_initialize() == 0;
    ASSERT_TRUE(initialised);
    // An empty setting is valid and gives host 0, the value `no_lan` uses. The port is the first
    // of ten, so 65530 is refused because the last would be 65539.
    struct Case {
        const char* text;
        bool ok;
        uint32_t host; // network order as ENet keeps it
        uint16_t port;
    } cases[] = {
        {"255.255.255.255", true, 0xFFFFFFFFu, 32882},
        {"127.0.0.1", true, 0x0100007Fu, 32882},
        {"127.0.0.1:40000", true, 0x0100007Fu, 40000},
        {"", true, 0, 32882},
        {"127.0.0.1:", false, 0, 0},
        {"127.0.0.1:65530", false, 0, 0}, // the ten ports would pass 65535
        {"127.0.0.1:12ab", false, 0, 0},
        {"lan.example", false, 0, 0}, // numeric only: no name lookup at start-up
        {":40000", false, 0, 0},
    };
    for (const Case& c : cases) {
        PingConfig config;
        EXPECT_EQ(ping_parse_broadcast(c.text, &config), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(config.lan_host, c.host) << c.text;
        EXPECT_EQ(config.lan_first_port, c.port) << c.text;
    }
}

TEST(PingParse, IdentifierAddresses) {
    static bool initialised = enet_initialize() == 0;
    ASSERT_TRUE(initialised);
    struct Case {
        const char* identifier;
        bool ok;
        const char* ip;
        uint16_t port;
    } cases[] = {
        {"oru://16777343:32887", true, "127.0.0.1", 32887}, // 127 + 1 × 2^24: the lowest byte first
        {"oru://16777343", true, "127.0.0.1", 32887},       // no port: the game's default
        {"oru://127.0.0.1:40000", true, "127.0.0.1", 40000},
        {"oru://localhost:40000", true, "127.0.0.1", 40000}, // a name without a dot is resolved
        {"oru://-1:40000", false, "", 0},                    // neither a name nor a number
        {"oru://4294967296:40000", false, "", 0},            // beyond 32 bits
        {"oru://127.0.0.1:70000", false, "", 0},
        {"127.0.0.1:40000", false, "", 0},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so an address left from the case before cannot make this one
        // pass.
        ENetAddress address = {};
        EXPECT_EQ(ping_resolve(c.identifier, &address), c.ok) << c.identifier;
        if (!c.ok) continue;
        char ip[64];
        // Comparing dotted text keeps the byte order of `address.host` out of the expected values.
        enet_address_get_host_ip(&address, ip, sizeof ip);
        EXPECT_STREQ(ip, c.ip) << c.identifier;
        EXPECT_EQ(address.port, c.port) << c.identifier;
    }
}

// The browser's list fed by the ping thread (answers and a LAN server) while the main thread reloads,
// sorts and reads it, as frames do: every access on both sides goes through the list's lock, which
// ThreadSanitizer checks. The result callback is a plain function: it finds the test's own list here.
ServerList* threaded_list = nullptr;
// The request callback given to `server_list_load` is a plain function as well and reaches the
// service through this pointer.
PingService* threaded_service = nullptr;

TEST_F(PingFixture, ResultsFillTheBrowsersListWhileTheMainThreadSortsIt) {
    ServerList list;
    threaded_list = &list;
    // Held by pointer because a Responder cannot be moved: its thread refers to it by address.
    std::vector<std::unique_ptr<Responder>> servers;
    std::string body = "[";
    for (int i = 0; i < 4; i++) {
        servers.push_back(std::make_unique<Responder>([](const std::string&) -> Replies { return {"HI"}; },
                                                      std::chrono::milliseconds(1)));
        // Rows are joined by commas, with none before the first, and each names the port its
        // responder was given: [{"name":"S0",...},{"name":"S1",...}].
        body += std::string(i ? "," : "") + R"({"name":"S)" + std::to_string(i) +
                R"(","players_current":1,"players_max":8,"identifier":")" + servers.back()->identifier() +
                "\"}";
    }
    body += "]";
    Responder lan(
        [](const std::string& request) -> Replies {
            if (request != "HELLOLAN") return {};
            return {R"({"name":"Basement","map":"cave","game_mode":"tc","players_current":2})"};
        },
        std::chrono::milliseconds(0));
    PingConfig config = no_lan();
    ENetAddress local;
    enet_address_set_host_ip(&local, "127.0.0.1");
    config.lan_host = local.host;
    config.lan_first_port = lan.port;
    config.lan_port_count = 1;
    ASSERT_TRUE(ping_open(&service, config));
    ping_set_result(&service, [](const PingLanEntry* entry, float seconds, const char* identifier) {
        server_list_ping_result(threaded_list, entry, seconds, identifier);
    });
    threaded_service = &service;
    ping_start(&service);

    // Each reload asks for every ping again; all four rows get theirs and the LAN row stays.
    auto complete = [&] {
        // Held only for this scan; the settle and sort calls made before it in each poll run
        // without it.
        std::lock_guard guard(list.lock);
        int lan_rows = 0, measured = 0;
        for (int i = 0; i < list.count; i++) {
            const ServerEntry& e = list.entries[i];
            // The country "LAN" tells the LAN row from the four loaded ones. A loaded row counts
            // as measured once its ping is no longer negative.
            if (strcmp(e.country, "LAN") == 0)
                lan_rows++;
            else
                measured += e.ping >= 0;
        }
        return lan_rows == 1 && measured == 4;
    };
    for (int reload = 0; reload < 4; reload++) {
        // Drops what is left of the previous round's requests before the load queues new ones.
        ping_clear(&service);
        server_list_load(&list, body, [](const char* id) { ping_request(threaded_service, id); });
        int sort = reload % 2 ? SERVER_SORT_NAME : SERVER_SORT_DEFAULT;
        // Settling and sorting are repeated on every poll, so they overlap with answers that are
        // still coming in.
        EXPECT_TRUE(wait_until([&] {
            server_list_settle(&list);
            server_list_sort(&list, sort);
            return complete();
        })) << "reload "
            << reload;
    }
    // The thread's callback writes to the list, so it has to be stopped before the entries are
    // freed.
    ping_stop(&service);
    std::lock_guard guard(list.lock);
    EXPECT_EQ(list.count, 5);
    free(list.entries);
}
