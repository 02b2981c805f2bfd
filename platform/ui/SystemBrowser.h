#pragma once
#include <optional>
#include <string>

namespace ui {

// The system browser of the headless device: it loads an http(s) page and follows its
// redirects until one names an address of another scheme, which the system then hands to the
// application that handles it. Pages that need a person (forms, buttons) are not shown: a page
// that does not redirect ends the visit.
class SystemBrowser {
public:
    static constexpr int MaxRedirects = 20;

    // The first address of another scheme the visit reaches; none, with `error` set, when the
    // address is not http(s), a page fails to load, ends the visit without one, or the
    // redirects go on past MaxRedirects.
    static std::optional<std::string> follow(const std::string& url, std::string* error = nullptr);
};

} // namespace ui
