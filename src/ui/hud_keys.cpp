// SPDX-License-Identifier: GPL-3.0-or-later
// hud_keys.cpp -- the in-game screen's keys, chat input line, tab completion and mouse look
#include "core/clock.h"
#include "core/config.h"
#include "core/input.h"
#include "core/log.h"
#include "game/actions.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/player.h"
#include "game/weapons.h"
#include "gfx/texture.h"
#include "net/network.h"
#include "net/network_events.h"
#include "sim/text_cp437.h"
#include "sim/weapon_table.h"
#include "ui/game_menu.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "world/map.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

// Turns key bindings, pasted text and cursor movement into changes of the local player, the
// camera, the HUD state and outgoing packets. hud_ingame_key hands an event to key_chat_open while
// chat_input_mode is nonzero; otherwise it passes releases alone to key_chat_closed, which walks
// numbered steps until one of them ends the key's work. The line being typed has no buffer of its
// own: it is slot 0 of the chat message list, edited in place. hud_ingame_enter has to run when
// the screen opens, since mouse look subtracts the cursor position stored there.
int hud_selection = HUD_SELECTION_NONE;
bool quit_confirm = false;
// The team picked before the first join, held until the weapon choice; selection_key then sends
// both in one hud_send_join.
int8_t join_team = 0;
float last_cursor[2];
// Hooks into the window, each of which may be null and is tested before its call. With no
// cursor_mode hook the mode reads as HUD_CURSOR_NORMAL.
HudWindow hud_window = {};

namespace {

// Tab completion offers these after the names, in this order.
constexpr const char* COMMANDS[] = {"/help",      "/medkit", "/squad", "/votekick", "/login",
                                    "/airstrike", "/streak", "/ratio", "/intel",    "/time",
                                    "/admin",     "/ping",   "/kill",  "/switch"};

Player& me() {
    return match.players[local_player.id];
}

char* chat_line() {
    return message_lists[MESSAGE_LIST_CHAT][0].text;
}

int cursor_mode() {
    return hud_window.cursor_mode ? hud_window.cursor_mode() : HUD_CURSOR_NORMAL;
}

void set_cursor_mode(int mode) {
    if (hud_window.set_cursor_mode) hud_window.set_cursor_mode(mode);
}

// The cursor is kept as the number of bytes after it, so that a line written from elsewhere (a completion,
// a recalled line) leaves the cursor at its end, and a line cut short cannot leave it past the end.
size_t chat_tail = 0;

// The sent lines, newest at `history_newest`; `history_at` is the recalled one (-1: the line being typed,
// kept in `history_draft` while older ones are shown).
char history[CHAT_HISTORY_MAX][sizeof message_lists[0][0].text];
int history_count = 0, history_newest = 0, history_at = -1;
char history_draft[sizeof message_lists[0][0].text];

size_t line_length() {
    return strlen(chat_line());
}

void set_line(const char* text) {
    snprintf(chat_line(), sizeof message_lists[0][0].text, "%s", text);
    chat_tail = 0;
}

void set_cursor(size_t at) {
    size_t length = line_length();
    chat_tail = length - std::min(at, length);
}

void open_chat(int mode, const char* text) {
    chat_input_mode = mode;
    set_line(text);
    history_at = -1;
}

// Inserts up to `n` bytes at the cursor, no further than the typing limit; the cursor moves past them.
void insert_at_cursor(const char* bytes, size_t n) {
    char* line = chat_line();
    size_t length = strlen(line);
    if (length >= size_t(CHAT_INPUT_MAX)) return;
    n = std::min(n, size_t(CHAT_INPUT_MAX) - length);
    size_t at = size_t(chat_input_cursor());
    memmove(line + at + n, line + at, length - at + 1);
    memcpy(line + at, bytes, n);
}

void erase(size_t at, size_t n) {
    char* line = chat_line();
    size_t length = strlen(line);
    if (at >= length) return;
    n = std::min(n, length - at);
    memmove(line + at, line + at + n, length - at - n + 1);
}

// Words are runs of bytes other than a space: back to the start of this or the previous word, forward to
// the end of this or the next one.
size_t word_left(const char* line, size_t at) {
    while (at > 0 && line[at - 1] == ' ') at--;
    while (at > 0 && line[at - 1] != ' ') at--;
    return at;
}

size_t word_right(const char* line, size_t at) {
    size_t length = strlen(line);
    while (at < length && line[at] == ' ') at++;
    while (at < length && line[at] != ' ') at++;
    return at;
}

void history_add(const char* text) {
    history_at = -1;
    if (history_count > 0 && strcmp(history[history_newest], text) == 0) return; // a repeat is kept once
    history_newest = (history_newest + 1) % CHAT_HISTORY_MAX;
    snprintf(history[history_newest], sizeof history[0], "%s", text);
    history_count = std::min(history_count + 1, CHAT_HISTORY_MAX);
}

// Up (older, +1) or Down (newer, -1) through the sent lines; below the newest is the line being typed.
void history_step(int step) {
    int at = history_at + step;
    if (at < -1 || at >= history_count) return;
    if (history_at == -1) snprintf(history_draft, sizeof history_draft, "%s", chat_line());
    history_at = at;
    set_line(at == -1 ? history_draft : history[(history_newest - at + CHAT_HISTORY_MAX) % CHAT_HISTORY_MAX]);
}

// The keys that move the cursor or edit at it, by their own key code whatever they are bound to.
bool chat_edit_key(int key, int ctrl) {
    const char* line = chat_line();
    size_t at = size_t(chat_input_cursor()), length = strlen(line);
    switch (key) {
    case WINDOW_KEY_LEFT:
        set_cursor(ctrl ? word_left(line, at) : at - (at > 0));
        return true;
    case WINDOW_KEY_RIGHT:
        set_cursor(ctrl ? word_right(line, at) : std::min(at + 1, length));
        return true;
    case WINDOW_KEY_HOME:
        set_cursor(0);
        return true;
    case WINDOW_KEY_END:
        set_cursor(length);
        return true;
    case WINDOW_KEY_DELETE:
        if (at < length) {
            erase(at, 1);
            set_cursor(at);
        }
        return true;
    case WINDOW_KEY_UP:
        history_step(1);
        return true;
    case WINDOW_KEY_DOWN:
        history_step(-1);
        return true;
    default:
        return false;
    }
}

// Red is in the low byte: 0x0000FF stores 255, 0, 0. The colour is sent on each call, even when it
// equals the old one.
void set_block_color(uint32_t rgb) {
    uint8_t* c = me().block_color;
    c[0] = uint8_t(rgb);
    c[1] = uint8_t(rgb >> 8);
    c[2] = uint8_t(rgb >> 16);
    network_send_color();
}

bool first_person() {
    return camera_mode == CAMERAMODE_FPS;
}

bool holds(int tool) {
    return me().held_tool == tool;
}

// Keys while the chat line is open: only editing and closing act.
void key_chat_open(int binding, int action, int ctrl, int key) {
    char* line = chat_line();
    size_t length = strlen(line);
    if (binding == action::view_score && action == WINDOW_ACTION_RELEASE) {
        if (length == 0) return;
        const char* space = strrchr(line, ' ');
        size_t word_at = space ? size_t(space - line) + 1 : 0;
        const char* text = chat_complete(line + word_at);
        if (text && strlen(text) + length <= 127) {
            snprintf(line + word_at, 256 - word_at, "%s", text);
            chat_tail = 0;
        }
        return;
    }
    if (action == WINDOW_ACTION_PRESS) return;
    if (chat_edit_key(key, ctrl)) return;
    switch (binding) {
    case action::paste:
        if (ctrl && hud_window.clipboard_text) chat_input_paste(hud_window.clipboard_text());
        break;
    case action::quit_game:
        chat_input_mode = 0;
        break;
    case action::enter:
        if (length > 0 && network_connection.connected) {
            PacketChatMessage p = {};
            p.player_id = local_player.id;
            p.chat_type = chat_input_mode == 2 ? 1 : 0;
            snprintf(p.text, sizeof p.text, "%s", line);
            network_send_packet(p);
        }
        if (length > 0) history_add(line);
        chat_input_mode = 0;
        break;
    case action::backspace:
        if (size_t at = size_t(chat_input_cursor()); at > 0) {
            erase(at - 1, 1);
            set_cursor(at - 1);
        }
        break;
    default:
        break;
    }
}

void toggle_quit_confirm() {
    if (quit_confirm)
        game_menu_close();
    else
        game_menu_open();
}

static_assert(WEAPON_COUNT <= int(std::size(ACTION_CHOICES)), "every weapon needs its number key");

// The choice a number key makes on the screen shown, or -1: the team screen offers the two teams and
// the spectators, the weapon screen every weapon.
int choice_of(int binding) {
    int choices = hud_selection == HUD_SELECTION_TEAM ? 3 : WEAPON_COUNT;
    for (int i = 0; i < choices; i++)
        if (ACTION_CHOICES[i] == binding) return i;
    return -1;
}

// The team and weapon screens. Returns the step to go on with (7) or 0 to stop.
int selection_key(int binding) {
    bool connected = network_connection.connected, logged_in = network_connection.logged_in;
    int choice = choice_of(binding);
    if (choice >= 0) {
        if (hud_selection == HUD_SELECTION_TEAM) {
            int8_t team = choice == 2 ? -1 : int8_t(choice);
            if (logged_in) {
                if (connected) network_send_packet(PacketChangeTeam{local_player.id, team});
                hud_selection = HUD_SELECTION_NONE;
                return 0;
            }
            join_team = team;
            if (team == -1) {
                hud_send_join(-1, 0);
                hud_selection = HUD_SELECTION_NONE;
            } else {
                hud_selection = HUD_SELECTION_WEAPON;
            }
            return 0;
        }
        if (logged_in) {
            if (connected) network_send_packet(PacketChangeWeapon{local_player.id, uint8_t(choice)});
        } else {
            hud_send_join(join_team, choice);
        }
        hud_selection = HUD_SELECTION_NONE;
        return 0;
    }
    int close = hud_selection == HUD_SELECTION_TEAM ? action::change_team : action::change_weapon;
    if (binding == close || binding == action::quit_game) {
        // Before the first join there is no game to go back to: Escape asks whether to leave instead.
        if (connected && !logged_in) return binding == action::quit_game ? 7 : 0;
        hud_selection = HUD_SELECTION_NONE;
        return 0;
    }
    return binding == action::cube_color_sample ? 7 : 0;
}

// Keys while the chat line is closed, acted on at their release so that the key that opens the chat
// has delivered its character before the line exists.
void key_chat_closed(int binding) {
    // The steps run in order; each says with `step` where the key goes on, so a key taken by one step
    // skips the steps it must not reach.
    int step = 2;

    // Step 1: free look without a server.
    if (!network_connection.connected && camera_offline_key(binding)) step = 3;

    // Step 2: the last tool and the volume.
    if (step == 2) {
        step = 3;
        if (binding == action::last_tool) {
            tool_select_last(window_time());
            step = 4;
        } else if (binding == action::volume_up || binding == action::volume_down) {
            settings.volume = binding == action::volume_up ? std::min(settings.volume, 9) + 1
                                                           : std::max(settings.volume, 1) - 1;
            if (config_hooks.volume) config_hooks.volume(settings.volume);
            char text[32];
            snprintf(text, sizeof text, "Volume: %i", settings.volume);
            chat_add(MESSAGE_LIST_CHAT, COLOR_SYSTEM, text);
        }
    }

    // Step 3: opening the chat and answering the quit question.
    if (step == 3) {
        step = 4;
        if (binding == action::chat_command) {
            open_chat(1, "/");
            step = 5;
        } else if (binding == action::chat_global) {
            open_chat(1, "");
            step = 5;
        } else if (binding == action::chat_team) {
            open_chat(2, "");
            step = 5;
        }
    }

    // Step 4: palette, reload, follow view.
    if (step == 4) {
        step = 5;
        bool colour_key = binding == action::cube_color_up || binding == action::cube_color_down ||
                          binding == action::cube_color_left || binding == action::cube_color_right;
        if (colour_key && first_person() && holds(TOOL_BLOCK)) {
            hud_palette_move(binding);
        } else if (binding == action::reload) {
            if (first_person()) {
                if (holds(TOOL_GUN)) hud_reload();
                if (hud_selection == HUD_SELECTION_NONE) return;
                step = 6;
            } else {
                step = hud_selection == HUD_SELECTION_NONE ? 7 : 6;
            }
        } else if (binding == action::sneak &&
                   (camera_mode == CAMERAMODE_SPECTATOR || camera_mode == CAMERAMODE_BODYVIEW)) {
            follow_first_person = !follow_first_person;
            step = hud_selection == HUD_SELECTION_NONE ? 7 : 6;
        }
    }

    // Step 5: tool keys.
    if (step == 5) {
        step = 7;
        if (hud_selection != HUD_SELECTION_NONE) {
            step = 6;
        } else if (first_person() && binding >= action::tool_spade && binding <= action::tool_grenade) {
            if (!tool_select(uint8_t(binding - action::tool_spade), window_time())) return;
        }
    }

    // Step 6: the team and weapon screens.
    if (step == 6) {
        step = selection_key(binding);
        if (step == 0) return;
    }

    // Step 7, whatever came before: the screens and the quit question these keys open.
    switch (binding) {
    case action::change_team:
        hud_selection = HUD_SELECTION_TEAM;
        break;
    case action::change_weapon:
        hud_selection = HUD_SELECTION_WEAPON;
        break;
    case action::quit_game:
        toggle_quit_confirm();
        break;
    case action::cube_color_sample:
        if (holds(TOOL_BLOCK)) hud_color_pick();
        break;
    default:
        break;
    }
}

// How well `candidate` continues `word`: 2 per identical character, 1 per "*" or case-only match.
int completion_score(const char* word, const char* candidate) {
    // Comparing stops at the end of the shorter string, and one mismatch gives 0. "ga" against
    // "Gary" scores 1 for the case-only G and 2 for the a, 3 in all. tolower gets unsigned bytes
    // because negative values other than EOF are outside its domain.
    int score = 0;
    for (size_t j = 0; word[j] && candidate[j]; j++) {
        if (word[j] == candidate[j])
            score += 2;
        else if (word[j] == '*' || tolower(uint8_t(word[j])) == tolower(uint8_t(candidate[j])))
            score += 1;
        else
            return 0;
    }
    return score;
}

} // namespace

void hud_leave_match() {
    quit_confirm = false;
    if (network_connection.connected) network_disconnect();
    log_info("Left the match");
    hud_change(&hud_serverlist);
}

void hud_set_menu_open(bool open) {
    quit_confirm = open;
    // The menu frees the mouse so that it can click or leave the window; its end captures it again.
    if (open && cursor_mode() == HUD_CURSOR_DISABLED) set_cursor_mode(HUD_CURSOR_NORMAL);
    if (!open && cursor_mode() == HUD_CURSOR_NORMAL) set_cursor_mode(HUD_CURSOR_DISABLED);
}

void hud_ingame_enter() {
    chat_input_mode = 0;
    quit_confirm = false;
    game_menu_page = GAME_MENU_MAIN;
    if (cursor_mode() == HUD_CURSOR_NORMAL) set_cursor_mode(HUD_CURSOR_DISABLED);
    // The next movement counts from where the cursor is now, so the view does not jump on the first one.
    double x = 0, y = 0;
    if (hud_window.cursor_position) hud_window.cursor_position(&x, &y);
    last_cursor[0] = float(x);
    last_cursor[1] = float(y);
}

void hud_ingame_cursor(double x, double y) {
    float dx = float(x) - last_cursor[0], dy = float(y) - last_cursor[1];
    // Stored even while the quit question is up, so movement made during it is dropped instead of
    // turning the view in one jump afterwards.
    last_cursor[0] = float(x);
    last_cursor[1] = float(y);
    if (!quit_confirm) camera_apply_mouse(dx, dy);
}

bool hud_ingame_look(float right, float down) {
    if (quit_confirm) return false;
    camera_turn(right, down);
    return true;
}

void hud_ingame_key(int binding, int action, int ctrl, int key) {
    if (binding == action::fire || binding == action::aim) {
        hud_ingame_tool_key(binding, action);
        // The chat line and the menu still see the key or button: an edit key, a binding being taken.
        if (chat_input_mode == 0 && !quit_confirm) return;
    }
    if (chat_input_mode != 0)
        key_chat_open(binding, action, ctrl, key);
    else if (quit_confirm)
        game_menu_key(binding, action, key);
    else if (action == WINDOW_ACTION_RELEASE)
        key_chat_closed(binding);
}

void hud_ingame_show_team_selection() {
    hud_selection = HUD_SELECTION_TEAM;
}

void chat_input_append(uint8_t ch) {
    char byte = char(ch);
    insert_at_cursor(&byte, 1);
}

void chat_input_paste(const char* text) {
    if (!text) return;
    // The clipboard holds UTF-8; the chat line is code page 437.
    static char converted[CHAT_INPUT_MAX * 4 + 1];
    cp437_from_utf8(text, converted, sizeof converted);
    char kept[sizeof converted];
    size_t n = 0;
    for (const char* p = converted; *p; p++)
        if (uint8_t(*p) >= 32 && *p != 127) kept[n++] = *p;
    insert_at_cursor(kept, n);
}

int chat_input_cursor() {
    size_t length = line_length();
    return int(length - std::min(chat_tail, length));
}

void chat_input_reset() {
    chat_tail = 0;
    history_count = 0;
    history_newest = 0;
    history_at = -1;
}

const char* chat_complete(const char* word) {
    const char* best = nullptr;
    int best_score = 0;
    // Equal scores keep the earlier candidate: names before team names before commands.
    auto consider = [&](const char* text) {
        int score = completion_score(word, text);
        if (score > best_score && text[0]) {
            best = text;
            best_score = score;
        }
    };
    for (const Player& p : match.players)
        if (p.connected) consider(p.name);
    consider(match.team_0.name);
    consider(match.team_1.name);
    for (const char* command : COMMANDS) consider(command);
    return best;
}

// Finds the current colour in the 8 × 8 palette and takes its neighbour, wrapping at the edges:
// adding 7 modulo 8 is one step back, so column 0 goes to 7. Changing the loop variables is
// harmless because the function returns right after.
void hud_palette_move(int binding) {
    uint32_t color = me().block_color[0] | me().block_color[1] << 8 | me().block_color[2] << 16;
    for (int r = 0; r < 8; r++) {
        for (int c = 0; c < 8; c++) {
            if (palette_color(c, r) != color) continue;
            switch (binding) {
            case action::cube_color_left:
                c = (c + 7) % 8;
                break;
            case action::cube_color_right:
                c = (c + 1) % 8;
                break;
            case action::cube_color_up:
                r = (r + 7) % 8;
                break;
            case action::cube_color_down:
                r = (r + 1) % 8;
                break;
            default:
                break;
            }
            set_block_color(palette_color(c, r));
            return;
        }
    }
    // A colour missing from the palette, as one picked from the world can be, has no neighbour, so
    // any direction gives this grey.
    set_block_color(111 | 111 << 8 | 111 << 16);
}

void hud_color_pick() {
    tool_switch_start(window_time());
    set_block_color(block_color_sampled());
}

void hud_reload() {
    weapon_reload(window_time());
}

void hud_send_join(int team, int weapon) {
    PacketExistingPlayer p = {};
    p.player_id = local_player.id;
    p.team = int8_t(team);
    p.weapon = uint8_t(weapon);
    p.tool = TOOL_GUN;
    p.score = 0;
    p.red = me().block_color[0];
    p.green = me().block_color[1];
    p.blue = me().block_color[2];
    // The name is UTF-8 in config.ini and code page 437 on the wire, within the wire's limits whatever
    // the file says.
    char name[PLAYER_NAME_UTF8_SIZE];
    player_name_clean(settings.name, name, sizeof name);
    cp437_from_utf8(name, p.name, sizeof p.name);
    network_send_packet(p);
}

int hud_scoreboard_order(uint8_t out[256]) {
    int n = 0;
    for (int id = 0; id < PLAYERS_MAX; id++)
        if (match.players[id].connected) out[n++] = uint8_t(id);
    std::stable_sort(out, out + n,
                     [](uint8_t a, uint8_t b) { return match.players[a].score > match.players[b].score; });
    return n;
}
