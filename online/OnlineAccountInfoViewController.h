#pragma once
#include "platform/ui/ViewController.h"

// The online account screen, opened from the backup list to log in. So far it offers only its
// title and a way back; the account's forms join it later.
class OnlineAccountInfoViewController : public ui::ViewController {
public:
    void loadView() override;
    void viewDidLoad() override;
    void cancel();
};
