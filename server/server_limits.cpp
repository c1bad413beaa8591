// SPDX-License-Identifier: GPL-3.0-or-later
// server_limits.cpp -- what one host may cost the server: log lines, refused messages, connections
#include "server.h"

#include "core/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr double LOG_INTERVAL = 10.0; // seconds of one log budget, and of the refused-message count

// Lines of each kind written per interval and peer; the rest are only counted. In LogKind order.
struct KindRule {
    uint32_t budget;
    const char* counted; // what the summary counts
};
constexpr KindRule KINDS[LOG_KIND_COUNT] = {
    {100, "connection lines"}, // a few joins a second from one address stay in the log whole
    {30, "messages refused"},
    {200, "actions"}, // a busy builder's every block
    {30, "chat lines"},
};

// "1204" as "1,204".
void with_separators(uint32_t n, char* out, size_t size) {
    char digits[16];
    int length = snprintf(digits, sizeof digits, "%u", n);
    size_t at = 0;
    for (int i = 0; i < length && at + 1 < size; i++) {
        if (i > 0 && (length - i) % 3 == 0 && at + 2 < size) out[at++] = ',';
        out[at++] = digits[i];
    }
    out[at] = 0;
}

// Ends the budget's interval if it is over, writing the summary when lines were held back.
void roll(LogBudget* b, double now, bool force, const char* who, const char* counted) {
    if (!force && now - b->window < LOG_INTERVAL) return;
    if (b->total > b->logged) {
        char count[24];
        with_separators(b->total, count, sizeof count);
        log_info("%s: %s %s in the last %.0f s", who, count, counted, LOG_INTERVAL);
    }
    *b = LogBudget{now, 0, 0};
}

bool take(LogBudget* b, uint32_t budget) {
    b->total++;
    if (b->logged >= budget) return false;
    b->logged++;
    return true;
}

void host_text(uint32_t host, char* out, size_t size) {
    ENetAddress a = {host, 0};
    if (enet_address_get_host_ip(&a, out, size) < 0) snprintf(out, size, "?");
}

AddressRecord* record_of(Server* server, uint32_t host, double now) {
    AddressRecord* oldest = &server->addresses[0];
    for (AddressRecord& r : server->addresses) {
        if (r.host == host) {
            r.last_seen = now;
            return &r;
        }
        if (r.last_seen < oldest->last_seen) oldest = &r;
    }
    // A forgotten address's pending summary goes out before its record is reused.
    if (oldest->host != 0) {
        char who[48];
        host_text(oldest->host, who, sizeof who);
        roll(&oldest->log, now, true, who, KINDS[LOG_KIND_CONNECTION].counted);
    }
    *oldest = AddressRecord{};
    oldest->host = host;
    oldest->last_seen = now;
    oldest->attempt_window = now;
    oldest->log.window = now;
    return oldest;
}

bool interval_over(const LogBudget& b, double now) {
    return now - b.window >= LOG_INTERVAL;
}

void roll_client(Client* client, double now, bool force) {
    bool any = force;
    for (int kind = LOG_KIND_REFUSED; kind < LOG_KIND_COUNT; kind++)
        any |= interval_over(client->log_budget[kind], now);
    if (!any) return; // the common case, every tick
    char who[24];
    snprintf(who, sizeof who, "Player %u", client->id);
    // Connection lines are summed up per address (server_limits_update).
    for (int kind = LOG_KIND_REFUSED; kind < LOG_KIND_COUNT; kind++)
        roll(&client->log_budget[kind], now, force, who, KINDS[kind].counted);
}

} // namespace

bool server_budget_take(LogBudget* budget, uint32_t lines, double now) {
    if (budget->window == 0) budget->window = now;
    return take(budget, lines);
}

void server_budget_roll(LogBudget* budget, double now, const char* who, const char* counted) {
    roll(budget, now, false, who, counted);
}

bool server_log_allowed(Server* server, Client* client, LogKind kind) {
    double now = server_time();
    if (kind == LOG_KIND_CONNECTION) {
        if (client->host == 0) return true; // a bot
        AddressRecord* r = record_of(server, client->host, now);
        return take(&r->log, KINDS[kind].budget);
    }
    LogBudget* b = &client->log_budget[kind];
    if (b->window == 0) b->window = now;
    return take(b, KINDS[kind].budget);
}

void server_refused(Server* server, Client* client, const char* format, ...) {
    if (server_log_allowed(server, client, LOG_KIND_REFUSED)) {
        char text[256];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        log_info("Player %u: %s", client->id, text);
    }
    server_count_refused(server, client, "Too many refused");
}

void server_count_refused(Server* server, Client* client, const char* reason) {
    double now = server_time();
    if (now - client->refused.window >= LOG_INTERVAL) client->refused = LogBudget{now, 0, 0};
    client->refused.total++;
    int limit = server->options.refused_limit;
    // A client whose every other message is refused or broken is not playing; bots never are kicked.
    if (limit > 0 && !client->bot && client->refused.total > uint32_t(limit)) {
        char why[80];
        snprintf(why, sizeof why, "more than %d refused or malformed messages in %.0f s", limit,
                 LOG_INTERVAL);
        PacketChatMessage line = {CHAT_SERVER_ID, CHAT_SYSTEM, {}};
        snprintf(line.text, sizeof line.text, "%s", reason);
        server_send_packet(client, line);
        server_kick(server, client, DISCONNECT_KICKED, why);
    }
}

const char* server_address_refusal(Server* server, const ENetAddress* address) {
    double now = server_time();
    AddressRecord* r = record_of(server, address->host, now);
    if (now - r->attempt_window >= 1.0) {
        r->attempt_window = now;
        r->attempts = 0;
    }
    r->attempts++;
    const ServerOptions& o = server->options;
    if (o.attempt_limit > 0 && r->attempts > o.attempt_limit) return "too many connection attempts";
    if (o.address_limit > 0) {
        int held = 0;
        for (const Client& c : server->clients)
            if (c.stage != STAGE_FREE && c.peer && c.host == address->host) held++;
        if (held >= o.address_limit) return "too many connections from this address";
    }
    return nullptr;
}

bool server_address_log_allowed(Server* server, uint32_t host) {
    AddressRecord* r = record_of(server, host, server_time());
    return take(&r->log, KINDS[LOG_KIND_CONNECTION].budget);
}

void server_limits_update(Server* server, double now) {
    for (Client& c : server->clients)
        if (c.stage != STAGE_FREE) roll_client(&c, now, false);
    for (AddressRecord& r : server->addresses) {
        if (r.host == 0 || !interval_over(r.log, now)) continue;
        char who[48];
        host_text(r.host, who, sizeof who);
        roll(&r.log, now, false, who, KINDS[LOG_KIND_CONNECTION].counted);
    }
}

void server_limits_flush(Server*, Client* client) {
    roll_client(client, server_time(), true);
}
