#pragma once
#include <cstdint>
#include <memory>

class MNLoggingInView;
class MNNoInternetView;
namespace ui {
class ViewController;
}

// The covers a partner settings list wears while the account is not ready to show it: "logging
// in" while the log-in runs, "no internet" when the launch found no network. Each is made when
// first needed and covers the screen below its navigation bar.
class AccountStateCovers {
public:
    MNLoggingInView& loggingIn();
    MNNoInternetView& noInternet();

    // Puts up the cover the account status asks for over `screen`; false where it asks for none.
    bool cover(std::uint64_t status, ui::ViewController& screen);
    void remove();
    // Fits the covers made so far to `screen` below its bar.
    void layOut(ui::ViewController& screen);

private:
    std::shared_ptr<MNLoggingInView> loggingIn_;
    std::shared_ptr<MNNoInternetView> noInternet_;
};
