// SPDX-License-Identifier: GPL-3.0-or-later
// hud_round.h -- the HUD of the match: the hit mark, the teams' progress and the round's summary
#pragma once

/// The mark of the local player's last hit around the crosshair while it lasts (w, h: window pixels;
/// sy: height / 600).
void hud_hit_mark_draw(float w, float h, float sy, float now);

/// Each team's captures out of the capture limit ("Blue 3 / 10"), or territories held out of all, at
/// the top of the window (below its top line when something else is written there).
void hud_team_progress_draw(float w, float h, float sy, bool below_top_line);

/// The summary of the round that ended (the winner, the teams' scores, every player's kills, deaths
/// and captures) while it is shown.
void hud_round_summary_draw(float w, float h, float sy, float now);
