// SPDX-License-Identifier: GPL-3.0-or-later
// server_list.h -- the server browser's list: reading the master list, LAN and ping results, the
// orders, the filter and the favourites; no drawing
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

struct PingLanEntry;

// A list larger than this is cut (logged): the browser pings every entry and draws a row for each.
constexpr int SERVER_LIST_MAX = 10000;
// Servers found on the local network, at most; a flood of answers from new senders is dropped.
constexpr int SERVER_LIST_LAN_MAX = 64;
constexpr int SERVER_FAVORITES_MAX = 256;

struct ServerEntry {
    int32_t players_current; // negative: not reported
    int32_t players_max;
    char name[32];
    char map[21];
    char game_mode[8];
    int32_t ping; // milliseconds, -1 until measured
    char identifier[32];
    char country[4]; // "LAN" for servers found on the local network
    uint8_t favorite;
};

/// The orders the header buttons pick. The default order is LAN first, then favourites, then players
/// (most first), ping (lowest first), name.
enum ServerSort : int {
    SERVER_SORT_DEFAULT = 0,
    SERVER_SORT_PLAYERS, // most first
    SERVER_SORT_NAME,    // byte order, ascending
    SERVER_SORT_MAP,
    SERVER_SORT_MODE,
    SERVER_SORT_PING, // lowest first, unmeasured (-1) first
};

/// The favourite servers by identifier, kept in favorites.txt beside config.ini.
struct ServerFavorites {
    char identifiers[SERVER_FAVORITES_MAX][32];
    int count;
};

/// The listed servers. The ping thread's results arrive while the main thread draws: every field is
/// guarded by `lock` (the server_list_lock).
struct ServerList {
    std::mutex lock;
    ServerEntry* entries = nullptr;
    int count = 0;
    int capacity = 0;
    int players_total = 0;          // sum of players_current of the master list's entries
    int sort = SERVER_SORT_DEFAULT; // kept while pings arrive, until the player picks the default again
    bool unsorted = false;          // results came in since the last sort
    ServerFavorites favorites = {};
};

extern ServerList server_list;

/// Replaces the master list's entries with the list in `body` (JSON array, optionally after a UTF-8
/// byte-order mark; anything else gives an empty list) and calls `request_ping` (may be null) for every
/// identifier holding "oru://". LAN servers stay: the discovery runs once per run. Takes the lock;
/// returns the count of entries read.
int server_list_load(ServerList* list, std::string_view body, void (*request_ping)(const char* identifier));

/// Empties the list but for the LAN servers (the entries' room stays). Takes the lock.
void server_list_clear(ServerList* list);

/// A ping thread result: a LAN server is added (or updated when already listed), an answered ping sets
/// the ping of the entry with that identifier (seconds rounded up to milliseconds). The list is re-sorted
/// in its order by the next server_list_settle: thousands of answers in one frame cost one sort. Takes
/// the lock.
void server_list_ping_result(ServerList* list, const PingLanEntry* lan, float seconds,
                             const char* identifier);

/// Re-sorts the list when results came in since the last sort; once per frame, before drawing. Takes
/// the lock.
void server_list_settle(ServerList* list);

/// Sorts in `sort` and keeps it for later results. Takes the lock.
void server_list_sort(ServerList* list, int sort);

/// Sorts the entries in place in an order; the caller holds the lock.
void server_list_sort_locked(ServerList* list, int sort);

/// Whether the entry's name, identifier, map or game mode holds `filter` (an empty filter matches all).
bool server_entry_matches(const ServerEntry& entry, const char* filter);

/// The brightness divisor of a row: 1 for a server with players and room, 2 (dimmed) for an empty or
/// full one.
int server_entry_dim(const ServerEntry& entry);

/// Reads the favourites (one identifier a line); a missing file is an empty set. Takes the lock.
void server_favorites_load(ServerList* list, const char* path);

/// Writes the favourites (logged on failure). Takes the lock.
bool server_favorites_save(ServerList* list, const char* path);

/// Adds or removes a favourite, marks the entries and re-sorts; false when the set is full. Takes the
/// lock.
bool server_favorites_toggle(ServerList* list, const char* identifier);
