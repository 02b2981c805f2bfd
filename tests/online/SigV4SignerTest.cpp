#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "online/SigV4Signer.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const std::string kEmptyBodyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const sigv4::Credentials kExampleKeys{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", ""};

std::string header(const sigv4::HeaderList& headers, const std::string& name) {
    for (const auto& [n, v] : headers)
        if (n == name) return v;
    return "";
}

sigv4::Request vendorExample() {
    sigv4::Request request;
    request.method = "GET";
    request.host = "examplebucket.s3.amazonaws.com";
    request.path = "/test.txt";
    request.headers = {{"Range", "bytes=0-9"}};
    request.payloadHash = kEmptyBodyHash;
    return request;
}

TEST(SigV4Signer, SignsTheDocumentedGetExample) {
    auto headers = sigv4::sign(vendorExample(), kExampleKeys, "us-east-1", testsupport::UTCDate(2013, 5, 24));
    EXPECT_EQ(header(headers, "Authorization"),
              "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
              "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date, "
              "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
    EXPECT_EQ(header(headers, "x-amz-date"), "20130524T000000Z");
    EXPECT_EQ(header(headers, "x-amz-content-sha256"), kEmptyBodyHash);
    // No token, not public: neither header.
    EXPECT_EQ(headers.size(), 3u);
}

TEST(SigV4Signer, AddsTokenAndAclOnlyWhenAsked) {
    auto request = vendorExample();
    request.publicRead = true;
    auto withToken = kExampleKeys;
    withToken.securityToken = "session/token+=";
    auto headers = sigv4::sign(request, withToken, "eu-west-1", testsupport::UTCDate(2013, 5, 24, 13, 5, 9));
    EXPECT_EQ(header(headers, "x-amz-security-token"), "session/token+=");
    EXPECT_EQ(header(headers, "x-amz-acl"), "public-read");
    EXPECT_EQ(header(headers, "x-amz-date"), "20130524T130509Z");
    const std::string authorization = header(headers, "Authorization");
    EXPECT_NE(authorization.find("/20130524/eu-west-1/s3/aws4_request"), std::string::npos) << authorization;
    EXPECT_NE(authorization.find("SignedHeaders=host;range;x-amz-acl;x-amz-content-sha256;x-amz-date;"
                                 "x-amz-security-token,"),
              std::string::npos)
        << authorization;
}

TEST(SigV4Signer, EncodesKeysAndQueriesOnce) {
    struct Case {
        const char* name;
        std::string in;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"plain key", "/bucket/users/42/backups/A-1_b.~x.xml", "/bucket/users/42/backups/A-1_b.~x.xml"},
        {"space and plus", "/bucket/a b+c", "/bucket/a%20b%2Bc"},
        {"already encoded text is encoded again", "/bucket/a%20b", "/bucket/a%2520b"},
        {"non-ASCII as UTF-8 bytes", "/bucket/\xC3\xBC\xE6\x97\xA5", "/bucket/%C3%BC%E6%97%A5"},
        {"reserved characters", "/bucket/a=b&c?d#e:f@g!h*i'j(k)", "/bucket/a%3Db%26c%3Fd%23e%3Af%40g%21h%2Ai%27j%28k%29"},
        {"empty segments kept", "/bucket//x/", "/bucket//x/"},
        {"root", "/", "/"},
        {"no leading slash", "bucket/x", "/bucket/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(sigv4::encodePath(c.in), c.path) << c.name;

    EXPECT_EQ(sigv4::canonicalQuery({{"prefix", "users/42/ x"}, {"list-type", "2"}, {"acl", ""}}),
              "acl=&list-type=2&prefix=users%2F42%2F%20x");
    EXPECT_EQ(sigv4::canonicalQuery({}), "");
    EXPECT_EQ(sigv4::hexSHA256(""), kEmptyBodyHash);
}

// --- The reference table: the same requests signed by aws4 under node. ---

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream entries(path ? path : "");
    std::string entry;
    while (std::getline(entries, entry, ':')) {
        fs::path candidate = fs::path(entry) / program;
        if (!entry.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// tests/ of the source tree: the compiler names this file relative to the build folder (the
// parent of the resources folder) or absolutely.
fs::path sourceFolder() {
    fs::path file(__FILE__);
    if (file.is_relative()) file = fs::path(MENOLIA_BUILD_RESOURCE_DIR).parent_path() / file;
    return file.lexically_normal().parent_path().parent_path();
}

struct ReferenceRow {
    std::string name;
    sigv4::Request request;
    std::string body;
    sigv4::Credentials credentials;
    std::string region;
    foundation::Date time;
    bool signRange = false;
};

std::vector<ReferenceRow> referenceRows() {
    const sigv4::Credentials session{"ASIAZXCVBNMASDFGHJKL", "s3cr3t/Key+with/slashes+plus", "IQoJb3JpZ2luX2VjEM//token+=="};
    std::vector<ReferenceRow> rows;
    rows.push_back({"documented GET example", vendorExample(), "", kExampleKeys, "us-east-1",
                    testsupport::UTCDate(2013, 5, 24), true});

    const std::string backup = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<backup><period start=\"2018-03-27\"/></backup>\n";
    sigv4::Request put;
    put.method = "PUT";
    put.host = "127.0.0.1:4566";
    put.path = "/menolia-backups/users/42/backups/3F2504E0-4F89-11D3-9A0C-0305E82C3301.xml";
    put.headers = {{"Content-Type", "application/xml"}, {"Content-Length", std::to_string(backup.size())}};
    put.publicRead = true;
    rows.push_back({"PUT with body, content type, token and acl", put, backup, session, "eu-central-1",
                    testsupport::UTCDate(2018, 4, 2, 13, 0, 7)});

    const std::string image = "\x01\x02 image bytes \xC3\xA9";
    sigv4::Request odd;
    odd.method = "PUT";
    odd.host = "storage.test";
    odd.path = "/pictures/attachments/users/42/images/Caf\xC3\xA9 n\xC2\xB0 1+2 \xE6\x97\xA5\xE6\x9C\xAC/small";
    odd.headers = {{"Content-Type", "image/jpeg"}, {"Content-Length", std::to_string(image.size())}};
    rows.push_back({"key with a space, plus and non-ASCII text", odd, image, session, "us-east-1",
                    testsupport::UTCDate(2020, 2, 29, 23, 59, 59)});

    sigv4::Request empty;
    empty.method = "PUT";
    empty.host = "127.0.0.1:9000";
    empty.path = "/menolia-backups/users/7/companion_data/empty.xml";
    empty.headers = {{"Content-Type", "application/xml"}, {"Content-Length", "0"}};
    rows.push_back({"empty body", empty, "", session, "us-east-1", testsupport::UTCDate(2019, 12, 31, 0, 0, 1)});

    sigv4::Request list;
    list.host = "127.0.0.1:9000";
    list.path = "/menolia-backups";
    list.query = {{"prefix", "users/42/back ups+"}, {"list-type", "2"}};
    rows.push_back({"GET with a query", list, "", kExampleKeys, "ap-southeast-2", testsupport::UTCDate(2021, 7, 1, 8)});

    for (auto& row : rows) row.request.payloadHash = sigv4::hexSHA256(row.body);
    return rows;
}

TEST(SigV4Signer, MatchesTheReferenceSignerOnATable) {
    const fs::path folder = sourceFolder() / "support" / "sigv4";
    const std::string node = findOnPath("node");
    ASSERT_FALSE(node.empty()) << "node is not on PATH: it is needed for the reference signatures (aws4)";
    ASSERT_TRUE(fs::exists(folder / "node_modules" / "aws4" / "package.json"))
        << "aws4 is not installed in " << folder << ": run scripts/install-deps (it runs npm ci there)";

    testsupport::TempFolder temp;
    const auto rows = referenceRows();
    json table = json::array();
    std::map<std::string, std::string> ours;
    for (const auto& row : rows) {
        json headers = json::object();
        for (const auto& [name, value] : row.request.headers) headers[name] = value;
        headers["Host"] = row.request.host;
        // The time and the canned access are ours to choose; aws4 adds the token and the body hash itself.
        headers["X-Amz-Date"] = sigv4::amzDate(row.time);
        if (row.request.publicRead) headers["x-amz-acl"] = "public-read";
        std::string path = sigv4::encodePath(row.request.path);
        if (!row.request.query.empty()) path += "?" + sigv4::canonicalQuery(row.request.query);
        json credentials = {{"accessKeyId", row.credentials.accessKey}, {"secretAccessKey", row.credentials.secretKey}};
        if (!row.credentials.securityToken.empty()) credentials["sessionToken"] = row.credentials.securityToken;
        json entry = {{"name", row.name},       {"method", row.request.method}, {"host", row.request.host},
                      {"path", path},           {"headers", headers},           {"body", row.body},
                      {"region", row.region},   {"credentials", credentials}};
        if (row.signRange) entry["extraHeadersToInclude"] = {{"range", true}};
        table.push_back(entry);
        ours[row.name] = header(sigv4::sign(row.request, row.credentials, row.region, row.time), "Authorization");
    }
    const fs::path tableFile = temp.path() / "table.json";
    std::ofstream(tableFile) << table.dump();

    const std::string command = shellQuoted(node) + " " + shellQuoted((folder / "sign.js").string()) + " " +
                                shellQuoted(tableFile.string()) + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr) << "could not run " << command;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = pclose(pipe);
    ASSERT_EQ(status, 0) << "the reference signer failed: " << output;
    const json reference = json::parse(output, nullptr, false);
    ASSERT_TRUE(reference.is_object()) << "the reference signer printed: " << output;

    EXPECT_NE(ours["documented GET example"].find(
                  "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"),
              std::string::npos);
    for (const auto& row : rows) {
        ASSERT_TRUE(reference.contains(row.name)) << row.name;
        EXPECT_EQ(ours[row.name], reference[row.name].get<std::string>()) << row.name;
    }
}

} // namespace
