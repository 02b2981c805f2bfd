#pragma once
#include <ctime>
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

// "2018-04-03 07:00" on the current zone's clock.
inline std::string wallText(foundation::Date date) {
    std::time_t t = static_cast<std::time_t>(date.timeIntervalSince1970());
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

} // namespace testsupport
