#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Database.h"
#include "model/MNDataStore.h"
#include "model/MNModelChangeDelegate.h"
#include "model/RegisteredDefaults.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/TestEnvironment.h"

namespace storetest {

namespace fs = std::filesystem;

// A fresh store on the fixture's own documents folder, with the registered defaults in place.
class StoreTest : public testsupport::AppTest {
protected:
    StoreTest() {
        MNDataStore::resetForTesting();
        RegisterDefaultSettings();
    }
    ~StoreTest() override { MNDataStore::resetForTesting(); }

    MNDataStore& store() { return MNDataStore::defaultStore(); }
    fs::path documents() const { return foundation::Folders::documents(); }
    fs::path mainFile() const { return documents() / "menolia_0.sqlite"; }

    // useAccount, migrateDB and updateData in order, each expected to succeed.
    void openStore() {
        ASSERT_TRUE(store().useAccount(0, false));
        ASSERT_TRUE(store().migrateDB());
        store().updateData();
    }

    // A copy of the template under the main file's name, opened for the test to fill.
    DatabaseHandle versionOneFile() {
        fs::copy_file(foundation::Folders::resources() / "menolia.sqlite", mainFile(),
                      fs::copy_options::overwrite_existing);
        return Database::open(mainFile(), Database::OpenMode::ReadWrite);
    }

    // Every value of the first column of a query, as text.
    static std::vector<std::string> column(Database& db, const std::string& sql, const SqlArgs& args = {}) {
        std::vector<std::string> values;
        ResultSet rs = db.executeQuery(sql, args);
        while (rs.next()) values.push_back(rs.stringForColumnIndex(0));
        return values;
    }
    static std::string scalar(Database& db, const std::string& sql, const SqlArgs& args = {}) {
        auto values = column(db, sql, args);
        return values.empty() ? std::string("<none>") : values.front();
    }
    // Column names of a table in their order.
    static std::vector<std::string> columnsOf(Database& db, const std::string& table) {
        return column(db, "SELECT name FROM pragma_table_info(?)", {table});
    }
    static std::string versionOf(Database& db) {
        return scalar(db, "SELECT value FROM db_info WHERE lower(key)='version'");
    }
};

// Records every call a record class makes on its delegate, as "willSave:name" and so on.
class RecordingDelegate : public MNModelChangeDelegate {
public:
    std::vector<std::string>* log;
    std::string tag;
    RecordingDelegate(std::vector<std::string>* sink, std::string name) : log(sink), tag(std::move(name)) {}

    void willSave(const Symptom&) override { log->push_back(tag + ":willSave"); }
    void didSave(const Symptom&) override { log->push_back(tag + ":didSave"); }
    void willRemove(const Symptom&) override { log->push_back(tag + ":willRemove"); }
    void didRemove(const Symptom&) override { log->push_back(tag + ":didRemove"); }
    void willSave(const Mood&) override { log->push_back(tag + ":willSave"); }
    void didSave(const Mood&) override { log->push_back(tag + ":didSave"); }
    void willSave(const MNPill&) override { log->push_back(tag + ":willSave"); }
    void didSave(const MNPill&) override { log->push_back(tag + ":didSave"); }
    void willRemove(const MNPill&) override { log->push_back(tag + ":willRemove"); }
    void didRemove(const MNPill&) override { log->push_back(tag + ":didRemove"); }
    void willSave(const DBInfo&) override { log->push_back(tag + ":willSave"); }
    void didSave(const DBInfo&) override { log->push_back(tag + ":didSave"); }
    void willRemove(const DBInfo&) override { log->push_back(tag + ":willRemove"); }
    void didRemove(const DBInfo&) override { log->push_back(tag + ":didRemove"); }
    void willRemoveAll() override { log->push_back(tag + ":willRemoveAll"); }
    void didRemoveAll() override { log->push_back(tag + ":didRemoveAll"); }
};

} // namespace storetest
