/*
 * Runs storageErrorCode over a table of reply bodies and compares each result with an expected
 * code or with std::nullopt. A well-formed error gives its code as trimmed, decoded text. Bodies
 * that are too long, cut short, not XML, of another shape or dependent on entities they declare
 * themselves give nothing. The cases share no state, so their order is free.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/StorageErrorCode.h"

namespace {

TEST(StorageErrorCode, ReadsTheCodeOfErrorBodiesOnly) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> code;
    };
    const std::string skewed =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>RequestTimeTooSkewed</Code>"
        "<Message>The difference between the request time and the current time is too large.</Message>"
        "<RequestTime>20180402T130000Z</RequestTime><MaxAllowedSkewMilliseconds>900000</MaxAllowedSkewMilliseconds>"
        "</Error>";
    const std::string head = "<Error><Code>InvalidToken</Code><Message>", tail = "</Message></Error>";
    // The filler brings the body to exactly kStorageErrorBodyLimit bytes: head has 41 and tail 18,
    // so it is the limit less 59. The subtraction is unsigned, so a limit below 59 would wrap to a
    // huge length.
    const std::string padded = head + std::string(kStorageErrorBodyLimit - head.size() - tail.size(), 'x') + tail;
    // One trailing blank, legal after the root element, separates the body over the limit from the
    // accepted one, so length alone decides. The truncated body holds a complete Code element, yet
    // an unfinished document must give no code.
    const std::vector<Case> cases = {
        {"storage error", skewed, "RequestTimeTooSkewed"},
        {"no declaration, blanks around the code", "<Error>\n  <Code> SignatureDoesNotMatch\n</Code></Error>",
         "SignatureDoesNotMatch"},
        {"wrapped in ErrorResponse, with a namespace",
         "<ErrorResponse xmlns=\"https://sts.amazonaws.com/doc/2011-06-15/\"><Error><Type>Sender</Type>"
         "<Code>InvalidClientTokenId</Code></Error><RequestId>1</RequestId></ErrorResponse>",
         "InvalidClientTokenId"},
        {"CDATA code", "<Error><Code><![CDATA[AccessDenied]]></Code></Error>", "AccessDenied"},
        {"predefined entity", "<Error><Code>A&amp;B</Code></Error>", "A&B"},
        {"exactly at the limit", padded, "InvalidToken"},
        {"over the limit", padded + " ", std::nullopt},
        {"empty body", "", std::nullopt},
        {"not XML", "Service Unavailable", std::nullopt},
        {"HTML page", "<html><body><h1>502 Bad Gateway</h1></body></html>", std::nullopt},
        {"truncated", "<Error><Code>NoSuchKey</Code><Mess", std::nullopt},
        {"no code", "<Error><Message>nothing</Message></Error>", std::nullopt},
        {"empty code", "<Error><Code>  </Code></Error>", std::nullopt},
        {"code deeper than the error's children", "<Error><Detail><Code>X</Code></Detail></Error>", std::nullopt},
        {"other root", "<Result><Code>X</Code></Result>", std::nullopt},
        {"document type with an internal entity",
         "<!DOCTYPE Error [<!ENTITY c \"AccessDenied\">]><Error><Code>&c;</Code></Error>", std::nullopt},
        {"external entity",
         "<!DOCTYPE Error [<!ENTITY c SYSTEM \"file:///etc/hostname\">]><Error><Code>&c;</Code></Error>",
         std::nullopt},
        {"entity expansion",
         "<!DOCTYPE Error [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
         "<Error><Code>&b;</Code></Error>",
         std::nullopt},
        {"undeclared entity", "<Error><Code>&c;</Code></Error>", std::nullopt},
        {"markup inside the code", "<Error><Code>No<b>Such</b>Key</Code></Error>", std::nullopt},
    };
    // std::nullopt and an empty string compare as different, so a blank code must come back as no
    // code at all.
    for (const auto& c : cases) EXPECT_EQ(storageErrorCode(c.body), c.code) << c.name;
}

} // namespace
