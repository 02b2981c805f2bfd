#pragma once

// Posted once a partner invitation went out.
inline constexpr const char* MNCompanionInvitationSentNotification = "MNCompanionInvitationSentNotification";
// Posted when the user declined a partner invitation during sign-in.
inline constexpr const char* MNCompanionDeclinedNotification = "MNCompanionDeclinedNotification";
