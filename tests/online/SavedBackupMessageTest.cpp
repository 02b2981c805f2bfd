// A backup message kept as a file gives back its database, read from the file a piece at a time:
// every shape of message the program (or an earlier version) wrote yields the exact bytes,
// anything else is refused, and an unpack cut short leaves nothing once the program starts again.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/EmailBackup.h"
#include "platform/encoding/Base64.h"
#include "platform/foundation/Folders.h"
#include "platform/mail/Message.h"
#include "tests/model/StoreFixture.h"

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
