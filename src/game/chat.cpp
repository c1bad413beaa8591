// SPDX-License-Identifier: GPL-3.0-or-later
// chat.cpp -- the chat and kill-feed lines, the centre message and the chat input line
#include "game/chat.h"

#include "core/clock.h"
#include "core/log.h"
#include "sim/text_cp437.h"

#include <cstdio>
#include <cstring>

MessageEntry message_lists[2][MESSAGE_LIST_ENTRIES];
CenterMessage center_message;
void (*center_message_recorder)(const char* text, uint32_t color, float seconds) = nullptr;
int chat_input_mode = 0;

void chat_add(int list, uint32_t color, const char* text) {
    if (list < 0 || list > 1) return;
    MessageEntry* entries = message_lists[list];
    // Entry 0 of the chat list is the input line, so lines start at entry 1 in both lists.
    memmove(&entries[2], &entries[1], sizeof(MessageEntry) * (MESSAGE_LIST_ENTRIES - 2));
    snprintf(entries[1].text, sizeof entries[1].text, "%s", text);
    entries[1].color = color;
    entries[1].time = window_time();
    // Lines are code page 437; the log is UTF-8.
    char utf8[sizeof entries[1].text * 3];
    cp437_to_utf8(entries[1].text, utf8, sizeof utf8);
    log_info("%s", utf8);
}

void center_message_show(const char* text, uint32_t color, float duration) {
    if (center_message_recorder) {
        center_message_recorder(text, color, duration);
        return;
    }
    snprintf(center_message.text, sizeof center_message.text, "%s", text);
    center_message.color = color;
    center_message.duration = duration;
    center_message.start = window_time();
}

void chat_clear() {
    memset(message_lists, 0, sizeof message_lists);
    memset(&center_message, 0, sizeof center_message);
}
