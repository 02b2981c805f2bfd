#pragma once

namespace ui {
class ViewController;
}

// The two mails of the support screens. Each is presented by `presenter`'s navigation
// controller (or `presenter` itself outside one); the application delegate hears the result.
// Without a mail account nothing happens.
namespace SupportMail {

// To the support mailbox, with the device, system and application versions below the space
// left for the user's words.
void presentFeedbackMail(ui::ViewController* presenter);
// The application's store page, to send to a friend.
void presentTellAFriendMail(ui::ViewController* presenter);

} // namespace SupportMail
