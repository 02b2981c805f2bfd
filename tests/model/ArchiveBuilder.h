#pragma once
// Keyed archives built with the property-list library directly, for archives no archiver writes.

#include <cstdint>
#include <string>

#include <plist/plist.h>

namespace testsupport {

// Takes `objects` (the archive's object list); the root is the object `rootUID`.
inline std::string archiveWithObjects(plist_t objects, std::uint64_t rootUID,
                                      const char* archiver = "NSKeyedArchiver") {
    plist_t archive = plist_new_dict();
    plist_dict_set_item(archive, "$archiver", plist_new_string(archiver));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(rootUID));
    plist_dict_set_item(archive, "$top", top);
    plist_dict_set_item(archive, "$objects", objects);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(archive, &bytes, &length);
    std::string data(bytes, length);
    plist_to_bin_free(bytes);
    plist_free(archive);
    return data;
}

} // namespace testsupport
