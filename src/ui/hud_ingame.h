// SPDX-License-Identifier: GPL-3.0-or-later
// hud_ingame.h -- the in-game screen: its state, keys, chat input, mouse look and HUD drawing
#pragma once

#include <cstdint>

struct UiContext;
struct Territory;

// Screen state, connection lifetime (a map start opens the team screen again).
extern int hud_selection;    // 0 none, 1 team screen, 2 weapon screen
extern bool quit_confirm;    // the in-match menu is open (game_menu.h); it answers Y and N as well
extern int8_t join_team;     // picked on the team screen before the first join
extern float last_cursor[2]; // the previous cursor position, window pixels

constexpr int HUD_SELECTION_NONE = 0;
constexpr int HUD_SELECTION_TEAM = 1;
constexpr int HUD_SELECTION_WEAPON = 2;

/// The chat and kill feed's text size at a HUD scale of 1 (settings_hud_scale), and the darkness of the
/// chat background: with it the system lines' colour keeps 4.5:1 against sky and grass.
constexpr float HUD_CHAT_TEXT = 12;
constexpr float HUD_CHAT_BACKGROUND_ALPHA = 0.6f;

/// The colours the HUD's lines are read against: the default sky, grass and the water layer.
constexpr uint32_t HUD_GROUNDS[3] = {0xFFE880, 0x3B8E4C, 0x9E5826}; // red in the low byte

/// `color` (red in the low byte) as a line of the chat, the kill feed or the centre is drawn: mixed
/// towards white just enough that it keeps 4.5:1 against each of HUD_GROUNDS under the chat background,
/// so a dark team colour (or pure red) stays readable and keeps its hue. Light colours are kept.
uint32_t hud_readable_color(uint32_t color);

/// One row of a wrapped text: `length` bytes from `start`.
struct HudTextRow {
    int start, length;
};

/// Splits `text` into rows no wider than `max_width` at `size` (face `font_face`): `clean` gets the text
/// without control bytes, `rows` up to `max_rows` rows of it. A row ends at the last blank that fits (the
/// blank itself is not drawn) or, for a word longer than a row, inside it. Returns the row count; text
/// beyond `max_rows` rows is left out.
int hud_wrap_text(const char* text, float size, float max_width, char* clean, int clean_size,
                  HudTextRow* rows, int max_rows);

/// Called with every text the HUD draws (its top-left corner, y up, width and size); tests set it to
/// check that nothing overlaps. Null: nothing is recorded.
extern void (*hud_text_recorder)(const char* text, float x, float y, float width, float size);

/// Typed characters stop at this length of the chat line (the line itself holds 255).
constexpr int CHAT_INPUT_MAX = 128;

// Window-system cursor modes as the screen sees them.
constexpr int HUD_CURSOR_NORMAL = 0;
constexpr int HUD_CURSOR_HIDDEN = 1;
constexpr int HUD_CURSOR_DISABLED = 2; // captured for looking around

/// What the screen needs of the window; the program's start-up fills it, tests replace it. Any slot may
/// be null: the cursor then counts as normal, the clipboard as empty.
struct HudWindow {
    int (*cursor_mode)();
    void (*set_cursor_mode)(int mode);
    void (*cursor_position)(double* x, double* y);
    const char* (*clipboard_text)();
};
extern HudWindow hud_window;

/// The screen's slots (see hud_ingame in hud.h).
void hud_ingame_enter();
void hud_ingame_key(int binding, int action, int ctrl, int key);
void hud_ingame_cursor(double x, double y);
/// The gamepad's turn; refused while the exit question (or menu) is shown, where the stick points instead.
bool hud_ingame_look(float right, float down);
void hud_ingame_draw_2d(UiContext* ui, float scale_x, float scale_y);
void hud_ingame_draw_3d();
/// A press or release (WINDOW_ACTION_*) of the `fire` or `aim` binding, whatever button or key it is
/// on, and the scroll wheel: the tools' (hud_tools.cpp). Presses wait while the chat or menu is open.
void hud_ingame_tool_key(int binding, int action);
void hud_ingame_scroll(double dy);

/// Leaves the match: disconnects and shows the browser.
void hud_leave_match();
/// Opens or closes the in-match menu's state: the mouse is freed while it is open, captured after.
void hud_set_menu_open(bool open);

/// Opens the team choice (the server asked for it: a new map, a first join).
void hud_ingame_show_team_selection();

/// Sent chat lines that Up and Down bring back, newest first.
constexpr int CHAT_HISTORY_MAX = 32;

/// Inserts one typed byte at the chat line's cursor while the line holds at most 127 characters.
void chat_input_append(uint8_t ch);
/// Inserts the printable bytes of `text` at the cursor up to the typing limit; control bytes are left out.
void chat_input_paste(const char* text);
/// The chat line's cursor, a byte index from 0 to the line's length. Left/Right (Control: by words),
/// Home/End move it; Backspace and Delete remove the byte before and after it; Up/Down recall sent lines.
int chat_input_cursor();
/// Puts the cursor at the line's end and forgets the sent lines (tests; a fresh start).
void chat_input_reset();

/// Tab completion of the last word: the best-scoring player name, team name or command, or null.
const char* chat_complete(const char* word);

/// Arrow-key move through the default palette from the local block colour (reset to grey when the colour
/// is not in it), then the colour is sent. `binding` is one of the four cube_color actions.
void hud_palette_move(int binding);

/// Takes the colour under the crosshair as the local block colour and sends it.
void hud_color_pick();

/// Starts a reload of the local gun when the clip can take rounds from the reserve.
void hud_reload();

/// Sends the join request with `team`, `weapon`, the gun in hand, the local colour and the name.
void hud_send_join(int team, int weapon);

/// Whether the local player is within 20 blocks of a territory (its position in store coordinates).
bool hud_territory_near(const Territory& t);

/// Draws the minimap or the large map inside the HUD, when set (the application sets minimap_draw;
/// the HUD's own tests draw without it).
extern void (*hud_maps_draw)(float scale_x, float scale_y);

/// The scoreboard's order: ids of connected players, highest score first, ties by id. Returns the count.
int hud_scoreboard_order(uint8_t out[256]);
