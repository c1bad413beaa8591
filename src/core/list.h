// SPDX-License-Identifier: GPL-3.0-or-later
// list.h -- growable array of plain records, not thread-safe
#pragma once

#include "core/log.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

/// A growable array. Elements are copied byte for byte, so they must be plain data.
template <typename T>
struct List {
    static_assert(std::is_trivially_copyable_v<T>, "List elements are copied as raw bytes");
    T* data = nullptr;
    int count = 0;
    int capacity = 0; // in elements; the byte capacity is capacity × sizeof(T)
};

// A list grows and resets in steps of this many elements.
constexpr int LIST_STEP = 64;

/// Makes an empty list; nothing is allocated until the first addition.
template <typename T>
void list_create(List<T>* list) {
    list->data = nullptr;
    list->count = 0;
    list->capacity = 0;
}

/// Appends a copy of `element` and returns the stored copy. Grows by 64 elements when full; a failed
/// growth is fatal.
template <typename T>
T* list_add(List<T>* list, const T& element) {
    if (list->capacity < list->count + 1) {
        int capacity = list->capacity + LIST_STEP;
        T* data = static_cast<T*>(realloc(list->data, sizeof(T) * size_t(capacity)));
        if (!data) log_alloc_failure(__func__, __LINE__);
        list->data = data;
        list->capacity = capacity;
    }
    memcpy(static_cast<void*>(&list->data[list->count]), &element, sizeof(T));
    return &list->data[list->count++];
}

/// Empties the list and resets its room to exactly 64 elements (kept as it was if that fails).
template <typename T>
void list_clear(List<T>* list) {
    T* data = static_cast<T*>(realloc(list->data, sizeof(T) * LIST_STEP));
    if (data) {
        list->data = data;
        list->capacity = LIST_STEP;
    }
    list->count = 0;
}

template <typename T>
T* list_get(List<T>* list, int index) {
    return &list->data[index];
}

template <typename T>
const T* list_get(const List<T>* list, int index) {
    return &list->data[index];
}

template <typename T>
int list_size(const List<T>* list) {
    return list->count;
}

/// Frees the elements; the list is empty and can be used again.
template <typename T>
void list_free(List<T>* list) {
    free(list->data);
    list_create(list);
}
