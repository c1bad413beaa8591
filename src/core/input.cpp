// SPDX-License-Identifier: GPL-3.0-or-later
// input.cpp -- how config.ini spells the mouse and pad buttons a binding may hold
#include "core/input.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct CodeWord {
    int code;
    const char* word;
};

// Side buttons are numbered as the buttons are counted (4 … 8); the pad's follow its gamepad order.
constexpr CodeWord WORDS[] = {
    {INPUT_MOUSE + 0, "mouse:left"},
    {INPUT_MOUSE + 1, "mouse:right"},
    {INPUT_MOUSE + 2, "mouse:middle"},
    {INPUT_MOUSE + 3, "mouse:4"},
    {INPUT_MOUSE + 4, "mouse:5"},
    {INPUT_MOUSE + 5, "mouse:6"},
    {INPUT_MOUSE + 6, "mouse:7"},
    {INPUT_MOUSE + 7, "mouse:8"},
    {INPUT_WHEEL_UP, "mouse:wheel_up"},
    {INPUT_WHEEL_DOWN, "mouse:wheel_down"},
    {INPUT_PAD + 0, "pad:a"},
    {INPUT_PAD + 1, "pad:b"},
    {INPUT_PAD + 2, "pad:x"},
    {INPUT_PAD + 3, "pad:y"},
    {INPUT_PAD + 4, "pad:lb"},
    {INPUT_PAD + 5, "pad:rb"},
    {INPUT_PAD + 6, "pad:back"},
    {INPUT_PAD + 7, "pad:start"},
    {INPUT_PAD + 8, "pad:guide"},
    {INPUT_PAD + 9, "pad:ls"},
    {INPUT_PAD + 10, "pad:rs"},
    {INPUT_PAD + 11, "pad:up"},
    {INPUT_PAD + 12, "pad:right"},
    {INPUT_PAD + 13, "pad:down"},
    {INPUT_PAD + 14, "pad:left"},
    {INPUT_PAD_LEFT_TRIGGER, "pad:lt"},
    {INPUT_PAD_RIGHT_TRIGGER, "pad:rt"},
};

} // namespace

void input_code_write(int code, char* out, int size) {
    if (size <= 0) return;
    for (const CodeWord& w : WORDS)
        if (w.code == code) {
            snprintf(out, size_t(size), "%s", w.word);
            return;
        }
    snprintf(out, size_t(size), "%i", code);
}

int input_code_read(const char* text, int fallback) {
    for (const CodeWord& w : WORDS)
        if (strcmp(w.word, text) == 0) return w.code;
    // Any other word with a mark is a button of a later version or a typing error: not a key code.
    if (strchr(text, ':')) return fallback;
    // Leading digits as before (nothing readable is 0); out-of-range values saturate.
    long v = strtol(text, nullptr, 0);
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : int(v);
}
