#pragma once
#include <string>

#include "platform/notifications/Request.h"

namespace testsupport {

// A request as the reminders make them: the body is also in the user info.
inline notifications::Request requestAt(foundation::Date fireDate,
                                        notifications::Repeat repeat = notifications::Repeat::None,
                                        std::string body = "") {
    notifications::Request request;
    request.fireDate = fireDate;
    request.repeat = repeat;
    request.alertBody = std::move(body);
    request.userInfo = {{"body", request.alertBody}};
    return request;
}

} // namespace testsupport
