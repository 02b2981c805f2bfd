#pragma once
#include <memory>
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
