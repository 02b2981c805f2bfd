#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Label.h"

// Pieces the screens of the older contacts sync share.

// A wrapping label of the system font at `size`, black on clear.
std::shared_ptr<ui::Label> GContactsSyncLabel(const std::string& text, double size = 15);
// Places the label at (x, y), as wide as given and as high as its text needs; its bottom.
double GContactsSyncPlaceLabel(ui::Label& label, double x, double y, double width);
// Whether the account's name can be checked with the service now; if not, the "No username"
// alert or the "No internet connection." alert (tag 3) says why.
bool GContactsSyncCanVerify(const std::string& username);

// What the sign-in steps hand on to the last one, which stores it: the login the service took,
// whether saving turns the sync on, and the push or pull choice (-1: none yet). The first step
// makes it and the steps share it; the password lives only until it is stored or the steps
// are gone, and its characters are overwritten then.
struct GContactsSignIn {
    std::optional<std::string> loginName;
    std::optional<std::string> password;
    long pushPullSetting = -1;
    bool activateSync = false;

    GContactsSignIn() = default;
    ~GContactsSignIn() { forgetPassword(); }
    GContactsSignIn(const GContactsSignIn&) = delete;
    GContactsSignIn& operator=(const GContactsSignIn&) = delete;
    void forgetPassword();
};
