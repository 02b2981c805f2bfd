#pragma once
// The C library's numbers in a locale for as long as it lives (the window's toolkit sets the
// person's locale; the screens' formats write with its separator).
#include <clocale>
#include <string>

namespace testsupport {

class NumbersIn {
public:
    explicit NumbersIn(const char* locale) : previous_(std::setlocale(LC_NUMERIC, nullptr)) {
        active_ = std::setlocale(LC_NUMERIC, locale) != nullptr;
    }
    ~NumbersIn() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
    NumbersIn(const NumbersIn&) = delete;
    NumbersIn& operator=(const NumbersIn&) = delete;
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

} // namespace testsupport
