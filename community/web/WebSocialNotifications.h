#pragma once

// Notifications between the screens of the web community, all on the default centre and the
// main thread.

// The web session has signed in: page screens that hold their visit back let it through.
inline constexpr const char* MNWebSocialHasAuthenticated = "MNWebSocialHasAuthenticated";
// After an authentication error: page screens whose page answered 401 reload, once each.
inline constexpr const char* MNWebSocialRevisitLink = "MNWebSocialRevisitLink";
// A page screen is back on screen after the application was in the background (object: the
// screen).
inline constexpr const char* MNWebSocialVisitableViewControllerDidResumeNotification =
    "MNWebSocialVisitableViewControllerDidResumeNotification";

// What the pages' application links ask of the home screen (no object, no user info).
inline constexpr const char* MNWebSocialOpenLoginNotification = "MNWebSocialOpenLoginNotification";
inline constexpr const char* MNWebSocialOpenSignupNotification = "MNWebSocialOpenSignupNotification";
inline constexpr const char* MNWebSocialOpenLoginSignupNotification = "MNWebSocialOpenLoginSignupNotification";
inline constexpr const char* MNWebSocialOpenResendActivationNotification = "MNWebSocialOpenResendActivationNotification";
inline constexpr const char* MNWebSocialOpenDifferentAccountNotification = "MNWebSocialOpenDifferentAccountNotification";
inline constexpr const char* MNWebSocialHideFollowingOnboardingNotification = "MNWebSocialHideFollowingOnboardingNotification";
inline constexpr const char* MNWebSocialHideGroupsOnboardingNotification = "MNWebSocialHideGroupsOnboardingNotification";
inline constexpr const char* MNWebSocialHideChatsOnboardingNotification = "MNWebSocialHideChatsOnboardingNotification";
inline constexpr const char* MNWebSocialPerformLogoutNotification = "MNWebSocialPerformLogoutNotification";
// The user agreed to complete her profile's name or age before posting: the home screen opens
// the web community.
inline constexpr const char* MNWebSocialUpdateNameOrAgeRequiredNotification =
    "MNWebSocialUpdateNameOrAgeRequiredNotification";
