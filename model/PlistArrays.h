#pragma once
// The items of a property-list array in one walk. The library reaches an item by its index by
// walking from the first one (in a parsed list), so reading an array by index costs the square
// of its length: a long array in a file from outside would take minutes.

#include <cstdlib>
#include <vector>

#include <plist/plist.h>

inline std::vector<plist_t> plistArrayItems(plist_t array) {
    std::vector<plist_t> items;
    if (!array || plist_get_node_type(array) != PLIST_ARRAY) return items;
    items.reserve(plist_array_get_size(array));
    plist_array_iter it = nullptr;
    plist_array_new_iter(array, &it);
    if (!it) return items;
    for (;;) {
        plist_t item = nullptr;
        plist_array_next_item(array, it, &item);
        if (!item) break;
        items.push_back(item);
    }
    std::free(it);
    return items;
}
