// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary text to the command line's server address parser.
#include "net/network.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    char host[64];
    memset(host, 'x', sizeof host);
    uint16_t port = 0;
    if (network_parse_address(text.c_str(), host, sizeof host, &port)) {
        // A host that was accepted fits its buffer, is not empty, and the port is a real one.
        size_t length = strnlen(host, sizeof host);
        if (length == 0 || length == sizeof host || port == 0) abort();
    }
    return 0;
}
