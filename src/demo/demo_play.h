// SPDX-License-Identifier: GPL-3.0-or-later
// demo_play.h -- watching a demo: its records fed to the connection's handlers at their times, pause,
// speeds, seeking through snapshots, and the camera that follows anyone
#pragma once

#include "demo/demo_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

/// The game's state is kept this often (demo time) so that a seek back starts near its target.
constexpr uint32_t DEMO_SNAPSHOT_MS = 30000;
/// The playback speeds, slowest first.
constexpr float DEMO_SPEEDS[] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};
constexpr int DEMO_SPEED_NORMAL = 2;
/// A seek replays the simulation ticks of this long before its target (grenades in flight, players
/// settling); the records before that are handled without them.
constexpr uint32_t DEMO_SEEK_TICKS_MS = 3000;

/// Where the camera looks from.
enum DemoView : int {
    DEMO_VIEW_RECORDER = 0, // exactly what the recording player saw
    DEMO_VIEW_FOLLOW = 1,   // through the eyes of `follow`
    DEMO_VIEW_FREE = 2,     // flying free
};

/// Playback lifetime: from demo_play_open to demo_play_close.
struct DemoPlayback {
    bool active;
    DemoFile file;
    std::string path;
    size_t next;     // the next record to play
    double time_ms;  // the demo clock
    double clock_ms; // what the game's clock shows: time_ms, or a record's time while it is handled
    int speed;       // index into DEMO_SPEEDS
    bool paused;
    bool told_end;    // the end (or the fault that ends the demo) has been shown and logged
    int view;         // DemoView
    int follow;       // player id of DEMO_VIEW_FOLLOW
    bool jumped;      // the clock jumped (a seek): the frame loop starts its own clock again
    double last_real; // the wall clock of the last frame, seconds
};
extern DemoPlayback demo_playback;

/// Reads `path` and starts playing it from its first record: the game is reset, the game's clock
/// becomes the demo's, and nothing is sent anywhere. False, with `error` saying why, when the file is
/// refused (the game is left as it was).
bool demo_play_open(const char* path, std::string* error);

/// Plays an already read demo (tests).
void demo_play_start(DemoFile file, const char* path);

/// Ends the playback: the game's clock is the window's again and the game state is reset.
void demo_play_close();

bool demo_playing();

/// Once per frame, before the simulation: advances the demo clock by the wall time since the last
/// frame times the speed (nothing while paused) and plays the records that are due.
void demo_play_frame(double real_seconds);

/// Advances the demo clock by `ms` at once (tests and benchmarks: what frames would do).
void demo_play_advance(double ms);

/// Goes to `ms` (clamped to the demo): back from the nearest snapshot before it, forward from here or
/// from a later snapshot, handling the records in between without sound or effects.
void demo_play_seek(double ms);

void demo_play_toggle_pause();
/// One step faster (+1) or slower (-1) within DEMO_SPEEDS.
void demo_play_change_speed(int step);
float demo_play_speed();

/// The demo's length and whether the clock has reached it.
uint32_t demo_play_length();
bool demo_play_at_end();
/// The fault that ends the demo early ("" for a recording that ended in order).
const char* demo_play_problem();

/// True once after the clock jumped.
bool demo_play_take_jump();

/// Sets the view; DEMO_VIEW_FOLLOW starts at the first player in the game when no one is followed.
void demo_play_set_view(int view);

/// Follows the next (+1) or previous (-1) connected player; with `team` 0 or 1 only that team's.
void demo_play_follow_step(int direction, int team);

/// Once per effect step in place of camera_update: places the camera for the view.
void demo_play_camera(float step);

/// Number of snapshots taken so far, and the memory they hold.
size_t demo_play_snapshots();
size_t demo_play_snapshot_bytes();
