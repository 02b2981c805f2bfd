// Return and Escape on the program's alerts and sheets, as the window hands them over: Return
// presses the button drawn emphasised, Escape the cancel button, on every shape of question.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AlertController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "tests/ui/UITestSupport.h"

using namespace ui;

namespace {

// Records the title of each button pressed, whichever kind of question it belongs to.
struct PressedTitles : AlertViewDelegate, ActionSheetDelegate {
    // Kept in order of pressing, with repeats, so a button pressed twice shows as two entries and
    // fails a comparison with a list of one title.
    std::vector<std::string> titles;
    void clickedButtonAtIndex(AlertView& a, int i) override { titles.push_back(a.buttonTitle(i)); }
    void clickedButtonAtIndex(ActionSheet& s, int i) override { titles.push_back(s.buttonTitle(i)); }
};

struct QuestionShape {
    const char* name;
    // Shows the question, its presses told to the recorder.
    std::function<void(PressedTitles&, ViewController& over)> show;
    // An empty value means the key presses nothing: it has to be reported as not handled and the
    // question has to stay up.
    std::optional<std::string> returnPresses;
    std::optional<std::string> escapePresses;
};

// The titles of the buttons drawn emphasised in the alert on top.
std::vector<std::string> emphasisedButtons() {
    std::vector<std::string> out;
    // With no question up the list is empty, just as for a question with no emphasised button, so
    // a caller has to check first that one is showing.
    AlertBox* box = AlertBox::current();
    if (!box) return out;
    // A bold title font is what counts as emphasis here. Titles come out in button order, so two
    // bold buttons would give two titles and fail a test that expects one.
    for (int i = 0; i < box->numberOfButtons(); ++i)
        if (auto b = box->buttonView(i); b && b->titleLabel().font().isBold()) out.push_back(box->buttonTitle(i));
    return out;
}

std::function<void(PressedTitles&, ViewController&)> alertOf(std::string message, std::optional<std::string> cancel,
                                                              std::vector<std::string> others) {
    // The texts are copied into the function, which is called long after the arguments are gone.
    // The recorder is passed only at the call and handed on by address, so it has to outlive the
    // question.
    return [=](PressedTitles& recorder, ViewController&) {
        std::make_shared<AlertView>("", message, &recorder, cancel, others)->show();
    };
}

std::function<void(PressedTitles&, ViewController&)> sheetOf(std::optional<std::string> destructive, std::vector<std::string> others) {
    return [=](PressedTitles& recorder, ViewController&) {
        // Each sheet gets a Cancel button; the destructive title is left out when it is empty.
        std::make_shared<ActionSheet>("", &recorder, std::string("Cancel"), destructive, others)->show();
    };
}

std::function<void(PressedTitles&, ViewController&)> controllerOf(AlertControllerStyle style) {
    return [=](PressedTitles& recorder, ViewController& over) {
        auto alert = std::make_shared<AlertController>("Log Out", "Logging out disables online backups.", style);
        // The pair holds a plain character pointer, and the handler runs after the loop has ended,
        // so each handler takes its own string copy of the title. It writes to the recorder
        // itself, since no delegate is set on the controller.
        for (auto [title, kind] : {std::pair{"Cancel", AlertActionStyle::Cancel}, std::pair{"Log Out", AlertActionStyle::Destructive}})
            alert->addAction({title, kind, [&recorder, title = std::string(title)] { recorder.titles.push_back(title); }});
        // Unlike the alerts and sheets above, a controller is presented over another one, so the
        // root has to be on show before this is called.
        over.presentViewController(alert, true);
    };
}

// A question that asks for a text: its buttons as the program gives them, the text sent with the
// button pressed.
std::function<void(PressedTitles&, ViewController&)> entryOf(std::vector<std::string> others, AlertViewStyle style) {
    return [=](PressedTitles& recorder, ViewController&) {
        auto alert = std::make_shared<AlertView>("Enter Backup Email", "", &recorder, std::string("Cancel"), others);
        // The style is set before the alert is shown, so that it comes up with its entry fields.
        alert->setAlertViewStyle(style);
        alert->show();
    };
}

std::function<void(PressedTitles&, ViewController&)> controllerEntryOf(std::vector<std::pair<std::string, AlertActionStyle>> actions) {
    return [=](PressedTitles& recorder, ViewController& over) {
        auto alert = std::make_shared<AlertController>("Enter Account Email", "", AlertControllerStyle::Alert);
        // The text field is what sets this apart from the plain controller above. With it Return
        // is expected to move from Cancel to a default action such as "Send", but not to a
        // destructive one such as "Delete".
        alert->addTextField();
        for (const auto& [title, kind] : actions)
            alert->addAction({title, kind, [&recorder, title = title] { recorder.titles.push_back(title); }});
        over.presentViewController(alert, true);
    };
}

class AlertKeysTest : public uitest::UITest {};

TEST_F(AlertKeysTest, ReturnPressesTheEmphasisedButtonAndEscapeTheCancelOnEveryShape) {
    // Without a text field, Return is expected on the cancel button where there is one, or else on
    // a lone button. "First" and "Second" with no cancel leave both keys with nothing to press.
    const std::vector<QuestionShape> shapes = {
        {"a deletion asked with Cancel first", alertOf("Do you want to delete this note?", "Cancel", {"Delete"}), "Cancel", "Cancel"},
        {"an overwrite asked with Cancel first", alertOf("This will overwrite any data you have entered.", "Cancel", {"Restore"}),
         "Cancel", "Cancel"},
        {"a choice of three with Cancel", alertOf("Rate the app?", "Cancel", {"Later", "Rate"}), "Cancel", "Cancel"},
        {"a message with only its cancel button", alertOf("Saved.", "OK", {}), "OK", "OK"},
        {"a message with one button and no cancel", alertOf("Saved.", std::nullopt, {"OK"}), "OK", std::nullopt},
        {"a choice without cancel", alertOf("Which one?", std::nullopt, {"First", "Second"}), std::nullopt, std::nullopt},
        {"a sheet of options", sheetOf(std::nullopt, {"Edit Note", "Delete Note", "Email Note"}), "Cancel", "Cancel"},
        {"a sheet with a destructive button", sheetOf("Delete Item", {}), "Cancel", "Cancel"},
        {"an alert controller", controllerOf(AlertControllerStyle::Alert), "Cancel", "Cancel"},
        {"an action sheet controller", controllerOf(AlertControllerStyle::ActionSheet), "Cancel", "Cancel"},
        // A text asked for is sent by Return, as a desktop dialog with an entry sends it.
        {"an address asked for", entryOf({"Backup Now"}, AlertViewStyle::PlainTextInput), "Backup Now", "Cancel"},
        {"a secret asked for", entryOf({"OK"}, AlertViewStyle::SecureTextInput), "OK", "Cancel"},
        {"a login asked for", entryOf({"Log In"}, AlertViewStyle::LoginAndPasswordInput), "Log In", "Cancel"},
        {"a text asked for by a controller",
         controllerEntryOf({{"Cancel", AlertActionStyle::Cancel}, {"Send", AlertActionStyle::Default}}), "Send", "Cancel"},
        {"a text asked for before something is destroyed",
         controllerEntryOf({{"Cancel", AlertActionStyle::Cancel}, {"Delete", AlertActionStyle::Destructive}}), "Cancel",
         "Cancel"},
    };
    for (const QuestionShape& shape : shapes) {
        for (Key key : {Key::Return, Key::Escape}) {
            const bool isReturn = key == Key::Return;
            SCOPED_TRACE(std::string(shape.name) + (isReturn ? ", Return" : ", Escape"));
            // Each key gets a new root, question and recorder, because a key that answers closes
            // the question and the other key could not be tried on it.
            auto root = std::make_shared<ViewController>();
            show(root);
            PressedTitles recorder;
            shape.show(recorder, *root);
            driver.runLoop();
            // Stops the whole test, not just this round, as nothing below has a meaning without a
            // question on screen.
            ASSERT_NE(AlertBox::current(), nullptr);
            const std::optional<std::string> expected = isReturn ? shape.returnPresses : shape.escapePresses;
            // Looked up before the key is sent, since the press closes the question and its
            // buttons could no longer be read.
            if (isReturn) {
                // What Return presses is what the person sees emphasised.
                EXPECT_EQ(emphasisedButtons(), expected ? std::vector<std::string>{*expected} : std::vector<std::string>{});
            }
            EXPECT_EQ(sendKey({key}), expected.has_value());
            driver.settle();
            EXPECT_EQ(recorder.titles, expected ? std::vector<std::string>{*expected} : std::vector<std::string>{});
            // For "Which one?" nothing is expected, so the right side is false and a question must
            // still be showing; for "Saved." with "OK" it must be gone.
            EXPECT_EQ(AlertBox::current() == nullptr, expected.has_value()) << "the question stays until answered";
            // Takes down the questions that no key answered, so that the next round starts without
            // one and none is left pointing at this round's recorder.
            AlertBox::closeAll();
            driver.settle();
        }
    }
}

// The text typed into an alert at a person's pace reaches the one who asked, by the window's
// Return and by the keyboard's return key in the field; Escape sends nothing.
TEST_F(AlertKeysTest, ATextAskedForIsSentByReturnAndKeptFromEscape) {
    struct Road {
        const char* name;
        // Takes the driver because one of the roads types its answer through it; the other two
        // send a key to the window.
        std::function<void(Driver&)> answer;
        std::vector<std::string> pressed;
    };
    const std::vector<Road> roads = {
        {"the window's Return", [](Driver&) { EXPECT_TRUE(sendKey({Key::Return})); }, {"Backup Now"}},
        {"the keyboard's return key", [](Driver& d) { EXPECT_TRUE(d.type("\n")); }, {"Backup Now"}},
        {"Escape", [](Driver&) { EXPECT_TRUE(sendKey({Key::Escape})); }, {"Cancel"}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        auto root = std::make_shared<ViewController>();
        show(root);
        struct Asker : AlertViewDelegate {
            std::vector<std::string> pressed;
            std::string text;
            void clickedButtonAtIndex(AlertView& a, int i) override {
                pressed.push_back(a.buttonTitle(i));
                // Read during the callback, while the alert is at hand. Cancel comes through here
                // as well, so the typed text is expected on all three roads and only the button
                // title tells them apart.
                text = a.textField(0)->text();
            }
        } asker;
        auto alert = std::make_shared<AlertView>("Enter Backup Email", "", &asker, std::string("Cancel"),
                                                 std::vector<std::string>{"Backup Now"});
        alert->setAlertViewStyle(AlertViewStyle::PlainTextInput);
        alert->show();
        driver.runLoop();
        for (const char* part : {"me@", "example", ".org"}) {
            ASSERT_TRUE(driver.type(part));
            driver.wait(0.8);
        }
        road.answer(driver);
        driver.settle();
        EXPECT_EQ(asker.pressed, road.pressed);
        EXPECT_EQ(asker.text, "me@example.org");
        EXPECT_EQ(AlertBox::current(), nullptr);
        // Once the alert has gone, its field must not go on holding the keyboard focus.
        EXPECT_EQ(View::firstResponder(), nullptr);
        AlertBox::closeAll();
        driver.settle();
    }
}

} // namespace
