// SPDX-License-Identifier: GPL-3.0-or-later
// chat.h -- the chat and kill-feed lines, the centre message and the chat input line
#pragma once

#include <cstdint>

constexpr int MESSAGE_LIST_CHAT = 0;
constexpr int MESSAGE_LIST_KILLS = 1;
constexpr int MESSAGE_LIST_ENTRIES = 10;

struct MessageEntry {
    char text[256];
    uint32_t color; // red in the low byte
    float time;     // window_time when added
};

/// The colour of the client's and the server's own chat lines (joins, volume, saves, server notes): a
/// light yellow that stays readable (4.5:1 or more) on the chat background over sky and grass alike.
constexpr uint32_t COLOR_SYSTEM = 0x80E6FF; // #FFE680, red in the low byte

/// Two lists of 10 lines each; entry 0 of the chat list is the chat input line.
extern MessageEntry message_lists[2][MESSAGE_LIST_ENTRIES];

/// A line in the middle of the screen, shown while now − start < duration.
struct CenterMessage {
    char text[256];
    uint32_t color;
    float duration; // seconds; 0 hides it
    float start;
};
extern CenterMessage center_message;
/// Tests: while set, center_message_show hands each line to it instead of showing it.
extern void (*center_message_recorder)(const char* text, uint32_t color, float seconds);

/// 0 while the in-game chat input is closed, 1 for global chat, 2 for team chat.
extern int chat_input_mode;

/// Pushes `text` in as entry 1 of `list` (entries move down, the last is lost) and logs it.
void chat_add(int list, uint32_t color, const char* text);

/// Shows `text` in the middle of the screen for `duration` seconds.
void center_message_show(const char* text, uint32_t color, float duration);

/// Empties both lists and hides the centre message.
void chat_clear();
