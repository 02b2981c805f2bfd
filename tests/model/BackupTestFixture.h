/*
 * Fills a live store, encodes a copy of its file as a backup document and feeds documents back
 * through the restore, so that a test can check either the text or the store that results. exec()
 * adds rows, write() gives the text, parse() opens it for field checks and restore() saves and
 * loads it. For a round trip, take snapshot() before restore() and again after it. A snapshot
 * leaves out row ids and sorts its lines, so two stores with the same content compare equal.
 */
#pragma once
// An open store to back up and restore, with helpers that write documents, restore them and
// take a comparable picture of the whole data set.

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/BackupReader.h"
#include "model/MNDataCodec.h"
#include "model/MNDataRestore.h"
#include "model/MNDataStore.h"
#include "model/Schema.h"
#include "platform/foundation/Folders.h"
#include "tests/model/StoreFixture.h"

namespace backuptest {

namespace fs = std::filesystem;
using Node = BackupXmlDocument::Node;

class BackupTest : public storetest::StoreTest {
protected:
    void SetUp() override {
        openStore();
        runLoop();
    }
    // The failure step is static state of MNDataRestore, so one left set by a test would carry
    // over into the next test's restore.
    void TearDown() override { MNDataRestore::failAtStepForTesting(std::nullopt); }

    // Looked up afresh at each call, so code that runs after a restore uses whatever database the
    // store holds then.
    Database& live() { return *store().currentDB(); }

    // ASSERT_TRUE returns from this helper only: a failed statement marks the test as failed, but
    // the calling test carries on.
    void exec(const std::string& sql, const SqlArgs& args = {}) { ASSERT_TRUE(live().executeUpdate(sql, args)) << sql; }

    // The callers hand the writer a fresh copy of the store's file.
    DatabaseHandle copyOfLive() {
        // The name is fixed, so a later call in the same test overwrites this file; finish with
        // one handle before asking for the next.
        const fs::path copy = foundation::Folders::temporary() / "copy.sqlite";
        fs::copy_file(mainFile(), copy, fs::copy_options::overwrite_existing);
        return Database::open(copy, Database::OpenMode::ReadWrite);
    }

    std::string write(const nlohmann::json& options = nullptr) {
        return MNDataCodec::xmlEncodedDataOfDatabase(copyOfLive(), options);
    }

    static fs::path saveDocument(const std::string& text, const std::string& name = "backup.xml") {
        fs::path path = foundation::Folders::temporary() / name;
        // Binary mode keeps bytes such as \r\n as they are, and the temporary stream is flushed
        // and closed at the end of this statement, before anyone opens the path.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    unsigned restore(const std::string& text, const nlohmann::json& options = nullptr) {
        unsigned result = MNDataRestore::restoreXMLDataAtPath(saveDocument(text), options);
        // Gives work queued on the loop its turn before the caller looks at the store.
        runLoop();
        return result;
    }

    static std::string fileBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }

    // A decimal column as the single-precision value it stands for.
    static std::string real(double value) {
        char buffer[64];
        // to_chars gives the shortest text that reads back as the same float, without a
        // terminator. A stored 123.4 and a restored 123.400002 both come out as "123.4".
        auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value)).ptr;
        return std::string(buffer, end);
    }

    // pk -> name of a catalogue table.
    std::map<std::string, std::string> names(const std::string& table) {
        std::map<std::string, std::string> map;
        ResultSet rs = live().executeQuery("SELECT pk, name FROM " + table);
        while (rs.next()) map[std::to_string(rs.longForColumn("pk"))] = rs.stringForColumn("name");
        return map;
    }

    // With values, and 5 known as Cramps, "5:2,7:1" becomes "Cramps:2;?7:1;": the "?" keeps an
    // unknown id visible. The order of the pieces is kept and so counts in the comparison.
    static std::string namesOf(const std::string& column, const std::map<std::string, std::string>& map,
                               bool withValues) {
        std::vector<std::string> out;
        std::stringstream pieces(column);
        std::string piece;
        while (std::getline(pieces, piece, ',')) {
            std::string id = withValues ? piece.substr(0, piece.find(':')) : piece;
            auto it = map.find(id);
            std::string name = it == map.end() ? "?" + id : it->second;
            // With values the piece must hold a colon, since substr throws when find returns npos.
            out.push_back(withValues ? name + piece.substr(piece.find(':')) : name);
        }
        std::string joined;
        for (const auto& p : out) joined += p + ";";
        return joined;
    }

    // Numbers compared by value, whether stored as integers or decimals.
    static void numbersAsDoubles(nlohmann::json& value) {
        if (value.is_number()) {
            // snapshot() compares dumped text, where 30 is written "30" but 30.0 is "30.0";
            // booleans and strings are left alone.
            value = value.get<double>();
        } else if (value.is_structured()) {
            for (auto& item : value) numbersAsDoubles(item);
        }
    }

    // The other_data of a note with the integer keys that a restore always writes.
    static nlohmann::json normalizedOtherData(const std::string& text) {
        // Text that is not JSON throws here, so snapshot() needs notes whose other_data is empty
        // or valid.
        nlohmann::json other = text.empty() ? nlohmann::json::object() : nlohmann::json::parse(text);
        numbersAsDoubles(other);
        for (const char* key : {"ttc_opk", "ttc_fm", "ttc_ferning", "ttc_ovw", "ttc_artiinsem", "ttc_intrainsem",
                                "ttc_vitro", "pregnancy_test", "temp_hhmmss", "temp_disregarded",
                                "intimate_protected", "intimate_orgasm", "intimate_position"}) {
            // Set as a double because the conversion above has already run; a value already there
            // is kept.
            if (!other.contains(key)) other[key] = 0.0;
        }
        return other;
    }

    // Every table the document carries, with catalogue ids replaced by names, so that a
    // restored store (whose ids are renumbered) compares equal to the original.
    std::map<std::string, std::vector<std::string>> snapshot() {
        std::map<std::string, std::vector<std::string>> tables;
        auto rows = [&](const std::string& table, const std::string& sql, auto line) {
            ResultSet rs = live().executeQuery(sql);
            // Creates the entry even when the query gives no row, so an emptied table still takes
            // part in the comparison.
            auto& list = tables[table];
            while (rs.next()) list.push_back(line(rs));
            std::sort(list.begin(), list.end());
        };
        rows("db_info", "SELECT * FROM db_info WHERE key != 'version'",
             [](ResultSet& rs) { return rs.stringForColumn("key") + "=" + rs.stringForColumn("value"); });
        // Day and type are compared; the date column is not.
        rows("periods", "SELECT * FROM periods", [](ResultSet& rs) {
            return std::to_string(rs.longForColumn("yyyymmdd")) + ":" + std::to_string(rs.longForColumn("type"));
        });
        rows("symptoms", "SELECT * FROM symptoms", [](ResultSet& rs) {
            return rs.stringForColumn("name") + "|" + rs.stringForColumn("value_map") + "|" +
                   rs.stringForColumn("image_name") + "|" + std::to_string(rs.longForColumn("hidden")) + "|" +
                   std::to_string(rs.longForColumn("custom"));
        });
        rows("moods", "SELECT * FROM moods", [](ResultSet& rs) {
            return rs.stringForColumn("name") + "|" + rs.stringForColumn("image_name") + "|" +
                   std::to_string(rs.longForColumn("hidden")) + "|" + std::to_string(rs.longForColumn("custom"));
        });
        rows("pills", "SELECT * FROM pills", [](ResultSet& rs) {
            return rs.stringForColumn("name") + "|" + rs.stringForColumn("image_name") + "|" +
                   std::to_string(rs.longForColumn("hidden"));
        });
        rows("fitbit_exercises", "SELECT * FROM fitbit_exercises",
             [](ResultSet& rs) { return rs.stringForColumn("name") + "|" + rs.stringForColumn("act_id"); });
        // Read from the same database as the notes below, so a snapshot resolves ids with its own
        // numbering.
        auto symptomNames = names("symptoms");
        auto moodNames = names("moods");
        auto pillNames = names("pills");
        rows("notes", "SELECT * FROM ptnotes2", [&](ResultSet& rs) {
            std::string line = std::to_string(rs.longForColumn("yyyymmdd"));
            for (const char* column : {"intimate", "cm", "co_position", "co_texture", "co_opening", "pill"}) {
                line += "|" + std::to_string(rs.longForColumn(column));
            }
            line += "|" + rs.stringForColumn("remark") + "|" + real(rs.doubleForColumn("weight")) + "|" +
                    real(rs.doubleForColumn("temp"));
            line += "|" + namesOf(rs.stringForColumn("symptoms"), symptomNames, true);
            line += "|" + namesOf(rs.stringForColumn("moods"), moodNames, false);
            line += "|" + namesOf(rs.stringForColumn("pills"), pillNames, false);
            line += "|" + normalizedOtherData(rs.stringForColumn("other_data")).dump();
            return line;
        });
        return tables;
    }

    std::int64_t count(const std::string& table) {
        return std::stoll(scalar(live(), "SELECT count(*) FROM " + table));
    }

    // ---- Reading a written document ----
    struct Parsed {
        // Owns the tree that the nodes refer to, so keep the Parsed alive while nodes from it are
        // in use.
        std::unique_ptr<BackupXmlDocument> document;
        // Null tells a section that was not written from one written empty.
        Node section(const char* name) const { return BackupXmlDocument::firstChildNamed(document->root(), name); }
        std::vector<Node> entries(const char* name) const {
            std::vector<Node> list;
            for (Node n = BackupXmlDocument::firstChildElement(section(name)); n;
                 n = BackupXmlDocument::nextSiblingElement(n)) {
                list.push_back(n);
            }
            return list;
        }
    };
    static Parsed parse(const std::string& text) {
        Parsed parsed{BackupXmlDocument::parseMemory(text, BackupXmlDocument::Limits())};
        EXPECT_TRUE(parsed.document) << text;
        return parsed;
    }
    static std::string field(Node entry, const char* name) { return BackupXmlDocument::fieldText(entry, name); }
    static bool has(Node entry, const char* name) { return BackupXmlDocument::firstChildNamed(entry, name) != nullptr; }
    // Keeps document order, so comparing with a list checks which fields are written and in what
    // order.
    static std::vector<std::string> childNames(Node entry) {
        std::vector<std::string> list;
        for (Node n = BackupXmlDocument::firstChildElement(entry); n; n = BackupXmlDocument::nextSiblingElement(n)) {
            list.push_back(BackupXmlDocument::name(n));
        }
        return list;
    }
};

} // namespace backuptest
