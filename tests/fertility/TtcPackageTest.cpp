// The TTC module package: the shipped copy, and updates from a loopback server that must check
// out before they replace anything.
#include <minizip/zip.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fertility/MNTtcService.h"
#include "fertility/TtcPackage.h"
#include "online/MNWebService.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/FakeWebView.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// One member of a test archive. The name goes into the zip exactly as given, so a case can hold a
// climbing path, an absolute path or a folder name ending in a slash. Lists that leave out the
// third value, such as {"x", "."}, get the plain file mode.
struct Entry {
    std::string name;
    std::string data;
    unsigned long unixMode = 0100644; // a plain file
};

// A zip archive as a Unix zip tool writes it, the file type in the external attributes.
void writeZip(const fs::path& path, const std::vector<Entry>& entries) {
    // The ASSERT lines return from this helper only. After a failure here the calling test goes on
    // with an incomplete file, though it is already marked as failed.
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const Entry& entry : entries) {
        zip_fileinfo info{};
        // The upper 16 bits of the external attributes carry the Unix mode, the lower 16 the DOS
        // flags, left at zero. For example 0100644 is 0x81A4, stored as 0x81A40000.
        info.external_fa = entry.unixMode << 16;
        // The value (3u << 8) | 20u is the "version made by" field: 3 in the high byte names Unix
        // as the host system, which tells a reader that the upper attribute bits are a file mode.
        // Without it the link and device cases could pass for plain files. The negative window
        // size asks for raw deflate data, as zip members need.
        ASSERT_EQ(zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                          Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                          (3u << 8) | 20u, 0, 0),
                  ZIP_OK)
            << entry.name;
        ASSERT_EQ(zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    // Closing writes the central directory, without which the file is no readable archive. A
    // digest must therefore be taken only after this helper has returned.
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// The smallest package these tests expect to be accepted. The version appears only in info.json,
// so package(103) published as 102 makes a mismatch. The marker ends up inside ttc.html, which
// lets a test tell this page from the shipped one.
std::vector<Entry> package(int version, const std::string& marker = "v2") {
    return {{"ttc.html", "<html><!-- " + marker + " --><script src=\"js/ttc_module.js\"></script></html>"},
            {"ttc_chart.html", "<html></html>"},
            {"ttc_chart_preview.html", "<html></html>"},
            {"info.json", "{\"version\": " + std::to_string(version) + "}"},
            {"js/", "", 040755},
            {"js/ttc_module.js", "var TTCModule = {};"}};
}

// Takes the list by value, so the caller's list keeps its contents. The extra entry goes last, so
// a second "ttc.html" follows the good one inside the archive.
std::vector<Entry> with(std::vector<Entry> entries, const Entry& extra) {
    entries.push_back(extra);
    return entries;
}

std::vector<Entry> without(std::vector<Entry> entries, const std::string& name) {
    std::erase_if(entries, [&](const Entry& e) { return e.name == name; });
    return entries;
}

// The TTC service and the web service are shared by the whole process, so the fixture resets the
// first before and after each test and stops the second at the end. Otherwise an update or server
// address of one test could reach the next.
class TtcPackageTest : public testsupport::AppTest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    TtcPackageTest() { MNTtcService::sharedService().resetForTesting(); }
    // This body runs before the members are destroyed, so the settings kept in webServiceSettings_
    // are put back after the configuration has been cleared here, not before.
    ~TtcPackageTest() override {
        MNWebService::sharedService().stop();
        MNWebService::sharedService().setConfiguration(nullptr);
        MNTtcService::sharedService().resetForTesting();
    }

    fs::path documents() const { return foundation::Folders::documents(); }
    // A missing page reads as an empty string, so a lost package shows up as a failed comparison
    // instead of an exception.
    std::string installedPage() const { return foundation::readFile(MNTtcService::ttc_html_path()).value_or(""); }

    fs::path archive(const std::string& name, const std::vector<Entry>& entries) {
        fs::path path = folder_.path() / name;
        writeZip(path, entries);
        return path;
    }

    // Nothing was written beside the documents folder or inside it but the package.
    void expectNothingStrayed(const std::string& context) {
        EXPECT_FALSE(fs::exists(TtcPackage::updateFolder())) << context;
        // These are the places where the entries named x in the bad archives could land: "../x"
        // taken from the ttc folder gives documents/x, a link or device named x would sit in ttc
        // itself, and the absolute name points into /tmp.
        for (const fs::path& stray : {documents() / "x", folder_.path() / "x", documents() / "ttc" / "x",
                                      fs::path("/tmp/menolia-stray-x")})
            EXPECT_FALSE(fs::exists(stray)) << context << ": " << stray;
        // The iterator throws if the documents folder is missing, so call this only after a
        // package has been installed.
        for (const auto& entry : fs::directory_iterator(documents())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "ttc") << context << ": " << name;
        }
    }

    template <class Condition>
    bool waitFor(Condition done, double seconds = 10) {
        // The condition is tested before the time limit on each pass, so a result that arrives
        // during the last sleep still counts. Each pass lets both the run loop and the background
        // work proceed, as an update needs both. The limit is not exact, because waiting for
        // background work can overrun it.
        auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            runLoop();
            foundation::waitForBackgroundIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Publishes the archive's bytes under `path` with the given digest (its own when empty).
    void publish(testsupport::LocalHttpServer& server, const std::string& path, const fs::path& zip, int version,
                 std::optional<std::string> digest = std::nullopt) {
        // There are three ways to publish: no digest argument means the archive's true hash, a
        // text is sent as it stands, and an empty text leaves the sha256 field out of the
        // description.
        const std::string sha = digest ? *digest : *TtcPackage::sha256OfFile(zip);
        server.serve(path, foundation::readFile(zip).value_or(""), 200, "application/zip");
        // The leading slash is dropped because the base address already ends in one: "/ttc2.zip"
        // is appended as "ttc2.zip".
        nlohmann::json description = {{"version", version}, {"url", server.baseURL() + path.substr(1)}};
        if (!sha.empty()) description["sha256"] = sha;
        server.serve("/qvttc/service_desc.json", nlohmann::json{{"ttcjs_service_description", description}}.dump());
    }

    // Runs one update check against the server; the outcome, or none when no download started.
    std::optional<bool> runUpdate(testsupport::LocalHttpServer& server, double seconds = 1.5) {
        auto configuration = MNServiceConfiguration::productionConfiguration();
        configuration->setStorageHost(server.baseURL());
        MNWebService::sharedService().setConfiguration(configuration);
        std::optional<bool> outcome;
        // The handler is set before the check begins, so even a quick outcome is caught.
        MNTtcService::sharedService().setTTCJSUpdateFinishedHandlerForTesting([&](bool installed) { outcome = installed; });
        // The server's count goes on over several checks in one test, so the wait looks for a rise
        // and not for a fixed number. On a second run it starts from 1 and waits for 2.
        const std::size_t asked = server.requestCount("/qvttc/service_desc.json");
        MNTtcService::sharedService().getTTCJSUpdate();
        EXPECT_TRUE(waitFor([&] { return server.requestCount("/qvttc/service_desc.json") > asked; }));
        // The result is ignored on purpose: running out of time is how "no download started" is
        // recognised. Such a case always costs the full waiting time.
        waitFor([&] { return outcome.has_value(); }, seconds);
        // The handler holds a reference to the local outcome, so it must be removed before this
        // method returns.
        MNTtcService::sharedService().setTTCJSUpdateFinishedHandlerForTesting(nullptr);
        return outcome;
    }
};

TEST_F(TtcPackageTest, AFreshDocumentsFolderGetsTheShippedPackageAndANewerOneStays) {
    // With nothing installed the version reads as 0, which is below any shipped version of 1 or
    // more, so the first copy goes ahead.
    EXPECT_EQ(MNTtcService::getCurrentTTCJSVersion(), 0);
    const std::int64_t shipped = MNTtcService::getAppIncludedTTCJSVersion();
    ASSERT_GE(shipped, 1);
    EXPECT_EQ(MNTtcService::ttc_app_base_path(), (foundation::Folders::resources() / "ttc").string());

    MNTtcService::sharedService().copyTTCResourcesToDocumentsDirectoryIfNeeded();
    EXPECT_EQ(MNTtcService::getCurrentTTCJSVersion(), shipped);
    EXPECT_TRUE(TtcPackage::isCompletePackage(MNTtcService::ttc_base_path()));
    // Walks the shipped folder with its subfolders and looks for the same relative path in the
    // installed one, so a file added to the package later is covered too. Contents are not
    // compared.
    for (const auto& entry : fs::recursive_directory_iterator(TtcPackage::shippedFolder())) {
        fs::path relative = fs::relative(entry.path(), TtcPackage::shippedFolder());
        EXPECT_TRUE(fs::exists(fs::path(MNTtcService::ttc_base_path()) / relative)) << relative;
    }
    EXPECT_EQ(MNTtcService::ttc_chart_html_path(), (documents() / "ttc" / "ttc_chart.html").string());
    EXPECT_EQ(MNTtcService::ttc_chart_preview_html_path(), (documents() / "ttc" / "ttc_chart_preview.html").string());

    // The same version is not copied again; a newer installed one stays.
    ASSERT_TRUE(foundation::writeFileAtomically(MNTtcService::ttc_html_path(), "mine"));
    MNTtcService::sharedService().copyTTCResourcesToDocumentsDirectoryIfNeeded();
    EXPECT_EQ(installedPage(), "mine");
    // The number 99 has to stay above the shipped version for this step to mean "newer installed".
    ASSERT_TRUE(foundation::writeFileAtomically(documents() / "ttc" / "info.json", "{\"version\": 99}"));
    MNTtcService::sharedService().copyTTCResourcesToDocumentsDirectoryIfNeeded();
    EXPECT_EQ(MNTtcService::getCurrentTTCJSVersion(), 99);

    // An unreadable info file counts as version 0.
    ASSERT_TRUE(foundation::writeFileAtomically(documents() / "ttc" / "info.json", "{\"version\": \"9\""));
    MNTtcService::sharedService().copyTTCResourcesToDocumentsDirectoryIfNeeded();
    EXPECT_EQ(MNTtcService::getCurrentTTCJSVersion(), shipped);
    EXPECT_NE(installedPage(), "mine");
    expectNothingStrayed("shipped install");
}

TEST_F(TtcPackageTest, APublishedNewerVersionWithItsDigestIsInstalledAndLoadedAtTheNextStart) {
    MNTtcService::sharedService().copyTTCResourcesToDocumentsDirectoryIfNeeded();
    testsupport::LocalHttpServer server;
    publish(server, "/ttc2.zip", archive("ttc2.zip", package(102)), 102);
    // A leftover of an interrupted update goes first.
    fs::create_directories(TtcPackage::updateFolder());
    // If this file were carried over into the new package it would end up as ttc/x, which
    // expectNothingStrayed looks for below.
    ASSERT_TRUE(foundation::writeFileAtomically(TtcPackage::updateFolder() / "x", "stale"));

    EXPECT_EQ(runUpdate(server), std::optional<bool>(true));
    EXPECT_EQ(MNTtcService::getCurrentTTCJSVersion(), 102);
    EXPECT_NE(installedPage().find("<!-- v2 -->"), std::string::npos);
    EXPECT_TRUE(fs::exists(documents() / "ttc" / "js" / "ttc_module.js"));
    expectNothingStrayed("installed update");
    EXPECT_EQ(server.requestCount("/ttc2.zip"), 1u);

    // Published equal to installed: nothing is downloaded.
    EXPECT_EQ(runUpdate(server), std::nullopt);
    // The count staying at 1 shows that the version in the description was enough to decide.
    EXPECT_EQ(server.requestCount("/ttc2.zip"), 1u);

    // The next start loads the new page.
    auto page = std::make_shared<web::FakeWebView>();
    MNTtcService::sharedService().setTtcjsWebView(page);
    MNTtcService::sharedService().start();
    ASSERT_EQ(page->htmlLoads.size(), 1u);
    EXPECT_NE(page->htmlLoads[0].first.find("<!-- v2 -->"), std::string::npos);
}

TEST_F(TtcPackageTest, PublishedArchivesThatDoNotCheckOutLeaveTheInstalledPackage) {
    MNTtcService::sharedService().copyTTCResourcesToDocumentsDirectoryIfNeeded();
    const std::string original = installedPage();
    testsupport::LocalHttpServer server;
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::optional<std::string> digest; // none: the archive's own
        std::optional<bool> outcome;        // none: not even downloaded
    };
    // The wrong digest has the right form, 64 hex digits, so the archive is fetched and refused
    // only when hashed. With no digest the download does not begin, hence no outcome at all. The
    // last two cases carry their true digest, so only their contents can be the reason for
    // refusal.
    const Case cases[] = {
        {"wrong digest", package(102), std::string(64, 'a'), false},
        {"no digest", package(102), std::string(), std::nullopt},
        {"an entry climbing out", with(package(102), {"../x", "outside"}), std::nullopt, false},
        {"no ttc.html", without(package(102), "ttc.html"), std::nullopt, false},
    };
    for (const Case& c : cases) {
        // The index in the array gives each case its own address, from /bad0.zip to /bad3.zip.
        const std::string path = "/bad" + std::to_string(&c - cases) + ".zip";
        publish(server, path, archive(path.substr(1), c.entries), 102, c.digest);
        std::optional<bool> outcome = runUpdate(server);
        EXPECT_EQ(outcome, c.outcome) << c.name;
        EXPECT_EQ(MNTtcService::getCurrentTTCJSVersion(), MNTtcService::getAppIncludedTTCJSVersion()) << c.name;
        EXPECT_EQ(installedPage(), original) << c.name;
        expectNothingStrayed(c.name);
    }
}

TEST_F(TtcPackageTest, AnArchiveStreamedPastThePackageLimitIsCutOffThereAndLeavesNothing) {
    MNTtcService::sharedService().copyTTCResourcesToDocumentsDirectoryIfNeeded();
    const std::string original = installedPage();
    testsupport::LocalHttpServer server;
    testsupport::LocalHttpServer::Reply endless;
    endless.streamedLength = 64u * 1024 * 1024; // in chunks: no length to refuse it by
    endless.contentType = "application/zip";
    server.serve("/endless.zip", endless);
    // The digest only needs the right form, so that the download begins. It is never compared with
    // a complete file, since the stream is cut first.
    const nlohmann::json description = {
        {"version", 102}, {"url", server.baseURL() + "endless.zip"}, {"sha256", std::string(64, 'a')}};
    server.serve("/qvttc/service_desc.json", nlohmann::json{{"ttcjs_service_description", description}}.dump());

    EXPECT_EQ(runUpdate(server, 10), std::optional<bool>(false));
    EXPECT_GT(server.bytesStreamed(), TtcPackage::MaxArchiveBytes);
    // The margin of 16 MiB allows for bytes the server had already handed to the connection when
    // the client stopped reading. The total on offer is 64 MiB.
    EXPECT_LT(server.bytesStreamed(), TtcPackage::MaxArchiveBytes + 16u * 1024 * 1024) << "cut off at the limit";
    EXPECT_TRUE(fs::is_empty(foundation::Folders::temporary())) << "no partial download";
    EXPECT_EQ(MNTtcService::getCurrentTTCJSVersion(), MNTtcService::getAppIncludedTTCJSVersion());
    EXPECT_EQ(installedPage(), original);
    expectNothingStrayed("cut off");
}

TEST_F(TtcPackageTest, ArchiveChecks) {
    MNTtcService::sharedService().copyTTCResourcesToDocumentsDirectoryIfNeeded();
    const std::string original = installedPage();
    std::vector<Entry> tooMany = package(102);
    // Together with the six entries of the base package this makes 526, each small, so the number
    // of entries and not their size is what gets refused.
    for (int i = 0; i < 520; ++i) tooMany.push_back({"f" + std::to_string(i), "."});
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        int published;
    };
    // The modes are octal file types: 0120777 is a symbolic link whose data is its target, 0020644
    // a character device. "js/../../x" goes down one folder and up two, so it leaves the package
    // although it does not begin with a parent step. The case published as 2 relies on a shipped
    // version of at least 2.
    const Case cases[] = {
        {"a parent step", with(package(102), {"../x", "outside"}), 102},
        {"a parent step inside the name", with(package(102), {"js/../../x", "outside"}), 102},
        {"an absolute name", with(package(102), {"/tmp/menolia-stray-x", "outside"}), 102},
        {"a backslash name", with(package(102), {"..\\x", "outside"}), 102},
        {"a link", with(package(102), {"x", "/etc/passwd", 0120777}), 102},
        {"a device", with(package(102), {"x", "", 0020644}), 102},
        {"the same name twice", with(package(102), {"ttc.html", "again"}), 102},
        {"too many entries", tooMany, 102},
        {"no ttc_chart.html", without(package(102), "ttc_chart.html"), 102},
        {"no info.json", without(package(102), "info.json"), 102},
        {"another version than published", package(103), 102},
        {"not newer than installed", package(2), 2},
        {"the pages inside a folder", {{"ttc/ttc.html", "x"}, {"ttc/ttc_chart.html", "x"},
                                       {"ttc/ttc_chart_preview.html", "x"}, {"ttc/info.json", "{\"version\": 102}"}}, 102},
    };
    for (const Case& c : cases) {
        fs::path zip = archive("case.zip", c.entries);
        std::string why;
        // The archive's own digest is passed, so the hash cannot be what refuses it, and each case
        // reaches the check it is named for.
        EXPECT_FALSE(TtcPackage::prepareUpdate(zip, c.published, *TtcPackage::sha256OfFile(zip), &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        // After a refused preparation there must be nothing left that a swap could still put in
        // place.
        EXPECT_FALSE(TtcPackage::swapInUpdate(c.published)) << c.name;
        EXPECT_EQ(MNTtcService::getCurrentTTCJSVersion(), MNTtcService::getAppIncludedTTCJSVersion()) << c.name;
        EXPECT_EQ(installedPage(), original) << c.name;
        expectNothingStrayed(c.name);
        fs::remove(zip);
    }

    // Bytes that are no archive, with their own digest.
    fs::path junk = folder_.path() / "junk.zip";
    // The text begins with the signature of a zip member header, so looking at the first bytes
    // alone would not reveal it.
    ASSERT_TRUE(foundation::writeFileAtomically(junk, "PK\x03\x04 this is no archive"));
    EXPECT_FALSE(TtcPackage::prepareUpdate(junk, 102, *TtcPackage::sha256OfFile(junk)));
    expectNothingStrayed("junk");

    // A package that was unpacked but is no longer newer when its turn comes stays out.
    fs::path good = archive("good.zip", package(102));
    ASSERT_TRUE(TtcPackage::prepareUpdate(good, 102, *TtcPackage::sha256OfFile(good)));
    // The archive was newer when it was prepared. Raising the installed version to 103 in between
    // shows that the swap compares again, finds 102 too old and clears the unpacked folder.
    ASSERT_TRUE(foundation::writeFileAtomically(documents() / "ttc" / "info.json", "{\"version\": 103}"));
    EXPECT_FALSE(TtcPackage::swapInUpdate(102));
    EXPECT_EQ(MNTtcService::getCurrentTTCJSVersion(), 103);
    expectNothingStrayed("overtaken");
}

TEST_F(TtcPackageTest, DigestsAreSHA256) {
    fs::path file = folder_.path() / "abc";
    ASSERT_TRUE(foundation::writeFileAtomically(file, "abc"));
    // This is the well-known SHA-256 example value for the three bytes "abc". It also fixes the
    // output form, 64 lowercase hex digits.
    EXPECT_EQ(TtcPackage::sha256OfFile(file), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(TtcPackage::sha256OfFile(folder_.path() / "missing"), std::nullopt);
    EXPECT_TRUE(TtcPackage::isDigestText("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    EXPECT_FALSE(TtcPackage::isDigestText("ba7816bf"));
    // The length is right but g is no hex digit, while the case above has only hex digits but too
    // few of them.
    EXPECT_FALSE(TtcPackage::isDigestText(std::string(64, 'g')));
    // The published digest may be written in capitals.
    MNTtcService::sharedService().copyTTCResourcesToDocumentsDirectoryIfNeeded();
    fs::path good = folder_.path() / "good.zip";
    writeZip(good, package(102));
    std::string upper = *TtcPackage::sha256OfFile(good);
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(TtcPackage::prepareUpdate(good, 102, upper));
    EXPECT_TRUE(TtcPackage::swapInUpdate(102));
    EXPECT_EQ(MNTtcService::getCurrentTTCJSVersion(), 102);
}

} // namespace
