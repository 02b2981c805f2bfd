// A backup message kept as a file gives back its database, read from the file a piece at a time:
// every shape of message the program (or an earlier version) wrote yields the exact bytes,
// anything else is refused, and an unpack cut short leaves nothing once the program starts again.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/EmailBackup.h"
#include "platform/encoding/Base64.h"
#include "platform/foundation/Folders.h"
#include "platform/mail/MessageWriter.h"
#include "tests/model/StoreFixture.h"
#include "tests/support/MailEncodings.h"

namespace {
namespace fs = std::filesystem;

constexpr const char* kSavedName = "menolia_03-03-2019.backup";

// Bytes a database might hold: its header, then every byte value, CR LF pairs and NULs, of a
// length that is no multiple of three.
std::string databaseLike(std::size_t size) {
    std::string bytes("SQLite format 3\0", 16);
    for (std::size_t i = 0; bytes.size() < size; ++i) bytes += i % 97 == 0 ? '\r' : i % 89 == 0 ? '\n' : static_cast<char>(i * 31 % 256);
    bytes.resize(size);
    return bytes;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class SavedBackupMessageTest : public storetest::StoreTest {
protected:
    static std::string messageWith(std::vector<mail::Attachment> attachments) {
        mail::Message m;
        m.to = {"me@example.org"};
        m.subject = "Menolia Backup (03-03-2019)";
        m.body = MNEmailBackup::body();
        m.attachments = std::move(attachments);
        return mail::renderMessage(m, foundation::Date(1551607200));
    }

    fs::path saved(const std::string& text, const std::string& name = "saved.eml") {
        const fs::path file = scratch_.path() / name;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return file;
    }

    // Unpacks the database the message file carries into `out`; false when it is refused.
    static bool unpackInto(const fs::path& file, const fs::path& out) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const bool done = MNEmailBackup::databaseInSavedMessage(file, fd);
        ::close(fd);
        return done;
    }
    // The database the message file carries, as unpacked; none when it is refused.
    std::optional<std::string> unpacked(const fs::path& file) {
        const fs::path out = scratch_.path() / "unpacked";
        if (!unpackInto(file, out)) return std::nullopt;
        return foundation::readFile(out);
    }

    // A message file and whether it gives back the database.
    struct Case {
        const char* what;
        std::string text;
        bool restores;
    };
    // Each case's file gives back exactly `database`, or nothing.
    void expectEach(const std::vector<Case>& cases, const std::string& database) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const auto got = unpacked(saved(c.text));
            EXPECT_EQ(got.has_value(), c.restores);
            if (got) {
                EXPECT_TRUE(*got == database) << "unpacked " << got->size() << " bytes of " << database.size();
            }
        }
    }

    testsupport::TempFolder scratch_;
    std::deque<std::string> names_; // the names of cases made in a loop
};

TEST_F(SavedBackupMessageTest, EveryShapeOfMessageGivesBackTheExactDatabaseOrIsRefused) {
    const std::string database = databaseLike(100003);
    const mail::Attachment ours{database, MNEmailBackup::AttachmentMIMEType, kSavedName};
    const std::string written = messageWith({ours});
    const std::string boundaryLine = written.substr(written.rfind("\r\n--", written.size() - 3));

    // The attachment's base64 on a single line.
    const std::string head = "Content-Transfer-Encoding: base64\r\n\r\n";
    const std::size_t dataAt = written.rfind(head) + head.size();
    const std::size_t dataEnd = written.find("\r\n--", dataAt);
    const std::string oneLine =
        written.substr(0, dataAt) + replaceAll(written.substr(dataAt, dataEnd - dataAt), "\r\n", "") + written.substr(dataEnd);

    std::string notBase64 = written;
    notBase64.insert(dataAt + 100, "*!*");
    std::string eightBit = written;
    eightBit.replace(written.rfind(head), head.size(), "Content-Transfer-Encoding: 8bit\r\n\r\n");

    const std::vector<Case> cases{
        {"as the program writes it", written, true},
        {"LF line ends", replaceAll(written, "\r\n", "\n"), true},
        {"folded headers",
         replaceAll(replaceAll(written, "attachment; filename=", "attachment;\r\n\tfilename="), "mixed; boundary=",
                    "mixed;\r\n boundary="),
         true},
        {"a quoted name with quotes inside",
         messageWith({{database, MNEmailBackup::AttachmentMIMEType, "my \"menolia\".backup"}}), true},
        {"unquoted names",
         replaceAll(written, std::string("\"") + kSavedName + "\"", kSavedName), true},
        {"plain bytes, as earlier versions attached them",
         messageWith({{database, "application/octet-stream", kSavedName}}), true},
        {"the base64 on one line", oneLine, true},
        {"a preamble before the first part",
         replaceAll(written, "\"\r\n\r\n--", "\"\r\n\r\nThis is a message in MIME format.\r\n\r\n--"), true},
        {"an attachment of another type", messageWith({{database, "text/plain", kSavedName}}), false},
        {"an attachment of another name", messageWith({{database, MNEmailBackup::AttachmentMIMEType, "notes.txt"}}),
         false},
        {"no attachment", messageWith({}), false},
        {"two attachments", messageWith({ours, ours}), false},
        {"cut short in the attachment", written.substr(0, dataAt + (dataEnd - dataAt) / 2), false},
        {"cut short before its closing line", written.substr(0, written.size() - boundaryLine.size() + 2), false},
        {"bytes outside base64", notBase64, false},
        {"an attachment not in base64", eightBit, false},
        {"an empty attachment", messageWith({{"", MNEmailBackup::AttachmentMIMEType, kSavedName}}), false},
        {"a database file, no message", database, false},
        {"an empty file", "", false},
    };
    expectEach(cases, database);
}

// Saved mails in the shapes mail programs write carry the backup among other parts: it is found
// wherever it sits, and a mail that holds none, or two, gives nothing.
TEST_F(SavedBackupMessageTest, TheBackupIsFoundAmongThePartsMailProgramsWrite) {
    const std::string database = databaseLike(70001);
    const std::string base64 = encoding::base64Encode(database, 76);
    const auto part = [](const std::string& headers, const std::string& body) { return headers + "\r\n\r\n" + body + "\r\n"; };
    const auto multipart = [](const std::string& type, const std::string& boundary, const std::vector<std::string>& parts) {
        std::string out = "Content-Type: multipart/" + type + "; boundary=\"" + boundary + "\"\r\n\r\n";
        for (const auto& p : parts) out += "--" + boundary + "\r\n" + p;
        return out + "--" + boundary + "--\r\n";
    };
    const auto message = [](const std::string& body) {
        return "From: me@example.org\r\nTo: me@example.org\r\nSubject: Menolia Backup (03-03-2019)\r\nMIME-Version: 1.0\r\n" + body;
    };
    const std::string text = part("Content-Type: text/plain; charset=UTF-8", "Attached is your backup.");
    const std::string html = part("Content-Type: text/html; charset=UTF-8", "<p>Attached is your backup.</p>");
    const std::string backup = part("Content-Type: application/x-menolia-backup; name=\"menolia_03-03-2019.backup\"\r\n"
                                    "Content-Disposition: attachment; filename=\"menolia_03-03-2019.backup\"\r\n"
                                    "Content-Transfer-Encoding: base64",
                                    base64);
    const std::string signature = part("Content-Type: application/pgp-signature; name=\"signature.asc\"",
                                       "-----BEGIN PGP SIGNATURE-----\r\n\r\niQEz\r\n-----END PGP SIGNATURE-----");
    const std::string logo = part("Content-Type: image/png; name=\"logo.png\"\r\nContent-Transfer-Encoding: base64", "iVBORw0KGgo=");
    // The body of a multipart, without its own header line: what a forwarded message nests.
    const auto alternative = multipart("alternative", "alt-1", {text, html});
    const auto mixed = multipart("mixed", "mix-1", {text, backup});
    const std::vector<Case> cases{
        {"text and HTML, then the attachment", message(multipart("mixed", "outer", {alternative, backup})), true},
        {"a signature part after the attachment", message(multipart("mixed", "outer", {text, backup, signature})), true},
        {"signed", message(multipart("signed; protocol=\"application/pgp-signature\"", "sig", {mixed, signature})), true},
        {"a forwarded message",
         message(multipart("mixed", "outer", {text, part("Content-Type: message/rfc822", message(mixed).substr(0, message(mixed).size() - 2))})),
         true},
        {"a nested multipart/mixed", message(multipart("mixed", "outer", {mixed, part("Content-Type: text/plain", "-- \r\nSent from my desk")})),
         true},
        {"a picture beside it", message(multipart("related", "rel", {multipart("mixed", "outer", {alternative, logo, backup})})), true},
        {"text and HTML only", message(alternative), false},
        {"a picture only", message(multipart("mixed", "outer", {text, logo})), false},
        {"two backups, one forwarded",
         message(multipart("mixed", "outer", {backup, part("Content-Type: message/rfc822", message(mixed).substr(0, message(mixed).size() - 2))})),
         false},
        {"a nested part never closed",
         message(multipart("mixed", "outer", {"Content-Type: multipart/mixed; boundary=\"inner\"\r\n\r\n--inner\r\n" + backup})),
         false},
    };
    expectEach(cases, database);
}

using testsupport::quotedPrintableOf;

// A mail program's saved message of one text part and one attachment part with `partHeaders`
// (lines joined by "\n") and `body`, its lines ended by `lineEnd`.
std::string savedMailWith(const std::string& partHeaders, const std::string& body, const std::string& lineEnd,
                          const std::string& date = "Sun, 03 Mar 2019 10:30:00 +0100") {
    return "From: me@example.org" + lineEnd + "Date: " + date + lineEnd + "Subject: Menolia Backup (03-03-2019)" +
           lineEnd + "MIME-Version: 1.0" + lineEnd + "Content-Type: multipart/mixed; boundary=\"part-1\"" + lineEnd +
           lineEnd + "--part-1" + lineEnd + "Content-Type: text/plain; charset=UTF-8" + lineEnd + lineEnd +
           "Attached is your backup." + lineEnd + "--part-1" + lineEnd + replaceAll(partHeaders, "\n", lineEnd) +
           lineEnd + lineEnd + body + lineEnd + "--part-1--" + lineEnd;
}

// Mail programs type and name a saved attachment in ways of their own, and encode it as they
// please: the backup is taken by its name, however written, in any type but text, in every
// transfer encoding and either line end, and gives back the exact bytes; a text part, or a part
// not named as a backup, is none.
TEST_F(SavedBackupMessageTest, AnAttachmentAMailProgramRelabelledOrReencodedStillGivesBackTheDatabase) {
    const std::string database = databaseLike(50021);
    const std::string base64 = encoding::base64Encode(database, 76);
    const std::string named = "Content-Disposition: attachment; filename=\"menolia_03-03-2019.backup\"";
    struct Variant {
        const char* what;
        std::string headers; // the part's, without its transfer encoding
        bool restores;
    };
    const Variant variants[] = {
        {"typed as this desktop types the file", "Content-Type: application/vnd.sqlite3\n" + named, true},
        {"typed as SQLite's older type", "Content-Type: application/x-sqlite3; name=\"menolia_03-03-2019.backup\"", true},
        {"typed as a database, without a name", "Content-Type: application/vnd.sqlite3", false},
        {"typed by a program that knows no better", "Content-Type: binary/octet-stream\n" + named, true},
        {"named by RFC 2231 only",
         "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename*=UTF-8''menolia%5F03-03-2019.backup",
         true},
        {"named by RFC 2231 with a language",
         "Content-Type: application/octet-stream\nContent-Disposition: attachment;\n filename*=us-ascii'en-us'menolia_03-03-2019%2Ebackup",
         true},
        {"named in RFC 2231 sections, the first encoded",
         "Content-Type: application/octet-stream\nContent-Disposition: attachment;\n filename*0*=UTF-8''menolia%5F03-03;\n "
         "filename*1=\"-2019.backup\"",
         true},
        {"named in RFC 2231 sections, quoted",
         "Content-Type: application/octet-stream; name*0=\"menolia_03\"; name*1=\"-03-2019.backup\"", true},
        {"named in an encoded word",
         "Content-Type: application/octet-stream; name=\"=?UTF-8?Q?menolia=5F03-03-2019.backup?=\"", true},
        {"named in capitals", "Content-Type: application/octet-stream; name=\"MENOLIA_03-03-2019.BACKUP\"", true},
        {"typed as text", "Content-Type: text/plain\n" + named, false},
        {"neither named nor typed as a backup", "Content-Type: application/octet-stream; name=\"notes.bin\"", false},
        {"named by RFC 2231 as something else",
         "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename*=UTF-8''notes%2Ebackup%2Etxt",
         false},
    };
    struct Encoding {
        const char* what;
        std::function<std::string(const std::string& lineEnd)> body;
    };
    const Encoding encodings[] = {
        {"base64", [&](const std::string& lineEnd) { return replaceAll(base64, "\r\n", lineEnd); }},
        {"quoted-printable", [&](const std::string& lineEnd) { return quotedPrintableOf(database, lineEnd); }},
        // The bytes themselves, line breaks and all, whatever the message's own lines end in.
        {"8bit", [&](const std::string&) { return database; }},
        {"binary", [&](const std::string&) { return database; }},
    };
    std::vector<Case> cases;
    for (const Variant& v : variants) {
        for (const Encoding& e : encodings) {
            for (const std::string lineEnd : {"\r\n", "\n"}) {
                const std::string what = std::string(v.what) + ", " + e.what + (lineEnd == "\n" ? ", LF" : ", CRLF");
                names_.push_back(what);
                cases.push_back({names_.back().c_str(),
                                 savedMailWith(v.headers + "\nContent-Transfer-Encoding: " + e.what, e.body(lineEnd), lineEnd),
                                 v.restores});
            }
        }
    }
    // Damaged on the way: nothing, never a part of the bytes.
    const std::string qpHeaders = "Content-Type: application/vnd.sqlite3\n" + named + "\nContent-Transfer-Encoding: quoted-printable";
    const std::string qp = quotedPrintableOf(database, "\r\n");
    cases.push_back({"quoted-printable with an escape that is none",
                     savedMailWith(qpHeaders, qp.substr(0, 300) + "=ZZ" + qp.substr(300), "\r\n"), false});
    cases.push_back({"quoted-printable cut short", savedMailWith(qpHeaders, qp, "\r\n").substr(0, qp.size() / 2), false});
    cases.push_back({"an encoding no mail program writes",
                     savedMailWith("Content-Type: application/vnd.sqlite3\n" + named + "\nContent-Transfer-Encoding: x-uuencode",
                                   base64, "\r\n"),
                     false});
    cases.push_back({"8bit bytes that are no database",
                     savedMailWith("Content-Type: application/vnd.sqlite3\n" + named + "\nContent-Transfer-Encoding: 8bit",
                                   std::string(4000, 'x'), "\r\n"),
                     false});
    expectEach(cases, database);
}

// A mailbox file, as mail programs save a folder or several messages, holds backups of several
// days: the newest message's (by its Date, wherever it sits) comes back, never the first in the
// file, with its date and how many the file holds.
TEST_F(SavedBackupMessageTest, AMailboxOfBackupsGivesTheNewestOne) {
    const std::string monday = databaseLike(30011), wednesday = databaseLike(30013), friday = databaseLike(30017);
    const auto backupOf = [&](const std::string& database, const std::string& date, const std::string& lineEnd) {
        return savedMailWith("Content-Type: application/x-menolia-backup; name=\"menolia.backup\"\n"
                             "Content-Transfer-Encoding: base64",
                             replaceAll(encoding::base64Encode(database, 76), "\r\n", lineEnd), lineEnd, date);
    };
    const auto mailbox = [](const std::vector<std::string>& messages, const std::string& lineEnd) {
        std::string out;
        for (const auto& m : messages) out += "From MAILER-DAEMON Fri Mar  8 10:30:00 2019" + lineEnd + m + lineEnd;
        return out;
    };
    const std::string mon = "Mon, 4 Mar 2019 10:30:00 +0100", wed = "Wed, 06 Mar 2019 09:00 GMT",
                      fri = "8 Mar 2019 10:30:00 -0500 (EST)";
    const std::string notes = "From: me@example.org\nDate: Sat, 09 Mar 2019 10:00:00 +0000\nSubject: Notes\n\n"
                              ">From the doctor: all well.\n>>From here on, rest.\n";
    struct MailboxCase {
        const char* what;
        std::string text;
        std::optional<std::string> gives; // none: refused
        double date;
        std::size_t backups;
    };
    const double fridayAt = 1552059000; // 8 March 2019, 15:30 UTC
    const MailboxCase cases[] = {
        {"older first", mailbox({backupOf(monday, mon, "\n"), backupOf(friday, fri, "\n")}, "\n"), friday, fridayAt, 2},
        {"newer first", mailbox({backupOf(friday, fri, "\n"), backupOf(monday, mon, "\n")}, "\n"), friday, fridayAt, 2},
        {"three, CRLF, the newest in the middle",
         mailbox({backupOf(monday, mon, "\r\n"), backupOf(friday, fri, "\r\n"), backupOf(wednesday, wed, "\r\n")}, "\r\n"),
         friday, fridayAt, 3},
        {"among other mail, a newer one without a backup",
         mailbox({backupOf(wednesday, wed, "\n"), notes, backupOf(monday, mon, "\n")}, "\n"), wednesday, 1551862800, 2},
        {"the newest damaged: the newest whole one",
         mailbox({backupOf(wednesday, wed, "\n"), backupOf(friday, fri, "\n").substr(0, 20000) + "\n"}, "\n"),
         wednesday, 1551862800, 1},
        {"one message", mailbox({backupOf(monday, mon, "\n")}, "\n"), monday, 1551691800, 1},
        {"no backup at all", mailbox({notes, notes}, "\n"), std::nullopt, 0, 0},
    };
    for (const MailboxCase& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = saved(c.text, "saved.mbox");
        const auto got = unpacked(file);
        EXPECT_EQ(got.has_value(), c.gives.has_value());
        if (!got || !c.gives) continue;
        EXPECT_TRUE(*got == *c.gives) << "unpacked " << got->size() << " bytes";
        // What it tells of the backup it gave: its message's date, and how many the file holds.
        const fs::path out = scratch_.path() / "told";
        const int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const auto told = MNEmailBackup::unpackSavedMessage(file, fd);
        ::close(fd);
        ASSERT_TRUE(told.sent);
        EXPECT_EQ(told.sent->timeIntervalSince1970(), c.date);
        EXPECT_EQ(told.backups, c.backups);
    }
}

// A newest backup that is refused leaves the older ones of the same file to be had: passing over
// the messages already refused, by the places the unpacking told, gives the next newest each time.
TEST_F(SavedBackupMessageTest, PassingOverRefusedMessagesGivesTheNextNewest) {
    const std::string monday = databaseLike(30011), wednesday = databaseLike(30013), friday = databaseLike(30017);
    const auto backupOf = [&](const std::string& database, const std::string& date) {
        return savedMailWith("Content-Type: application/x-menolia-backup; name=\"menolia.backup\"\n"
                             "Content-Transfer-Encoding: base64",
                             encoding::base64Encode(database, 76), "\r\n", date);
    };
    std::string text;
    for (const auto& m : {backupOf(monday, "Mon, 4 Mar 2019 10:30:00 +0100"), backupOf(friday, "Fri, 8 Mar 2019 10:30:00 +0000"),
                          backupOf(wednesday, "Wed, 06 Mar 2019 09:00 GMT")})
        text += "From MAILER-DAEMON Fri Mar  8 10:30:00 2019\r\n" + m + "\r\n";
    const fs::path file = saved(text, "saved.mbox");
    struct Case {
        std::vector<std::size_t> passOver;
        std::optional<std::string> gives;
        std::optional<std::size_t> index;
    };
    const Case cases[] = {
        {{}, friday, 1},
        {{1}, wednesday, 2},
        {{2, 1}, monday, 0},
        {{0}, friday, 1},
        {{0, 1, 2}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.passOver));
        const fs::path out = scratch_.path() / "told";
        const int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const auto told = MNEmailBackup::unpackSavedMessage(file, fd, c.passOver);
        ::close(fd);
        EXPECT_EQ(told.index, c.index);
        EXPECT_EQ(told.backups, 3u);
        if (c.gives) {
            EXPECT_EQ(told.outcome, MNEmailBackup::SavedMessage::Outcome::Database);
            EXPECT_TRUE(*foundation::readFile(out) == *c.gives);
        } else {
            EXPECT_NE(told.outcome, MNEmailBackup::SavedMessage::Outcome::Database);
        }
    }
}

// The process's resident memory, and its peak since the last reset, in kB.
struct Resident {
    long now = -1, peak = -1;
};
Resident residentMemory() {
    Resident r;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) r.now = std::stol(line.substr(6));
        if (line.rfind("VmHWM:", 0) == 0) r.peak = std::stol(line.substr(6));
    }
    return r;
}

// A large message is unpacked a piece at a time: the memory it takes does not grow with it.
TEST_F(SavedBackupMessageTest, ALargeMessageIsUnpackedInLittleMemory) {
    const std::size_t size = 48u << 20;
    std::string expected;
    fs::path file;
    {
        std::string database = databaseLike(size);
        file = saved(messageWith({{database, MNEmailBackup::AttachmentMIMEType, kSavedName}}), "large.eml");
        expected = std::to_string(std::hash<std::string>{}(database));
    }
    // The peak counts from here.
    ASSERT_TRUE(std::ofstream("/proc/self/clear_refs") << "5");
    const Resident before = residentMemory();
    ASSERT_GT(before.now, 0);
    const fs::path out = scratch_.path() / "large.backup";
    const bool done = unpackInto(file, out);
    const Resident after = residentMemory();
    const long grown = after.peak - before.now;
    std::printf("unpacking a message of %ju MB: peak resident memory grew by %ld kB\n",
                static_cast<std::uintmax_t>(fs::file_size(file) >> 20), grown);
    EXPECT_LT(grown, 16 * 1024) << "kB";
    ASSERT_TRUE(done);
    const auto got = foundation::readFile(out);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), size);
    EXPECT_EQ(std::to_string(std::hash<std::string>{}(*got)), expected);
}

// A large message is written to its file as it is made: the memory the writing takes does not
// grow with the attachment, and the file is the message's text.
TEST_F(SavedBackupMessageTest, ALargeMessageIsWrittenInLittleMemory) {
    mail::Message m;
    m.to = {"me@example.org"};
    m.subject = "Menolia Backup (03-03-2019)";
    m.body = MNEmailBackup::body();
    m.attachments = {{databaseLike(48u << 20), MNEmailBackup::AttachmentMIMEType, kSavedName}};
    const fs::path file = scratch_.path() / "written.eml";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(std::ofstream("/proc/self/clear_refs") << "5");
    const Resident before = residentMemory();
    const bool written = mail::writeMessage(m, foundation::Date(1551607200), fd);
    const Resident after = residentMemory();
    ::close(fd);
    const long grown = after.peak - before.now;
    std::printf("writing a message of %ju MB: peak resident memory grew by %ld kB\n",
                static_cast<std::uintmax_t>(fs::file_size(file) >> 20), grown);
    EXPECT_LT(grown, 16 * 1024) << "kB";
    ASSERT_TRUE(written);
    EXPECT_TRUE(MNEmailBackup::messageFits(m.attachments[0].data.size()));
    const auto got = unpacked(file);
    ASSERT_TRUE(got);
    EXPECT_TRUE(*got == m.attachments[0].data);
}

// What a kill leaves is what is on disk at any write of the unpack; the next start clears it.
fs::path gKilledFrom, gKilledInto;
bool gKilled = false;
long copyAtFirstWrite(int fd, const void* data, std::size_t size) {
    if (!gKilled) {
        gKilled = true;
        fs::copy(gKilledFrom, gKilledInto, fs::copy_options::recursive);
    }
    return static_cast<long>(::write(fd, data, size));
}

std::set<std::string> filesUnder(const fs::path& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), folder).string());
    return files;
}

TEST_F(SavedBackupMessageTest, AnUnpackCutShortLeavesNothingOnceTheProgramStartsAgain) {
    openStore();
    const fs::path data = foundation::Folders::data();
    const fs::path file = saved(messageWith({{databaseLike(1 << 20), MNEmailBackup::AttachmentMIMEType, kSavedName}}));
    const auto before = filesUnder(data);
    testsupport::TempFolder killed;
    gKilledFrom = data;
    gKilledInto = killed.path() / "data";
    gKilled = false;
    foundation::setWriteCallForTesting(copyAtFirstWrite);
    // Not a database: refused once unpacked.
    EXPECT_EQ(MNDatabaseFileTransfer::restoreFromFile(file), MNFileTransferResult::InvalidFile);
    foundation::setWriteCallForTesting(nullptr);
    ASSERT_TRUE(gKilled);

    // The next start on what the kill left.
    foundation::Folders::setDataFolder(gKilledInto);
    foundation::Folders::setDataFolder(data);
    std::vector<std::string> left;
    for (const auto& name : filesUnder(gKilledInto))
        if (!before.count(name)) left.push_back(name);
    EXPECT_TRUE(left.empty()) << "left: " << testing::PrintToString(left);
}

}  // namespace
