/*
 * Checks the token vending client from its primitives up to whole requests and replies. Published
 * reference values pin the hash, cipher and Base64 first; a fixed reply is then decrypted,
 * searched for its four values and turned into a response object, and damaged replies must end as
 * failures. The request tests rebuild addresses from a pinned wall clock, and the clock skew they
 * set is shared state that the fixture puts back.
 */
#include <gtest/gtest.h>

#include "online/AmazonTVMRequest.h"
#include "online/AmazonTVMResponse.h"
#include "online/Crypto.h"
#include "online/JSONUtilities.h"
#include "online/StorageClient.h"
#include "platform/encoding/Base64.h"
#include "platform/foundation/Clock.h"
#include "tests/support/OutsideBytes.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TokenVendingStandIn.h"

namespace {

// Writes raw bytes, two digits each, unlike Crypto::hexEncode, which works on characters: the
// bytes c3 bf give "c3bf" here and "ff" there. The loop variable is unsigned because a negative
// char would index before the digits.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string unhex(const std::string& text) { return Crypto::hexDecode(text); }

const std::string kReply = "Dw4NDAsKCQgHBgUEAwIBACLNM4vOKjmUQfLplvuP2k4A5bosxVuv5EBhCNDt0+JKt1ar+b5UBlCp2aV+mjfTmvZq5AKbfvURnMxAMBlXRMrYbN/"
                           "z/RB/buDNR5IsuKUpGqS6l7hBbiV4xgA7SspoM0l4sdwBgRx3k6kkxqFM+2Q=";
// 32 hex digits make the 16 bytes that AES-128 takes as its key.
const std::string kDeviceKey = "000102030405060708090a0b0c0d0e0f";

TEST(TokenVendingCrypto, ReferenceValues) {
    // RFC 4231, test case 2.
    EXPECT_EQ(hex(Crypto::hmacSHA256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(encoding::base64Encode("foobar"), "Zm9vYmFy");

    // NIST SP 800-38A F.2.1/F.2.2: the four blocks, then the padding block PKCS#7 adds.
    const std::string key = unhex("2b7e151628aed2a6abf7158809cf4f3c");
    const std::string iv = unhex("000102030405060708090a0b0c0d0e0f");
    // These 64 bytes are four whole blocks, and PKCS#7 still adds a full block of padding, so the
    // ciphertext has 80 bytes.
    const std::string plain = unhex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string cipher = unhex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                                     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"
                                     "8cb82807230e1321d3fae00d18cc2012");
    EXPECT_EQ(Crypto::aes128Encrypt(plain, key, iv), cipher);
    EXPECT_EQ(Crypto::aes128Decrypt(cipher, key, iv), plain);
    // The NIST ciphertext alone ends without padding: PKCS#7 refuses it.
    EXPECT_EQ(Crypto::aes128Decrypt(cipher.substr(0, 64), key, iv), std::nullopt);

    // The address test below uses this same time and key, so it must arrive at this signature too,
    // with the final "=" percent-encoded.
    EXPECT_EQ(GetTokenRequest::signature("2024-01-02T03:04:05Z", "00112233445566778899aabbccddeeff"),
              "u3fAOHAZNWUN47pNf3SstseHtqiwoybyqPdHgZFZss4=");
}

TEST(TokenVendingCrypto, TheReferenceReplyDecryptsToTheFourValues) {
    GetTokenResponseHandler handler(kDeviceKey);
    // The handler returns the general response type; the cast gives null unless the reply became
    // credentials, so the assertion must come before the accessors.
    auto response = std::dynamic_pointer_cast<GetTokenResponse>(handler.handleResponse(200, kReply));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->code(), 200);
    EXPECT_EQ(response->accessKey(), "AKTEST");
    EXPECT_EQ(response->secretKey(), "SKTEST");
    EXPECT_EQ(response->securityToken(), "STTEST");
    EXPECT_EQ(response->expirationDate(), "1700000000000");
    // Another status passes the body on as the message.
    auto refused = handler.handleResponse(408, "late");
    EXPECT_EQ(refused->code(), 408);
    EXPECT_EQ(refused->message(), "late");
}

TEST(TokenVendingCrypto, HexConversions) {
    // Digits are read in pairs and an odd last one is dropped: "0a1" gives the single byte 0a, and
    // "0" gives nothing.
    EXPECT_EQ(Crypto::hexDecode("0a1"), std::string(1, '\x0a'));
    EXPECT_EQ(Crypto::hexDecode("0"), "");
    // The explicit length keeps the zero byte, where a plain literal would end.
    EXPECT_EQ(Crypto::hexDecode("ff00"), std::string("\xff\x00", 2));
    EXPECT_EQ(Crypto::hexEncode("\n"), "0a");
    EXPECT_EQ(Crypto::hexEncode("\xc3\xbf"), "ff");        // U+00FF
    EXPECT_EQ(Crypto::hexEncode("\xe1\x80\x80"), "1000");  // U+1000
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits are 0x3d and its lower ten 0x200, which
    // gives d83d and de00.
    EXPECT_EQ(Crypto::hexEncode("\xf0\x9f\x98\x80"), "d83dde00"); // one character, two UTF-16 units
    EXPECT_EQ(Crypto::hexEncode("A\x01"), "4101");
    // A text that is not UTF-8 is repaired as on every other road: no overlong form or lone
    // surrogate is taken for a character.
    EXPECT_EQ(Crypto::hexEncode("\xC0\xAF"), "fffdfffd");
    EXPECT_EQ(Crypto::hexEncode("\xED\xA0\x80"), "fffdfffdfffd");
    for (const auto& bad : testsupport::badUtf8())
        EXPECT_EQ(Crypto::hexEncode(bad.text), Crypto::hexEncode(bad.repaired)) << bad.name;

    // Two draws must differ, and each has 32 lowercase hex digits, the same form as the device key
    // above.
    const std::string a = Crypto::generateRandomString(), b = Crypto::generateRandomString();
    EXPECT_NE(a, b);
    for (const auto& value : {a, b}) {
        ASSERT_EQ(value.size(), 32u);
        EXPECT_EQ(value.find_first_not_of("0123456789abcdef"), std::string::npos) << value;
    }
}

TEST(TokenVendingCrypto, JSONElementIsAPlainTextSearch) {
    const std::string unquoted = R"({accessKey: "AK", secretKey: "SK", securityToken: "ST", expirationDate: "17"})";
    // After the name, the first quote opens the value and the next one closes it, so the text
    // between them is the answer.
    EXPECT_EQ(JSONUtilities::getJSONElement(unquoted, "accessKey"), "AK");
    EXPECT_EQ(JSONUtilities::getJSONElement(unquoted, "securityToken"), "ST");
    EXPECT_EQ(JSONUtilities::getJSONElement(unquoted, "expirationDate"), "17");
    EXPECT_EQ(JSONUtilities::getJSONElement(unquoted, "missing"), std::nullopt);
    // A quoted name answers what stands between its closing quote and the value's opening one.
    const std::string quoted = R"({"accessKey":"AK","secretKey":"SK"})";
    EXPECT_EQ(JSONUtilities::getJSONElement(quoted, "accessKey"), ":");
    EXPECT_EQ(JSONUtilities::getJSONElement(quoted, "secretKey"), ":");
    EXPECT_EQ(JSONUtilities::getJSONElement(R"({"accessKey": "AK"})", "accessKey"), ": ");
    EXPECT_EQ(JSONUtilities::getJSONElement(R"(accessKey: "open)", "accessKey"), std::nullopt);
}

// Replies that must not pass for credentials: each is a failure (500), never a read past a
// buffer or a store of garbage.
TEST(TokenVendingCrypto, RepliesThatDoNotFitFail) {
    using testsupport::TokenVendingStandIn;
    // A full 16-byte IV, so that the bodies built on it fail for what follows the IV.
    const std::string goodIV(16, '\x07');
    const std::string key = unhex(kDeviceKey);
    // Sealing with the right key lets decryption succeed, so the plaintext itself must cause the
    // failure.
    auto sealed = [&](const std::string& plaintext) { return TokenVendingStandIn::encryptReply(plaintext, kDeviceKey); };
    TokenVendingStandIn::Credentials credentials;
    struct Case {
        const char* what;
        std::string body;
        std::string deviceKey;
    } cases[] = {
        {"names in quotes", sealed(R"({"accessKey":"AK","secretKey":"SK","securityToken":"ST","expirationDate":"1700000000000"})"), kDeviceKey},
        {"no names at all", sealed("not credentials"), kDeviceKey},
        {"one name missing", sealed(R"({accessKey: "AK", secretKey: "SK", expirationDate: "1700000000000"})"), kDeviceKey},
        {"an empty value", sealed(R"({accessKey: "", secretKey: "SK", securityToken: "ST", expirationDate: "1700000000000"})"), kDeviceKey},
        {"an expiry that is no number", sealed(R"({accessKey: "AK", secretKey: "SK", securityToken: "ST", expirationDate: "17e11"})"), kDeviceKey},
        {"an expiry beyond 64 bits", sealed(R"({accessKey: "AK", secretKey: "SK", securityToken: "ST", expirationDate: "99999999999999999999"})"), kDeviceKey},
        {"shorter than IV and one block", encoding::base64Encode(goodIV + "0123456789abcde"), kDeviceKey},
        {"only the IV", encoding::base64Encode(goodIV), kDeviceKey},
        {"a ciphertext of no whole blocks", encoding::base64Encode(goodIV + std::string(20, 'x')), kDeviceKey},
        {"no Base64", "not base64 at all!", kDeviceKey},
        {"a wrong key", sealed(TokenVendingStandIn::plaintextFor(credentials)), "ffeeddccbbaa99887766554433221100"},
        {"an empty device key", kReply, ""},
        {"a damaged device key", kReply, "0a1"},
        {"a device key of 17 bytes", kReply, kDeviceKey + "10"},
    };
    for (const auto& c : cases) {
        GetTokenResponseHandler handler(c.deviceKey);
        // The status passed in is 200, so the 500 expected below comes from the handler's own
        // judgement of the body.
        auto response = handler.handleResponse(200, c.body);
        EXPECT_EQ(response->code(), 500) << c.what;
        EXPECT_FALSE(std::dynamic_pointer_cast<GetTokenResponse>(response)) << c.what;
    }
    EXPECT_EQ(Crypto::decrypt(kReply, "0a1"), std::nullopt);
    EXPECT_EQ(Crypto::decrypt(kReply, ""), std::nullopt);
}

class TokenRequestTest : public testsupport::AppTest {
protected:
    // The skew is static and would outlive the test, shifting the time-stamps of later ones; the
    // destructor resets it even after a failed assertion.
    ~TokenRequestTest() override { StorageClient::setClockSkew(0); }
};

TEST_F(TokenRequestTest, TheAddressCarriesTheEncodedTimeStampAndSignature) {
    // The signature depends on the time, so the clock is set to the very second used for the
    // reference signature.
    foundation::Clock::setWall(testsupport::UTCDate(2024, 1, 2, 3, 4, 5));
    GetTokenRequest request("127.0.0.1:8080", "0123456789abcdef0123456789abcdef", "00112233445566778899aabbccddeeff",
                            false);
    const std::string url = request.buildRequestUrl();
    EXPECT_EQ(url.rfind("http://127.0.0.1:8080/gettoken?uid=0123456789abcdef0123456789abcdef&", 0), 0u) << url;
    EXPECT_NE(url.find("&timestamp=2024-01-02T03%3A04%3A05Z&"), std::string::npos) << url;
    EXPECT_NE(url.find("&signature=u3fAOHAZNWUN47pNf3SstseHtqiwoybyqPdHgZFZss4%3D"), std::string::npos) << url;
    // The signature ends the address, and its "=" is encoded once: a second pass would have turned
    // "%3D" into "%253D".
    EXPECT_EQ(url.substr(url.size() - 6), "ss4%3D");
    // Letters, digits and "-._~" stay as they are; a space becomes "%20", not "+", and a real "+"
    // becomes "%2B".
    EXPECT_EQ(GetTokenRequest::percentEncode("a+b/c=d:e-f.g_h~i j"), "a%2Bb%2Fc%3Dd%3Ae-f.g_h~i%20j");
    // The host is inserted unchanged, even with a leading blank, and the last argument selects
    // https.
    EXPECT_EQ(GetTokenRequest(" h", "u", "k", true).buildRequestUrl().rfind("https:// h/gettoken?", 0), 0u);

    // The time-stamp is the device time minus the skew (a device an hour ahead, say).
    StorageClient::setClockSkew(3600);
    EXPECT_EQ(GetTokenRequest::timestamp(), "2024-01-02T02:04:05Z");
}

TEST(TokenVendingRequests, RegistrationAddress) {
    EXPECT_EQ(RegisterDeviceRequest("tvm.example.invalid", "u1", "k1", true).buildRequestUrl(),
              "https://tvm.example.invalid/registerdevice?uid=u1&key=k1");
    EXPECT_EQ(RegisterDeviceRequest("127.0.0.1:9", "u1", "k1", false).buildRequestUrl(),
              "http://127.0.0.1:9/registerdevice?uid=u1&key=k1");
    // The base request has no address of its own and answers with an empty string.
    EXPECT_EQ(Request().buildRequestUrl(), "");
}

} // namespace
