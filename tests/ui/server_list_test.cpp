// SPDX-License-Identifier: GPL-3.0-or-later
// The server browser's list: reading the master list, hostile lists, orders, ping and LAN results,
// the filter, dimming and favourites.
#include "ui/countries.h"
#include "ui/server_list.h"

#include "net/ping.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The ping callback gets the identifier and no context, so it records into this shared vector.
// SetUp empties it, as it outlives each test's fixture.
std::vector<std::string> pinged;
void record_ping(const char* identifier) {
    pinged.push_back(identifier);
}

// Gives one JSON object of the master list. The arguments go in unescaped, so they must not hold
// quotes or backslashes, and the whole object has to fit in 511 characters.
std::string entry(const char* name, int current, int max, const char* identifier, const char* map = "m",
                  const char* country = "DE") {
    char text[512];
    snprintf(text, sizeof text,
             R"({"name":"%s","players_current":%d,"players_max":%d,"identifier":"%s","map":"%s",)"
             R"("game_mode":"ctf","country":"%s"})",
             name, current, max, identifier, map, country);
    return text;
}

// The rows as the next frame shows them.
std::vector<std::string> names(ServerList* list) {
    // Settling comes first and outside the lock taken below. The names are copied out, so the
    // caller can compare them after the lock is released; callers do not hold list->lock
    // themselves.
    server_list_settle(list);
    std::lock_guard guard(list->lock);
    std::vector<std::string> out;
    for (int i = 0; i < list->count; i++) out.push_back(list->entries[i].name);
    return out;
}

// googletest builds a new fixture for each test, so every test starts with its own list. The rows
// are released with free, here and wherever a test discards a list itself.
struct ListFixture : ::testing::Test {
    ServerList list;
    void SetUp() override { pinged.clear(); }
    void TearDown() override { free(list.entries); }
    int load(const std::string& body) { return server_list_load(&list, body, record_ping); }
};

// Players are fixed at 1 of 8, so a LAN row that sorts above a fuller server does so because it is
// a LAN row.
PingLanEntry lan_entry(const char* name, const char* identifier, int ping) {
    PingLanEntry e = {};
    snprintf(e.name, sizeof e.name, "%s", name);
    snprintf(e.identifier, sizeof e.identifier, "%s", identifier);
    e.players_current = 1;
    e.players_max = 8;
    e.ping = ping;
    return e;
}

} // namespace

TEST_F(ListFixture, ReadsEntriesInTheDefaultOrderAndPingsEachServer) {
    std::string body = "\xEF\xBB\xBF[" + entry("Quiet", 0, 8, "oru://127.0.0.1:30000") + "," +
                       entry("Busy", 7, 8, "oru://16777343") + "," + entry("Web", 3, 8, "http://elsewhere") +
                       "," + entry("Some", 3, 8, "oru://10.0.0.1:1") + "]";
    ASSERT_EQ(load(body), 4);
    // Players most first; ties by ping (all unmeasured), then by name.
    EXPECT_EQ(names(&list), (std::vector<std::string>{"Busy", "Some", "Web", "Quiet"}));
    // 0 + 7 + 3 + 3: the server that is not pinged still counts. The pings below follow the order
    // of the text, not that of the sorted rows.
    EXPECT_EQ(list.players_total, 13);
    // Only identifiers with "oru://" are pinged.
    EXPECT_EQ(pinged,
              (std::vector<std::string>{"oru://127.0.0.1:30000", "oru://16777343", "oru://10.0.0.1:1"}));
    std::lock_guard guard(list.lock);
    // -1 means not measured yet; the recording callback never delivers an answer.
    EXPECT_EQ(list.entries[0].ping, -1);
    EXPECT_STREQ(list.entries[0].map, "m");
    EXPECT_STREQ(list.entries[0].country, "DE");
}

TEST_F(ListFixture, HostileListsGiveEmptyOrTruncatedEntries) {
    // Longer than every text field of an entry, so each of them has to be cut.
    std::string long_name(300, 'n');
    struct Case {
        std::string body;
        int count;
    } cases[] = {
        {"{\"name\":\"not a list\"}", 0},
        {"not json at all", 0},
        {"", 0},
        {"[1, \"text\", null, [2]]", 4}, // members that are not objects: empty entries
        {R"([{"name":5,"players_current":"many","players_max":1e300,"identifier":["oru://x"],"map":{}}])", 1},
        {"[{\"name\":\"" + long_name + "\",\"map\":\"" + long_name + "\",\"game_mode\":\"" + long_name +
             "\",\"identifier\":\"oru://" + long_name + "\",\"country\":\"" + long_name + "\"}]",
         1},
    };
    // The cases share one list, so each load also has to replace the rows of the case before. The
    // overlong entry must stay last, as the checks after the loop read its row.
    for (const Case& c : cases) {
        pinged.clear();
        EXPECT_EQ(load(c.body), c.count) << c.body;
        std::lock_guard guard(list.lock);
        for (int i = 0; i < list.count; i++) {
            const ServerEntry& e = list.entries[i];
            // The limits are string lengths without the terminating null.
            EXPECT_LE(strlen(e.name), 31u);
            EXPECT_LE(strlen(e.map), 20u);
            EXPECT_LE(strlen(e.game_mode), 7u);
            EXPECT_LE(strlen(e.identifier), 31u);
            EXPECT_LE(strlen(e.country), 3u);
            EXPECT_EQ(e.ping, -1);
        }
    }
    // The loop's guard is gone by now, so the lock can be taken again. 300 characters of name were
    // cut to 31.
    std::lock_guard guard(list.lock);
    EXPECT_EQ(list.entries[0].name, std::string(31, 'n'));
    EXPECT_EQ(pinged.size(), 1u); // the cut identifier still starts with "oru://"
}

TEST_F(ListFixture, HugeListIsCutAndTheFirstEntriesKept) {
    std::string body = "[";
    // One player per entry makes the total equal the number of rows kept, so a dropped entry that
    // was still counted would show. The identifiers are all the same, yet the rows stay separate:
    // entries of the master list are not merged with each other.
    for (int i = 0; i < 100000; i++) body += "{\"players_current\":1,\"identifier\":\"oru://1.2.3.4\"},";
    body += "]";
    EXPECT_EQ(load(body), SERVER_LIST_MAX);
    EXPECT_EQ(list.count, SERVER_LIST_MAX);
    EXPECT_EQ(list.players_total, SERVER_LIST_MAX);
    EXPECT_EQ(pinged.size(), size_t(SERVER_LIST_MAX));
}

TEST_F(ListFixture, PingAnswersResortUnlessThePlayerChoseAColumn) {
    // Equal player counts leave the order to the ping, and to the name where pings are equal.
    load("[" + entry("Alpha", 2, 8, "oru://1.1.1.1") + "," + entry("Bravo", 2, 8, "oru://2.2.2.2") + "," +
         entry("Charlie", 2, 8, "oru://3.3.3.3") + "]");
    // Default: unmeasured (-1) before measured, lower pings first.
    server_list_ping_result(&list, nullptr, 0.0101f, "oru://1.1.1.1");
    EXPECT_EQ(names(&list), (std::vector<std::string>{"Bravo", "Charlie", "Alpha"}));
    // Times are passed in seconds. The pings are now 5 for Charlie, 11 for Alpha and about 200 for
    // Bravo.
    server_list_ping_result(&list, nullptr, 0.005f, "oru://3.3.3.3");
    server_list_ping_result(&list, nullptr, 0.2f, "oru://2.2.2.2");
    EXPECT_EQ(names(&list), (std::vector<std::string>{"Charlie", "Alpha", "Bravo"}));
    {
        std::lock_guard guard(list.lock);
        // 0.0101 s is 10.1 ms, which becomes 11.
        EXPECT_EQ(list.entries[1].ping, 11); // rounded up
    }
    // The name order stays while answers come in...
    server_list_sort(&list, SERVER_SORT_NAME);
    // The new ping is stored although the rows do not move: back in the default order, Bravo comes
    // first with about 1 ms, before Charlie with 5 and Alpha with 11.
    server_list_ping_result(&list, nullptr, 0.001f, "oru://2.2.2.2");
    EXPECT_EQ(names(&list), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
    // ...until the default is picked again.
    server_list_sort(&list, SERVER_SORT_DEFAULT);
    EXPECT_EQ(names(&list), (std::vector<std::string>{"Bravo", "Charlie", "Alpha"}));
    // An answer for an identifier that is not listed changes nothing.
    server_list_ping_result(&list, nullptr, 0.5f, "oru://9.9.9.9");
    EXPECT_EQ(names(&list), (std::vector<std::string>{"Bravo", "Charlie", "Alpha"}));
}

TEST_F(ListFixture, ColumnOrders) {
    // The rows arrive as b, a, c, which is none of the expected orders, so a sort that did nothing
    // would fail in each case.
    load("[" + entry("b", 1, 8, "oru://1", "zeta") + "," + entry("a", 5, 8, "oru://2", "alpha") + "," +
         entry("c", 3, 8, "oru://3", "mid") + "]");
    // b gets about 50 ms and c about 10, while a stays unmeasured. By ping that gives a, c, b.
    server_list_ping_result(&list, nullptr, 0.05f, "oru://1");
    server_list_ping_result(&list, nullptr, 0.01f, "oru://3");
    struct Case {
        int sort;
        std::vector<std::string> order;
    } cases[] = {
        {SERVER_SORT_PLAYERS, {"a", "c", "b"}},
        {SERVER_SORT_NAME, {"a", "b", "c"}},
        {SERVER_SORT_MAP, {"a", "c", "b"}},
        {SERVER_SORT_PING, {"a", "c", "b"}}, // a is unmeasured (-1): first
    };
    for (const Case& c : cases) {
        // Each sort starts from the order the previous case left behind.
        server_list_sort(&list, c.sort);
        EXPECT_EQ(names(&list), c.order) << c.sort;
    }
}

TEST_F(ListFixture, LanServersComeFirstOnceEachAndAFloodIsBounded) {
    load("[" + entry("Busy", 7, 8, "oru://1.1.1.1") + "]");
    PingLanEntry lan = lan_entry("Basement", "oru://16777343:32887", 3);
    // A LAN answer brings its identifier inside the entry, so the last argument is null.
    server_list_ping_result(&list, &lan, 0.003f, nullptr);
    lan.players_current = 2; // the same server answering again: updated, not added
    server_list_ping_result(&list, &lan, 0.004f, nullptr);
    // Basement leads with 2 players against 7: being on the LAN outranks the player count.
    EXPECT_EQ(names(&list), (std::vector<std::string>{"Basement", "Busy"}));
    {
        std::lock_guard guard(list.lock);
        EXPECT_STREQ(list.entries[0].country, "LAN");
        EXPECT_EQ(list.entries[0].players_current, 2);
        // The ping is the entry's own 3, not the 0.004 s passed with the second answer.
        EXPECT_EQ(list.entries[0].ping, 3);
    }
    for (int i = 0; i < 1000; i++) {
        char id[32];
        // Another port makes another server, so these are 1000 distinct ones, with ports 1000 to
        // 1999.
        snprintf(id, sizeof id, "oru://16777343:%d", 1000 + i);
        PingLanEntry flood = lan_entry("Flood", id, 1);
        server_list_ping_result(&list, &flood, 0.001f, nullptr);
    }
    // Basement counts towards the LAN limit; the one row on top is Busy from the master list.
    EXPECT_EQ(list.count, SERVER_LIST_LAN_MAX + 1);
}

TEST_F(ListFixture, LanServersStayWhenTheListIsReloadedOrCleared) {
    // The discovery answers once per run, often before the master list arrives.
    PingLanEntry lan = lan_entry("Basement", "oru://16777343:32887", 3);
    // No list has been loaded yet, so the LAN answer has to create the first row.
    server_list_ping_result(&list, &lan, 0.003f, nullptr);
    load("[" + entry("Busy", 7, 8, "oru://1.1.1.1") + "]");
    EXPECT_EQ(names(&list), (std::vector<std::string>{"Basement", "Busy"}));
    EXPECT_EQ(list.players_total, 7); // LAN players are not the master list's
    // Clearing removes the rows of the master list only.
    server_list_clear(&list);
    EXPECT_EQ(names(&list), (std::vector<std::string>{"Basement"}));
    // The new list takes the place of the old one, while the LAN row is carried over again.
    load("[" + entry("Other", 2, 8, "oru://2.2.2.2") + "]");
    EXPECT_EQ(names(&list), (std::vector<std::string>{"Basement", "Other"}));
}

// One row per server: the LAN answer and the master list's entry for the same address and port are
// one row with the LAN mark, whichever comes first; another port is another server.
TEST_F(ListFixture, ALanAnswerAndAListEntryOfOneServerAreOneRow) {
    const std::string listed = "[" + entry("Practice", 7, 16, "oru://127.0.0.1:32887") + "," +
                               entry("Practice too", 0, 16, "oru://127.0.0.1:32888") + "]";
    // The same address as in the list, written as a number: 16777343 is 0x0100007F, whose bytes
    // from the lowest up are 127, 0, 0, 1. Comparing the identifiers as text would miss the match.
    PingLanEntry lan = lan_entry("Practice", "oru://16777343:32887", 2);
    for (bool lan_first : {true, false}) {
        SCOPED_TRACE(lan_first ? "LAN answer first" : "master list first");
        // Both passes use the fixture's list, so it is emptied by hand. The pointer has to be
        // reset as well, or the freed rows would be used again and freed once more in TearDown.
        free(list.entries); // a new run
        list.entries = nullptr;
        list.count = list.capacity = 0;
        pinged.clear();
        if (lan_first) server_list_ping_result(&list, &lan, 0.002f, nullptr);
        load(listed);
        if (!lan_first) server_list_ping_result(&list, &lan, 0.002f, nullptr);
        EXPECT_EQ(names(&list), (std::vector<std::string>{"Practice", "Practice too"}));
        std::lock_guard guard(list.lock);
        // The merged row takes its mark and ping from the LAN answer in both orders.
        EXPECT_STREQ(list.entries[0].country, "LAN");
        EXPECT_EQ(list.entries[0].ping, 2);
        // 7 + 0 from the master list; the LAN answer's single player is neither added nor put in
        // place of the 7.
        EXPECT_EQ(list.players_total, 7);
        // The merged row needs no ping of its own when the LAN answer came first.
        EXPECT_EQ(pinged.size(), lan_first ? 1u : 2u);
    }
}

TEST(ServerEntry, DimmingAndFilter) {
    struct Case {
        int current, max, dim;
    } dims[] = {{0, 8, 2}, {8, 8, 2}, {9, 8, 2}, {3, 8, 1}, {1, -1, 2}, {-1, 8, 2}};
    // Level 1 is for a server with players and a free place, such as 3/8. Empty, full, overfull
    // and negative counts all give 2.
    for (const Case& c : dims) {
        ServerEntry e = {};
        e.players_current = c.current;
        e.players_max = c.max;
        EXPECT_EQ(server_entry_dim(e), c.dim) << c.current << "/" << c.max;
    }
    ServerEntry e = {};
    strcpy(e.name, "Night owls");
    strcpy(e.map, "riverside");
    strcpy(e.game_mode, "tc");
    strcpy(e.identifier, "oru://10.0.0.4:32887");
    // An empty filter matches everything; otherwise a part of the name, map, game mode or
    // identifier is enough. Case counts, so "river" matches and "River" does not.
    for (const char* yes : {"", "river", "owls", "tc", "10.0.0.4"})
        EXPECT_TRUE(server_entry_matches(e, yes)) << yes;
    for (const char* no : {"islands", "River", "ctf", "/tmp/map.vxl"})
        EXPECT_FALSE(server_entry_matches(e, no)) << no;
}

TEST_F(ListFixture, FavouritesSortFirstAfterLanAndPersist) {
    // mkstemp writes the unique name over the X's, so this must be a writable array. It also
    // creates and opens the file; only the path is needed, hence the close.
    char path[] = "/tmp/gravelwing-favoritesXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    load("[" + entry("Busy", 7, 8, "oru://1.1.1.1") + "," + entry("Mine", 1, 8, "oru://2.2.2.2") + "]");
    // The row is already loaded, so the toggle has to reorder the existing list.
    ASSERT_TRUE(server_favorites_toggle(&list, "oru://2.2.2.2"));
    PingLanEntry lan = lan_entry("Basement", "oru://16777343:32887", 3);
    server_list_ping_result(&list, &lan, 0.003f, nullptr);
    // LAN first, then the favourite with 1 player, then Busy with 7.
    EXPECT_EQ(names(&list), (std::vector<std::string>{"Basement", "Mine", "Busy"}));
    ASSERT_TRUE(server_favorites_save(&list, path));

    // Stands for the next start of the program: the favourites are read before the list arrives,
    // and the load has to apply them. A null callback means nothing is pinged.
    ServerList fresh;
    server_favorites_load(&fresh, path);
    server_list_load(
        &fresh, "[" + entry("Busy", 7, 8, "oru://1.1.1.1") + "," + entry("Mine", 1, 8, "oru://2.2.2.2") + "]",
        nullptr);
    EXPECT_EQ(names(&fresh), (std::vector<std::string>{"Mine", "Busy"}));
    // Toggled off again: back in player order.
    ASSERT_TRUE(server_favorites_toggle(&fresh, "oru://2.2.2.2"));
    EXPECT_EQ(names(&fresh), (std::vector<std::string>{"Busy", "Mine"}));
    // This list is not the fixture's, so TearDown does not release it.
    free(fresh.entries);
    unlink(path);

    // Lines that cannot be identifiers are skipped; a missing file is an empty set.
    FILE* f = fopen(path, "w");
    // In turn: a Windows line end, an empty line, 40 characters where an identifier holds at most
    // 31, a duplicate, and a last line without a line end. Two identifiers remain, in file order.
    fprintf(f, "oru://a\r\n\n%s\noru://a\noru://b", std::string(40, 'x').c_str());
    fclose(f);
    ServerList read;
    server_favorites_load(&read, path);
    EXPECT_EQ(read.favorites.count, 2);
    EXPECT_STREQ(read.favorites.identifiers[1], "oru://b");
    unlink(path);
    // Loads into the set that still holds two identifiers: a missing file must empty it, not leave
    // it as it was.
    server_favorites_load(&read, path);
    EXPECT_EQ(read.favorites.count, 0);
}

TEST(Countries, TableOrderAndLookup) {
    // Strictly ascending, so a duplicate code fails as well as a misplaced one.
    for (int i = 1; i < COUNTRY_COUNT; i++) EXPECT_LT(strcmp(COUNTRY_CODES[i - 1], COUNTRY_CODES[i]), 0) << i;
    EXPECT_EQ(country_index("AD"), 0);
    // A code added or removed ahead of "BA" shifts it and every later index.
    EXPECT_EQ(country_index("BA"), 17);
    EXPECT_STREQ(COUNTRY_CODES[country_index("LAN")], "LAN");
    EXPECT_EQ(country_index("ZW"), COUNTRY_COUNT - 1);
    // Only the whole code in capitals matches: neither "lan", nor the beginning of a code, nor one
    // with a letter too many.
    for (const char* absent : {"", "XX", "lan", "DEU", "A"}) EXPECT_EQ(country_index(absent), -1) << absent;
}
