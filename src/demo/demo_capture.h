// SPDX-License-Identifier: GPL-3.0-or-later
// demo_capture.h -- what goes into a recording: the connection's messages, the player's own state,
// the "Record demos" setting and the record key
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

/// Demo files live here, beside screenshots/.
constexpr const char* DEMO_DIR = "demos";

/// The server's name as the browser listed it, for the header of the next recording ("" names it by
/// its address).
void demo_capture_set_server_name(const char* name);

/// Every received message after its handler (id byte first). A map start begins a new recording
/// while "Record demos" is on, and ends the one before.
void demo_capture_received(std::span<const uint8_t> message);
/// Every sent message.
void demo_capture_sent(uint8_t id, const void* payload, size_t length);

struct WeaponShot;
/// Every shot of the local gun.
void demo_capture_shot(const WeaponShot& shot);

/// Once per fixed tick: the local player's view, position, tool and inputs.
void demo_capture_tick();

/// The record key: stops a recording, or starts one now (in a match, with the state so far composed
/// into the file). Says what happened in the chat.
void demo_capture_toggle();

/// Once per frame: a recording the disk refused stops with a chat line saying why.
void demo_capture_frame();

/// Ends a running recording in order (disconnect, exit) and says where it went.
void demo_capture_stop();

/// "demos/YYYY-MM-DD_HH-MM-SS_<map>.demo" for a recording starting at `start` (local time); characters
/// of the map name a file name should not hold become '_'.
std::string demo_file_name(int64_t start, const char* map_name);

/// The scores as the scoreboard has them, for the log at the end of a recording and of a playback:
/// "Blue 2, Green 1; Bot Alder 3, Bot Birch 0, ..." (team scores, or territories held in territory
/// control; then every player in the game by id).
std::string demo_scores_text();

/// Recordings a crash or a kill left under their temporary names get their final names (they end without
/// an end record, and playback says they were cut). Called once at start-up.
void demo_recover_partials();

/// Puts the current match (map, state data, players, the local counters) as server-format records
/// (DEMO_STATE and DEMO_MAP) into the running recording, for a recording that starts mid-match.
void demo_capture_compose_state();
