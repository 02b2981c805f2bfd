#pragma once
#include <string>

namespace web {

// Whether `address` lies under `root`: the same scheme (http or https), the same host (case
// aside), the same port (the scheme's default filled in), a path at or below the root's path,
// and no user name or password. Both are parsed as addresses, so "https://site.example.evil/"
// or "https://site.example@evil/" never pass for "https://site.example/".
bool isUnderRoot(const std::string& address, const std::string& root);

// The site an http(s) address shows, as a browser names it: its host, in lower case, without
// user, port or path. Empty for other addresses.
std::string siteHost(const std::string& address);

} // namespace web
