#pragma once
// The two stores a companion test starts from: the partner copy the sharer's uploader makes, and
// the companion's own records that a restore of that copy must not lose.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "model/Database.h"
#include "model/MNDataCodec.h"
#include "online/MNDataShareService.h"
#include "platform/foundation/Folders.h"

namespace datasharetest {

// What the sharer's uploader makes of `store`: its periods and weights only.
inline std::string partnerCopyOf(Database& store) {
    const auto file = foundation::Folders::temporary() / "sharer.sqlite";
    std::filesystem::remove(file);
    if (!store.backupTo(file)) return {};
    auto options = MNDataShareService::excludeOptionsForSharedTypes({{"Period", true}, {"Weight", true}});
    options["companionDataOnly"] = true;
    return MNDataCodec::xmlEncodedDataOfDatabase(Database::open(file, Database::OpenMode::ReadOnly), options,
                                                 MNDataCodec::liveValues());
}

// `store` as the companion's own: one period and a note of its own.
inline void makeOwnStore(Database& store) {
    ASSERT_TRUE(store.executeUpdate("DELETE FROM periods"));
    ASSERT_TRUE(store.executeUpdate("DELETE FROM ptnotes2"));
    ASSERT_TRUE(store.executeUpdate("INSERT INTO periods (type, yyyymmdd, date) values (0, 20180310, 0)"));
    ASSERT_TRUE(store.executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, remark) values (20180312, 'own')"));
}

} // namespace datasharetest
