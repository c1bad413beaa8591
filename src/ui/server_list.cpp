// SPDX-License-Identifier: GPL-3.0-or-later
// server_list.cpp -- the server browser's list: the master list, LAN and ping results, orders,
// filter and favourites
#include "ui/server_list.h"

#include "core/file.h"
#include "core/log.h"
#include "net/network.h"
#include "net/ping.h"
#include "web/json.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Keeps one table of servers fed by the master list, LAN answers and ping results. The functions
// that take the list lock it themselves, except server_list_sort_locked, whose caller must already
// hold the lock. LAN rows survive a new load or a clear, while the other rows are dropped. Ping
// results just mark the table unsorted, and server_list_settle sorts it later, so a burst of
// answers costs one sort. Favourites are kept as identifiers apart from the rows, and each row
// carries a flag copied from them.
ServerList server_list;

namespace {

// Compares the exact text, so two spellings of one address are two favourites, although
// address_key gives them the same key.
bool has_favorite(const ServerFavorites& favorites, const char* identifier) {
    for (int i = 0; i < favorites.count; i++)
        if (strcmp(favorites.identifiers[i], identifier) == 0) return true;
    return false;
}

// Room for `count` entries; the fatal allocation report when there is none.
void reserve(ServerList* list, int count) {
    if (count <= list->capacity) return;
    // At least doubles, so adding rows one at a time rarely reallocates: a capacity of 100 asked
    // for 101 becomes 200.
    int capacity = std::max(count, list->capacity * 2);
    // realloc may move the array, so pointers to entries taken before this call are no longer
    // valid after it. It also copies bytes, so ServerEntry must stay a type that can be moved that
    // way.
    auto* grown = static_cast<ServerEntry*>(realloc(list->entries, sizeof(ServerEntry) * size_t(capacity)));
    if (!grown) log_alloc_failure(__func__, __LINE__);
    list->entries = grown;
    list->capacity = capacity;
}

bool is_lan(const ServerEntry& e) {
    return strcmp(e.country, "LAN") == 0;
}

// The default order: LAN, favourites, players (most first), ping (lowest first), name.
bool default_before(const ServerEntry& a, const ServerEntry& b) {
    if (is_lan(a) != is_lan(b)) return is_lan(a);
    if (a.favorite != b.favorite) return a.favorite > b.favorite;
    if (a.players_current != b.players_current) return a.players_current > b.players_current;
    if (a.ping != b.ping) return a.ping < b.ping;
    return strcmp(a.name, b.name) < 0;
}

// Byte order of one text field, ascending.
template <size_t N>
auto by_text(char (ServerEntry::*field)[N]) {
    // The member pointer is captured by value, so the comparison can outlive this call.
    return [field](const ServerEntry& a, const ServerEntry& b) { return strcmp(a.*field, b.*field) < 0; };
}

// The server a row joins, as the connection reads its address ("127.0.0.1:32887" for both
// oru://16777343:32887 and oru://127.0.0.1:32887); empty when the identifier is no address.
std::string address_key(const char* identifier) {
    char host[256];
    uint16_t port = 0;
    if (!network_parse_address(identifier, host, sizeof host, &port)) return "";
    // Host names ignore case, so the key does too. The cast is needed because tolower is undefined
    // for negative char values.
    for (char* c = host; *c; c++) *c = char(tolower(static_cast<unsigned char>(*c)));
    return std::string(host) + ":" + std::to_string(port);
}

// Moves the LAN rows to the front and returns their count: they were found once per run and stay.
int keep_lan_rows(ServerList* list) {
    // LAN rows keep their order but the others do not: A, LAN1, B, LAN2 becomes LAN1, LAN2, B, A.
    // Callers drop everything after the returned count, so that does not matter.
    int kept = 0;
    for (int i = 0; i < list->count; i++)
        if (is_lan(list->entries[i])) std::swap(list->entries[kept++], list->entries[i]);
    return kept;
}

} // namespace

int server_list_load(ServerList* list, std::string_view body, void (*request_ping)(const char* identifier)) {
    if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    // Parsed before the lock is taken, so other threads wait for the merge and not for the
    // parsing.
    JsonValue* root = json_parse(body);
    int count = json_array_count(root);
    if (!root)
        log_warn("The server list is not JSON");
    else if (json_kind(root) != JSON_ARRAY)
        log_warn("The server list is not an array");
    if (count > SERVER_LIST_MAX) {
        log_warn("The server list holds %d servers; showing the first %d", count, SERVER_LIST_MAX);
        count = SERVER_LIST_MAX;
    }
    std::lock_guard guard(list->lock);
    int lan = keep_lan_rows(list);
    // A listed server that answered on the local network already has its row, with the LAN mark.
    std::vector<std::string> lan_keys;
    for (int i = 0; i < lan; i++) lan_keys.push_back(address_key(list->entries[i].identifier));
    // Makes room for the worst case, no row merged, so the references taken in the loop stay
    // valid.
    reserve(list, lan + count);
    list->count = lan;
    list->players_total = 0;
    for (int i = 0; i < count; i++) {
        const JsonValue* item = json_array_get(root, i);
        ServerEntry& e = list->entries[list->count++];
        // The slot may hold an old row or raw memory from realloc, so it is reset before the
        // fields are filled.
        e = ServerEntry{};
        // A member that is not an object, or a field of the wrong type, reads as empty or 0.
        e.players_current = json_int(json_object_get(item, "players_current"));
        e.players_max = json_int(json_object_get(item, "players_max"));
        // Marks a server that has not answered a ping yet.
        e.ping = -1;
        json_object_copy_string(item, "name", e.name, sizeof e.name);
        json_object_copy_string(item, "map", e.map, sizeof e.map);
        json_object_copy_string(item, "game_mode", e.game_mode, sizeof e.game_mode);
        json_object_copy_string(item, "identifier", e.identifier, sizeof e.identifier);
        json_object_copy_string(item, "country", e.country, sizeof e.country);
        e.favorite = has_favorite(list->favorites, e.identifier);
        // Saturating: a hostile list must not overflow the total.
        int64_t total = int64_t(list->players_total) + e.players_current;
        list->players_total = int(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
        // The total already includes this server, so its players count even if it is merged below.
        // An empty key, from an identifier that is no address, never merges.
        std::string key = lan > 0 ? address_key(e.identifier) : "";
        if (!key.empty() && std::find(lan_keys.begin(), lan_keys.end(), key) != lan_keys.end()) {
            // Gives the slot back, and the next server overwrites it; `e` must not be used after
            // this.
            list->count--; // merged into the LAN row
            continue;
        }
        // Runs with the list's lock held, so the callback must not wait for a thread that needs
        // that lock.
        if (request_ping && strstr(e.identifier, "oru://")) request_ping(e.identifier);
    }
    server_list_sort_locked(list, list->sort);
    json_free(root);
    // The number of servers taken from the document, merged ones included, which can differ from
    // the number of rows.
    return count;
}

void server_list_clear(ServerList* list) {
    std::lock_guard guard(list->lock);
    // Favourites, the chosen order and the allocated memory stay.
    list->count = keep_lan_rows(list);
    list->players_total = 0;
}

void server_list_ping_result(ServerList* list, const PingLanEntry* lan, float seconds,
                             const char* identifier) {
    std::lock_guard guard(list->lock);
    if (lan) {
        // One row per LAN server, however often it answers.
        ServerEntry* row = nullptr;
        int lan_rows = 0;
        std::string key = address_key(lan->identifier);
        for (int i = 0; i < list->count; i++) {
            ServerEntry& e = list->entries[i];
            lan_rows += is_lan(e);
            if (row) continue;
            // The same server from the master list becomes this row: one row per server.
            if (strcmp(e.identifier, lan->identifier) == 0 ||
                (!key.empty() && address_key(e.identifier) == key))
                row = &e;
        }
        if (row && !is_lan(*row)) {
            log_info("'%s' on the local network is the listed %s", lan->name, row->identifier);
        } else if (!row) {
            // The limit counts LAN rows alone. Once it is reached a new server is dropped, while
            // known ones are still updated.
            if (lan_rows >= SERVER_LIST_LAN_MAX) return;
            // May move the entries, so `row` is taken after it.
            reserve(list, list->count + 1);
            row = &list->entries[list->count++];
            log_info("Found '%s' on the local network at %s", lan->name, lan->identifier);
        }
        // A listed row can be a favourite under its master list identifier, which the LAN one
        // replaces below. The flag is saved before the reset, or the mark would be lost.
        bool was_favorite = row->favorite;
        *row = ServerEntry{};
        row->players_current = lan->players_current;
        row->players_max = lan->players_max;
        row->ping = lan->ping;
        snprintf(row->name, sizeof row->name, "%s", lan->name);
        snprintf(row->map, sizeof row->map, "%s", lan->map);
        snprintf(row->game_mode, sizeof row->game_mode, "%s", lan->game_mode);
        snprintf(row->identifier, sizeof row->identifier, "%s", lan->identifier);
        // This text is what is_lan tests: from here on the row survives loads and clears.
        strcpy(row->country, "LAN");
        row->favorite = was_favorite || has_favorite(list->favorites, row->identifier);
    } else if (identifier) {
        // Rounds up: 0.0123 seconds becomes 13 ms.
        double ms = std::ceil(double(seconds) * 1000.0);
        // Limited while still a double, because converting a value too large for int is undefined.
        int ping = ms < 0 ? 0 : ms > 99999 ? 99999 : int(ms);
        // No early exit: all rows with this identifier get the ping, and an unknown identifier
        // changes nothing.
        for (int i = 0; i < list->count; i++)
            if (strcmp(list->entries[i].identifier, identifier) == 0) list->entries[i].ping = ping;
    }
    list->unsorted = true;
}

void server_list_settle(ServerList* list) {
    std::lock_guard guard(list->lock);
    if (list->unsorted) server_list_sort_locked(list, list->sort);
}

void server_list_sort(ServerList* list, int sort) {
    std::lock_guard guard(list->lock);
    // Remembered, because loads, server_list_settle and favourite changes sort again by it.
    list->sort = sort;
    server_list_sort_locked(list, sort);
}

void server_list_sort_locked(ServerList* list, int sort) {
    // Cleared before the early return, so a list of fewer than two rows also counts as sorted.
    list->unsorted = false;
    ServerEntry* begin = list->entries;
    ServerEntry* end = list->entries + list->count;
    if (list->count < 2) return;
    // Stable: rows that tie keep their places while pings arrive.
    switch (sort) {
    case SERVER_SORT_PLAYERS:
        std::stable_sort(begin, end, [](const ServerEntry& a, const ServerEntry& b) {
            return a.players_current > b.players_current;
        });
        break;
    case SERVER_SORT_NAME:
        std::stable_sort(begin, end, by_text(&ServerEntry::name));
        break;
    case SERVER_SORT_MAP:
        std::stable_sort(begin, end, by_text(&ServerEntry::map));
        break;
    case SERVER_SORT_MODE:
        std::stable_sort(begin, end, by_text(&ServerEntry::game_mode));
        break;
    case SERVER_SORT_PING:
        std::stable_sort(begin, end,
                         [](const ServerEntry& a, const ServerEntry& b) { return a.ping < b.ping; });
        break;
    default:
        std::stable_sort(begin, end, default_before);
    }
}

bool server_entry_matches(const ServerEntry& e, const char* filter) {
    // An empty filter matches all rows. Otherwise case matters: "ctf" does not find "CTF".
    if (!filter[0]) return true;
    return strstr(e.name, filter) || strstr(e.identifier, filter) || strstr(e.map, filter) ||
           strstr(e.game_mode, filter);
}

int server_entry_dim(const ServerEntry& e) {
    // Gives 1 for a server with players and a free place, otherwise 2: 5 of 32 gives 1, while 0 of
    // 32 and 32 of 32 give 2. A negative maximum is treated as 0 and gives 2.
    return e.players_current > 0 && e.players_current < std::max(e.players_max, 0) ? 1 : 2;
}

void server_favorites_load(ServerList* list, const char* path) {
    std::lock_guard guard(list->lock);
    ServerFavorites& f = list->favorites;
    // Reset before reading, so a file that cannot be loaded leaves no favourites.
    f.count = 0;
    size_t length = 0;
    char* text = file_try_load(path, &length);
    if (!text) return;
    for (size_t at = 0; at < length && f.count < SERVER_FAVORITES_MAX;) {
        size_t end = at;
        while (end < length && text[end] != '\n') end++;
        size_t n = end - at;
        // Drops the carriage return of files with Windows line ends.
        if (n > 0 && text[at + n - 1] == '\r') n--;
        // A line that could not be an identifier (too long, or empty) is skipped.
        if (n > 0 && n < sizeof f.identifiers[0] && !memchr(text + at, 0, n)) {
            // Written into the first unused slot, which the loop condition guarantees. The count
            // moves on if the identifier is new; a duplicate stays beyond the count and is
            // overwritten by the next line.
            memcpy(f.identifiers[f.count], text + at, n);
            f.identifiers[f.count][n] = 0;
            if (!has_favorite(f, f.identifiers[f.count])) f.count++;
        }
        at = end + 1;
    }
    free(text);
}

bool server_favorites_save(ServerList* list, const char* path) {
    std::string text;
    {
        // The lock covers just the copy into `text`, so a slow disk does not hold up other
        // threads.
        std::lock_guard guard(list->lock);
        for (int i = 0; i < list->favorites.count; i++) {
            text += list->favorites.identifiers[i];
            text += '\n';
        }
    }
    FileError why;
    if (file_write(path, text.data(), text.size(), &why)) return true;
    log_error("Could not save %s: %s", path, why.text);
    return false;
}

bool server_favorites_toggle(ServerList* list, const char* identifier) {
    std::lock_guard guard(list->lock);
    ServerFavorites& f = list->favorites;
    bool now = !has_favorite(f, identifier);
    if (now) {
        // Refuses a full list, an identifier too long for its slot, or an empty one; rows and
        // order stay as they were. The length test is also what lets the strcpy below fit.
        if (f.count >= SERVER_FAVORITES_MAX || strlen(identifier) >= sizeof f.identifiers[0] ||
            !identifier[0])
            return false;
        strcpy(f.identifiers[f.count++], identifier);
    } else {
        for (int i = 0; i < f.count; i++) {
            if (strcmp(f.identifiers[i], identifier) != 0) continue;
            // Closes the gap and keeps the order: removing index 1 of 5 moves 5 - 1 - 1 = 3
            // identifiers down, and removing the last moves none.
            memmove(f.identifiers[i], f.identifiers[i + 1],
                    sizeof f.identifiers[0] * size_t(f.count - i - 1));
            f.count--;
            break;
        }
    }
    for (int i = 0; i < list->count; i++)
        if (strcmp(list->entries[i].identifier, identifier) == 0) list->entries[i].favorite = now;
    // The default order puts favourites near the top, so a changed flag can move the row.
    server_list_sort_locked(list, list->sort);
    // True means the mark changed, whether it was added or removed.
    return true;
}
