// SPDX-License-Identifier: GPL-3.0-or-later
// server_modes_test.cpp -- the objectives as sequences of events on a server in this process: who
// touches what, who dies or leaves, and the messages everyone receives
#include "server.h"
#include "server/support/server_sim.h"
#include "sim/protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint8_t WATCHER = 0;  // a client in the lobby: sees what everyone sees
constexpr int ANN = 1, BEN = 2; // team 0
constexpr int EVE = 3, FAY = 4; // team 1

enum Op { TOUCH, DIE, LEAVE, WAIT };
enum Spot { INTEL_0, INTEL_1, BASE_0, BASE_1, MIDDLE, TERRITORY_2, TERRITORY_3, TERRITORY_4, NOWHERE };

/// One event and what the watcher must receive for it, in order: the objective messages only, written
/// "pickup 1" (player), "drop 1", "capture 1 win 0", "move 0" (object), "kill 1" (victim), "left 1",
/// "progress 3 team 0 rate 1", "territory 3 team 0 win 0", "map" (a new round's map).
struct Step {
    Op op;
    int player; // TOUCH, DIE, LEAVE
    Spot spot;  // TOUCH
    double seconds;
    const char* expect;
};

// How each objective message reads in the tables: the bytes at `fields` fill the format (every value
// fits a signed byte: ids, flags, teams, rates).
struct Description {
    uint8_t id;
    const char* format;
    int fields[3];
};
const Description DESCRIPTIONS[] = {
    {PACKET_INTEL_PICKUP, "pickup %d", {0}},
    {PACKET_INTEL_DROP, "drop %d", {0}},
    {PACKET_INTEL_CAPTURE, "capture %d win %d", {0, 1}},
    {PACKET_MOVE_OBJECT, "move %d", {0}},
    {PACKET_KILL_ACTION, "kill %d", {0}},
    {PACKET_PLAYER_LEFT, "left %d", {0}},
    {PACKET_PROGRESS_BAR, "progress %d team %d rate %d", {0, 1, 2}},
    {PACKET_TERRITORY_CAPTURE, "territory %d team %d win %d", {0, 2, 1}},
    {PACKET_MAP_START, "map", {0}},
};

std::string describe(const SimMessage& m) {
    for (const Description& d : DESCRIPTIONS) {
        if (d.id != m.id) continue;
        int v[3];
        for (int i = 0; i < 3; i++)
            v[i] = size_t(d.fields[i]) < m.payload.size() ? int8_t(m.payload[d.fields[i]]) : 0;
        char text[64];
        snprintf(text, sizeof text, d.format, v[0], v[1], v[2]);
        return text;
    }
    return "";
}

struct Match {
    SimServer sim;

    explicit Match(uint8_t mode, uint8_t capture_limit = 10) {
        ServerOptions options = sim_options();
        options.mode = mode;
        options.capture_limit = capture_limit;
        EXPECT_TRUE(sim_start(&sim, options));
        Client* watcher = &sim.server->clients[WATCHER];
        *watcher = Client{};
        watcher->stage = STAGE_LOBBY;
        sim_add_player(&sim, ANN, 0, "Ann");
        sim_add_player(&sim, BEN, 0, "Ben");
        sim_add_player(&sim, EVE, 1, "Eve");
        sim_add_player(&sim, FAY, 1, "Fay");
        for (int id : {ANN, BEN, EVE, FAY}) place(id, NOWHERE);
    }
    ~Match() { sim_stop(&sim); }

    Server* server() { return sim.server; }

    void place(int id, Spot spot) {
        const Objectives& o = sim.server->objectives;
        float where[3];
        switch (spot) {
        case INTEL_0:
        case INTEL_1:
            memcpy(where, o.intel[spot - INTEL_0], sizeof where);
            break;
        case BASE_0:
        case BASE_1:
            memcpy(where, o.base[spot - BASE_0], sizeof where);
            break;
        case TERRITORY_2:
        case TERRITORY_3:
        case TERRITORY_4:
            memcpy(where, o.territory[2 + spot - TERRITORY_2], sizeof where);
            break;
        case MIDDLE:
        case NOWHERE: {
            // Far from every objective: the middle of the map, or its corners by team.
            int x = spot == MIDDLE ? 256 : 20 + id * 10, y = spot == MIDDLE ? 200 : 20;
            where[0] = float(x) + 0.5f;
            where[1] = float(y) + 0.5f;
            where[2] = float(server_world_surface(sim.server, x, y));
            break;
        }
        }
        sim_place(&sim.server->clients[id], where);
    }

    // Runs one step; returns what the watcher received meanwhile.
    std::string run(const Step& step) {
        size_t from = sim.sent.size();
        Client* c = &sim.server->clients[step.player];
        switch (step.op) {
        case TOUCH:
            place(step.player, step.spot);
            break;
        case DIE:
            server_combat_kill(sim.server, c, c, KILL_FALL, "fall");
            break;
        case LEAVE:
            server_game_disconnected(sim.server, c);
            *c = Client{};
            break;
        case WAIT:
            break;
        }
        // A touch takes two updates: the one that sees it, and the next for what it allowed.
        sim_run(&sim, step.seconds > 0 ? step.seconds : 0.1, 0.05);
        std::string seen;
        for (size_t i = from; i < sim.sent.size(); i++) {
            if (sim.sent[i].to != WATCHER) continue;
            std::string line = describe(sim.sent[i]);
            if (line.empty()) continue;
            if (!seen.empty()) seen += "; ";
            seen += line;
        }
        return seen;
    }

    void play(const char* what, const std::vector<Step>& steps) {
        for (size_t i = 0; i < steps.size(); i++)
            ASSERT_EQ(run(steps[i]), steps[i].expect) << what << ", step " << i;
    }
};

TEST(CaptureTheFlag, PickUpDropReturnAndCapture) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int score[2];
        uint32_t ann_kills;
    };
    const Case cases[] = {
        {"picked up, dropped at the death, returned by a team-mate",
         {{TOUCH, ANN, INTEL_1, 0, "pickup 1"},
          {TOUCH, ANN, MIDDLE, 0, ""},
          {DIE, ANN, NOWHERE, 0, "drop 1; kill 1"},
          {TOUCH, EVE, INTEL_1, 0, "move 1"}}, // the dropped intel, where it fell
         {0, 0},
         0},
        {"the dropped intel is taken again where it fell",
         {{TOUCH, ANN, INTEL_1, 0, "pickup 1"},
          {TOUCH, ANN, MIDDLE, 0, ""},
          {DIE, ANN, NOWHERE, 0, "drop 1; kill 1"},
          {TOUCH, BEN, INTEL_1, 0, "pickup 2"}}, // the enemy picks it up again where it lies
         {0, 0},
         0},
        {"captured with the own intel at home",
         {{TOUCH, ANN, INTEL_1, 0, "pickup 1"}, {TOUCH, ANN, BASE_0, 0, "capture 1 win 0; move 1"}},
         {1, 0},
         10},
        {"no capture while the own intel is away, then one when a team-mate brings it back",
         {{TOUCH, EVE, INTEL_0, 0, "pickup 3"},
          {TOUCH, ANN, INTEL_1, 0, "pickup 1"},
          {TOUCH, EVE, MIDDLE, 0, ""},
          {TOUCH, ANN, BASE_0, 0, ""},
          {DIE, EVE, NOWHERE, 0, "drop 3; kill 3"},
          {WAIT, 0, NOWHERE, 1, ""},
          {TOUCH, BEN, INTEL_0, 0, "move 0; capture 1 win 0; move 1"}},
         {1, 0},
         10},
        {"a carrier that leaves drops it; it goes home after 30 s",
         {{TOUCH, FAY, INTEL_0, 0, "pickup 4"},
          {TOUCH, FAY, MIDDLE, 0, ""},
          {LEAVE, FAY, NOWHERE, 0, "drop 4; left 4"},
          {WAIT, 0, NOWHERE, 29, ""},
          {WAIT, 0, NOWHERE, 1.1, "move 0"}},
         {0, 0},
         0},
    };
    for (const Case& c : cases) {
        Match match(SERVER_MODE_CTF);
        match.play(c.what, c.steps);
        EXPECT_EQ(match.server()->mode.score[0], c.score[0]) << c.what;
        EXPECT_EQ(match.server()->mode.score[1], c.score[1]) << c.what;
        EXPECT_EQ(match.server()->clients[ANN].kills, c.ann_kills) << c.what;
    }
}

TEST(CaptureTheFlag, StateDataTellsNewcomersWhoCarriesWhat) {
    Match match(SERVER_MODE_CTF, 3);
    match.play("carried", {{TOUCH, ANN, INTEL_1, 0, "pickup 1"},
                           {TOUCH, ANN, BASE_0, 0, "capture 1 win 0; move 1"},
                           {TOUCH, EVE, INTEL_0, 0, "pickup 3"}});
    PacketStateData state = server_game_state_data(match.server(), &match.server()->clients[WATCHER]);
    EXPECT_EQ(state.ctf.capture_limit, 3);
    EXPECT_EQ(state.ctf.team_0_score, 1);
    EXPECT_EQ(state.ctf.intel_flags, 1); // team 0's intel is carried
    EXPECT_EQ(state_ctf_carrier(state.ctf, 0), EVE);
    float home[3];
    state_ctf_intel_pos(state.ctf, 1, home);
    EXPECT_EQ(home[0], match.server()->objectives.intel_home[1][0]);
}

TEST(CaptureTheFlag, TheLimitEndsTheRoundAndANewMapStartsWithScoresReset) {
    Match match(SERVER_MODE_CTF, 2);
    match.play("two captures", {{TOUCH, ANN, INTEL_1, 0, "pickup 1"},
                                {TOUCH, ANN, BASE_0, 0, "capture 1 win 0; move 1"},
                                {TOUCH, BEN, INTEL_1, 0, "pickup 2"},
                                {TOUCH, BEN, BASE_0, 0, "capture 2 win 1; move 1"},
                                {TOUCH, EVE, INTEL_0, 4, ""}, // the round is over: nothing counts
                                {WAIT, 0, NOWHERE, 1.1, "map"}});
    // Every person, the watcher included, is offered the new map; with it (cached: the same file) they
    // are back in the lobby and choose again.
    Server* server = match.server();
    EXPECT_EQ(server->mode.score[0], 0);
    EXPECT_EQ(server->mode.carrier[0], -1);
    EXPECT_EQ(server->clients[ANN].kills, 0u);
    const uint8_t cached[] = {PACKET_MAP_CACHED, 1};
    for (int id : {int(WATCHER), ANN, BEN, EVE, FAY}) {
        Client* c = &server->clients[id];
        EXPECT_EQ(int(c->stage), int(STAGE_MAP_OFFERED)) << id;
        server_game_receive(server, c, cached, sizeof cached);
        EXPECT_EQ(int(c->stage), int(STAGE_LOBBY)) << id;
    }
}

TEST(TerritoryControl, TheBalanceOfPlayersMovesTheProgress) {
    // Territory 3 starts neutral, 2 belongs to team 0, 4 to team 1. One player more: 20 s to capture.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int owner[3]; // of territories 2, 3, 4 afterwards
    };
    const Case cases[] = {
        {"two against one progress and capture",
         {{TOUCH, ANN, TERRITORY_3, 0, "progress 3 team 0 rate 1"},
          {TOUCH, EVE, TERRITORY_3, 0, "progress 3 team 0 rate 0"}, // one against one: frozen
          {TOUCH, BEN, TERRITORY_3, 0, "progress 3 team 0 rate 1"},
          {WAIT, 0, NOWHERE, 19, ""},
          {WAIT, 0, NOWHERE, 1.5, "territory 3 team 0 win 0"}},
         {0, 0, 1}},
        {"one against one freezes the progress where it stands",
         {{TOUCH, ANN, TERRITORY_3, 0, "progress 3 team 0 rate 1"},
          {WAIT, 0, NOWHERE, 10, ""},
          {TOUCH, EVE, TERRITORY_3, 0, "progress 3 team 0 rate 0"},
          {WAIT, 0, NOWHERE, 30, ""}},
         {0, 2, 1}},
        {"the owners push a capture back",
         {{TOUCH, ANN, TERRITORY_4, 0, "progress 4 team 0 rate 1"},
          {WAIT, 0, NOWHERE, 5, ""},
          {TOUCH, EVE, TERRITORY_4, 0, "progress 4 team 0 rate 0"},
          {TOUCH, FAY, TERRITORY_4, 0, "progress 4 team 0 rate -1"},
          {WAIT, 0, NOWHERE, 6, "progress 4 team 0 rate 0"}},
         {0, 2, 1}},
        {"the owner changes",
         {{TOUCH, EVE, TERRITORY_2, 0, "progress 2 team 1 rate 1"},
          {TOUCH, FAY, TERRITORY_2, 0, "progress 2 team 1 rate 2"},
          {WAIT, 0, NOWHERE, 10.5, "territory 2 team 1 win 0"}},
         {1, 2, 1}},
    };
    for (const Case& c : cases) {
        Match match(SERVER_MODE_TC);
        match.play(c.what, c.steps);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(match.server()->objectives.territory_owner[2 + i], c.owner[i]) << c.what;
    }
}

TEST(TerritoryControl, OwningEveryTerritoryEndsTheRound) {
    Match match(SERVER_MODE_TC);
    Objectives& o = match.server()->objectives;
    for (int i = 0; i < o.territory_count; i++)
        if (i != 3) o.territory_owner[i] = 0;
    match.play("the last one", {{TOUCH, ANN, TERRITORY_3, 0, "progress 3 team 0 rate 1"},
                                {WAIT, 0, NOWHERE, 20.5, "territory 3 team 0 win 1"},
                                {WAIT, 0, NOWHERE, 5.1, "map"}});
    // The new round's territories are back with their first owners.
    EXPECT_EQ(o.territory_owner[3], 2);
    EXPECT_EQ(o.territory_owner[0], 0);
    EXPECT_EQ(o.territory_owner[6], 1);
}

// ---- The time limit ----

// The chat lines the watcher received, "/"-separated.
std::string chat_lines(const SimServer& sim, size_t from) {
    std::string out;
    for (size_t i = from; i < sim.sent.size(); i++) {
        const SimMessage& m = sim.sent[i];
        if (m.to != WATCHER || m.id != PACKET_CHAT_MESSAGE || m.payload.size() < 3) continue;
        if (!out.empty()) out += " / ";
        out += std::string(m.payload.begin() + 2, m.payload.end()).c_str();
    }
    return out;
}

TEST(TimeLimit, TheLeadingTeamWinsWhenTheTimeIsUpAndLevelTeamsDraw) {
    const struct {
        const char* what;
        uint8_t mode;
        bool capture_first;
        const char* end;
    } cases[] = {
        {"a capture ahead", SERVER_MODE_CTF, true, "Time is up: Blue Team Wins!"},
        {"nothing captured", SERVER_MODE_CTF, false, "Time is up: a draw"},
        {"three territories each", SERVER_MODE_TC, false, "Time is up: a draw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Match match(c.mode);
        Server* server = match.server();
        server->options.time_limit = 70;
        server->mode.round_start = match.sim.now;
        if (c.capture_first)
            match.play("capture", {{TOUCH, ANN, INTEL_1, 0, "pickup 1"},
                                   {TOUCH, ANN, BASE_0, 0, "capture 1 win 0; move 1"}});
        size_t from = match.sim.sent.size();
        sim_run(&match.sim, 69.5 - (match.sim.now - server->mode.round_start), 0.05);
        EXPECT_EQ(chat_lines(match.sim, from),
                  "1 minute left in the round / 30 seconds left in the round / 10 seconds left in the round");
        EXPECT_EQ(server->mode.restart_at, 0) << "still playing half a second before the end";
        from = match.sim.sent.size();
        match.play("the end", {{WAIT, 0, NOWHERE, 1, ""}});
        EXPECT_EQ(chat_lines(match.sim, from), c.end);
        // Then the restart, a new round with the time from the start.
        match.play("restart", {{WAIT, 0, NOWHERE, 5, "map"}});
        EXPECT_GT(server->mode.round_start, match.sim.now - 1);
        EXPECT_EQ(server->mode.score[0], 0);
    }
}

} // namespace
