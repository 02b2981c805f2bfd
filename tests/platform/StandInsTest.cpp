/*
 * Checks Base64 text, pasteboards kept in files, a host's clipboard connected in their place, mail
 * written as MIME and an image cache with limits. The mail tests render a message and read it back
 * with the support reader, so what is written is judged both as text and by what a reader gets
 * from it. Pasteboards and cached images are real files below the application's folders, and their
 * state outlives the objects that opened them. The cache ages by moving the clock, not by waiting.
 * The connected clipboard is one for the process, so the test that sets it must also take it away.
 */
#include <fstream>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "platform/encoding/Base64.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/imagecache/ImageCache.h"
#include "platform/mail/MessageWriter.h"
#include "platform/pasteboard/Pasteboard.h"
#include "tests/support/ReadMail.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

class StandInsTest : public testsupport::AppTest {};

TEST_F(StandInsTest, Base64RoundTripsAndRefusesMalformedText) {
    // The last pair needs its length given, as a plain literal would end at the zero byte. Its
    // bytes 00 FF split into the six-bit groups 0, 15 and 60, which are A, P and 8, and one =
    // fills the group of four.
    const std::vector<std::pair<std::string, std::string>> known{
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xff", 2), "AP8="}};
    for (const auto& [bytes, text] : known) {
        EXPECT_EQ(encoding::base64Encode(bytes), text);
        EXPECT_EQ(encoding::base64Decode(text), bytes);
    }
    std::string all;
    // As 7 is odd, i * 7 runs through all 256 byte values in each 256 steps, so the 768 bytes hold
    // every value three times.
    for (int i = 0; i < 256 * 3; ++i) all += static_cast<char>(i * 7);
    const std::string wrapped = encoding::base64Encode(all, 76);
    EXPECT_NE(wrapped.find("\r\n"), std::string::npos);
    // The first line's 76 characters take positions 0 to 75, the carriage return 76 and the line
    // feed 77.
    EXPECT_EQ(wrapped.find('\n'), 77u);
    EXPECT_EQ(encoding::base64Decode(wrapped), all);
    // In turn: padding one sign short, a sign outside the alphabet, data after the padding, and
    // two texts ending in a lone character, whose six bits cannot make a byte. Line breaks, as the
    // wrapped text shows, are accepted.
    for (std::string bad : {"Zg=", "Zm9v!", "Zg==Zg==", "Z", "Zm9vY"}) EXPECT_FALSE(encoding::base64Decode(bad)) << bad;
}

TEST_F(StandInsTest, ANamedPasteboardPersistsInItsFileUntilRemoved) {
    // The second argument says whether a missing pasteboard may be created. Without it an unknown
    // name gives nothing; an empty name gives nothing even with it.
    EXPECT_FALSE(pasteboard::Pasteboard::withName("board", false));
    EXPECT_FALSE(pasteboard::Pasteboard::withName("", true));
    auto board = pasteboard::Pasteboard::withName("board", true);
    ASSERT_TRUE(board);
    EXPECT_EQ(board->numberOfItems(), 0);
    // Nine bytes with a zero in the middle: the length is given so that the literal is not cut
    // there, and the data must come back from the file just as whole.
    const std::string bytes("SQLite\0\x01\xfe", 9);
    ASSERT_TRUE(board->setData(bytes, "DBUTI"));
    // Another application sees it through the file.
    auto other = pasteboard::Pasteboard::withName("board", false);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->numberOfItems(), 1);
    EXPECT_EQ(other->dataForType("DBUTI"), bytes);
    EXPECT_FALSE(other->dataForType("public.text"));
    // Replaces the one item with two. A type is looked up through the items in order and the first
    // that has it answers: DBUTI is only in the second, giving "b", while public.text is in both,
    // giving "a". Reading through the first object shows that it does not hold on to what it saw
    // before.
    ASSERT_TRUE(other->setItems({{{"public.text", "a"}}, {{"DBUTI", "b"}, {"public.text", "c"}}}));
    EXPECT_EQ(board->dataForType("DBUTI"), "b");
    EXPECT_EQ(board->dataForType("public.text"), "a");

    // Names never reach outside the pasteboards' folder.
    const fs::path file = pasteboard::Pasteboard::fileForName("../../x");
    EXPECT_EQ(file.parent_path(), foundation::Folders::data() / "pasteboards");

    pasteboard::Pasteboard::remove("board");
    EXPECT_FALSE(pasteboard::Pasteboard::withName("board", false));
    // An object that outlives its pasteboard's removal reads as empty and does not bring the old
    // items back.
    EXPECT_EQ(board->numberOfItems(), 0);
}

// A clipboard of a host's, as tests steer it: it answers a request when told to.
class TestClipboard : public pasteboard::Clipboard {
public:
    std::optional<std::string> text;
    // Requests are only queued here. The test answers one by calling its entry, which lets it look
    // at the state between the request and the answer.
    std::vector<std::function<void(std::optional<std::string>)>> waiting;
    void setText(const std::string& t) override { text = t; }
    void requestText(std::function<void(std::optional<std::string>)> done) override { waiting.push_back(std::move(done)); }
};

TEST_F(StandInsTest, TheGeneralPasteboardIsTheHostsClipboardWhileOneIsConnected) {
    // Returns what has arrived by the time the request returns, so it suits only pasteboards that
    // answer at once. The callback refers to a local variable and must not be left waiting in a
    // connected clipboard; the test below therefore spells that request out.
    auto text = [](const pasteboard::Pasteboard& board) {
        std::optional<std::string> got;
        board.requestString([&](std::optional<std::string> t) { got = std::move(t); });
        return got;
    };
    auto general = pasteboard::Pasteboard::general();
    ASSERT_TRUE(general);
    EXPECT_EQ(text(*general), std::nullopt);
    general->setString("kept here");
    EXPECT_EQ(text(*pasteboard::Pasteboard::general()), "kept here");
    // No named pasteboard shares it.
    auto named = pasteboard::Pasteboard::withName("general", true);
    EXPECT_EQ(text(*named), std::nullopt);

    auto clipboard = std::make_shared<TestClipboard>();
    pasteboard::Pasteboard::setClipboard(clipboard);
    // A failed ASSERT returns from the test early; the destructor still disconnects the clipboard
    // then, so that it does not stay connected for later tests. Disconnecting a second time after
    // the explicit call below does no harm.
    struct Disconnect {
        ~Disconnect() { pasteboard::Pasteboard::setClipboard(nullptr); }
    } disconnect;
    general->setString("copied");
    EXPECT_EQ(clipboard->text, "copied");
    // The clipboard answers in its own time.
    std::optional<std::string> pasted;
    general->requestString([&](std::optional<std::string> t) { pasted = std::move(t); });
    ASSERT_EQ(clipboard->waiting.size(), 1u);
    EXPECT_EQ(pasted, std::nullopt);
    clipboard->waiting[0]("from another application");
    EXPECT_EQ(pasted, "from another application");
    // Named pasteboards stay files of their own.
    named->setString("named");
    EXPECT_EQ(clipboard->text, "copied");
    EXPECT_EQ(text(*named), "named");

    pasteboard::Pasteboard::setClipboard(nullptr);
    // The text set while the clipboard was connected went to the clipboard alone: the general
    // pasteboard's own text is back unchanged.
    EXPECT_EQ(text(*general), "kept here");
}

TEST_F(StandInsTest, AMessageRendersAsMIMEAndReadsBack) {
    mail::Message m;
    m.to = {"a@example.org", "b@example.org"};
    // The subject carries a line break followed by what would read as a header, and the attachment
    // below has a quote in its name and a zero byte in its data: each could break the message's
    // structure if written as it stands.
    m.subject = "Backup (03-03-2019)\r\nBcc: evil@example.org";
    m.body = "line one\nline two\n\nend";
    m.attachments.push_back({std::string("\0\x01\x02 binary", 10), "application/octet-stream", "x\"y.backup"});
    const std::string text = mail::renderMessage(m, testsupport::LocalDate(2019, 3, 3, 10, 0));
    // A line break in a header cannot start a header of its own.
    EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos);
    // The date is written in local time with its offset, -0500 on that day, and not converted to
    // UTC.
    EXPECT_NE(text.find("Date: Sun, 03 Mar 2019 10:00:00 -0500\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Content-Type: multipart/mixed; boundary="), std::string::npos);
    EXPECT_NE(text.find("Content-Disposition: attachment; filename=\"x\\\"y.backup\""), std::string::npos);
    auto back = testsupport::readMailText(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->to, m.to);
    // The carriage return and the line feed each became a space, hence the two spaces: the words
    // stay in the subject, but on its own line.
    EXPECT_EQ(back->subject, "Backup (03-03-2019)  Bcc: evil@example.org");
    EXPECT_EQ(back->body, m.body);
    ASSERT_EQ(back->attachments.size(), 1u);
    EXPECT_EQ(back->attachments[0], m.attachments[0]);

    mail::Message plain;
    plain.subject = "Grüße";
    plain.body = "only text";
    const std::string plainText = mail::renderMessage(plain, testsupport::LocalDate(2019, 3, 3));
    // Header lines are ASCII, so a subject with other letters is written as an encoded word: its
    // UTF-8 bytes in Base64, between a marker for both and a closing sign.
    EXPECT_NE(plainText.find("Subject: =?UTF-8?B?"), std::string::npos);
    auto plainBack = testsupport::readMailText(plainText);
    ASSERT_TRUE(plainBack);
    EXPECT_EQ(plainBack->subject, "Grüße");
    EXPECT_EQ(plainBack->body, "only text");
    EXPECT_TRUE(plainBack->attachments.empty());
    EXPECT_FALSE(testsupport::readMailText(""));
}

// A written message is a draft to send, marked unsent whatever it holds. A draft may lack a sender
// (the mail program's account fills it in), but a sender line must name one: an empty "From:" is
// no valid header.
TEST_F(StandInsTest, AWrittenMessageIsMarkedAsAnUnsentDraft) {
    struct Case {
        const char* what;
        mail::Message message;
        const char* fromLine; // nullptr: no sender line at all
    };
    mail::Message plain;
    plain.subject = "Notes";
    plain.body = "text";
    mail::Message attached = plain;
    attached.attachments.push_back({"data", "application/x-menolia-backup", "menolia_03-03-2019.backup"});
    mail::Message signed_ = plain;
    signed_.from = "me@example.org";
    mail::Message broken = plain;
    broken.from = "me@example.org\r\nBcc: evil@example.org";
    const Case cases[] = {
        {"plain, sender left to the mail program", plain, nullptr},
        {"with an attachment", attached, nullptr},
        {"with a sender", signed_, "From: me@example.org\r\n"},
        {"a sender with a line break", broken, "From: me@example.org  Bcc: evil@example.org\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = mail::renderMessage(c.message, testsupport::LocalDate(2019, 3, 3, 10, 0));
        // The headers end at the first empty line. The two characters added keep the line break of
        // the last header, so a search for a whole line finds it there too.
        const std::string head = text.substr(0, text.find("\r\n\r\n") + 2);
        if (c.fromLine) {
            // The line break in front ties the match to the start of a line; the same words inside
            // another header's value would not count.
            EXPECT_NE(head.find("\r\n" + std::string(c.fromLine)), std::string::npos) << head;
        } else {
            EXPECT_EQ(head.find("From:"), std::string::npos) << head;
        }
        EXPECT_NE(head.find("\r\nX-Unsent: 1\r\n"), std::string::npos) << head;
        EXPECT_EQ(head.find("\r\nBcc:"), std::string::npos) << head;
        for (const char* name : {"Date: ", "Subject: ", "MIME-Version: 1.0\r\n", "Content-Type: "})
            EXPECT_NE(head.find(name), std::string::npos) << name << " in " << head;
        const auto back = testsupport::readMailText(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->attachments, c.message.attachments);
    }
}

TEST_F(StandInsTest, TheFileCacheKeepsItsLimits) {
    imagecache::FileCache cache({foundation::Folders::temporary() / "image_caches", false, 3, 86400});
    // The files are ten seconds apart, so their ages give a clear order. With a limit of three,
    // the trim after key3 drops key0 and the one after key4 drops key1, leaving key2 to key4.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(cache.store("key" + std::to_string(i), "data" + std::to_string(i)));
        cache.trim();
        foundation::Clock::advance(10);
    }
    EXPECT_EQ(cache.fileCount(), 3u);
    EXPECT_FALSE(cache.dataForKey("key0")); // the oldest went first
    EXPECT_FALSE(cache.dataForKey("key1"));
    EXPECT_EQ(cache.dataForKey("key4"), "data4");

    // A day later everything has expired.
    foundation::Clock::advance(86400);
    // key4 was stored at second 40 and the clock now stands at 86,450, an age of 86,410 seconds
    // against a limit of 86,400. The lookup refuses it before any trim has run; the trim then
    // removes the files.
    EXPECT_FALSE(cache.dataForKey("key4"));
    cache.trim();
    EXPECT_EQ(cache.fileCount(), 0u);

    imagecache::Manager manager;
    // Without a file cache the manager has nowhere to keep the data and says so by returning
    // false.
    EXPECT_FALSE(manager.storeImageData("k", "v"));
    manager.setFileCache(std::make_shared<imagecache::FileCache>(
        imagecache::FileCache::Options{foundation::Folders::temporary() / "image_caches", false, 200, 86400}));
    EXPECT_TRUE(manager.storeImageData("https://example.org/a.png", "png"));
    EXPECT_EQ(manager.imageDataForKey("https://example.org/a.png"), "png");
    EXPECT_FALSE(manager.imageDataForKey("https://example.org/b.png"));
}

} // namespace
