// SPDX-License-Identifier: GPL-3.0-or-later
// hud_round.cpp -- the HUD of the match: the mark of a hit at the crosshair, each team's progress toward
// the win at the top, and the summary of a round that ended
#include "ui/hud_round.h"

#include "game/player.h"
#include "game/round.h"
#include "game/weapons.h"
#include "gfx/font.h"
#include "gfx/texture.h"
#include "net/network.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

void color_rgb(uint32_t c, float alpha = 1) {
    glColor4ub(GLubyte(c), GLubyte(c >> 8), GLubyte(c >> 16), GLubyte(alpha * 255));
}

void text_centred(const char* s, float x, float y, float size) {
    font_render(s, x - font_width(s, size) / 2, y, size);
}

void text_right(const char* s, float x, float y, float size) {
    font_render(s, x - font_width(s, size), y, size);
}

const char* team_label(int team) {
    return team == 0 || team == 1 ? team_name(team) : "Spectator";
}

} // namespace

void hud_hit_mark_draw(float w, float h, float sy, float now) {
    float age = now - hit_mark.time, duration = hit_mark_duration(hit_mark.kind);
    if (!(age >= 0 && age < duration)) return;
    // Four short strokes around the crosshair, pointing at it; a kill's are longer and red, a head
    // hit's yellow, a body hit's white. They fade out over their time.
    bool kill = hit_mark.kind == HIT_MARK_KILL;
    uint32_t color = kill ? 0x2020FF : hit_mark.kind == HIT_MARK_HEAD ? 0x00FFFF : 0xFFFFFF;
    float length = (kill ? 14 : 9) * sy, thick = std::max(2.0f, 2 * sy), gap = 7 * sy;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    color_rgb(color, 1 - age / duration * 0.7f);
    for (int i = 0; i < 4; i++) {
        float angle = 0.7853982f + 1.5707964f * float(i), reach = gap + length / 2;
        float cx = w / 2 + std::cos(angle) * reach, cy = h / 2 + std::sin(angle) * reach;
        draw_quad_rotated(cx, cy, length, thick, angle);
    }
    glDisable(GL_BLEND);
    glColor3f(1, 1, 1);
}

void hud_team_progress_draw(float w, float h, float sy, bool below_top_line) {
    // Each team's captures out of the limit (territories held out of all in territory control), at the
    // top of the window beside each other, in the teams' colours.
    char label[2][32];
    for (int t = 0; t < 2; t++) {
        int score = 0, limit;
        if (match.gamemode == GAMEMODE_TC) {
            limit = std::min<int>(match.tc.territory_count, 16);
            for (int i = 0; i < limit; i++) score += match.tc.territories[i].team == t;
        } else {
            score = t == 0 ? match.ctf.team_0_score : match.ctf.team_1_score;
            limit = match.ctf.capture_limit;
        }
        snprintf(label[t], sizeof label[t], "%s %i / %i", team_name(t), score, limit);
    }
    float size = 14 * sy, y = h - (below_top_line ? 20 : 4) * sy, gap = 24 * sy;
    font_face = 1;
    color_rgb(team_color(0));
    text_right(label[0], w / 2 - gap / 2, y, size);
    color_rgb(team_color(1));
    font_render(label[1], w / 2 + gap / 2, y, size);
    font_face = 0;
    glColor3f(1, 1, 1);
}

void hud_round_summary_draw(float w, float h, float sy, float now) {
    if (!round_summary_shown(now)) return;
    const RoundSummary& s = round_summary;
    bool ctf_round = s.mode == GAMEMODE_CTF;
    // A dark panel over the middle; the team prompts at the bottom stay readable below it.
    float top = h - 40 * sy, bottom = 100 * sy, left = w / 2 - 330 * sy, width = 660 * sy;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 0, 0.85f);
    draw_quad(left, top, width, top - bottom);
    glDisable(GL_BLEND);

    char line[96];
    float y = top - 12 * sy;
    if (s.winner == 0 || s.winner == 1) {
        color_rgb(team_color(s.winner));
        snprintf(line, sizeof line, "%s Team Wins!", team_name(s.winner));
    } else {
        glColor3f(1, 1, 1);
        snprintf(line, sizeof line, "Round over: a draw");
    }
    text_centred(line, w / 2, y, 36 * sy);
    y -= 44 * sy;
    for (int t = 0; t < 2; t++) {
        color_rgb(team_color(t));
        snprintf(line, sizeof line, ctf_round ? "%s %u / %u captures" : "%s %u / %u territories",
                 team_name(t), s.score[t], s.limit);
        float x = t == 0 ? w / 2 - 12 * sy : w / 2 + 12 * sy;
        if (t == 0)
            text_right(line, x, y, 18 * sy);
        else
            font_render(line, x, y, 18 * sy);
    }
    y -= 30 * sy;

    // The players: name and team, then kills, deaths and (capture the flag) captures.
    float size = 14 * sy, row = 16 * sy;
    float name_x = left + 20 * sy, team_x = left + 300 * sy, kills_x = left + 450 * sy,
          deaths_x = left + 530 * sy, caps_x = left + 620 * sy;
    glColor3f(0.75f, 0.75f, 0.75f);
    font_render("Player", name_x, y, size);
    font_render("Team", team_x, y, size);
    text_right("Kills", kills_x, y, size);
    text_right("Deaths", deaths_x, y, size);
    if (ctf_round) text_right("Captures", caps_x, y, size);
    y -= row + 2 * sy;
    int shown = 0;
    float footer = bottom + 34 * sy;
    for (int i = 0; i < s.count && y - row > footer; i++, shown++) {
        const RoundRow& r = s.rows[i];
        if (r.team == 0 || r.team == 1)
            color_rgb(team_color(r.team));
        else
            glColor3f(0.75f, 0.75f, 0.75f);
        char name[24];
        snprintf(name, sizeof name, "%s", r.name);
        while (name[0] && font_width(name, size) > team_x - name_x - 8 * sy) name[strlen(name) - 1] = 0;
        font_render(name, name_x, y, size);
        font_render(team_label(r.team), team_x, y, size);
        snprintf(line, sizeof line, "%u", r.tally.kills);
        text_right(line, kills_x, y, size);
        snprintf(line, sizeof line, "%u", r.tally.deaths);
        text_right(line, deaths_x, y, size);
        if (ctf_round) {
            snprintf(line, sizeof line, "%u", r.tally.captures);
            text_right(line, caps_x, y, size);
        }
        y -= row;
    }
    if (shown < s.count) {
        glColor3f(0.75f, 0.75f, 0.75f);
        snprintf(line, sizeof line, "and %d more", s.count - shown);
        font_render(line, name_x, y, size);
    }
    // The protocol says nothing of when the next round starts: only that the map has restarted.
    glColor3f(1, 1, 0);
    const char* next = !s.restarted               ? "The next round starts soon"
                       : map_transfer.map_loading ? "The next round is loading"
                                                  : "The next round has begun: choose your team";
    text_centred(next, w / 2, bottom + 26 * sy, 18 * sy);
    glColor3f(1, 1, 1);
}
