// SPDX-License-Identifier: GPL-3.0-or-later
// Growth, shrink and order rules of the shared containers.
#include "core/containers.h"
#include "core/list.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Drives the shared containers through their free functions and reads their public fields
// (capacity, entries, bucket_count) to pin down when storage grows, when it shrinks and in what
// order elements come out. Each test builds its own containers on the stack, fills them past a
// size limit, drains them and releases them at the end, so tests share no state. Exact sizes are
// asserted, so a change of growth step or minimum size in a container shows up here. The hash test
// instead fixes exact results for known input bytes.
TEST(List, GrowsInSteps) {
    List<int> list;
    list_create(&list);
    EXPECT_EQ(list.capacity, 0);
    list_add(&list, 1);
    EXPECT_EQ(list.capacity, 64);
    for (int i = 1; i < 64; i++) list_add(&list, i + 1);
    EXPECT_EQ(list.capacity, 64);
    list_add(&list, 65);
    EXPECT_EQ(list.capacity, 128);
    EXPECT_EQ(list_size(&list), 65);
    for (int i = 0; i < 65; i++) EXPECT_EQ(*list_get(&list, i), i + 1);
    list_clear(&list);
    EXPECT_EQ(list_size(&list), 0);
    EXPECT_EQ(list.capacity, 64);
    list_free(&list);
}

TEST(HashTable, InsertReplaceRemoveAndShrink) {
    HashTable<int, int> table;
    ASSERT_EQ(hashtable_create(&table, 64), 64u);
    table.hash = hash_int;
    table.compare = compare_int;
    hashtable_insert(&table, 7, 70);
    // The same key again replaces the value, so entries stays at 1 and 70 is gone.
    hashtable_insert(&table, 7, 71);
    EXPECT_EQ(table.entries, 1);
    EXPECT_EQ(*hashtable_get(&table, 7), 71);
    EXPECT_EQ(hashtable_get(&table, 8), nullptr);
    hashtable_remove(&table, 7);
    EXPECT_EQ(table.entries, 0);
    EXPECT_EQ(table.bucket_count, 8u); // an emptied table falls back to 8 buckets

    HashTable<int, int> small;
    hashtable_create(&small, 4);
    hashtable_insert(&small, 1, 1);
    hashtable_remove(&small, 1);
    EXPECT_EQ(small.bucket_count, 4u); // 8 or fewer: left as it is
    hashtable_destroy(&small);
    hashtable_destroy(&table);
}

TEST(HashTable, DoublesWhenFullAndKeepsEverything) {
    HashTable<int, int> table;
    hashtable_create(&table, 8);
    for (int i = 0; i < 1000; i++) hashtable_insert(&table, i, i * 3);
    EXPECT_EQ(table.entries, 1000);
    EXPECT_GE(table.bucket_count, 1000u);
    // A power of two shares no bits with the number below it: 1024 & 1023 is 0.
    EXPECT_EQ(table.bucket_count & (table.bucket_count - 1), 0u); // powers of two from 8
    for (int i = 0; i < 1000; i++) ASSERT_EQ(*hashtable_get(&table, i), i * 3);
    int seen = 0;
    // The count reaches 1000 only if that many calls receive a value matching their key, so
    // rehashing must keep pairs together.
    hashtable_each(&table, [&](const int& k, int& v) { seen += (v == k * 3); });
    EXPECT_EQ(seen, 1000);
    for (int i = 0; i < 1000; i++) hashtable_remove(&table, i);
    EXPECT_EQ(table.bucket_count, 8u);
    hashtable_clear(&table);
    EXPECT_EQ(table.bucket_count, 8u);
    hashtable_destroy(&table);
}

TEST(HashFunctions, KnownValues) {
    uint8_t byte = 0x80;
    // As a signed char 0x80 is -128, which widens to 0xFFFFFF80 and flips the upper 24 bits too.
    // Reading bytes as unsigned would change the hash of every byte from 0x80 up.
    EXPECT_EQ(hash_bytes(&byte, 1), (5381u * 33u) ^ 0xFFFFFF80u); // sign-extended
    uint8_t plain = 0x41;
    EXPECT_EQ(hash_bytes(&plain, 1), (5381u * 33u) ^ 0x41u);
    int zero = 0, one = 1;
    EXPECT_EQ(hash_int(&zero, 4), 0u);
    // The mixing steps are repeated by hand in uint32_t, so the products wrap at 32 bits. Zero
    // stays zero through each step, which is why it hashes to 0.
    uint32_t x = 1;
    x ^= x >> 16;
    x *= 0x45D9F3B;
    x ^= x >> 16;
    x *= 0x45D9F3B;
    x ^= x >> 16;
    EXPECT_EQ(hash_int(&one, 4), x);
    EXPECT_EQ(compare_int(&one, &one, 4), 0);
    EXPECT_EQ(compare_int(&one, &zero, 4), 1);
}

TEST(Channel, GrowsAndShrinksInOrderNeverBelowMinimum) {
    Channel<int> ch;
    ASSERT_TRUE(channel_create(&ch, 16));
    for (int i = 0; i < 17; i++) channel_put(&ch, i);
    EXPECT_EQ(ch.capacity, 32);
    int last_capacity = ch.capacity;
    for (int i = 0; i < 17; i++) {
        int v = -1;
        channel_get(&ch, &v);
        ASSERT_EQ(v, i);
        EXPECT_LE(ch.capacity, last_capacity);
        EXPECT_GE(ch.capacity, 16);
        last_capacity = ch.capacity;
    }
    EXPECT_EQ(ch.capacity, 16);
    channel_destroy(&ch);
}

TEST(Channel, WrappedElementsKeepOrderAcrossGrowAndShrink) {
    Channel<int> ch;
    channel_create(&ch, 4);
    int next_in = 0, next_out = 0, v;
    // Walk the indices round the ring a few times, then overfill it while wrapped.
    for (int round = 0; round < 3; round++) {
        channel_put(&ch, next_in++);
        channel_put(&ch, next_in++);
        channel_put(&ch, next_in++);
        for (int i = 0; i < 3; i++) {
            channel_get(&ch, &v);
            ASSERT_EQ(v, next_out++);
        }
    }
    // Doubling from 4 gives 8, 16, 32 and 64, the first size that holds 40.
    for (int i = 0; i < 40; i++) channel_put(&ch, next_in++);
    EXPECT_EQ(ch.capacity, 64);
    for (int i = 0; i < 30; i++) {
        channel_get(&ch, &v);
        ASSERT_EQ(v, next_out++);
    }
    // Ten elements are left after 30 of the 40 are taken, so these 20 join a partly drained
    // channel.
    for (int i = 0; i < 20; i++) channel_put(&ch, next_in++);
    while (channel_size(&ch) > 0) {
        channel_get(&ch, &v);
        ASSERT_EQ(v, next_out++);
    }
    EXPECT_EQ(next_out, next_in);
    EXPECT_EQ(ch.capacity, 4);
    channel_destroy(&ch);
}

TEST(Channel, ProducersAndConsumerAcrossThreads) {
    Channel<int> ch;
    channel_create(&ch, 2);
    constexpr int per_thread = 5000;
    std::vector<std::thread> producers;
    for (int t = 0; t < 3; t++)
        producers.emplace_back([&ch, t] {
            for (int i = 0; i < per_thread; i++) channel_put(&ch, t * per_thread + i);
        });
    // Starting at -1 lets producer 0's first value, 0, pass the strict comparison.
    std::vector<int> last(3, -1);
    for (int n = 0; n < 3 * per_thread; n++) {
        int v;
        channel_get(&ch, &v);
        // Values carry their producer: 12345 / 5000 is 2, the third thread.
        int t = v / per_thread;
        ASSERT_GT(v, last[t]); // each producer's elements arrive in its order
        last[t] = v;
    }
    // The threads hold a reference to ch, so they must end before it is destroyed.
    for (auto& p : producers) p.join();
    EXPECT_EQ(channel_size(&ch), 0);
    channel_destroy(&ch);
}

TEST(LockedArray, RemovalMovesLastIntoFreedSlot) {
    LockedArray<char> arr;
    locked_array_create(&arr, 2);
    for (char c : {'p', 'q', 'r'}) locked_array_add(&arr, c);
    EXPECT_EQ(arr.capacity, 4);
    std::string visited;
    // Returning true removes the element. At index 0 p goes and r takes its place; the pass moves
    // on to index 1, removes q and ends with r unvisited.
    locked_array_update(&arr, [&](char& c) {
        visited += c;
        return true;
    });
    EXPECT_EQ(visited, "pq"); // r moved into p's slot and waits for the next pass
    EXPECT_EQ(locked_array_size(&arr), 1);
    EXPECT_EQ(arr.data[0], 'r');
    locked_array_update(&arr, [](char&) { return true; });
    EXPECT_EQ(locked_array_size(&arr), 0);
    free(arr.data);
}
