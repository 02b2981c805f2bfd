// What the desktop's clipboard brings into the text being edited in the window: an input that
// holds one line takes a pasted line break as a space, whatever kind of view it is.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "app/DesktopInput.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/web/WebKitWebView.h"
#include "tests/support/UITest.h"

namespace {

// A text input of a kind of its own, which says whether it takes line breaks.
class PlainInput : public ui::View, public ui::TextInput {
public:
    explicit PlainInput(bool lines) { setAcceptsLineBreaks(lines); }
    bool canBecomeFirstResponder() const override { return true; }
    ui::TextInput* textInput() override { return this; }
    std::string text() const override { return text_; }
    void insertText(const std::string& text) override { text_ += text; }
    void deleteBackward() override {}
    void deleteForward() override {}
    void pressReturn() override {}
    const std::string& editedText() const override { return text_; }
    size_t offsetAt(ui::Point) const override { return text_.size(); }

private:
    std::string text_;
};

class DesktopPasteTest : public testsupport::UITest {
protected:
    void SetUp() override {
        if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
        window_ = gtk_window_new();
        GtkWidget* area = gtk_drawing_area_new();
        GtkEventController* keys = gtk_event_controller_key_new();
        gtk_widget_add_controller(area, keys);
        gtk_window_set_child(GTK_WINDOW(window_), area);
        gtk_window_present(GTK_WINDOW(window_));
        ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(window_); }));
        text_ = std::make_unique<host::DesktopText>(area, keys, [this] { ++changes_; }, [](const ui::Rect& r) { return r; });
        screen_ = std::make_shared<ui::Window>();
        screen_->makeKeyAndVisible();
    }
    void TearDown() override {
        text_.reset();
        if (window_) gtk_window_destroy(GTK_WINDOW(window_));
    }
    // Pastes `text` from the desktop's clipboard into `view`, being edited; whether it arrived.
    bool paste(ui::View& view, const std::string& text) {
        if (!view.becomeFirstResponder()) return false;
        pasteboard::Pasteboard::general()->setString(text);
        const int before = changes_;
        text_->paste();
        // The clipboard answers through the toolkit's own loop.
        return waitFor([&] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            return changes_ > before;
        });
    }

    GtkWidget* window_ = nullptr;
    std::unique_ptr<host::DesktopText> text_;
    std::shared_ptr<ui::Window> screen_;
    int changes_ = 0;
};

TEST_F(DesktopPasteTest, AOneLineInputTakesPastedLineBreaksAsSpaces) {
    struct Case {
        const char* what;
        std::shared_ptr<ui::View> input;
        const char* shown; // after "Zoë\nK" was pasted
    };
    const Case cases[] = {
        {"a text field", std::make_shared<ui::TextField>(ui::Rect{10, 100, 200, 30}), "Zoë K"},
        {"an input of another kind, one line", std::make_shared<PlainInput>(false), "Zoë K"},
        {"an input of another kind that takes lines", std::make_shared<PlainInput>(true), "Zoë\nK"},
        {"a text view", std::make_shared<ui::TextView>(ui::Rect{10, 100, 200, 100}), "Zoë\nK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen_->addSubview(c.input);
        ASSERT_TRUE(paste(*c.input, "Zoë\nK"));
        EXPECT_EQ(c.input->text(), c.shown);
        c.input->removeFromSuperview();
    }
}

} // namespace
