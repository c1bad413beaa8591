// SPDX-License-Identifier: GPL-3.0-or-later
// containers.h -- hash table, thread channel and locked array of plain records
#pragma once

#include "core/log.h"

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>

/// djb2 variant: start at 5381, hash = (hash × 33) XOR byte, each byte sign-extended.
uint32_t hash_bytes(const void* key, int size);
/// 0 when the `size` bytes at a and b are equal.
int compare_bytes(const void* a, const void* b, int size);
/// Integer mix for 4-byte keys.
uint32_t hash_int(const void* key, int size);
/// 0 when the two 32-bit integers are equal, 1 otherwise.
int compare_int(const void* a, const void* b, int size);

using HashFunction = uint32_t (*)(const void* key, int size);
using CompareFunction = int (*)(const void* a, const void* b, int size);

template <typename K, typename V>
struct HashNode {
    HashNode* next;
    K key;
    V value;
};

/// Separate chaining; owns copies of keys and values. Not thread-safe.
template <typename K, typename V>
struct HashTable {
    static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>,
                  "hash table keys and values are copied as raw bytes");
    int entries = 0;
    unsigned bucket_count = 0; // never 0 after creation
    CompareFunction compare = compare_bytes;
    HashFunction hash = hash_bytes;
    HashNode<K, V>** buckets = nullptr;
};

namespace containers_detail {
template <typename K, typename V>
unsigned bucket_of(const HashTable<K, V>* table, const K& key) {
    return table->hash(&key, int(sizeof(K))) % table->bucket_count;
}
} // namespace containers_detail

/// Creates an empty table with `bucket_count` buckets; returns the count, or 0 when the bucket array
/// cannot be allocated.
template <typename K, typename V>
unsigned hashtable_create(HashTable<K, V>* table, unsigned bucket_count) {
    table->entries = 0;
    table->compare = compare_bytes;
    table->hash = hash_bytes;
    if (bucket_count == 0) bucket_count = 8;
    table->buckets = static_cast<HashNode<K, V>**>(calloc(bucket_count, sizeof(HashNode<K, V>*)));
    table->bucket_count = table->buckets ? bucket_count : 0;
    return table->bucket_count;
}

/// Spreads all entries over `bucket_count` new buckets. Requests of 7 or fewer only shrink a larger
/// table to 8 buckets. When the new array cannot be allocated the table keeps its buckets.
template <typename K, typename V>
void hashtable_rehash(HashTable<K, V>* table, unsigned bucket_count) {
    if (bucket_count <= 7) {
        if (table->bucket_count <= 8) return;
        bucket_count = 8;
    }
    auto** fresh = static_cast<HashNode<K, V>**>(calloc(bucket_count, sizeof(HashNode<K, V>*)));
    if (!fresh) {
        log_error("hashtable_rehash: no memory for %u buckets, keeping %u", bucket_count,
                  table->bucket_count);
        return;
    }
    HashNode<K, V>** old = table->buckets;
    unsigned old_count = table->bucket_count;
    table->buckets = fresh;
    table->bucket_count = bucket_count;
    for (unsigned i = 0; i < old_count; i++) {
        HashNode<K, V>* node = old[i];
        while (node) {
            HashNode<K, V>* next = node->next;
            unsigned b = containers_detail::bucket_of(table, node->key);
            node->next = fresh[b];
            fresh[b] = node;
            node = next;
        }
    }
    free(old);
}

/// Stores copies of key and value; an equal key already present gets its value overwritten. Returns
/// false (table unchanged) when a new entry cannot be allocated.
template <typename K, typename V>
bool hashtable_insert(HashTable<K, V>* table, const K& key, const V& value) {
    if (unsigned(table->entries) == table->bucket_count) hashtable_rehash(table, 2 * table->bucket_count);
    unsigned b = containers_detail::bucket_of(table, key);
    for (HashNode<K, V>* node = table->buckets[b]; node; node = node->next) {
        if (table->compare(&node->key, &key, int(sizeof(K))) == 0) {
            memcpy(static_cast<void*>(&node->value), &value, sizeof(V));
            return true;
        }
    }
    auto* node = static_cast<HashNode<K, V>*>(malloc(sizeof(HashNode<K, V>)));
    if (!node) {
        log_error("hashtable_insert: no memory for a new entry");
        return false;
    }
    memcpy(static_cast<void*>(&node->key), &key, sizeof(K));
    memcpy(static_cast<void*>(&node->value), &value, sizeof(V));
    node->next = table->buckets[b];
    table->buckets[b] = node;
    table->entries++;
    return true;
}

/// The stored value for `key`, or null.
template <typename K, typename V>
V* hashtable_get(HashTable<K, V>* table, const K& key) {
    unsigned b = containers_detail::bucket_of(table, key);
    for (HashNode<K, V>* node = table->buckets[b]; node; node = node->next)
        if (table->compare(&node->key, &key, int(sizeof(K))) == 0) return &node->value;
    return nullptr;
}

/// Removes the first pair with an equal key; a table left empty falls back to 8 buckets.
template <typename K, typename V>
void hashtable_remove(HashTable<K, V>* table, const K& key) {
    unsigned b = containers_detail::bucket_of(table, key);
    HashNode<K, V>** link = &table->buckets[b];
    for (HashNode<K, V>* node = *link; node; link = &node->next, node = node->next) {
        if (table->compare(&node->key, &key, int(sizeof(K))) == 0) {
            *link = node->next;
            free(node);
            if (--table->entries == 0) hashtable_rehash(table, 0);
            return;
        }
    }
}

/// Frees every entry and the bucket array, then starts again with 8 empty buckets.
template <typename K, typename V>
void hashtable_clear(HashTable<K, V>* table) {
    for (unsigned i = 0; i < table->bucket_count; i++) {
        HashNode<K, V>* node = table->buckets[i];
        while (node) {
            HashNode<K, V>* next = node->next;
            free(node);
            node = next;
        }
    }
    free(table->buckets);
    HashFunction hash = table->hash;
    CompareFunction compare = table->compare;
    hashtable_create(table, 8);
    table->hash = hash;
    table->compare = compare;
}

/// Frees everything; the table must be created again before use.
template <typename K, typename V>
void hashtable_destroy(HashTable<K, V>* table) {
    hashtable_clear(table);
    free(table->buckets);
    table->buckets = nullptr;
    table->bucket_count = 0;
}

/// Calls fn(key, value) for every entry, in no particular order. fn must not change the table.
template <typename K, typename V, typename Fn>
void hashtable_each(HashTable<K, V>* table, Fn&& fn) {
    for (unsigned i = 0; i < table->bucket_count; i++)
        for (HashNode<K, V>* node = table->buckets[i]; node; node = node->next) fn(node->key, node->value);
}

/// Blocking first-in-first-out queue between threads: a ring buffer that doubles when full and halves
/// when at most a quarter full, never below its creation capacity.
template <typename T>
struct Channel {
    static_assert(std::is_trivially_copyable_v<T>, "channel elements are copied as raw bytes");
    int min_capacity = 0;
    int capacity = 0;
    int count = 0;       // guarded by lock
    int write_index = 0; // guarded by lock
    int read_index = 0;  // guarded by lock
    T* data = nullptr;   // guarded by lock
    std::mutex lock;
    std::condition_variable signal;
};

/// Makes an empty channel of `capacity` elements; false when the ring cannot be allocated.
template <typename T>
bool channel_create(Channel<T>* ch, int capacity) {
    if (capacity < 1) capacity = 1;
    ch->min_capacity = ch->capacity = capacity;
    ch->count = ch->write_index = ch->read_index = 0;
    ch->data = static_cast<T*>(malloc(sizeof(T) * size_t(capacity)));
    if (!ch->data) {
        log_error("channel_create: no memory for %d elements", capacity);
        ch->capacity = 0;
        return false;
    }
    return true;
}

/// Appends a copy of `element` and wakes one reader; never blocks. Grows a full ring; when it cannot
/// grow, the element is dropped with an error log and false is returned.
template <typename T>
bool channel_put(Channel<T>* ch, const T& element) {
    std::unique_lock guard(ch->lock);
    if (ch->count >= ch->capacity) {
        int old = ch->capacity;
        T* grown = old > 0 ? static_cast<T*>(realloc(ch->data, sizeof(T) * size_t(old) * 2)) : nullptr;
        if (!grown) {
            log_error("channel_put: cannot grow beyond %d elements, element dropped", old);
            return false;
        }
        ch->data = grown;
        ch->capacity = old * 2;
        // The segment from read_index to the old end moves up to the new end.
        memcpy(static_cast<void*>(grown + ch->read_index + old), grown + ch->read_index,
               sizeof(T) * size_t(old - ch->read_index));
        ch->read_index += old;
    }
    memcpy(static_cast<void*>(&ch->data[ch->write_index]), &element, sizeof(T));
    ch->count++;
    ch->write_index = (ch->write_index + 1) % ch->capacity;
    ch->signal.notify_one();
    return true;
}

namespace containers_detail {
template <typename T>
void channel_shrink(Channel<T>* ch) {
    int half = ch->capacity / 2;
    if (ch->read_index < ch->write_index && ch->write_index > half) {
        memmove(static_cast<void*>(ch->data), ch->data + ch->read_index, sizeof(T) * size_t(ch->count));
        ch->read_index = 0;
        ch->write_index = ch->count;
    } else if (ch->write_index < ch->read_index) {
        int tail = ch->capacity - ch->read_index;
        memmove(static_cast<void*>(ch->data + ch->read_index - half), ch->data + ch->read_index,
                sizeof(T) * size_t(tail));
        ch->read_index -= half;
    }
    ch->capacity = half;
    // Shrinking in place cannot lose data; if the smaller block is refused the larger one stays.
    if (T* smaller = static_cast<T*>(realloc(ch->data, sizeof(T) * size_t(half)))) ch->data = smaller;
    ch->read_index %= half;
    ch->write_index %= half;
}
} // namespace containers_detail

/// Takes the oldest element into `out`, waiting while the channel is empty.
template <typename T>
void channel_get(Channel<T>* ch, T* out) {
    std::unique_lock guard(ch->lock);
    ch->signal.wait(guard, [ch] { return ch->count > 0; });
    memcpy(static_cast<void*>(out), &ch->data[ch->read_index], sizeof(T));
    ch->count--;
    ch->read_index = (ch->read_index + 1) % ch->capacity;
    if (ch->capacity / 2 >= ch->min_capacity && ch->capacity / 4 >= ch->count)
        containers_detail::channel_shrink(ch);
    // Every put wakes a reader of its own; another is woken only for what is still waiting.
    if (ch->count > 0) ch->signal.notify_one();
}

/// Waits until the channel holds an element, then takes up to `max` of the oldest into `out` under one
/// lock, so many readers of small jobs do not queue for the lock once per job. Returns how many.
template <typename T>
int channel_get_some(Channel<T>* ch, T* out, int max) {
    std::unique_lock guard(ch->lock);
    ch->signal.wait(guard, [ch] { return ch->count > 0; });
    int n = ch->count < max ? ch->count : max;
    for (int i = 0; i < n; i++) {
        memcpy(static_cast<void*>(&out[i]), &ch->data[ch->read_index], sizeof(T));
        ch->read_index = (ch->read_index + 1) % ch->capacity;
    }
    ch->count -= n;
    if (ch->capacity / 2 >= ch->min_capacity && ch->capacity / 4 >= ch->count)
        containers_detail::channel_shrink(ch);
    // What is left is for the next waiting reader.
    if (ch->count > 0) ch->signal.notify_one();
    return n;
}

/// Takes the oldest element into `out` when there is one; never waits. False when the channel is empty.
template <typename T>
bool channel_try_get(Channel<T>* ch, T* out) {
    std::unique_lock guard(ch->lock);
    if (ch->count == 0) return false;
    memcpy(static_cast<void*>(out), &ch->data[ch->read_index], sizeof(T));
    ch->count--;
    ch->read_index = (ch->read_index + 1) % ch->capacity;
    if (ch->capacity / 2 >= ch->min_capacity && ch->capacity / 4 >= ch->count)
        containers_detail::channel_shrink(ch);
    return true;
}

/// Drops every waiting element and wakes the waiting readers (which go back to waiting while it stays
/// empty).
template <typename T>
void channel_clear(Channel<T>* ch) {
    std::lock_guard guard(ch->lock);
    ch->count = ch->read_index = ch->write_index = 0;
    ch->signal.notify_all();
}

/// Number of waiting elements, read under the lock.
template <typename T>
int channel_size(Channel<T>* ch) {
    std::lock_guard guard(ch->lock);
    return ch->count;
}

/// Frees the ring. No thread may use the channel afterwards.
template <typename T>
void channel_destroy(Channel<T>* ch) {
    free(ch->data);
    ch->data = nullptr;
    ch->capacity = ch->count = ch->read_index = ch->write_index = 0;
}

/// Unordered growable array with its own lock, for objects updated every frame while others add to it.
template <typename T>
struct LockedArray {
    static_assert(std::is_trivially_copyable_v<T>, "locked array elements are copied as raw bytes");
    T* data = nullptr; // guarded by lock
    int count = 0;     // guarded by lock
    int capacity = 0;  // guarded by lock
    std::mutex lock;
};

/// Allocates room for `capacity` elements; false when that fails (the array then grows on demand).
template <typename T>
bool locked_array_create(LockedArray<T>* arr, int capacity) {
    if (capacity < 1) capacity = 1;
    arr->count = 0;
    arr->data = static_cast<T*>(malloc(sizeof(T) * size_t(capacity)));
    arr->capacity = arr->data ? capacity : 0;
    if (!arr->data) log_error("locked_array_create: no memory for %d elements", capacity);
    return arr->data != nullptr;
}

/// Appends a copy under the lock, doubling the room when full. When it cannot grow, the element is
/// dropped with an error log and false is returned.
template <typename T>
bool locked_array_add(LockedArray<T>* arr, const T& element) {
    std::lock_guard guard(arr->lock);
    if (arr->count == arr->capacity) {
        int capacity = arr->capacity > 0 ? arr->capacity * 2 : 1;
        T* grown = static_cast<T*>(realloc(arr->data, sizeof(T) * size_t(capacity)));
        if (!grown) {
            log_error("locked_array_add: cannot grow beyond %d elements, element dropped", arr->capacity);
            return false;
        }
        arr->data = grown;
        arr->capacity = capacity;
    }
    memcpy(static_cast<void*>(&arr->data[arr->count++]), &element, sizeof(T));
    return true;
}

/// One pass under the lock: visit(T&) returns true to remove the element, whose slot then receives
/// the last element (visited in the next pass, not this one).
template <typename T, typename Visit>
void locked_array_update(LockedArray<T>* arr, Visit&& visit) {
    std::lock_guard guard(arr->lock);
    for (int i = 0; i < arr->count; i++) {
        if (visit(arr->data[i])) {
            if (arr->count > 1) arr->data[i] = arr->data[arr->count - 1];
            arr->count--;
        }
    }
}

/// Read-only pass under the lock (drawing).
template <typename T, typename Visit>
void locked_array_each(LockedArray<T>* arr, Visit&& visit) {
    std::lock_guard guard(arr->lock);
    for (int i = 0; i < arr->count; i++) visit(static_cast<const T&>(arr->data[i]));
}

/// Number of elements, read under the lock.
template <typename T>
int locked_array_size(LockedArray<T>* arr) {
    std::lock_guard guard(arr->lock);
    return arr->count;
}

/// Removes every element, keeping the room.
template <typename T>
void locked_array_clear(LockedArray<T>* arr) {
    std::lock_guard guard(arr->lock);
    arr->count = 0;
}
