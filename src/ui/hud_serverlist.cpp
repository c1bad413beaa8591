// SPDX-License-Identifier: GPL-3.0-or-later
// hud_serverlist.cpp -- the server browser: the three web documents, the news, the address box with
// Join, Refresh and Practice, the sortable server table, the notices, and joining a server or a map
#include "ui/hud_serverlist.h"

#include "core/clock.h"
#include "core/config.h"
#include "core/file.h"
#include "core/input.h"
#include "core/log.h"
#include "demo/demo_capture.h"
#include "game/actions.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/player.h"
#include "gfx/texture.h"
#include "net/network.h"
#include "net/ping.h"
#include "net/practice.h"
#include "sim/protocol.h"
#include "ui/countries.h"
#include "ui/hud.h"
#include "ui/link.h"
#include "ui/menu.h"
#include "ui/news.h"
#include "ui/server_list.h"
#include "ui/ui.h"
#include "web/http.h"
#include "world/map.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Runs the server browser: it fetches the list, the version and the news over HTTP, draws them,
// and leaves the screen by joining a server or showing a map file. browser_init prepares it,
// browser_on_enter resets it for each visit and starts the requests, and browser_draw_2d draws a
// frame, then polls the requests. Clicks made while drawing are only noted in a Pending and
// carried out at the frame's end, when the lock on server_list is free again. `browser` keeps the
// screen's own state between visits, so loaded news is not fetched twice.
BrowserHooks browser_hooks;

namespace {

const char* const CLIENT_VERSION = VERSION_TAG;
constexpr int ICON_JOIN = 16, ICON_WAIT = 17, ICON_STAR = 18, ICON_FIRST_NEWS = 32;
constexpr int ICON_NO_COUNTRY = 63, ICON_FIRST_FLAG = 64;
// A failed server list is asked for again after a second, then after twice as long each time up to a
// minute: an unreachable list service is not asked every frame, nor given up on.
constexpr double LIST_RETRY_FIRST = 1.0, LIST_RETRY_MAX = 60.0;
// A map file larger than this cannot be a 512 × 512 × 64 VXL map.
constexpr long MAP_FILE_MAX = 64L << 20;

// Process lifetime: the screen's state survives matches.
struct Browser {
    char address_text[128]; // the address field, also the list's filter
    HttpRequest* list_request;
    HttpRequest* version_request;
    HttpRequest* news_request;
    double list_retry_at;    // window time from which a failed list is fetched again; 0: none pending
    double list_retry_delay; // the wait before the next retry; 0: the first
    char list_error[160];    // why the list could not be fetched, shown in the browser; empty: it could
    bool news_loaded;        // the feed came once in this run
    bool new_version_available;
    NewsItem news[NEWS_MAX_ITEMS];
    int news_count;
    Texture star;
    char note[96]; // a passing line in the tab row (the practice server's failures)
    float note_until;
    bool practice_wanted; // "Practice" was pressed: join the practice server once it answers
    bool quit_question;   // Escape asked whether to quit
};
Browser browser;

// What a click asks for, done at the end of the frame (and outside the table's lock).
struct Pending {
    char join[160]; // an address typed (127 bytes) or a news link (128)
    // Shown in the window title after joining; empty for a typed address.
    char name[64];
    // Identifier of the server whose favourite mark is to be flipped, or empty.
    char star[32];
};

void set_title(const char* title) {
    if (browser_hooks.set_title) browser_hooks.set_title(title);
}

// A new note replaces the one showing and starts its own six seconds.
void show_note(const char* text) {
    snprintf(browser.note, sizeof browser.note, "%s", text);
    browser.note_until = window_time() + 6.0f;
}

void request_ping(const char* identifier) {
    ping_request(&ping_service, identifier);
}

// Matches the plain function pointer that ping_set_result takes and passes each answer on to the
// one server list.
void on_ping_result(const PingLanEntry* lan, float seconds, const char* identifier) {
    server_list_ping_result(&server_list, lan, seconds, identifier);
}

// The list failed for `why`: said in the browser and the log, and asked for again after the back-off.
void list_failed(const char* why) {
    double delay = browser.list_retry_delay > 0 ? browser.list_retry_delay : LIST_RETRY_FIRST;
    snprintf(browser.list_error, sizeof browser.list_error, "Server list unreachable: %s", why);
    log_warn("%s (%s); asking again in %.0f s", browser.list_error, settings.serverlist_url, delay);
    browser.list_retry_at = window_time() + delay;
    browser.list_retry_delay = std::min(delay * 2, LIST_RETRY_MAX);
}

void start_requests(bool with_news) {
    snprintf(http_ca_file, sizeof http_ca_file, "%s", settings.ca_file);
    http_release(browser.list_request);
    http_release(browser.version_request);
    browser.list_request = http_get(settings.serverlist_url);
    browser.version_request = http_get(settings.version_url);
    if (with_news && !browser.news_request) browser.news_request = http_get(settings.news_url);
    // A list that cannot even be asked for is retried like one that failed.
    browser.list_retry_at = 0;
    if (!browser.list_request) list_failed("its address cannot be reached");
}

// Printable for the log: the body came from outside.
void printable(const char* data, size_t size, char* out, size_t out_size) {
    size_t n = 0;
    // One byte is kept for the terminator, so a 64-byte buffer holds at most 63 characters;
    // `out_size` must be at least 1.
    for (size_t i = 0; i < size && n + 1 < out_size; i++)
        out[n++] = data[i] >= ' ' && data[i] < 0x7F ? data[i] : '?';
    out[n] = 0;
}

// What each finished document does; `body` is null when the request failed, for the reason `why`.
void on_news(std::string_view* body, const char*) {
    if (!body) return; // asked for again at the next entry of the screen
    browser.news_count = news_parse(*body, browser.news, NEWS_MAX_ITEMS);
    for (int i = 0; i < browser.news_count; i++) {
        Texture* image = &browser.news[i].image;
        if (!image->pixels) continue;
        texture_from_pixels(image, image->width, image->height, image->pixels);
        texture_set_linear(image->gl_name);
    }
    browser.news_loaded = true;
}

void on_version(std::string_view* body, const char*) {
    if (!body) return;
    char newest[64];
    printable(body->data(), body->size(), newest, sizeof newest);
    log_info("newest game version: %s", newest);
    log_info("current game version: %s", CLIENT_VERSION);
    browser.new_version_available = browser_is_other_version(*body);
}

void on_list(std::string_view* body, const char* why) {
    if (!body) {
        list_failed(why && why[0] ? why : "no answer");
        return;
    }
    browser.list_error[0] = 0;
    browser.list_retry_delay = 0;
    ping_clear(&ping_service);
    ping_set_result(&ping_service, on_ping_result);
    int count = server_list_load(&server_list, *body, request_ping);
    log_info("Server list: %d servers", count);
}

// Polls one request; once it ended, hands its body (or null) to `done` and releases it.
void poll(HttpRequest** request, void (*done)(std::string_view* body, const char* why)) {
    if (!*request) return;
    int status = http_process(*request);
    if (status == HTTP_PENDING) return;
    if (status == HTTP_FAILED) log_warn("Web request failed: %s", (*request)->error);
    std::string_view body((*request)->response_data ? (*request)->response_data : "",
                          (*request)->response_size);
    done(status == HTTP_COMPLETED ? &body : nullptr, (*request)->error);
    http_release(*request);
    *request = nullptr;
}

void process_requests() {
    poll(&browser.news_request, on_news);
    poll(&browser.version_request, on_version);
    poll(&browser.list_request, on_list);
    // A retry needs no list under way, a retry time that is set and that time reached.
    // start_requests then sets the time anew, and the news is asked for again only if it has never
    // loaded.
    if (!browser.list_request && browser.list_retry_at > 0 && window_time() >= browser.list_retry_at)
        start_requests(!browser.news_loaded);
}

int text_width(const char* text) {
    return ui_text_width(nullptr, text, -1);
}

// `q` is a divisor that dims the text and must not be 0: 1 gives 230 and 2 gives 115.
UiColor grey(int q) {
    return {uint8_t(230 / q), uint8_t(230 / q), uint8_t(230 / q), 255};
}

void draw_news(UiContext* ui, int row_height, Pending* pending) {
    // The picture gets what the caption leaves of the row: with a height of 216 and text size 16,
    // 216 - 66 = 150. A tilesize of 1.5 then makes the column 225 wide. Widths are held to at
    // least 1 because negative ones are measured from the right edge.
    int picture = int(std::lround(double(row_height) - 4.125 * ui_text_size));
    int count = std::min(browser.news_count, UI_MAX_WIDTHS);
    int widths[UI_MAX_WIDTHS];
    for (int k = 0; k < count; k++) widths[k] = std::max(1, int(float(picture) * browser.news[k].tilesize));
    ui_begin_panel(ui, "News");
    if (count > 0) ui_layout_row(ui, count, widths, 0);
    UiColor* text = &ui->style->colors[UI_COLOR_TEXT];
    for (int k = 0; k < count; k++) {
        const NewsItem& item = browser.news[k];
        ui_layout_begin_column(ui);
        int fill = -1;
        ui_layout_row(ui, 1, &fill, picture);
        // The picture buttons all have an empty label, so the index is what tells them apart for
        // hover and clicks.
        ui_push_id(ui, &k, int(sizeof k));
        bool clicked = ui_button_ex(ui, "", ICON_FIRST_NEWS + k, UI_OPT_NOFRAME) & UI_RES_SUBMIT;
        ui_pop_id(ui);
        ui_layout_row(ui, 1, &fill, 0);
        *text = {uint8_t(item.color), uint8_t(item.color >> 8), uint8_t(item.color >> 16), 255};
        // The style's text colour is shared with all later widgets, so it is set for this caption
        // only and then put back to the normal grey.
        ui_label(ui, item.caption);
        *text = grey(1);
        ui_layout_end_column(ui);
        // The first six characters decide: a game address is joined at the end of the frame, and
        // other links go to link_open.
        if (clicked && strncmp(item.url, "oru://", 6) == 0) {
            snprintf(pending->join, sizeof pending->join, "%s", item.url);
            snprintf(pending->name, sizeof pending->name, "%s", item.caption);
        } else if (clicked) {
            link_open(item.url);
        }
    }
    ui_end_panel(ui);
}

void draw_address_row(UiContext* ui, Pending* pending) {
    int join = 2 * text_width("Join"), refresh = int(1.6f * float(text_width("Refresh")));
    int practice_width = int(1.6f * float(text_width("Practice")));
    // Negative widths place a cell's right end that far from the row's right edge. With 60, 80 and
    // 90 for the three buttons they are -230, -170, -90 and -1, so Join is 60 wide and the address
    // field takes what is left.
    int widths[4] = {-(join + refresh + practice_width), -(refresh + practice_width), -practice_width, -1};
    ui_layout_row(ui, 4, widths, 0);
    // Submitting the field and pressing Join do the same. An empty field leaves `join` empty, and
    // nothing happens.
    bool join_now = ui_textbox(ui, browser.address_text, int(sizeof browser.address_text)) & UI_RES_SUBMIT;
    join_now |= (ui_button_ex(ui, "Join", ICON_JOIN, UI_OPT_ALIGNRIGHT) & UI_RES_SUBMIT) != 0;
    if (join_now) snprintf(pending->join, sizeof pending->join, "%s", browser.address_text);
    // Refresh restarts everything the entry does, but never while a list is on its way.
    if ((ui_button_ex(ui, "Refresh", ICON_WAIT, UI_OPT_ALIGNRIGHT) & UI_RES_SUBMIT) && !browser.list_request)
        browser_on_enter();
    bool starting = practice.state == PRACTICE_STARTING;
    if (starting) {
        ui_button_ex(ui, "Starting", ICON_WAIT, UI_OPT_ALIGNCENTER | UI_OPT_NOINTERACT);
    } else if (ui_button_ex(ui, "Practice", 0, UI_OPT_ALIGNCENTER) & UI_RES_SUBMIT) {
        // True means the server is starting and browser_draw_2d will poll it; false leaves only
        // the note.
        browser.practice_wanted = practice_start();
        if (!browser.practice_wanted) show_note("No practice server beside the client");
    }
}

void header_button(UiContext* ui, const char* label, int sort) {
    UiColor* text = &ui->style->colors[UI_COLOR_TEXT];
    bool active;
    {
        // The lock covers just this read, so it is free again when a click calls server_list_sort.
        std::lock_guard guard(server_list.lock);
        active = server_list.sort == sort;
    }
    if (active) *text = {255, 255, 0, 255};
    int clicked = ui_button_ex(ui, label, 0, UI_OPT_ALIGNCENTER) & UI_RES_SUBMIT;
    *text = grey(1);
    // A second click on the column in use returns to the default order.
    if (clicked) server_list_sort(&server_list, active ? SERVER_SORT_DEFAULT : sort);
}

// Green below 110 ms, yellow from 110 to 199 and red from 200. `q` dims as in grey: 150 ms with q
// = 2 gives 127, 127, 0.
UiColor ping_color(int ping, int q) {
    if (ping < 110) return {0, uint8_t(255 / q), 0, 255};
    if (ping < 200) return {uint8_t(255 / q), uint8_t(255 / q), 0, 255};
    return {uint8_t(255 / q), 0, 0, 255};
}

// One row of the table; a click on any cell but the star joins.
void draw_row(UiContext* ui, const ServerEntry& e, Pending* pending) {
    // Divisor for the row's colours, which dims the whole entry.
    int q = server_entry_dim(e);
    UiColor* text = &ui->style->colors[UI_COLOR_TEXT];
    // Identified by the server, not the row: a re-sort keeps hover and focus on the same server.
    ui_push_id(ui, e.identifier, -1);
    const int cell = UI_OPT_NOFRAME;
    bool join = false;
    *text = e.favorite ? UiColor{255, 220, 0, 255}
                       : UiColor{uint8_t(90 / q), uint8_t(90 / q), uint8_t(90 / q), 255};
    if (ui_button_ex(ui, "", ICON_STAR, cell | UI_OPT_ALIGNCENTER) & UI_RES_SUBMIT)
        snprintf(pending->star, sizeof pending->star, "%s", e.identifier);
    *text = grey(q);
    char players[32];
    // A negative count means that it is not known.
    if (e.players_current < 0)
        strcpy(players, "-");
    else
        snprintf(players, sizeof players, "%i/%i", e.players_current, e.players_max);
    // The |= evaluates its right side even when `join` is already true, so the remaining cells are
    // still drawn after a click.
    join |= ui_button_ex(ui, players, 0, cell | UI_OPT_ALIGNCENTER) & UI_RES_SUBMIT;
    join |= ui_button_ex(ui, "", browser_flag_icon(e.country), cell) & UI_RES_SUBMIT;
    join |= ui_button_ex(ui, e.name, 0, cell) & UI_RES_SUBMIT;
    join |= ui_button_ex(ui, e.map, 0, cell) & UI_RES_SUBMIT;
    join |= ui_button_ex(ui, e.game_mode, 0, cell | UI_OPT_ALIGNCENTER) & UI_RES_SUBMIT;
    // Stays a question mark until a ping of 0 or more is there.
    char ping[16] = "?";
    if (e.ping >= 0) {
        *text = ping_color(e.ping, q);
        snprintf(ping, sizeof ping, "%ims", e.ping);
    }
    join |= ui_button_ex(ui, ping, 0, cell | UI_OPT_ALIGNCENTER) & UI_RES_SUBMIT;
    *text = grey(1);
    ui_pop_id(ui);
    if (join) {
        snprintf(pending->join, sizeof pending->join, "%s", e.identifier);
        snprintf(pending->name, sizeof pending->name, "%s", e.name);
    }
}

void draw_servers(UiContext* ui, Pending* pending) {
    int fill = -1;
    ui_layout_row(ui, 1, &fill, -1);
    ui_begin_panel(ui, "Servers");
    UiContainer* panel = ui_get_current_container(ui);
    const UiStyle* style = ui->style;
    float p = float(panel->body.w - 2 * style->padding);
    int header[5] = {int(0.12f * p), int(0.418f * p), int(0.22f * p), int(0.117f * p), -1};
    ui_layout_row(ui, 5, header, 0);
    header_button(ui, "Players", SERVER_SORT_PLAYERS);
    header_button(ui, "Name", SERVER_SORT_NAME);
    header_button(ui, "Map", SERVER_SORT_MAP);
    header_button(ui, "Mode", SERVER_SORT_MODE);
    header_button(ui, "Ping", SERVER_SORT_PING);

    int c = style->size.y + 2 * style->padding; // a control's height
    int sp = style->spacing;
    int star = c;
    int row[7] = {
        star, int(0.12f * p) - star - sp, c, int(0.418f * p) - c - 2 * sp, int(0.22f * p), int(0.117f * p),
        -1};
    {
        std::lock_guard guard(server_list.lock);
        if (server_list.count == 0) {
            ui_layout_row(ui, 1, &fill, 0);
            ui_label_ex(ui, browser.list_error[0] ? browser.list_error : "Fetching servers...",
                        UI_OPT_ALIGNCENTER);
        } else {
            // Only the rows in sight get widgets; the others are one spacer above and one below.
            int step = c + sp;
            int first = std::max(0, (panel->scroll.y - c) / step - 1);
            int last = (panel->scroll.y + panel->body.h) / step + 1;
            int shown = 0, skipped = 0;
            auto spacer = [&](int rows) {
                if (rows <= 0) return;
                ui_layout_row(ui, 1, &fill, rows * step - sp);
                ui_layout_next(ui);
            };
            const char* filter = browser.address_text;
            for (int i = 0; i < server_list.count; i++) {
                const ServerEntry& e = server_list.entries[i];
                if (!server_entry_matches(e, filter)) continue;
                if (shown < first || shown > last) {
                    skipped++;
                } else {
                    spacer(skipped);
                    skipped = 0;
                    ui_layout_row(ui, 7, row, 0);
                    draw_row(ui, e, pending);
                    if (pending->join[0]) break; // the click ends the listing
                }
                shown++;
            }
            spacer(skipped);
        }
    }
    ui_end_panel(ui);
}

// How long the notice says why a connection failed.
constexpr float CONNECT_FAILURE_SECONDS = 15.0f;
// When the centre message that says why a connection failed was shown (−1: none).
float connect_failure_start = -1;

// A notice window over the browser: placed anew every frame, in front, holding the focus until closed.
bool begin_notice(UiContext* ui, const char* title, UiRect rect) {
    // After true the caller must end the window with ui_end_window; after false it must not.
    UiContainer* window = ui_get_container(ui, title);
    window->rect = rect;
    if (!ui_begin_window_ex(ui, title, rect,
                            UI_OPT_NOCLOSE | UI_OPT_NORESIZE | UI_OPT_HOLDFOCUS | UI_OPT_NOSCROLL))
        return false;
    ui_bring_to_front(ui, window);
    return true;
}

void draw_version_notice(UiContext* ui, float sy) {
    if (!browser.new_version_available) return;
    const char* title = "NEW CLIENT VERSION AVAILABLE!";
    int w = settings.xres;
    if (!begin_notice(ui, title,
                      {int((float(w) - 350 * sy) / 2), int(200 * sy), int(350 * sy), int(200 * sy)}))
        return;
    int fill = -1;
    // The text takes the height down to 1.75 text sizes above the bottom, which leaves room for
    // the buttons.
    ui_layout_row(ui, 1, &fill, -int(1.75f * float(ui_text_size)));
    ui_text(ui, "Your game is outdated and should be updated immediately.\n\nThe newest client is on the "
                "project's download page.");
    int close = int(1.6f * float(text_width("Close")));
    int buttons[2] = {-close, -1};
    ui_layout_row(ui, 2, buttons, 0);
    if (ui_button(ui, "Go to website") & UI_RES_SUBMIT) link_open(settings.download_url);
    // Hides the notice until another version reply arrives; Refresh and a list retry both ask for
    // one.
    if (ui_button(ui, "Close") & UI_RES_SUBMIT) browser.new_version_available = false;
    ui_end_window(ui);
}

// Escape's question: a full-screen browser has no other way out than its "Quit" button.
void draw_quit_question(UiContext* ui, float sy) {
    if (!browser.quit_question) return;
    const char* title = "Quit Gravelwing?";
    int w = settings.xres;
    if (!begin_notice(ui, title,
                      {int((float(w) - 300 * sy) / 2), int(250 * sy), int(300 * sy), int(100 * sy)}))
        return;
    int fill = -1;
    ui_layout_row(ui, 1, &fill, 0);
    ui_label(ui, "Escape again stays.");
    int widths[2] = {int(0.5f * float(ui_get_current_container(ui)->body.w)), -1};
    ui_layout_row(ui, 2, widths, 0);
    if (ui_button(ui, "Quit") & UI_RES_SUBMIT) menu_quit("the browser's quit question");
    if (ui_button(ui, "Cancel") & UI_RES_SUBMIT) browser.quit_question = false;
    ui_end_window(ui);
}

void draw_disconnect_notice(UiContext* ui, float sy) {
    if (!(window_time() - center_message.start < center_message.duration)) return;
    // The notice tells a failed start from a lost match by the message it shows.
    const char* title =
        center_message.start == connect_failure_start ? "Could not connect" : "Disconnected from server";
    int w = settings.xres;
    if (!begin_notice(ui, title,
                      {int((float(w) - 300 * sy) / 2), int(250 * sy), int(300 * sy), int(100 * sy)}))
        return;
    int widths[2] = {int(1.5f * float(text_width("Reason:"))), -1};
    ui_layout_row(ui, 2, widths, 0);
    ui_label(ui, "Reason:");
    ui_label(ui, center_message.text);
    ui_end_window(ui);
}

bool show_map_file(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_size > MAP_FILE_MAX) {
        log_error("%s is too large for a map (%ld bytes)", path, long(st.st_size));
        return true;
    }
    size_t length = 0;
    char* data = file_try_load(path, &length);
    if (!data) {
        log_error("Could not read the map %s", path);
        return true;
    }
    map_replace(data, length); // takes the bytes; every chunk is rebuilt
    Player& local = match.players[local_player.id];
    local.pos[0] = camera_x = 256;
    local.pos[1] = camera_y = 63;
    local.pos[2] = camera_z = 256;
    camera_mode = CAMERAMODE_FPS;
    const char* slash = strrchr(path, '/');
    char title[256];
    snprintf(title, sizeof title, "Gravelwing %s - %s", CLIENT_VERSION, slash ? slash + 1 : path);
    set_title(title);
    log_info("Viewing the map %s offline", path);
    hud_change(&hud_ingame);
    return true;
}

} // namespace

void browser_init() {
    server_favorites_load(&server_list, config_sibling(BROWSER_FAVORITES).c_str());
    texture_load_png(&browser.star, "png/ui/star.png");
    texture_set_linear(browser.star.gl_name);
    // LAN answers may come before any list: they are taken from the start.
    ping_set_result(&ping_service, on_ping_result);
}

void browser_release() {
    for (HttpRequest* request : {browser.list_request, browser.version_request, browser.news_request})
        http_release(request);
    texture_release(&browser.star);
    for (NewsItem& item : browser.news) texture_release(&item.image);
    browser = Browser{};
    std::lock_guard guard(server_list.lock);
    free(server_list.entries);
    server_list.entries = nullptr;
    server_list.count = server_list.capacity = server_list.players_total = 0;
    server_list.sort = SERVER_SORT_DEFAULT;
    server_list.unsorted = false;
    server_list.favorites = {};
}

void browser_show_note(const char* text) {
    show_note(text);
}

void browser_show_connect_failure(const char* address, const char* reason) {
    log_error("Connection to %s failed: %s", address, reason);
    char text[sizeof center_message.text];
    snprintf(text, sizeof text, "%s", reason);
    center_message_show(text, 0x0000FF, CONNECT_FAILURE_SECONDS);
    connect_failure_start = center_message.start;
}

// Any difference counts, whether the fetched version is newer or older.
bool browser_is_other_version(std::string_view body) {
    return body != CLIENT_VERSION;
}

// The first value is true while a request is running. The wait between a failed list and its retry
// does not count as running.
BrowserProgress browser_progress() {
    return {browser.list_request || browser.version_request || browser.news_request, browser.news_loaded,
            browser.news_count, browser.new_version_available};
}

// A country at index 5 gives icon 69; an unknown one, with a negative index, gives the no-country
// icon.
int browser_flag_icon(const char* country) {
    int k = country_index(country);
    return k < 0 ? ICON_NO_COUNTRY : ICON_FIRST_FLAG + k;
}

void browser_key(int binding, int action, int, int) {
    // On the release, as the game's keys: the press that ended a match does not also ask here.
    if (binding == action::quit_game && action == WINDOW_ACTION_RELEASE)
        browser.quit_question = !browser.quit_question;
}

void browser_on_enter() {
    browser.quit_question = false;
    ping_clear(&ping_service);
    demo_capture_stop();
    if (network_connection.connected) network_disconnect();
    // Back from a match on the practice server: it has done its job.
    if (practice.state != PRACTICE_STARTING) practice_stop();
    set_title((std::string("Gravelwing ") + VERSION_TAG).c_str());
    if (browser_hooks.release_cursor) browser_hooks.release_cursor();
    browser.new_version_available = false;
    server_list_clear(&server_list);
    browser.list_retry_delay = 0; // asked for now: the back-off starts over
    start_requests(!browser.news_loaded);
    browser.address_text[0] = 0;
}

void browser_draw_2d(UiContext* ui, float, float scale_y) {
    if (!ui) return;
    Pending pending = {};
    if (browser.practice_wanted) {
        int state = practice_poll();
        if (state == PRACTICE_READY) {
            snprintf(pending.join, sizeof pending.join, "%s", practice.identifier);
            strcpy(pending.name, "Practice");
        } else if (state == PRACTICE_FAILED) {
            show_note("The practice server did not start: see logs/practice-server.log");
        }
        browser.practice_wanted = state == PRACTICE_STARTING;
    }

    char status[96];
    if (window_time() < browser.note_until) {
        snprintf(status, sizeof status, "%s", browser.note);
    } else if (browser.list_error[0]) {
        // The reason is in the table (and the log); the tab row has room for the fact.
        snprintf(status, sizeof status, "Server list unreachable");
    } else {
        std::lock_guard guard(server_list.lock);
        if (server_list.count == 0)
            strcpy(status, "No servers");
        else
            snprintf(status, sizeof status, "%i players on %i servers", server_list.players_total,
                     server_list.count);
    }
    if (menu_frame_begin(ui, MENU_TAB_SERVERS, status)) {
        int news_height = int(0.3f * float(settings.yres));
        int fill = -1;
        ui_layout_row(ui, 1, &fill, news_height);
        if (browser.news_loaded && settings.show_news)
            draw_news(ui, news_height, &pending);
        else
            ui_layout_next(ui);
        draw_address_row(ui, &pending);
        draw_servers(ui, &pending);
        menu_frame_end(ui);
    }
    draw_version_notice(ui, scale_y);
    draw_disconnect_notice(ui, scale_y);
    draw_quit_question(ui, scale_y);
    process_requests();

    if (pending.star[0]) {
        server_favorites_toggle(&server_list, pending.star);
        server_favorites_save(&server_list, config_sibling(BROWSER_FAVORITES).c_str());
    }
    if (pending.join[0] && hud_current == &hud_serverlist)
        server_join(pending.join, pending.name[0] ? pending.name : nullptr);
}

Texture* browser_icon(int icon, uint8_t* square) {
    switch (icon) {
    case ICON_JOIN:
        *square = 1;
        return &tex_ui_join;
    case ICON_WAIT:
        *square = 1;
        return &tex_ui_wait;
    case ICON_STAR:
        *square = 1;
        return &browser.star;
    default:
        break;
    }
    int k = icon - ICON_FIRST_NEWS;
    // A news slot with no item gives null. `square` is not written here, so the caller has to set
    // it beforehand.
    if (k >= 0 && k < NEWS_MAX_ITEMS) return k < browser.news_count ? &browser.news[k].image : nullptr;
    return hud_menu_icon(icon, square);
}

bool server_join(const char* address, const char* name) {
    if (show_map_file(address)) return hud_current == &hud_ingame;
    char title[160];
    if (name)
        snprintf(title, sizeof title, "Gravelwing %s - %.127s", CLIENT_VERSION, name);
    else
        snprintf(title, sizeof title, "Gravelwing %s", CLIENT_VERSION);
    set_title(title);
    demo_capture_set_server_name(name ? name : address);
    char host[256];
    uint16_t port;
    if (!network_parse_address(address, host, sizeof host, &port)) {
        log_warn("'%s' is neither a server address (oru://...) nor a map file", address);
        return false;
    }
    if (!network_connect_address(address)) return false;
    hud_change(&hud_ingame);
    return true;
}
