// SPDX-License-Identifier: GPL-3.0-or-later
// server_web.cpp -- what the server browser reads from the practice server: the server list, the
// newest version and the news over HTTP, and the answer to LAN discovery
#include "server.h"

#include "core/data_dir.h"
#include "core/file.h"
#include "core/log.h"
#include "web/base64.h"
#include "web/json.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// An open HTTP connection and when it opened.
struct HttpConnection {
    MHD_Connection* connection;
    int fd;
    uint32_t host;  // the IPv4 address as ENet keeps it, for the log budget
    double started; // server clock
    bool cut;       // shut down for its deadline; the library closes it on its next call
};

struct ServerWeb {
    MHD_Daemon* http = nullptr;
    std::vector<HttpConnection> connections;
    LogBudget library_log = {}; // the library's warnings: one per refused connection, so budgeted
    uint16_t http_port = 0;     // bound, for the news link to the download page
    std::string list_extra;     // the --list-extra entries as JSON members of the list, or empty
    std::string news_images[2]; // Base64 PNG of each news picture, empty when it was not found
    ENetSocket lan = ENET_SOCKET_NULL;
    double lan_window = 0; // start of the current second of LAN answers
    int lan_answers = 0;   // answers within it
};

namespace {

// A request larger than this (headers included) is refused by the HTTP library.
constexpr size_t HTTP_REQUEST_LIMIT = 16 * 1024;
// A connection that sends nothing for this long is closed.
constexpr unsigned HTTP_IDLE_SECONDS = 5;
// A request must be whole and answered this long after its connection opened. Each connection carries
// one request: the answer is queued at once, before a body could have come, so the library closes the
// connection after it. Its own timeout is for silence only, which a byte now and then never is.
constexpr double HTTP_REQUEST_SECONDS = 10.0;
// The library warns once for every connection it refuses: a host that connects in a loop would fill the
// log, so only this many of its lines go out per log interval, and a summary.
constexpr uint32_t HTTP_LIBRARY_LINES = 20;
constexpr unsigned HTTP_CONNECTIONS = 32;
// Of which one address may hold this many: a host that opens connections and never finishes their
// requests (a slowloris) then leaves the rest to everyone else; the browser's few documents at once fit.
constexpr unsigned HTTP_CONNECTIONS_PER_ADDRESS = 8;
// Each LAN answer is about twenty times the size of its request: capped, so that spoofed requests
// cannot turn the server into an amplifier.
constexpr int LAN_ANSWERS_PER_SECOND = 50;
// The news pictures, looked for beside the working directory's resources and beside the program.
const char* const NEWS_PICTURES[2] = {"news/practice.png", "news/building.png"};

void append_json_string(std::string* out, const char* text, size_t length) {
    *out += '"';
    for (size_t i = 0; i < length; i++) {
        // Unsigned, because a plain char may be negative for bytes from 0x80 up and would then
        // pass the test for control characters below.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            *out += '\\';
            *out += char(c);
        } else if (c < 0x20) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", c);
            *out += escape;
        } else {
            *out += char(c);
        }
    }
    *out += '"';
}

void append_json_string(std::string* out, const char* text) {
    append_json_string(out, text, strlen(text));
}

// Writes a parsed value back as JSON (the --list-extra entries are re-written, never copied raw).
void append_json(std::string* out, const JsonValue* value) {
    // Room for the longest double that %.17g prints: sign, 17 digits, point and a three-digit
    // exponent make 24 characters. Seventeen digits are enough to read the same double back.
    char number[40];
    switch (json_kind(value)) {
    case JSON_STRING:
        append_json_string(out, json_string(value), json_string_length(value));
        break;
    case JSON_NUMBER:
        snprintf(number, sizeof number, "%.17g", json_number(value));
        *out += number;
        break;
    case JSON_BOOLEAN:
        *out += json_boolean(value) ? "true" : "false";
        break;
    case JSON_ARRAY:
        *out += '[';
        for (int i = 0; i < json_array_count(value); i++) {
            if (i) *out += ',';
            // Calls itself for nested values, so the stack depth follows the nesting of the file.
            append_json(out, json_array_get(value, i));
        }
        *out += ']';
        break;
    case JSON_OBJECT:
        *out += '{';
        for (int i = 0; i < json_object_count(value); i++) {
            const JsonMember* member = json_object_member(value, i);
            if (i) *out += ',';
            append_json_string(out, member->name, member->name_length);
            *out += ':';
            append_json(out, member->value);
        }
        *out += '}';
        break;
    // Null itself, and whatever kind has no case above, so that the output still holds a value in
    // this place.
    default:
        *out += "null";
    }
}

// Counts each slot that is not STAGE_FREE, whatever other stage it is in. The comparison adds 0 or
// 1.
int players_connected(const Server* server) {
    int n = 0;
    for (const Client& client : server->clients) n += client.stage != STAGE_FREE;
    return n;
}

// SERVER_MODE_TC is the one mode tested for; another value is listed as "ctf".
const char* mode_name(const Server* server) {
    return server->options.mode == SERVER_MODE_TC ? "tc" : "ctf";
}

// This machine's first IPv4 address that is not loopback, or 127.0.0.1 when it has none.
std::string first_public_ipv4() {
    std::string found = "127.0.0.1";
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text,
                      sizeof text)) {
            found = text;
            break;
        }
    }
    freeifaddrs(list);
    return found;
}

// The host players are told to reach: --public-address's, else the bind address, else (bound to any
// address) this machine's own.
std::string advertised_host(const Server* server) {
    if (server->options.public_address[0]) return server->options.public_address;
    const char* host = server->options.bind;
    if (strcmp(host, "0.0.0.0") == 0 || !host[0]) return first_public_ipv4();
    return host;
}

// The address players type to reach this server, with the game port (--public-address's if it
// names one).
void own_identifier(const Server* server, char* out, size_t size) {
    unsigned port = server->host ? server->host->address.port : server->options.port;
    if (server->options.public_port) port = server->options.public_port;
    snprintf(out, size, "oru://%s:%u", advertised_host(server).c_str(), port);
}

void append_member(std::string* out, const char* name, const char* value) {
    append_json_string(out, name);
    *out += ':';
    append_json_string(out, value);
}

void append_member(std::string* out, const char* name, double value) {
    char number[40];
    snprintf(number, sizeof number, "%.17g", value);
    append_json_string(out, name);
    *out += ':';
    *out += number;
}

// The fields the list and the LAN answer share.
void append_description(std::string* out, const Server* server) {
    append_member(out, "name", server->options.name);
    *out += ',';
    append_member(out, "map", server->map_name);
    *out += ',';
    append_member(out, "game_mode", mode_name(server));
    *out += ',';
    append_member(out, "players_current", players_connected(server));
    *out += ',';
    append_member(out, "players_max", server->options.max_players);
}

// This server is the first entry, followed by the extra entries. Those were joined with commas at
// start, so one comma in front of them is enough, and with none loaded the array holds a single
// object.
std::string server_list(const Server* server) {
    char identifier[96];
    own_identifier(server, identifier, sizeof identifier);
    std::string out = "[{";
    append_description(&out, server);
    out += ',';
    append_member(&out, "identifier", identifier);
    out += ',';
    append_member(&out, "country", "");
    out += '}';
    if (!server->web->list_extra.empty()) out += "," + server->web->list_extra;
    out += "]\n";
    return out;
}

std::string news(const Server* server) {
    char join[96], download[96];
    own_identifier(server, join, sizeof join);
    snprintf(download, sizeof download, "http://%s:%u/gw/download/", advertised_host(server).c_str(),
             server->web->http_port);
    const struct {
        const char* caption;
        const char* url;
        int color; // red in the low byte
    } items[2] = {
        {"Play on this machine", join, 0x66E0FF},
        {"Get the newest client", download, 0xFFFFFF},
    };
    std::string out = "[";
    for (int i = 0; i < 2; i++) {
        if (i) out += ',';
        out += '{';
        append_member(&out, "caption", items[i].caption);
        out += ',';
        append_member(&out, "url", items[i].url);
        out += ',';
        append_member(&out, "tilesize", 2.0);
        out += ',';
        append_member(&out, "color", items[i].color);
        out += ',';
        append_member(&out, "image", server->web->news_images[i].c_str());
        out += '}';
    }
    out += "]\n";
    return out;
}

// Text from players (names) goes into the pages escaped.
void append_html(std::string* out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '<':
            *out += "&lt;";
            break;
        case '>':
            *out += "&gt;";
            break;
        case '&':
            *out += "&amp;";
            break;
        case '"':
            *out += "&quot;";
            break;
        case '\'':
            *out += "&#39;";
            break;
        default:
            *out += c;
        }
    }
}

const char PAGE_HEAD[] = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
const char PAGE_STYLE[] =
    "</title><style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
    "td,th{padding:.2em .8em;text-align:left}th{border-bottom:1px solid #888}</style>"
    "</head><body>\n";

// The server at a glance: name, map, mode, the score and who plays for which team.
std::string status_page(const Server* server) {
    std::string out = PAGE_HEAD;
    append_html(&out, server->options.name);
    out += PAGE_STYLE;
    out += "<h1>";
    append_html(&out, server->options.name);
    out += "</h1>\n<p>Map ";
    append_html(&out, server->map_name);
    out += server->options.mode == SERVER_MODE_TC ? ", territory control" : ", capture the flag";
    char line[160];
    snprintf(line, sizeof line, ", %d of %d players.</p>\n", players_connected(server),
             server->options.max_players);
    out += line;
    out += "<p>Score: ";
    for (int team = 0; team < 2; team++) {
        if (team) out += " &ndash; ";
        append_html(&out, server->options.team_name[team]);
        snprintf(line, sizeof line, " %u", unsigned(server->mode.score[team]));
        out += line;
    }
    out += "</p>\n<table>\n<tr><th>Player</th><th>Team</th><th>Score</th></tr>\n";
    for (const Client& client : server->clients) {
        if (client.stage != STAGE_PLAYING) continue;
        out += "<tr><td>";
        append_html(&out, client.log_name); // the name in UTF-8
        if (client.bot) out += " <small>(bot)</small>";
        out += "</td><td>";
        append_html(&out, client.team == 0 || client.team == 1 ? server->options.team_name[client.team]
                                                               : "Spectator");
        snprintf(line, sizeof line, "</td><td>%u</td></tr>\n", client.kills);
        out += line;
    }
    out += "</table>\n<p>Join with <code>gravelwing ";
    char identifier[96];
    own_identifier(server, identifier, sizeof identifier);
    append_html(&out, identifier);
    out += "</code>.</p>\n</body></html>\n";
    return out;
}

const char DOWNLOAD_PAGE[] =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Get Gravelwing</title></head><body>\n"
    "<h1>Get Gravelwing</h1>\n"
    "<p>Install the <code>gravelwing</code> package of your distribution, or a package built from the "
    "source tree with <code>cmake -S . -B build &amp;&amp; cmake --build build &amp;&amp; "
    "(cd build &amp;&amp; cpack -G DEB)</code>, then <code>apt install ./gravelwing_*.deb</code>.</p>\n"
    "<p>Then start <code>gravelwing</code>: this server is in its server browser.</p>\n</body></html>\n";

// Called by the HTTP library from within MHD_run, with the server as its first argument. It queues
// a complete answer on the first call for a request and keeps nothing between calls. HEAD takes
// the same way as GET; the library leaves the body out when sending.
MHD_Result answer_request(void* cls, MHD_Connection* connection, const char* url, const char* method,
                          const char*, const char*, size_t* upload_size, void**) {
    Server* server = static_cast<Server*>(cls);
    std::string body;
    const char* type = "text/plain";
    int status;
    if (strcmp(method, "GET") != 0 && strcmp(method, "HEAD") != 0) {
        status = MHD_HTTP_METHOD_NOT_ALLOWED;
        body = "Only GET is served\n";
        *upload_size = 0; // any body is not read
    } else {
        status = server_web_document(server, url, &body, &type);
    }
    // The body is a local string that dies on return while the library may still be sending, so it
    // has to take a copy.
    MHD_Response* response = MHD_create_response_from_buffer(body.size(), body.data(), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    MHD_Result result = MHD_queue_response(connection, unsigned(status), response);
    // Queuing took its own reference, so this gives up only ours; without it each request would
    // leak a response.
    MHD_destroy_response(response);
    log_debug("HTTP %s %s: %d", method, url, status);
    return result;
}

void track_connection(void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
    ServerWeb* web = static_cast<Server*>(cls)->web;
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        for (size_t i = 0; i < web->connections.size(); i++)
            if (web->connections[i].connection == connection) {
                web->connections[i] = web->connections.back();
                web->connections.pop_back();
                break;
            }
        return;
    }
    const MHD_ConnectionInfo* fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    const MHD_ConnectionInfo* from = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!fd) return;
    uint32_t host = 0;
    if (from && from->client_addr && from->client_addr->sa_family == AF_INET)
        host = reinterpret_cast<const sockaddr_in*>(from->client_addr)->sin_addr.s_addr;
    web->connections.push_back({connection, fd->connect_fd, host, server_time(), false});
}

// Shuts down the sockets of requests past their deadline. The library still owns them: it reads the end
// of the stream on its next call and closes the connection its usual way, so no descriptor is closed
// behind its back.
void cut_late_requests(Server* server) {
    double now = server_time();
    for (HttpConnection& c : server->web->connections) {
        if (c.cut || now - c.started < HTTP_REQUEST_SECONDS) continue;
        c.cut = true;
        shutdown(c.fd, SHUT_RDWR);
        if (c.host && server_address_log_allowed(server, c.host)) {
            char address[INET_ADDRSTRLEN] = "?";
            inet_ntop(AF_INET, &c.host, address, sizeof address);
            log_info("HTTP: closed a connection from %s whose request took more than %.0f s", address,
                     HTTP_REQUEST_SECONDS);
        }
    }
}

void log_http_error(void* cls, const char* format, va_list args) {
    Server* server = static_cast<Server*>(cls);
    if (!server_budget_take(&server->web->library_log, HTTP_LIBRARY_LINES, server_time())) return;
    char text[256];
    vsnprintf(text, sizeof text, format, args);
    size_t n = strlen(text);
    if (n && text[n - 1] == '\n') text[n - 1] = 0;
    log_warn("HTTP: %s", text);
}

// No path means nothing to add and counts as success. A file that cannot be read or is not an
// array returns false, which makes the whole start fail.
bool load_list_extra(Server* server) {
    const char* path = server->options.list_extra;
    if (!path[0]) return true;
    size_t length = 0;
    char* text = file_try_load(path, &length);
    if (!text) {
        log_error("Cannot read the extra server list %s", path);
        return false;
    }
    JsonValue* root = json_parse(std::string_view(text, length));
    free(text);
    if (json_kind(root) != JSON_ARRAY) {
        log_error("The extra server list %s is not a JSON array", path);
        json_free(root);
        return false;
    }
    for (int i = 0; i < json_array_count(root); i++) {
        // The separator goes between entries only, so three entries give two commas and an empty
        // array leaves the text empty.
        if (i) server->web->list_extra += ',';
        append_json(&server->web->list_extra, json_array_get(root, i));
    }
    log_info("Listing %d extra servers from %s", json_array_count(root), path);
    json_free(root);
    return true;
}

// The folder of the running program, for resources found beside it.
std::string program_folder() {
    char path[4096];
    // readlink writes no terminator, so one byte is held back for the zero set below.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    path[n] = 0;
    char* slash = strrchr(path, '/');
    if (!slash) return "";
    *slash = 0;
    return path;
}

void load_news_pictures(Server* server) {
    std::string beside = program_folder();
    std::string installed = data_dir_installed_resources(beside + "/gravelwing-server");
    for (int i = 0; i < 2; i++) {
        std::string candidates[4] = {NEWS_PICTURES[i], std::string("resources/") + NEWS_PICTURES[i],
                                     beside + "/" + NEWS_PICTURES[i],
                                     installed.empty() ? "" : installed + "/" + NEWS_PICTURES[i]};
        for (const std::string& path : candidates) {
            if (path.empty()) continue;
            size_t length = 0;
            char* data = file_try_load(path.c_str(), &length);
            if (!data) continue;
            server->web->news_images[i] = base64_encode(reinterpret_cast<uint8_t*>(data), length);
            free(data);
            break;
        }
        if (server->web->news_images[i].empty())
            log_warn("News picture %s not found; that item has none", NEWS_PICTURES[i]);
    }
}

void start_http(Server* server) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(server->options.http_port);
    if (inet_pton(AF_INET,
                  strcmp(server->options.bind, "localhost") == 0 ? "127.0.0.1" : server->options.bind,
                  &address.sin_addr) != 1) {
        log_warn("HTTP: the bind address '%s' is not a numeric IPv4 address; no web documents",
                 server->options.bind);
        return;
    }
    // No thread of its own: the main loop polls it, so the documents read the live state unlocked.
    ServerWeb* web = server->web;
    web->http = MHD_start_daemon(
        MHD_USE_ERROR_LOG, 0, nullptr, nullptr, answer_request, server, MHD_OPTION_EXTERNAL_LOGGER,
        log_http_error, server, MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        HTTP_REQUEST_LIMIT, MHD_OPTION_CONNECTION_TIMEOUT, HTTP_IDLE_SECONDS, MHD_OPTION_CONNECTION_LIMIT,
        HTTP_CONNECTIONS, MHD_OPTION_PER_IP_CONNECTION_LIMIT, HTTP_CONNECTIONS_PER_ADDRESS,
        MHD_OPTION_NOTIFY_CONNECTION, track_connection, server, MHD_OPTION_END);
    if (!web->http) {
        log_warn("HTTP: cannot listen on %s:%u (in use?); no web documents", server->options.bind,
                 server->options.http_port);
        return;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(web->http, MHD_DAEMON_INFO_BIND_PORT);
    web->http_port = info ? info->port : server->options.http_port;
    log_info("HTTP on %s:%u", server->options.bind, web->http_port);
}

bool bind_lan(ENetSocket socket, const ENetAddress& host, uint16_t port) {
    ENetAddress address = host;
    address.port = port;
    return enet_socket_bind(socket, &address) == 0;
}

void start_lan(Server* server) {
    ENetAddress host;
    if (enet_address_set_host_ip(&host, server->options.bind) < 0) host.host = ENET_HOST_ANY;
    ServerWeb* web = server->web;
    web->lan = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (web->lan == ENET_SOCKET_NULL) {
        log_warn("LAN discovery: no socket");
        return;
    }
    bool bound = false;
    // A port of 0 or more is tried alone. A negative one means searching: SERVER_LAN_PORT_COUNT
    // ports in a row from SERVER_LAN_FIRST_PORT, stopping at the first that binds.
    if (server->options.lan_port >= 0) {
        bound = bind_lan(web->lan, host, uint16_t(server->options.lan_port));
    } else {
        for (int i = 0; i < SERVER_LAN_PORT_COUNT && !bound; i++)
            bound = bind_lan(web->lan, host, uint16_t(SERVER_LAN_FIRST_PORT + i));
    }
    // Polling reads until nothing is left, so a blocking socket would stall the main loop.
    if (!bound || enet_socket_set_option(web->lan, ENET_SOCKOPT_NONBLOCK, 1) < 0) {
        log_warn("LAN discovery: no free port; not answering it");
        enet_socket_destroy(web->lan);
        web->lan = ENET_SOCKET_NULL;
        return;
    }
    ENetAddress local;
    enet_socket_get_address(web->lan, &local);
    log_info("LAN discovery on %s:%u", server->options.bind, local.port);
}

// Needs the game host to exist, because answers leave through its socket.
void poll_lan(Server* server) {
    ServerWeb* web = server->web;
    if (web->lan == ENET_SOCKET_NULL) return;
    // At most 64 datagrams per call, so that a flood cannot hold up the main loop; the rest wait
    // for the next poll.
    for (int i = 0; i < 64; i++) {
        char data[64];
        ENetAddress from;
        ENetBuffer buffer;
        buffer.data = data;
        buffer.dataLength = sizeof data;
        int size = enet_socket_receive(web->lan, &from, &buffer, 1);
        if (size == 0) return;
        // The request is exactly these eight bytes; receive errors, which are negative, are
        // skipped here as well.
        if (size != 8 || memcmp(data, "HELLOLAN", 8) != 0) continue;
        double now = server_time();
        // A new window opens with the first valid request at least a second after the last one
        // opened. Requests beyond the cap are still read and dropped, so they do not pile up in
        // the socket.
        if (now - web->lan_window >= 1.0) web->lan_window = now, web->lan_answers = 0;
        if (++web->lan_answers > LAN_ANSWERS_PER_SECOND) continue;
        // From the game socket: the browser joins the port the answer came from.
        std::string answer = server_web_lan_answer(server);
        ENetBuffer reply;
        reply.data = answer.data();
        reply.dataLength = answer.size();
        enet_socket_send(server->host->socket, &from, &reply, 1);
        log_debug("LAN discovery answered");
    }
}

} // namespace

int server_web_document(Server* server, const char* path, std::string* body, const char** content_type) {
    *content_type = "text/plain";
    if (strcmp(path, "/") == 0) {
        *body = status_page(server);
        *content_type = "text/html; charset=utf-8";
        return 200;
    }
    if (strcmp(path, "/serverlist.json") == 0) {
        *body = server_list(server);
        *content_type = "application/json";
        return 200;
    }
    if (strcmp(path, "/gw/version/") == 0) {
        *body = server->options.web_version; // exactly the text: a line break would be a new version
        return 200;
    }
    if (strcmp(path, "/gw/news/") == 0) {
        *body = news(server);
        *content_type = "application/json";
        return 200;
    }
    if (strcmp(path, "/gw/download/") == 0) {
        *body = DOWNLOAD_PAGE;
        *content_type = "text/html; charset=utf-8";
        return 200;
    }
    *body = "Not found\n";
    return 404;
}

// A single JSON object without identifier or country, unlike an entry of the list.
std::string server_web_lan_answer(Server* server) {
    std::string out = "{";
    append_description(&out, server);
    out += '}';
    return out;
}

// Only a bad extra list makes this return false; HTTP or LAN trouble is logged and the start still
// succeeds. On false the state stays allocated until server_web_stop.
bool server_web_start(Server* server) {
    server->web = new ServerWeb();
    if (!load_list_extra(server)) return false;
    if (server->options.http) {
        load_news_pictures(server);
        start_http(server);
    }
    if (server->options.lan) start_lan(server);
    return true;
}

void server_web_poll(Server* server) {
    if (!server->web) return;
    if (server->web->http) {
        cut_late_requests(server);
        MHD_run(server->web->http);
        server_budget_roll(&server->web->library_log, server_time(), "HTTP", "warnings of the web library");
    }
    poll_lan(server);
}

// The daemon stops before the state is deleted, because its callback reads that state. Clearing
// the pointer makes a second stop harmless.
void server_web_stop(Server* server) {
    ServerWeb* web = server->web;
    if (!web) return;
    if (web->http) MHD_stop_daemon(web->http);
    if (web->lan != ENET_SOCKET_NULL) enet_socket_destroy(web->lan);
    delete web;
    server->web = nullptr;
}
