/*
 * Reads a backup document into memory, walks it with libxml2's pull reader and writes a row when
 * an entry's element closes, so one entry at a time is held in parsed form. The reading loop
 * tracks its place by element depth alone and hands finished entries to a dispatcher, which picks
 * the insert by section name. Symptoms, moods and pills also record the row id each name received,
 * and notes look their names up there. Those sections therefore have to come before the notes in
 * the document; a name not yet met is written as id 0.
 */
#pragma once
// The restore's floor: one streaming pass of libxml2 over a backup document that builds the same
// rows into a new file in one transaction, written with libxml2 and SQLite directly.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <libxml/xmlreader.h>
#include <sqlite3.h>

namespace bench {

// Sizes the string from the file first, then fills it with one binary read. A missing path ends in
// file_size's exception, not in an empty string.
inline std::string readFile(const std::filesystem::path& path) {
    std::string bytes(std::filesystem::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The inserts leave `pk` out: as an INTEGER PRIMARY KEY it is SQLite's own rowid, so
// sqlite3_last_insert_rowid returns the key that the notes' id lists refer to.
inline const char* const kTables[] = {
    "CREATE TABLE db_info ('pk' INTEGER PRIMARY KEY, 'key' TEXT, 'value' TEXT)",
    "CREATE TABLE periods ('pk' INTEGER PRIMARY KEY, 'type' INTEGER, 'yyyymmdd' INTEGER, 'date' DOUBLE)",
    "CREATE TABLE symptoms ('pk' INTEGER PRIMARY KEY, 'name' TEXT, 'image_name' TEXT, 'hidden' INTEGER, "
    "'custom' INTEGER, 'value_map' TEXT)",
    "CREATE TABLE moods ('pk' INTEGER PRIMARY KEY, 'name' TEXT, 'image_name' TEXT, 'hidden' INTEGER, 'custom' INTEGER)",
    "CREATE TABLE pills ('pk' INTEGER PRIMARY KEY, 'name' TEXT, 'image_name' TEXT, 'hidden' INTEGER)",
    "CREATE TABLE ptnotes2 ('pk' INTEGER PRIMARY KEY, 'yyyymmdd' INTEGER DEFAULT 0, 'intimate' INTEGER DEFAULT 0, "
    "'remark' TEXT, 'weight' FLOAT DEFAULT 0, 'temp' FLOAT DEFAULT 0, 'symptoms' TEXT, 'moods' TEXT, 'cm' INTEGER "
    "DEFAULT 0, 'co_position' INTEGER DEFAULT 0, 'co_texture' INTEGER DEFAULT 0, 'co_opening' INTEGER DEFAULT 0, "
    "'pill' INTEGER DEFAULT 0, 'pills' TEXT, 'other_data' TEXT)",
    "CREATE TABLE fitbit_exercises ('pk' INTEGER PRIMARY KEY, 'act_id' TEXT, 'name' TEXT)",
};

// Element name -> text of the children of one element, and its list children's fields.
struct DocumentEntry {
    // A field given twice keeps its last text. A list field appears here too, under its own name,
    // beside its items in `lists`.
    std::unordered_map<std::string, std::string> fields;
    // For a note: the list fields, each a list of items (field -> text; a plain item's own text under "").
    std::unordered_map<std::string, std::vector<std::unordered_map<std::string, std::string>>> lists;
};

// Stops at the first character that is no digit, so "12.7" gives 12, and empty text gives 0.
// Absent fields rely on this to become 0.
inline long integerOf(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// Borrows the connection and keeps prepared statements on it, so it has to be destroyed before the
// connection is closed.
class RestoreFloor {
public:
    explicit RestoreFloor(sqlite3* db) : db_(db) {}
    ~RestoreFloor() {
        // sqlite3_close refuses with SQLITE_BUSY while a statement is still unfinalized.
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    }

    // Returns false if no reader could be made or the document is malformed, otherwise whether the
    // commit succeeded.
    bool run(const std::string& bytes) {
        // No network access for external entities, and no messages printed: a parse error shows
        // only in what xmlTextReaderRead returns.
        xmlTextReaderPtr reader = xmlReaderForMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (!reader) return false;
        exec("BEGIN");
        // The tables come before the first insert, since SQLite resolves table names when it
        // prepares a statement. They are created inside the transaction, so a rollback takes them
        // away too.
        for (const char* sql : kTables) exec(sql);
        bind("INSERT INTO db_info (key, value) values (?, ?)", {"version", "11"}, {});
        // Depth 1: section, 2: entry, 3: field, 4: list item, 5: item field.
        std::string section;
        DocumentEntry entry;
        std::string field, itemField;
        std::string text;
        int ret;
        // For a note holding symptoms > item > name "Cramps": depth 3 sets `field` to "symptoms",
        // depth 4 appends an empty item, and the end of depth 5 stores "Cramps" under "name" in
        // that item. The element names at depths 2 and 4 are not looked at.
        while ((ret = xmlTextReaderRead(reader)) == 1) {
            const int type = xmlTextReaderNodeType(reader);
            const int depth = xmlTextReaderDepth(reader);
            const char* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader));
            if (type == XML_READER_TYPE_ELEMENT) {
                if (depth == 1) section = name;
                else if (depth == 2) entry = DocumentEntry();
                else if (depth == 3) field = name, text.clear();
                else if (depth == 4) entry.lists[field].emplace_back(), itemField.clear(), text.clear();
                else if (depth == 5) itemField = name, text.clear();
                // The reader reports no end element for `<x/>`, so closing work has to happen
                // here. An empty list item was already appended above, and an empty item field is
                // simply left absent.
                if (xmlTextReaderIsEmptyElement(reader)) {
                    if (depth == 2) finishEntry(section, entry);
                    else if (depth == 3) entry.fields[field];
                }
            } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) {
                // Appended, because one element's text can arrive in several nodes, for instance
                // text followed by CDATA.
                text += reinterpret_cast<const char*>(xmlTextReaderConstValue(reader));
            } else if (type == XML_READER_TYPE_END_ELEMENT) {
                if (depth == 2) finishEntry(section, entry);
                else if (depth == 3) entry.fields[field] = text;
                else if (depth == 4 && !entry.lists[field].empty()) entry.lists[field].back()[""] = text;
                else if (depth == 5) entry.lists[field].back()[itemField] = text;
                // Keeps a child's text out of its parent: without this, an item would take its
                // last field's text as its own under "".
                if (depth >= 3) text.clear();
            }
        }
        xmlFreeTextReader(reader);
        // 0 is the regular end of the document and -1 a parse error, which may come after many
        // rows were inserted.
        if (ret != 0) {
            exec("ROLLBACK");
            return false;
        }
        return exec("COMMIT");
    }

private:
    bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    // Keyed by the SQL text, so each distinct insert is compiled once and reused for later rows.
    sqlite3_stmt* statement(const char* sql) {
        auto it = statements_.find(sql);
        if (it != statements_.end()) return it->second;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
        statements_[sql] = stmt;
        return stmt;
    }

    // Texts then doubles, in the order of the statement's parameters given by `order` ('t'/'d').
    void bind(const char* sql, std::vector<std::string> texts, std::vector<double> numbers, const char* order = nullptr) {
        sqlite3_stmt* stmt = statement(sql);
        std::size_t t = 0, d = 0;
        // With no `order` the parameters are all texts. Otherwise letters draw from the two lists
        // separately: "titti" takes texts 0, 1, 2 for parameters 1, 3, 4 and numbers 0, 1 for
        // parameters 2, 5.
        const std::string pattern = order ? order : std::string(texts.size(), 't');
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i] == 't') {
                sqlite3_bind_text(stmt, static_cast<int>(i + 1), texts[t].data(), static_cast<int>(texts[t].size()),
                                  SQLITE_TRANSIENT);
                ++t;
            } else if (pattern[i] == 'i') {
                // Integers travel in the list of doubles, which is exact up to 2^53, and are
                // turned back here so that SQLite receives an integer.
                sqlite3_bind_int64(stmt, static_cast<int>(i + 1), static_cast<sqlite3_int64>(numbers[d++]));
            } else {
                sqlite3_bind_double(stmt, static_cast<int>(i + 1), numbers[d++]);
            }
        }
        sqlite3_step(stmt);
        // A stepped statement has to be reset before the next call may bind to it again.
        sqlite3_reset(stmt);
    }

    // An absent field reads as empty text, the same as an empty one.
    static std::string get(const DocumentEntry& e, const char* name) {
        auto it = e.fields.find(name);
        return it == e.fields.end() ? std::string() : it->second;
    }
    static std::string get(const std::unordered_map<std::string, std::string>& item, const char* name) {
        auto it = item.find(name);
        return it == item.end() ? std::string() : it->second;
    }

    // Entries of a section not named here are dropped without an error.
    void finishEntry(const std::string& section, const DocumentEntry& e) {
        if (section == "db_infos") {
            bind("INSERT INTO db_info (key, value) values (?, ?)", {get(e, "key"), get(e, "value")}, {});
        } else if (section == "periods") {
            bind("INSERT INTO periods (yyyymmdd, type, date) values (?,?,?)", {},
                 {double(integerOf(get(e, "yyyymmdd"))), double(integerOf(get(e, "type"))), 0.0}, "iid");
        } else if (section == "symptoms") {
            // Flags are reduced to 0 or 1, so a `hidden` of "5" is stored as 1.
            bind("INSERT INTO symptoms (name, hidden, value_map, image_name, custom) values (?, ?, ?, ?, ?)",
                 {get(e, "name"), get(e, "value_map"), get(e, "image_name")},
                 {double(integerOf(get(e, "hidden")) != 0), double(integerOf(get(e, "custom")) != 0)}, "titti");
            // Read directly after the insert, before another one changes it. If a name repeats,
            // notes get the id of the latest row.
            symptoms_[get(e, "name")] = sqlite3_last_insert_rowid(db_);
        } else if (section == "moods") {
            bind("INSERT INTO moods (name, hidden, image_name, custom) values (?, ?, ?, ?)",
                 {get(e, "name"), get(e, "image_name")},
                 {double(integerOf(get(e, "hidden")) != 0), double(integerOf(get(e, "custom")) != 0)}, "titi");
            moods_[get(e, "name")] = sqlite3_last_insert_rowid(db_);
        } else if (section == "pills") {
            bind("INSERT INTO pills (name, image_name, hidden) values (?, ?, ?)", {get(e, "name"), get(e, "image_name")},
                 {double(integerOf(get(e, "hidden")) != 0)}, "tti");
            pills_[get(e, "name")] = sqlite3_last_insert_rowid(db_);
        } else if (section == "fitbit_exercises") {
            bind("INSERT INTO fitbit_exercises (name,act_id) values (?,?)", {get(e, "name"), get(e, "act_id")}, {});
        } else if (section == "notes") {
            note(e);
        }
    }

    void note(const DocumentEntry& e) {
        // Builds the comma-separated id text. With `values`, items are looked up by their "name"
        // field and written as id:value, such as "3:2,7:1"; without, by their own text, such as
        // "4,9". An absent list gives empty text.
        auto idList = [&](const char* list, const std::unordered_map<std::string, std::int64_t>& map, bool values) {
            std::string out;
            auto it = e.lists.find(list);
            if (it == e.lists.end()) return out;
            for (const auto& item : it->second) {
                if (!out.empty()) out += ',';
                auto found = map.find(values ? get(item, "name") : get(item, ""));
                out += std::to_string(found == map.end() ? 0 : found->second);
                if (values) out += ":" + std::to_string(integerOf(get(item, "value")));
            }
            return out;
        };
        // JSON put together by hand. These keys are written even when the note lacks them, with 0
        // as their value.
        std::string other = "{";
        for (const char* key : {"ttc_opk", "ttc_fm", "ttc_ferning", "ttc_ovw", "ttc_artiinsem", "ttc_intrainsem",
                                "ttc_vitro", "pregnancy_test", "temp_hhmmss", "temp_disregarded", "intimate_protected",
                                "intimate_orgasm", "intimate_position"}) {
            if (other.size() > 1) other += ',';
            other += '"';
            other += key;
            other += "\":" + std::to_string(integerOf(get(e, key)));
        }
        // Absent lists are left out entirely. The leading comma needs no test, because the fixed
        // keys above already stand before it.
        for (const char* list : {"exercise_infos", "sleep_infos", "step_infos", "water_infos", "nutrition_infos"}) {
            auto it = e.lists.find(list);
            if (it == e.lists.end()) continue;
            other += ",\"" + std::string(list) + "\":[";
            bool first = true;
            for (const auto& item : it->second) {
                if (!first) other += ',';
                first = false;
                other += '{';
                bool firstField = true;
                for (const auto& [name, value] : item) {
                    // The "" key is the item's own text, which the reading loop stores even for
                    // items that have fields.
                    if (name.empty()) continue;
                    if (!firstField) other += ',';
                    firstField = false;
                    // std::to_string writes six decimals, so "7.5" becomes 7.500000, and text with
                    // no leading number becomes 0.000000.
                    other += '"' + name + "\":" + std::to_string(std::strtod(value.c_str(), nullptr));
                }
                other += '}';
            }
            other += ']';
        }
        other += '}';
        bind("INSERT INTO ptnotes2 (yyyymmdd, intimate, remark, weight, temp, symptoms, moods, cm, co_position, "
             "co_texture, co_opening, pill, pills, other_data) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {get(e, "remark"), idList("symptoms", symptoms_, true), idList("moods", moods_, false),
              idList("pills", pills_, false), other},
             {double(integerOf(get(e, "yyyymmdd"))), double(integerOf(get(e, "intimate")) != 0),
              double(std::strtof(get(e, "weight").c_str(), nullptr)), double(std::strtof(get(e, "temp").c_str(), nullptr)),
              double(integerOf(get(e, "cm"))), double(integerOf(get(e, "co_position"))),
              double(integerOf(get(e, "co_texture"))), double(integerOf(get(e, "co_opening"))),
              double(integerOf(get(e, "pill")))},
             "iitddtttiiiiitt");
    }

    sqlite3* db_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    // Name to row id, filled as the entries are inserted and read by `note`.
    std::unordered_map<std::string, std::int64_t> symptoms_, moods_, pills_;
};

// The floor on the document at `path`: read, parsed, rows into a new file at `out`.
inline bool floorRestore(const std::filesystem::path& path, const std::filesystem::path& out) {
    // An earlier output would already hold the tables, and creating them again would fail.
    // Removing a file that isn't there is no error.
    std::filesystem::remove(out);
    const std::string bytes = readFile(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(out.c_str(), &db) != SQLITE_OK) return false;
    // The temporary ends with this statement, which finalizes its statements before the close
    // below.
    bool ok = RestoreFloor(db).run(bytes);
    sqlite3_close(db);
    return ok;
}

} // namespace bench
