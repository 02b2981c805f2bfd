/*
 * Shows alerts and action sheets, presses their buttons by title through the test driver and
 * compares what the delegates hear with expected text. Recorder turns each callback into one
 * string, so a single comparison covers the order, index and tag. A press normally runs on through
 * the dismissal; with settling switched off, the test moves the clock itself and sees the click
 * and the dismissal apart. The numbering test needs no window and just asks unshown objects for
 * their indices.
 */
#include <gtest/gtest.h>

#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"
#include "tests/ui/UITestSupport.h"

using namespace ui;

namespace {

// One object serves both delegate interfaces: the overloads differ in their first parameter, and
// the "sheet" prefix keeps the two kinds of call apart in the shared list.
struct Recorder : AlertViewDelegate, ActionSheetDelegate {
    std::vector<std::string> calls;
    void clickedButtonAtIndex(AlertView& a, int i) override { calls.push_back("clicked " + std::to_string(i) + " tag " + std::to_string(a.tag())); }
    void didDismissWithButtonIndex(AlertView& a, int i) override { calls.push_back("dismissed " + std::to_string(i) + " tag " + std::to_string(a.tag())); }
    void clickedButtonAtIndex(ActionSheet&, int i) override { calls.push_back("sheet clicked " + std::to_string(i)); }
    void didDismissWithButtonIndex(ActionSheet&, int i) override { calls.push_back("sheet dismissed " + std::to_string(i)); }
};

class AlertTest : public uitest::UITest {};

TEST_F(AlertTest, AButtonPressReachesTheDelegateWithItsIndexAndTheTag) {
    show(std::make_shared<ViewController>());
    Recorder recorder;
    auto alert = std::make_shared<AlertView>("Delete?", "Do you want to delete this alert?", &recorder, "Cancel",
                                             std::vector<std::string>{"OK"});
    alert->setTag(301);
    alert->show();
    alert.reset(); // the alert window keeps it while it is up
    EXPECT_NE(driver.dump().find("Alert \"Delete?\" message=\"Do you want to delete this alert?\""), std::string::npos);
    // Without settling, the press returns before the dismissal has had its time, so the list
    // compared next holds the click alone.
    driver.setSettles(false);
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"clicked 1 tag 301"}));
    EXPECT_EQ(driver.alert(), nullptr);
    advance(AlertBox::kDismissDuration);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"clicked 1 tag 301", "dismissed 1 tag 301"}));
}

TEST_F(AlertTest, ButtonsAreNumberedAsOnThePhone) {
    AlertView alert("T", "M", nullptr, "Cancel", {"One", "Two"});
    EXPECT_EQ(alert.cancelButtonIndex(), 0);
    EXPECT_EQ(alert.buttonTitle(1), "One");
    EXPECT_EQ(alert.firstOtherButtonIndex(), 1);
    // Without a cancel button its index is -1 and the other buttons start at 0 instead of 1.
    AlertView noCancel("T", "M", nullptr, std::nullopt, {"A", "B"});
    EXPECT_EQ(noCancel.cancelButtonIndex(), -1);
    EXPECT_EQ(noCancel.buttonTitle(0), "A");

    // A sheet counts the other way round from an alert: the two choices take 0 and 1, and cancel
    // comes last at 2.
    ActionSheet sheet("Choose", nullptr, "Cancel", std::nullopt, {"Camera", "Library"});
    EXPECT_EQ(sheet.buttonTitle(0), "Camera");
    EXPECT_EQ(sheet.buttonTitle(1), "Library");
    EXPECT_EQ(sheet.cancelButtonIndex(), 2);
    // The destructive button goes first, which pushes "Keep" from 0 to 1.
    ActionSheet destructive("Choose", nullptr, "Cancel", "Delete", {"Keep"});
    EXPECT_EQ(destructive.destructiveButtonIndex(), 0);
    EXPECT_EQ(destructive.firstOtherButtonIndex(), 1);
    EXPECT_EQ(destructive.cancelButtonIndex(), 2);
}

TEST_F(AlertTest, ActionSheetPressesReportTheSheetsIndices) {
    show(std::make_shared<ViewController>());
    Recorder recorder;
    auto sheet = std::make_shared<ActionSheet>("Photo", &recorder, "Cancel", std::nullopt, std::vector<std::string>{"Camera", "Library"});
    sheet->showInView(nullptr);
    ASSERT_TRUE(driver.pressAlertButton("Cancel"));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"sheet clicked 2", "sheet dismissed 2"}));
}

TEST_F(AlertTest, AlertsStackAndAGoneDelegateIsNoCrash) {
    show(std::make_shared<ViewController>());
    // Held by a unique_ptr so that it can be destroyed while the alert given its raw pointer is
    // still up.
    auto recorder = std::make_unique<Recorder>();
    auto first = std::make_shared<AlertView>("First", "", recorder.get(), "OK", std::vector<std::string>{});
    first->show();
    auto second = std::make_shared<AlertView>("Second", "", nullptr, "Close", std::vector<std::string>{});
    second->show();
    EXPECT_EQ(driver.alert(), second.get());
    EXPECT_FALSE(driver.pressAlertButton("OK")); // the first is hidden under the second
    ASSERT_TRUE(driver.pressAlertButton("Close"));
    EXPECT_EQ(driver.alert(), first.get());
    recorder.reset();
    EXPECT_TRUE(driver.pressAlertButton("OK"));
    EXPECT_EQ(driver.alert(), nullptr);
}

TEST_F(AlertTest, ASecureTextFieldTakesTypingAndHidesItInTheDump) {
    show(std::make_shared<ViewController>());
    auto alert = std::make_shared<AlertView>("Passcode", "", nullptr, "Cancel", std::vector<std::string>{"OK"});
    alert->setAlertViewStyle(AlertViewStyle::SecureTextInput);
    alert->show();
    ASSERT_TRUE(driver.type("1234"));
    EXPECT_EQ(alert->textField(0)->text(), "1234");
    std::string dump = driver.dump();
    // The missing digits alone would also pass if the field were not dumped at all, so the next
    // check wants the mask, one star for each of the four characters.
    EXPECT_EQ(dump.find("1234"), std::string::npos);
    EXPECT_NE(dump.find("TextField \"****\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("Keyboard"), std::string::npos);
}

} // namespace
