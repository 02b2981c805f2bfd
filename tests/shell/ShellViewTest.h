#pragma once
// The screen fixture of the shell's view tests: a fresh UI layer, the registered defaults, the
// default skin's colour, and a plain host screen to put views in.

#include <memory>

#include "model/RegisteredDefaults.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "views/Skin.h"
#include "tests/support/UITest.h"

namespace shelltest {

class ShellViewTest : public testsupport::UITest {
protected:
    ShellViewTest() {
        RegisterDefaultSettings();
        MNSkin::reset();
    }
    ~ShellViewTest() override { MNSkin::reset(); }

    // A plain white screen in its own window; its view is the host.
    ui::View& showHost() {
        host_ = std::make_shared<ui::ViewController>();
        window_ = show(host_);
        return *host_->view();
    }

    std::shared_ptr<ui::ViewController> host_;
    std::shared_ptr<ui::Window> window_;
};

} // namespace shelltest
