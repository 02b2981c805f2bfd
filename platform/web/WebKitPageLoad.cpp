/*
 * Pairs each begin of outside work with one end, however often either is reported.
 */
#include "platform/web/WebKitPageLoad.h"

#include "platform/foundation/OutsideWork.h"

namespace web {

void PageLoad::count(bool on) {
    if (on == counted_) return;
    counted_ = on;
    if (on) foundation::OutsideWork::begin();
    else foundation::OutsideWork::end();
}

} // namespace web
