#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "model/SettingKeys.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TableView.h"
#include "views/MNDateMonthYearPickerView.h"
#include "views/MNDatePickerView.h"
#include "views/MNMonthSelectorViewController.h"
#include "views/MNNumericKeyboardView.h"
#include "views/MNValuePickerView.h"
#include "tests/shell/ShellViewTest.h"

using foundation::Date;
using testsupport::LocalDate;

namespace {

// Writes every message a panel sends, in order.
class Recorder : public MNDatePickerViewDelegate,
                 public MNValuePickerViewDelegate,
                 public MNNumericKeyboardViewDelegate,
                 public MNDateMonthYearPickerViewDelegate,
                 public MNMonthSelectorViewControllerDelegate {
public:
    std::vector<std::string> log;
    Date savedDate;

    void datePickerView(MNDatePickerView&, Date date) override {
        savedDate = date;
        log.push_back("save");
    }
    void datePickerViewDidCancel(MNDatePickerView&) override { log.push_back("cancel"); }
    void datePickerViewDidUpdateToDate(MNDatePickerView&, Date) override { log.push_back("update"); }
    void datePickerViewWillShow(MNDatePickerView&) override { log.push_back("will-show"); }
    void datePickerViewWillHide(MNDatePickerView&) override { log.push_back("will-hide"); }

    void valuePickerView(MNValuePickerView&, int index) override { log.push_back("index " + std::to_string(index)); }
    void valuePickerView(MNValuePickerView&, int row, int column) override {
        log.push_back("row " + std::to_string(row) + " of " + std::to_string(column));
    }
    void valuePickerViewDidFinish(MNValuePickerView&) override { log.push_back("finish"); }
    void valuePickerViewWillShow(MNValuePickerView&) override { log.push_back("will-show"); }
    void valuePickerViewViewWillHide(MNValuePickerView&) override { log.push_back("will-hide"); }

    void numericKeyboardViewDidUpdate(MNNumericKeyboardView& k) override { log.push_back("update " + k.stringValue()); }
    void numericKeyboardViewDidFinish(MNNumericKeyboardView& k) override { log.push_back("finish " + k.stringValue()); }
    void numericKeyboardViewWillShow(MNNumericKeyboardView&) override { log.push_back("will-show"); }
    void numericKeyboardViewWillHide(MNNumericKeyboardView&) override { log.push_back("will-hide"); }

    void dateMonthYearPickerView(MNDateMonthYearPickerView&, long month, long year) override {
        log.push_back("go " + std::to_string(month) + "/" + std::to_string(year));
    }
    void dateMonthYearPickerViewDidCancel(MNDateMonthYearPickerView&) override { log.push_back("cancel"); }

    void monthSelectorViewController(MNMonthSelectorViewController&, int month) override {
        log.push_back("month " + std::to_string(month));
    }
};

using Log = std::vector<std::string>;

class PanelsTest : public shelltest::ShellViewTest {
protected:
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// Keys are tapped on the screen by their titles; "<" is backspace.
TEST_F(PanelsTest, KeypadEditsANumberAndReportsEachKeyAsTheRulesSay) {
    struct Case {
        const char* start;
        std::vector<std::string> keys;
        const char* value;
        Log updates;
    };
    const Case cases[] = {
        {"0", {"0", "0"}, "0", {}},
        {"0", {"7", ".", ".", "5"}, "7.5", {"update 7", "update 7.", "update 7.", "update 7.5"}},
        {"7", {"<", "<"}, "0", {"update 0", "update 0"}},
        {"", {"0"}, "0", {"update 0"}},
        {"", {"<"}, "0", {"update 0"}},
        {"12", {"0", "<", "<", "3"}, "13", {"update 120", "update 12", "update 1", "update 13"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("start \"") + c.start + "\"");
        ui::View& host = showHost();
        auto recorder = std::make_shared<Recorder>();
        auto keypad = std::make_shared<MNNumericKeyboardView>(c.start, recorder);
        keypad->showInView(host);
        driver.settle();
        recorder->log.clear();
        for (const auto& key : c.keys) ASSERT_TRUE(driver.tap(key == "<" ? "Delete" : key)) << key;
        EXPECT_EQ(c.value, keypad->stringValue());
        EXPECT_EQ(c.updates, recorder->log);
    }
}

TEST_F(PanelsTest, KeypadDoneReportsThenHidesAndCancelOnlyHides) {
    ui::View& host = showHost();
    auto keypad = std::make_shared<MNNumericKeyboardView>("4", recorder);
    keypad->showInView(host, 49);
    EXPECT_EQ(Log{"will-show"}, recorder->log);
    // The keys' content follows the host's width inside the taller panel.
    EXPECT_EQ(MNNumericKeyboardView::kHeight + 49, keypad->frame().height);
    EXPECT_EQ(host.frame().width, keypad->view().frame().width);
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_EQ((Log{"will-show", "finish 4", "will-hide"}), recorder->log);
    driver.wait(MNSlideUpPanel::kRemovalDelay);
    EXPECT_EQ(nullptr, keypad->superview());

    recorder->log.clear();
    auto second = std::make_shared<MNNumericKeyboardView>("0", recorder);
    second->showInView(host);
    second->cancel();
    driver.settle();
    EXPECT_EQ((Log{"will-show", "will-hide"}), recorder->log);
}

TEST_F(PanelsTest, DatePanelSlidesUpAboveTheInsetAndSavesBeforeItHides) {
    ui::Screen::setSize({320, 568});
    ui::View& host = showHost();
    ASSERT_EQ(568, host.frame().height);
    const Date start = LocalDate(2018, 3, 30);
    auto panel = std::make_shared<MNDatePickerView>("Period Starts", start, recorder);
    EXPECT_TRUE(recorder->log.empty()); // nothing during creation
    driver.setSettles(false);
    panel->showInView(host, 49);
    EXPECT_EQ(Log{"will-show"}, recorder->log);
    EXPECT_TRUE(ui::Animation::isRunning("Appear"));
    EXPECT_EQ((ui::Rect{0, 258, 320, 310}), panel->frame());
    EXPECT_EQ(265, panel->backgroundImageView().frame().height);
    EXPECT_EQ(host.subviews().back().get(), panel.get());
    EXPECT_EQ(ui::DatePickerMode::Date, panel->datePicker().datePickerMode());
    driver.settle();

    panel->datePicker().userSelectDate(LocalDate(2018, 3, 28));
    EXPECT_EQ((Log{"will-show", "update"}), recorder->log);

    ASSERT_TRUE(driver.tap(panel->saveButton()));
    EXPECT_EQ((Log{"will-show", "update", "save", "will-hide"}), recorder->log);
    EXPECT_EQ(LocalDate(2018, 3, 28), recorder->savedDate);
    EXPECT_EQ(568, panel->frame().y); // slid below the host's bottom edge
    advance(0.24);
    EXPECT_EQ(&host, panel->superview());
    advance(0.02);
    EXPECT_EQ(nullptr, panel->superview());
}

// In the window a panel opened by a tap elsewhere takes Return as a tap of the button at its
// bar's right and Escape as one of its Cancel; a panel without a Cancel leaves Escape alone, and a
// panel on its way down takes no second key.
TEST_F(PanelsTest, ReturnAndEscapePressThePanelsButtonsAsTheirTapsDo) {
    using Make = std::function<std::shared_ptr<MNSlideUpPanel>()>;
    const std::shared_ptr<Recorder> r = recorder;
    const Make date = [r] {
        return std::make_shared<MNDatePickerView>("Date", LocalDate(2018, 3, 30), r);
    };
    const Make dateWithoutCancel = [r] {
        auto panel = std::make_shared<MNDatePickerView>("Date", LocalDate(2018, 3, 30), r);
        panel->hideCancelOption();
        return panel;
    };
    const Make values = [r] {
        return std::make_shared<MNValuePickerView>(std::vector<std::string>{"1", "2", "3"}, 1, r);
    };
    const Make keypad = [r] { return std::make_shared<MNNumericKeyboardView>("4", r); };
    const Make monthYear = [r] { return std::make_shared<MNDateMonthYearPickerView>(3, 2020, r); };
    const struct {
        const char* name;
        Make make;
        ui::Key key;
        const char* button; // null: the key does nothing
    } cases[] = {
        {"date, Return", date, ui::Key::Return, "Save"},
        {"date, Escape", date, ui::Key::Escape, "Cancel"},
        {"date without Cancel, Escape", dateWithoutCancel, ui::Key::Escape, nullptr},
        {"values, Return", values, ui::Key::Return, "Done"},
        {"values, Escape", values, ui::Key::Escape, nullptr},
        {"keypad, Return", keypad, ui::Key::Return, "Done"},
        {"month and year, Return", monthYear, ui::Key::Return, "Go"},
        {"month and year, Escape", monthYear, ui::Key::Escape, "Cancel"},
    };
    ui::View& host = showHost();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log tapped;
        if (c.button) {
            auto panel = c.make();
            panel->showInView(host);
            driver.settle();
            recorder->log.clear();
            ASSERT_TRUE(driver.tap(c.button));
            tapped = recorder->log;
            ASSERT_FALSE(tapped.empty());
            driver.wait(MNSlideUpPanel::kRemovalDelay);
        }
        auto panel = c.make();
        panel->showInView(host);
        driver.settle();
        recorder->log.clear();
        EXPECT_EQ(ui::sendKey({c.key}), c.button != nullptr);
        EXPECT_EQ(tapped, recorder->log);
        // On its way down it takes no second key.
        EXPECT_FALSE(ui::sendKey({c.key}));
        EXPECT_EQ(tapped, recorder->log);
        if (!c.button) panel->hide();
        driver.wait(MNSlideUpPanel::kRemovalDelay);
        EXPECT_EQ(nullptr, panel->superview());
    }

    // Behind the lock no key reaches a panel.
    auto panel = std::static_pointer_cast<MNDatePickerView>(date());
    panel->showInView(host);
    driver.settle();
    recorder->log.clear();
    auto lock = std::make_shared<ui::ViewController>();
    ui::Application::shared().raiseShield(*lock);
    driver.settle();
    for (ui::Key key : {ui::Key::Return, ui::Key::Escape, ui::Key::Down}) EXPECT_FALSE(ui::sendKey({key}));
    EXPECT_EQ(Log{}, recorder->log);
    EXPECT_EQ(LocalDate(2018, 3, 30), panel->datePicker().date());
    ui::Application::shared().lowerShield(*lock);
}

TEST_F(PanelsTest, DatePanelLooks) {
    ui::View& host = showHost();
    auto skinned = std::make_shared<MNDatePickerView>("Date", Date(0), recorder);
    // The skinned look: white Georgia titles over the current skin's pictures.
    EXPECT_FALSE(skinned->saveLabel().isHidden());
    EXPECT_EQ(ui::Color::whiteColor(), skinned->titleLabel().textColor());
    EXPECT_EQ("Georgia-Bold", skinned->titleLabel().font().name());
    EXPECT_TRUE(skinned->backgroundImageView().image());
    EXPECT_TRUE(skinned->topbarImageView().image());
    EXPECT_TRUE(skinned->saveButton().image(ui::ControlState::Highlighted));
    skinned->setSaveOptionTitle("Next");
    EXPECT_EQ("Next", skinned->saveLabel().text());
    EXPECT_EQ("Next", skinned->saveButton().currentTitle());
    skinned->hideCancelOption();
    EXPECT_TRUE(skinned->cancelButton().isHidden());
    EXPECT_TRUE(skinned->cancelLabel().isHidden());

    auto plain = std::make_shared<MNDatePickerView>("Time", Date(0), 0, false, recorder);
    EXPECT_EQ(ui::DatePickerMode::Time, plain->datePicker().datePickerMode());
    EXPECT_TRUE(plain->saveLabel().isHidden());
    EXPECT_FALSE(plain->backgroundImageView().image());
    EXPECT_FALSE(plain->saveButton().image(ui::ControlState::Normal));
    EXPECT_EQ(ui::Color::black(), plain->titleLabel().textColor());

    // A skin without its pictures leaves the elements empty.
    foundation::UserDefaults::standard().setString(Skin_type_key, "No Such Skin");
    plain->setShowSkin(true);
    EXPECT_FALSE(plain->backgroundImageView().image());
    EXPECT_FALSE(plain->saveLabel().isHidden());

    plain->showInView(host);
    ASSERT_TRUE(driver.tap(plain->cancelButton()));
    EXPECT_EQ((Log{"will-show", "cancel", "will-hide"}), recorder->log);
}

TEST_F(PanelsTest, AHiddenPanelShownAgainStaysUp) {
    ui::View& host = showHost();
    auto panel = std::make_shared<MNDatePickerView>("Date", Date(0), recorder);
    panel->showInView(host);
    panel->hide();
    advance(0.1);
    panel->showInView(host);
    advance(0.5);
    EXPECT_EQ(&host, panel->superview());
}

TEST_F(PanelsTest, ValuePanelReportsOnlyWhenTheUserTurnsIt) {
    ui::View& host = showHost();
    auto single = std::make_shared<MNValuePickerView>(std::vector<std::string>{"1", "2", "3", "4"}, 2, recorder);
    single->setContext("defaultPeriodLength");
    single->showInView(host, 49);
    driver.settle();
    EXPECT_EQ(host.frame().width, single->frame().width);
    EXPECT_EQ(2, single->pickerView().selectedRow(0));
    EXPECT_EQ("3", single->pickerView().titleForRow(2, 0));
    single->pickerView().userSelectRow(3, 0);
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_EQ((Log{"will-show", "index 3", "finish", "will-hide"}), recorder->log);
    EXPECT_EQ("defaultPeriodLength", single->context());

    recorder->log.clear();
    auto multi = std::make_shared<MNValuePickerView>(
        std::vector<std::vector<std::string>>{{"4 ft", "5 ft", "6 ft"}, {"0 in", "1 in", "2 in", "3 in"}},
        std::vector<int>{1, 3, 7}, recorder);
    EXPECT_EQ(2, multi->pickerView().numberOfComponents());
    EXPECT_EQ(1, multi->pickerView().selectedRow(0));
    EXPECT_EQ(3, multi->pickerView().selectedRow(1));
    multi->showInView(host);
    multi->pickerView().userSelectRow(2, 1);
    EXPECT_EQ((Log{"will-show", "row 2 of 1"}), recorder->log);
}

TEST_F(PanelsTest, MonthYearPanelAnswersTheMonthAndYearItOpenedOn) {
    ui::View& host = showHost();
    auto panel = std::make_shared<MNDateMonthYearPickerView>(1, 2020, recorder);
    panel->showInView(host);
    EXPECT_TRUE(recorder->log.empty()); // no will-show message
    EXPECT_EQ(0, panel->pickerView().selectedRow(0));
    EXPECT_EQ("January", panel->pickerView().titleForRow(0, 0));
    EXPECT_EQ("2020", panel->pickerView().titleForRow(panel->pickerView().selectedRow(1), 1));
    ASSERT_TRUE(driver.tap("Go"));
    EXPECT_EQ(Log{"go 1/2020"}, recorder->log);
    driver.wait(MNSlideUpPanel::kRemovalDelay);
    EXPECT_EQ(nullptr, panel->superview());

    recorder->log.clear();
    auto turned = std::make_shared<MNDateMonthYearPickerView>(12, 1999, recorder);
    turned->showInView(host);
    turned->pickerView().userSelectRow(5, 0);
    EXPECT_TRUE(recorder->log.empty()); // nothing while turning
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_EQ(Log{"cancel"}, recorder->log);
}

// The month column names the months as the device's locale does, as the dates beside it.
TEST_F(PanelsTest, MonthYearPanelNamesTheMonthsInTheDevicesLanguage) {
    ui::View& host = showHost();
    struct Case {
        const char* locale;
        const char* march;
    };
    for (const Case& c : {Case{"en_US", "March"}, Case{"de_DE", "M\u00e4rz"}}) {
        SCOPED_TRACE(c.locale);
        foundation::Locale::setCurrentIdentifier(c.locale);
        foundation::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({std::string(c.locale).substr(0, 2)}));
        auto panel = std::make_shared<MNDateMonthYearPickerView>(3, 2020, recorder);
        panel->showInView(host);
        EXPECT_EQ(12, panel->pickerView().numberOfRows(0));
        EXPECT_EQ(c.march, panel->pickerView().titleForRow(panel->pickerView().selectedRow(0), 0));
        panel->hide();
    }
    foundation::Locale::setCurrentIdentifier("en_US");
}

TEST_F(PanelsTest, MonthSelectorMovesItsCheckMark) {
    auto screen = std::make_shared<MNMonthSelectorViewController>();
    screen->setSelectedMonthIndex(3);
    screen->setDelegate(recorder);
    show(screen);
    EXPECT_NE(driver.dump().find("\"April\" checkmark"), std::string::npos) << driver.dump();
    ASSERT_TRUE(driver.tapRow(0, 10));
    EXPECT_EQ(Log{"month 10"}, recorder->log);
    EXPECT_EQ(10, screen->selectedMonthIndex());
    EXPECT_NE(driver.dump().find("\"November\" checkmark"), std::string::npos) << driver.dump();
    EXPECT_EQ(std::nullopt, screen->tableView()->indexPathForSelectedRow());
}

} // namespace
