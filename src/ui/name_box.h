// SPDX-License-Identifier: GPL-3.0-or-later
// name_box.h -- the first run's question for a player name, before the server browser
#pragma once

struct UiContext;

/// A name to offer: the login name made into a player name, or "Player" when none is left of it.
void name_box_suggestion(char* out, int size);

/// The slots of hud_name: the box filled with the suggestion (or a name already chosen); OK or Enter
/// keeps a valid name in config.ini and opens the browser.
void name_box_enter();
void name_box_key(int binding, int action, int ctrl, int key);
void name_box_draw_2d(UiContext* ui, float scale_x, float scale_y);

/// Takes the box's text as the player's name when it is one: stored, written to config.ini, and the
/// browser shown. False (and a reason under the box) otherwise.
bool name_box_accept();

/// The box's text, for tests.
char* name_box_text();
