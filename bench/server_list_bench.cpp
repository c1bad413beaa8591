// SPDX-License-Identifier: GPL-3.0-or-later
// The server browser's list with 5000 servers: reading and sorting a fresh list, and the re-sort each
// ping answer causes, against parsing the same JSON alone as the baseline.
#include "ui/server_list.h"
#include "web/json.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int SERVERS = 5000;

const std::string& list_text() {
    static const std::string text = [] {
        std::string out = "[";
        char entry[320];
        for (int i = 0; i < SERVERS; i++) {
            snprintf(entry, sizeof entry,
                     R"(%s{"name":"Server number %d","map":"map%d","game_mode":"%s","players_current":%d,)"
                     R"("players_max":32,"identifier":"oru://10.%d.%d.%d:32887","country":"DE"})",
                     i ? "," : "", i, i % 37, i % 3 ? "ctf" : "tc", (i * 7919) % 33, i / 65536, i / 256 % 256,
                     i % 256);
            out += entry;
        }
        return out + "]";
    }();
    return text;
}

void BM_JsonParseOnly(benchmark::State& state) {
    const std::string& text = list_text();
    for (auto _ : state) {
        JsonValue* root = json_parse(text);
        benchmark::DoNotOptimize(root);
        json_free(root);
    }
}
BENCHMARK(BM_JsonParseOnly)->Unit(benchmark::kMillisecond);

// What happens between the response and the list on screen: parse, fill, sort.
void BM_LoadAndSort(benchmark::State& state) {
    const std::string& text = list_text();
    ServerList list;
    for (auto _ : state) benchmark::DoNotOptimize(server_list_load(&list, text, nullptr));
    free(list.entries);
}
BENCHMARK(BM_LoadAndSort)->Unit(benchmark::kMillisecond);

// One ping answer: the entry found and the whole list re-sorted.
void BM_PingAnswer(benchmark::State& state) {
    ServerList list;
    server_list_load(&list, list_text(), nullptr);
    int i = 0;
    char identifier[32];
    for (auto _ : state) {
        i = (i + 1) % SERVERS;
        snprintf(identifier, sizeof identifier, "oru://10.%d.%d.%d:32887", i / 65536, i / 256 % 256, i % 256);
        server_list_ping_result(&list, nullptr, float(i % 300) / 1000.0f, identifier);
    }
    free(list.entries);
}
BENCHMARK(BM_PingAnswer)->Unit(benchmark::kMicrosecond);

} // namespace
