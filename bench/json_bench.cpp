// SPDX-License-Identifier: GPL-3.0-or-later
// JSON reader speed: a 5000-entry server list against copying its bytes, and member lookups.
#include "web/json.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A server list shaped like the master list's: 5000 objects, about 1 MB.
const std::string& server_list() {
    // Built by the first caller and then shared by the three list benchmarks. Each takes its
    // reference before its loop, so generating the text is never timed.
    static const std::string text = [] {
        const char* maps[] = {"hallway", "hiesville", "two towers", "normandie", "island", "canyon"};
        const char* modes[] = {"ctf", "tc", "babel", "arena"};
        const char* countries[] = {"DE", "US", "FR", "GB", "PL", "BR", "CA", "RU", "AU", "NL"};
        std::string out = "[\n";
        char entry[512];
        for (int i = 0; i < 5000; i++) {
            snprintf(entry, sizeof entry,
                     "  {\"name\": \"Server %d | Capture the flag, all day \\u00e9\", \"identifier\": "
                     "\"oru://%u:32887\", \"map\": \"%s\", \"game_mode\": \"%s\", \"country\": \"%s\", "
                     "\"latency\": %d, \"players_current\": %d, \"players_max\": 32, \"last_updated\": %d, "
                     "\"game_version\": \"0.75\"},\n",
                     i, 16777343u + unsigned(i) * 7919u, maps[i % 6], modes[i % 4], countries[i % 10],
                     20 + i % 300, i % 33, 1700000000 + i);
            out += entry;
        }
        // The last entry also ends in a comma, so the list relies on json_parse accepting a
        // trailing comma before the bracket.
        out += "]\n";
        return out;
    }();
    return text;
}

void BM_CopyServerList(benchmark::State& state) {
    const std::string& text = server_list();
    // Allocated before the loop, so the timing covers the memcpy alone.
    std::vector<char> copy(text.size());
    for (auto _ : state) {
        memcpy(copy.data(), text.data(), text.size());
        benchmark::DoNotOptimize(copy.data());
        // Together with the escaped pointer this makes the copied bytes count as observed;
        // otherwise the compiler could drop the memcpy, since nothing reads the copy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_CopyServerList);

// Parsing alone; the tree is freed outside the timed part.
void BM_ParseServerList(benchmark::State& state) {
    const std::string& text = server_list();
    for (auto _ : state) {
        JsonValue* root = json_parse(text);
        // The count check and the free run with the clock stopped, but the free still happens in
        // every iteration, so only one tree is alive at a time.
        state.PauseTiming();
        if (json_array_count(root) != 5000) state.SkipWithError("the list did not parse");
        json_free(root);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseServerList);

// Parsing and freeing, as the server browser does with every list it receives.
void BM_ParseAndFreeServerList(benchmark::State& state) {
    const std::string& text = server_list();
    for (auto _ : state) {
        JsonValue* root = json_parse(text);
        if (json_array_count(root) != 5000) state.SkipWithError("the list did not parse");
        json_free(root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseAndFreeServerList);

// One object with 1000 members, and their names in the same order: names[i] belongs to the member
// whose value is i.
struct BigObject {
    JsonValue* root;
    std::vector<std::string> names;
    BigObject() {
        std::string text = "{";
        for (int i = 0; i < 1000; i++) {
            // The multiplier keeps the names distinct and varies their length, from member_0 to
            // member_7911081 for i = 999.
            names.push_back("member_" + std::to_string(i * 7919));
            text += "\"" + names.back() + "\": " + std::to_string(i) + ",";
        }
        root = json_parse(text + "}");
    }
};

const BigObject& big_object() {
    static const BigObject object;
    return object;
}

void BM_LookupIndexed(benchmark::State& state) {
    const BigObject& object = big_object();
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(json_object_get(object.root, object.names[next]));
        // Steps through the names in order and wraps from 999 to 0, so early and late members are
        // looked up equally often over a full round. The linear scan uses the same sequence, which
        // keeps the two figures comparable.
        next = next + 1 == object.names.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_LookupIndexed);

// The baseline: the same lookups by scanning the members in document order.
void BM_LookupLinearScan(benchmark::State& state) {
    const BigObject& object = big_object();
    size_t next = 0;
    for (auto _ : state) {
        const std::string& name = object.names[next];
        const JsonValue* found = nullptr;
        // The cost grows with the position: names[0] matches on the first comparison and
        // names[999] on the thousandth, about 500 on average.
        for (int i = 0; i < json_object_count(object.root); i++) {
            const JsonMember* member = json_object_member(object.root, i);
            // The length is compared first because one name can begin another: member_7919 (i = 1)
            // is a prefix of member_79190 (i = 10). It also keeps memcmp within the member's name.
            if (member->name_length == name.size() && memcmp(member->name, name.data(), name.size()) == 0) {
                found = member->value;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
        next = next + 1 == object.names.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_LookupLinearScan);

} // namespace
