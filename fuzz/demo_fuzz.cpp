// SPDX-License-Identifier: GPL-3.0-or-later
// demo_fuzz.cpp -- arbitrary bytes as a demo file: the reader refuses them or indexes records that lie
// wholly inside the file, in time order, each a message, shot or bodies record that decodes
#include "core/log.h"
#include "demo/demo_file.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    log_level = LOG_FATAL;
    DemoFile demo;
    std::string error;
    if (!demo_parse(std::vector<uint8_t>(data, data + size), &demo, &error)) {
        if (error.empty()) abort(); // a refusal always says why
        return 0;
    }
    uint32_t last = 0;
    for (const DemoRecord& r : demo.records) {
        if (r.offset > size || r.length > size - r.offset) abort();
        if (r.time_ms < last) abort();
        last = r.time_ms;
        auto payload = demo_payload(demo, r);
        if ((r.kind == DEMO_SERVER || r.kind == DEMO_STATE) && !demo_message_decodes(payload)) abort();
        WeaponShot shot;
        if (r.kind == DEMO_SHOT && !demo_shot_decode(payload, &shot)) abort();
        DemoBodies bodies;
        if (r.kind == DEMO_BODIES && !demo_bodies_decode(payload, &bodies)) abort();
    }
    if (!demo.ended && demo.problem.empty()) abort(); // a file without its end says it was cut
    return 0;
}
