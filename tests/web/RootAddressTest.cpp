// Which addresses count as pages of a root: parsed, never compared as text.
#include <gtest/gtest.h>

#include "platform/web/RootAddress.h"

namespace {

TEST(RootAddressTest, SameSchemeHostPortAndAPathUnderTheRoot) {
    struct Row {
        const char* address;
        const char* root;
        // The expected answer. Port 443 is the default of https, so ":443" still matches a root
        // without a port, while 8081 against 8080 does not.
        bool under;
    } rows[] = {
        {"https://site.example/following.php", "https://site.example/", true},
        {"https://SITE.example/a/b?x=1#top", "https://site.example", true},
        {"https://site.example:443/x", "https://site.example/", true},
        {"http://site.example:80/x", "http://site.example/", true},
        {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080/", true},
        {"http://127.0.0.1:8081/x", "http://127.0.0.1:8080/", false},
        {"http://site.example/x", "https://site.example/", false},
        {"https://site.example.evil/x", "https://site.example/", false},
        {"https://site.example@evil.example/x", "https://site.example/", false},
        {"https://user:pw@site.example/x", "https://site.example/", false},
        {"https://evil.example/https://site.example/", "https://site.example/", false},
        {"https://site.example/community", "https://site.example/community", true},
        {"https://site.example/community/x", "https://site.example/community", true},
        {"https://site.example/community-old/x", "https://site.example/community", false},
        {"https://site.example/community/../admin", "https://site.example/community/", false},
        {"https://site.example/other", "https://site.example/community/", false},
        {"menolia:settings", "https://site.example/", false},
        {"javascript:alert(1)", "https://site.example/", false},
        {"file:///etc/passwd", "https://site.example/", false},
        {"not an address", "https://site.example/", false},
        {"https://site.example/x", "not an address", false},
    };
    for (auto& row : rows) EXPECT_EQ(web::isUnderRoot(row.address, row.root), row.under) << row.address << " under " << row.root;
}

TEST(RootAddressTest, SiteHostNamesTheHostOfWebAddressesOnly) {
    struct Row {
        const char* address;
        // Empty where the address has no web host, also for a mailto address that names a domain.
        const char* host;
    } rows[] = {
        {"https://Site.Example:8443/a/b?x=1#top", "site.example"},
        {"http://127.0.0.1:8080/x", "127.0.0.1"},
        {"https://user:pw@site.example/x", "site.example"},
        {"https://site.example@evil.example/x", "evil.example"},
        {"menolia:settings", ""},
        {"mailto:team@site.example", ""},
        {"file:///etc/passwd", ""},
        {"about:blank", ""},
        {"not an address", ""},
    };
    for (auto& row : rows) EXPECT_EQ(web::siteHost(row.address), row.host) << row.address;
}

} // namespace
