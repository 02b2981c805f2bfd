// The oldest notes file: keyed archives of Note objects, decoded with their symptom codes
// converted. The fixtures are written by tests/support/fixtures/make_note_archives.py.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include "model/KeyedArchive.h"
#include "model/Note.h"
#include "tests/model/ArchiveBuilder.h"
#include "tests/support/TestEnvironment.h"

namespace {

using testsupport::archiveWithObjects;
using Symptoms = std::map<std::string, std::int64_t>;

// Finds a fixture from the place of this source file. If no folder upward holds a relative source
// path, the path stays relative, and the tests that open the fixture fail.
std::filesystem::path fixture(const char* name) {
    // __FILE__ may be relative to the folder the compiler ran in (a compiler cache can make it
    // so), which need not be the folder the test runs in: look for it from here upward.
    std::filesystem::path source = __FILE__;
    // An absolute path skips the loop. Otherwise a match makes `source` absolute, which ends it.
    // The root folder is its own parent, so without the break a path that is never found would
    // loop forever.
    for (std::filesystem::path at = std::filesystem::current_path(); source.is_relative(); at = at.parent_path()) {
        if (std::filesystem::exists(at / source)) source = at / source;
        else if (at == at.parent_path()) break;
    }
    // Going up twice drops the file name and then "model", which leads from tests/model to
    // tests/support/fixtures.
    return source.parent_path().parent_path() / "support" / "fixtures" / name;
}

// Binary mode and the iterators keep the bytes as they are, NULs included. A file that cannot be
// opened gives an empty string.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text with its first `from` replaced by `to`.
std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. Without
    // this check, a text that was never changed would go on to be tested as if it were broken.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The new node belongs to the caller until it is appended to an object table, which then owns it.
plist_t classDict(const char* name) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "$classname", plist_new_string(name));
    return dict;
}

class NoteArchiveTest : public testsupport::AppTest {};

// Shared by the binary and the XML fixture, so both must decode to the same seven notes. It
// returns nothing so that ASSERT can stop it before it indexes into a list that is too short.
void expectFixtureNotes(const std::optional<std::vector<Note>>& notes) {
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->size(), 7u); // the stray text is no note

    const Note& coded = (*notes)[0];
    EXPECT_EQ(coded.type(), 5);
    // The text is read as four pairs, 01 03 02 00, in the order Spotting, Cramps, Headaches and
    // Flow Notes.
    EXPECT_EQ(coded.symptoms(), (Symptoms{{"Spotting", 1}, {"Cramps", 2}, {"Headaches", 1}, {"Flow Notes", 0}}));
    EXPECT_EQ(coded.notes(), "checked:01030200");
    EXPECT_TRUE(coded.isSpotting());
    EXPECT_EQ(coded.date(), testsupport::LocalDate(2012, 3, 1));

    const Note& checked = (*notes)[1];
    EXPECT_EQ(checked.type(), 5);
    // A text already marked "checked:" is not converted again: its pairs 00 02 03 01 would give
    // Headaches 2, but the stored -1 stays.
    EXPECT_EQ(checked.symptoms(), (Symptoms{{"Cramps", 1}, {"Headaches", -1}}));
    EXPECT_EQ(checked.notes(), "checked:00020301");

    EXPECT_EQ((*notes)[2].type(), 5);
    EXPECT_FALSE((*notes)[2].symptoms());

    const Note& start = (*notes)[3];
    EXPECT_EQ(start.type(), 1);
    EXPECT_EQ(start.notes(), "Period started");
    EXPECT_EQ(start.symptoms(), (Symptoms{{"Cramps", 2}}));
    EXPECT_EQ(start.date(), coded.date()); // one shared date object

    const Note& unchecked = (*notes)[4];
    // The pairs 00 00 00 03 give -1 for Cramps and Headaches, but 0 for Spotting, and 3 - 1 = 2
    // for Flow Notes.
    EXPECT_EQ(unchecked.symptoms(), (Symptoms{{"Spotting", 0}, {"Cramps", -1}, {"Headaches", -1}, {"Flow Notes", 2}}));
    EXPECT_EQ(unchecked.notes(), "checked:00000003");

    // Too short to hold the codes: the symptoms stay as read (none), the text as it was.
    const Note& shortText = (*notes)[5];
    EXPECT_EQ(shortText.type(), 5);
    EXPECT_FALSE(shortText.symptoms());
    EXPECT_EQ(shortText.notes(), "123");
    EXPECT_FALSE(shortText.date());

    EXPECT_EQ((*notes)[6].notes(), "boxed");
    EXPECT_EQ((*notes)[6].type(), 2);
}

} // namespace

TEST_F(NoteArchiveTest, BinaryFixtureConverts) {
    expectFixtureNotes(Note::notesFromArchiveFile(fixture("notes_archive.bplist")));
}

TEST_F(NoteArchiveTest, XmlFixtureConverts) {
    expectFixtureNotes(Note::notesFromArchiveFile(fixture("notes_archive.xml")));
}

TEST_F(NoteArchiveTest, CodedTextGroups) {
    struct Case {
        const char* text;
        std::optional<Symptoms> symptoms;
    };
    // Cramps and Headaches are their pair less one, so 00 gives -1. Spotting is 1 for any pair
    // here other than 00, so both 01 and 02 give 1. Flow Notes is the pair less one but not below
    // 0: 04 gives 3, while 01 and 00 both give 0. Seven digits are one too few, and the result is
    // then no symptoms at all rather than part of them.
    const Case cases[] = {
        {"01030200", Symptoms{{"Spotting", 1}, {"Cramps", 2}, {"Headaches", 1}, {"Flow Notes", 0}}},
        {"00010104", Symptoms{{"Spotting", 0}, {"Cramps", 0}, {"Headaches", 0}, {"Flow Notes", 3}}},
        {"02000001", Symptoms{{"Spotting", 1}, {"Cramps", -1}, {"Headaches", -1}, {"Flow Notes", 0}}},
        {"0000000", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Note::symptomsFromCodedText(c.text), c.symptoms) << c.text;
}

// Conversion happens on reading, not on writing: the first note goes in as type 4 with bare codes
// and comes back as type 5 with the "checked:" mark. The second has no coded text, so its symptoms
// come back as they were set.
TEST_F(NoteArchiveTest, WrittenNotesReadBackConverted) {
    Note first;
    first.setType(4);
    first.setNotes("01030200");
    first.setDate(foundation::Date(1330578000));
    Note second;
    second.setType(1);
    second.setSymptoms(Symptoms{{"Cramps", 2}});
    second.setIsSpotting(true);
    std::optional<std::vector<Note>> notes = Note::notesFromArchiveData(Note::archivedDataWithNotes({first, second}));
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->size(), 2u);
    EXPECT_EQ((*notes)[0].type(), 5);
    EXPECT_EQ((*notes)[0].notes(), "checked:01030200");
    EXPECT_EQ((*notes)[0].date(), foundation::Date(1330578000));
    EXPECT_EQ((*notes)[1].symptoms(), (Symptoms{{"Cramps", 2}}));
    EXPECT_TRUE((*notes)[1].isSpotting());
    // A text that was never set comes back absent, not empty.
    EXPECT_FALSE((*notes)[1].notes());
    EXPECT_NE((*notes)[1].description().find("Cramps = 2"), std::string::npos);
}

// Each archive here has a single flaw, and the answer is an empty optional, which callers can tell
// apart from an archive that holds an empty list.
TEST_F(NoteArchiveTest, BrokenArchivesGiveNoNotes) {
    EXPECT_FALSE(Note::notesFromArchiveData(""));
    EXPECT_FALSE(Note::notesFromArchiveData("not a property list"));
    EXPECT_FALSE(Note::notesFromArchiveFile(fixture("no such file")));

    // Another archiver's format.
    {
        plist_t objects = plist_new_array();
        plist_array_append_item(objects, plist_new_string("$null"));
        // The table is well formed; only the archiver's name differs.
        EXPECT_FALSE(Note::notesFromArchiveData(archiveWithObjects(objects, 0, "OtherArchiver")));
    }
    // A root reference past the end of the object table.
    {
        plist_t objects = plist_new_array();
        plist_array_append_item(objects, plist_new_string("$null"));
        // The table has one entry, so index 7 points at nothing.
        EXPECT_FALSE(Note::notesFromArchiveData(archiveWithObjects(objects, 7)));
    }
    // An array that holds itself.
    {
        plist_t objects = plist_new_array();
        plist_array_append_item(objects, plist_new_string("$null"));
        plist_t array = plist_new_dict();
        plist_dict_set_item(array, "$class", plist_new_uid(2));
        plist_t items = plist_new_array();
        // The table is $null at 0, this array at 1 and its class at 2, so the item 1 is the array
        // itself. Following it without a check would never end.
        plist_array_append_item(items, plist_new_uid(1));
        plist_dict_set_item(array, "NS.objects", items);
        plist_array_append_item(objects, array);
        plist_array_append_item(objects, classDict("NSMutableArray"));
        EXPECT_FALSE(Note::notesFromArchiveData(archiveWithObjects(objects, 1)));
    }
    // A root that is no list.
    {
        plist_t objects = plist_new_array();
        plist_array_append_item(objects, plist_new_string("$null"));
        // The reference is good and the object decodes as text, but notes can only come from a
        // list.
        plist_array_append_item(objects, plist_new_string("just text"));
        EXPECT_FALSE(Note::notesFromArchiveData(archiveWithObjects(objects, 1)));
    }
}

TEST_F(NoteArchiveTest, SharedReferencesDecodeWithinBounds) {
    // Each level holds the next one eight times: 8^12 paths if references were followed
    // blindly, or deeper than any archive of notes nests.
    for (int levels : {12, 80}) {
        // The two sizes press on different limits: 12 levels are shallow but fan out to billions
        // of paths, while 80 levels are also very deep.
        plist_t objects = plist_new_array();
        plist_array_append_item(objects, plist_new_string("$null"));
        plist_array_append_item(objects, classDict("NSArray"));
        for (int i = 0; i < levels; ++i) {
            plist_t array = plist_new_dict();
            plist_dict_set_item(array, "$class", plist_new_uid(1));
            plist_t items = plist_new_array();
            // $null and the class take the places 0 and 1, so level i stands at i + 2 and the next
            // one at i + 3. The last level stays empty, as its reference would point past the
            // table.
            for (int n = 0; n < 8 && i + 1 < levels; ++n) {
                plist_array_append_item(items, plist_new_uid(static_cast<std::uint64_t>(i + 3)));
            }
            plist_dict_set_item(array, "NS.objects", items);
            plist_array_append_item(objects, array);
        }
        EXPECT_FALSE(keyed_archive::decodeRootObject(archiveWithObjects(objects, 2))) << levels;
    }
}

// libplist hands texts out as C strings, which end at the first NUL, so "note\0Key" could pass for
// "note". Such archives are refused whole instead of being read with shortened texts or keys.
TEST_F(NoteArchiveTest, TextsHoldingNulAreRefused) {
    using namespace std::string_literals;
    const std::string xml = fileText(fixture("notes_archive.xml"));
    // Both starting archives are shown to decode before they are altered, so a refusal below comes
    // from the NUL put in.
    ASSERT_TRUE(Note::notesFromArchiveData(xml));
    Note note;
    note.setType(1);
    // The X holds the place of the NUL. Swapping one byte for another keeps the length, so the
    // lengths and offsets inside the binary archive still fit.
    note.setNotes("PeriodXstarted");
    const std::string binary = Note::archivedDataWithNotes({note});
    ASSERT_TRUE(Note::notesFromArchiveData(binary));

    struct Case {
        const char* what;
        std::string data;
    };
    // The s suffix matters: it makes a std::string of the full length, where a plain literal would
    // be cut at its NUL on conversion.
    const Case cases[] = {
        {"XML archiver text", "<dict><key>$archiver</key><string>\0</string></dict>"s},
        {"XML note text", replacedOnce(xml, "<string>Period started</string>", "<string>Period\0started</string>"s)},
        {"XML field key", replacedOnce(xml, "<key>noteKey</key>", "<key>note\0Key</key>"s)},
        {"XML key in CDATA", replacedOnce(xml, "<key>noteKey</key>", "<key>note<![CDATA[\0]]>Key</key>"s)},
        {"binary ASCII text", replacedOnce(binary, "PeriodXstarted", "Period\0started"s)},
        {"binary UTF-16 text", fileText(fixture("notes_nul_text.bplist"))},
        {"binary UTF-16 key", fileText(fixture("notes_nul_key.bplist"))},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(keyed_archive::decodeRootObject(c.data)) << c.what;
        EXPECT_FALSE(Note::notesFromArchiveData(c.data)) << c.what;
    }
    // Proves that the NUL is really in the test data: the text has 51 bytes, and cut at the NUL it
    // would have 34.
    EXPECT_EQ(std::string("<dict><key>$archiver</key><string>\0</string></dict>"s).size(), 51u);
}

TEST_F(NoteArchiveTest, SharedTextIsBoundedInBytes) {
    // One text referenced from every item of the root list: each reference decodes it again.
    auto sharedTextArchive = [](std::size_t textBytes, std::size_t references) {
        // The table is $null at 0, the class at 1, the text at 2 and the list at 3, so each item
        // names the same entry 2.
        plist_t objects = plist_new_array();
        plist_array_append_item(objects, plist_new_string("$null"));
        plist_array_append_item(objects, classDict("NSArray"));
        plist_array_append_item(objects, plist_new_string(std::string(textBytes, 'a').c_str()));
        plist_t array = plist_new_dict();
        plist_dict_set_item(array, "$class", plist_new_uid(1));
        plist_t items = plist_new_array();
        for (std::size_t i = 0; i < references; ++i) plist_array_append_item(items, plist_new_uid(2));
        plist_dict_set_item(array, "NS.objects", items);
        plist_array_append_item(objects, array);
        return archiveWithObjects(objects, 3);
    };
    // 1 MB named 400,000 times: 400 GB if every reference were kept.
    const std::string amplifying = sharedTextArchive(1 << 20, 400'000);
    // The archive itself stays under 3 MB, so a limit on the size of the input would not catch it;
    // the decoded bytes have to be counted.
    EXPECT_LT(amplifying.size(), 3u << 20);
    EXPECT_FALSE(keyed_archive::decodeRootObject(amplifying));

    // Sharing within reason still decodes.
    std::optional<ArchivedValue> root = keyed_archive::decodeRootObject(sharedTextArchive(1000, 10'000));
    ASSERT_TRUE(root);
    ASSERT_EQ(root->values.size(), 10'000u);
    EXPECT_EQ(root->values.back().text.size(), 1000u);
}

TEST_F(NoteArchiveTest, DatesBeyondTheCalendarCountAsNone) {
    // Builds a list of one note whose date is the given number of seconds. The references follow
    // the order of appending: classes at 1 to 3, the date at 4, the note at 5 and the list at 6.
    // Moving an append means renumbering them.
    auto noteWithTime = [](double seconds) {
        plist_t objects = plist_new_array();
        plist_array_append_item(objects, plist_new_string("$null"));
        plist_array_append_item(objects, classDict("NSArray"));
        plist_array_append_item(objects, classDict("Note"));
        plist_array_append_item(objects, classDict("NSDate"));
        plist_t date = plist_new_dict();
        plist_dict_set_item(date, "$class", plist_new_uid(3));
        plist_dict_set_item(date, "NS.time", plist_new_real(seconds));
        plist_array_append_item(objects, date);
        plist_t note = plist_new_dict();
        plist_dict_set_item(note, "$class", plist_new_uid(2));
        plist_dict_set_item(note, "dateKey", plist_new_uid(4));
        plist_dict_set_item(note, "typeKey", plist_new_uint(1));
        plist_array_append_item(objects, note);
        plist_t array = plist_new_dict();
        plist_dict_set_item(array, "$class", plist_new_uid(1));
        plist_t items = plist_new_array();
        plist_array_append_item(items, plist_new_uid(5));
        plist_dict_set_item(array, "NS.objects", items);
        plist_array_append_item(objects, array);
        return Note::notesFromArchiveData(archiveWithObjects(objects, 6));
    };
    // 3e11 is the subtle one: it is finite and fits a 64-bit integer, but counted from 2001 it
    // falls around the year 11500.
    for (double seconds : {1e300, -1e300, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(), 3e11}) {
        std::optional<std::vector<Note>> notes = noteWithTime(seconds);
        ASSERT_TRUE(notes) << seconds;
        ASSERT_EQ(notes->size(), 1u) << seconds;
        // Only the date is lost; the note and its type are kept, and one bad date does not cost
        // the whole list.
        EXPECT_FALSE(notes->front().date()) << seconds;
        EXPECT_EQ(notes->front().type(), 1) << seconds;
        // Describing a note has to cope with the missing date too.
        EXPECT_NE(notes->front().description().find("date - (null)"), std::string::npos) << seconds;
    }
    // The counterpart with a good value: 0 seconds is the start of 2001 in UTC, the point NSDate
    // counts from. It shows that the dates above were dropped for their values and not for the way
    // the archive is built.
    std::optional<std::vector<Note>> reference = noteWithTime(0);
    ASSERT_TRUE(reference && reference->size() == 1u);
    EXPECT_EQ(reference->front().date(), testsupport::UTCDate(2001, 1, 1));
}
