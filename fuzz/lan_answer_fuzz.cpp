// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary datagrams to the LAN answer reader.
#include "net/ping.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PingLanEntry entry;
    ping_parse_lan_answer(reinterpret_cast<const char*>(data), size, &entry);
    if (strlen(entry.name) > 31 || strlen(entry.map) > 20 || strlen(entry.game_mode) > 7) abort();
    return 0;
}
