// Typing as a person types, with pauses between the keys: a field in a table row keeps its
// text, caret, selection and keyboard through every reload of the table, a reload of some rows
// rebuilds only those, and Tab and Shift+Tab walk a screen's fields in order.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "calendar/LoginViewController.h"
#include "health/MNCustomExerciseRequestViewController.h"
#include "online/MNBackupSignupViewController.h"
#include "online/MNEditProfileNameViewController.h"
#include "online/MNLoginViewController.h"
#include "online/MNSettingsAccountSetupTableViewController.h"
#include "partner/DataShareInviteNamesTableViewController.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Script.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"
#include "tests/ui/UITestSupport.h"

namespace fieldtyping {

using namespace ui;

// Two rows with a field each (reusable cells, as the account forms make them) and a status row
// that follows the fields, as a Sign In row does.
class TwoFields : public TableViewController {
public:
    TwoFields() : TableViewController(TableViewStyle::Grouped) {}
    int numberOfSections(TableView&) override { return 2; }
    int numberOfRows(TableView&, int section) override { return section == 0 ? 2 : 1; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath ip) override {
        ++built[ip];
        if (ip.section == 1) {
            auto cell = table.dequeueReusableCell("status", ip);
            cell->textLabel()->setText(fields[0] && !fields[0]->text().empty() ? "ready" : "waiting");
            return cell;
        }
        const std::string id = ip.row == 0 ? "first" : "second";
        if (auto reused = table.dequeueReusableCell(id)) return reused;
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, id);
        auto field = std::make_shared<TextField>(Rect{120, 12, 200, 21});
        field->setAccessibilityLabel(id);
        cell->contentView().addSubview(field);
        fields[static_cast<size_t>(ip.row)] = field;
        return cell;
    }
    std::map<IndexPath, int> built;
    std::shared_ptr<TextField> fields[2];
};

// Types each character of `text` as its own key, `pause` seconds of the clock after each.
testing::AssertionResult typeAtPace(Driver& driver, const std::string& text, double pause) {
    for (char c : text) {
        if (auto r = driver.type(std::string(1, c)); !r) return testing::AssertionFailure() << "at '" << c << "': " << r.error;
        driver.wait(pause);
    }
    return testing::AssertionSuccess();
}

class FieldTypingTest : public uitest::UITest {};

TEST_F(FieldTypingTest, TheFieldBeingEditedKeepsItsTextCaretAndKeyboardThroughEveryReload) {
    struct Case {
        const char* name;
        std::function<void(TableView&)> reload;
        std::vector<IndexPath> rebuilt; // rows the data source is asked for again
    };
    const std::vector<Case> cases = {
        {"a reload of another row", [](TableView& t) { t.reloadRows({{1, 0}}, TableViewRowAnimation::None); }, {{1, 0}}},
        {"a reload of the edited row", [](TableView& t) { t.reloadRows({{0, 0}}, TableViewRowAnimation::Fade); }, {}},
        {"a reload of another section", [](TableView& t) { t.reloadSections({1}, TableViewRowAnimation::None); }, {{1, 0}}},
        {"a reload of the edited section", [](TableView& t) { t.reloadSections({0}, TableViewRowAnimation::None); }, {{0, 1}}},
        {"a reload of everything", [](TableView& t) { t.reloadData(); }, {{0, 1}, {1, 0}}},
        {"new heights", [](TableView& t) { t.beginUpdates(); t.endUpdates(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = std::make_shared<TwoFields>();
        auto window = show(screen);
        driver.settle();
        ASSERT_TRUE(driver.tap(*screen->fields[0]));
        ASSERT_TRUE(typeAtPace(driver, "jan", 0.7));
        TextField& field = *screen->fields[0];
        field.select(1, 3); // "an" selected, as a person's drag leaves it
        screen->built.clear();
        c.reload(*screen->tableView());
        driver.wait(1);
        EXPECT_TRUE(field.isFirstResponder());
        EXPECT_EQ(field.text(), "jan");
        EXPECT_EQ(field.anchor(), 1u);
        EXPECT_EQ(field.caret(), 3u);
        EXPECT_TRUE(Keyboard::isVisible());
        std::vector<IndexPath> rebuilt;
        for (auto& [ip, times] : screen->built) rebuilt.push_back(ip);
        EXPECT_EQ(rebuilt, c.rebuilt);
        // The next keys go on where the person left off.
        ASSERT_TRUE(typeAtPace(driver, "ane", 0.7));
        EXPECT_EQ(field.text(), "jane");
        // The status row shows the fields as they were when it was last asked for.
        const bool statusAsked = screen->built.count({1, 0}) > 0;
        EXPECT_EQ(screen->tableView()->cellForRow({1, 0})->textLabel()->text(), statusAsked ? "ready" : "waiting");
        field.resignFirstResponder();
    }
}

// The settings' sign-in form, as its openers show it.
struct SignInForm {
    std::shared_ptr<MNSettingsAccountSetupTableViewController> form = std::make_shared<MNSettingsAccountSetupTableViewController>();
    std::shared_ptr<NavigationController> nav = std::make_shared<NavigationController>(form);
};

TEST_F(FieldTypingTest, TheSignInFormTakesKeysTypedAfterAPauseAndTabGoesToThePassword) {
    SignInForm screen;
    auto window = show(screen.nav);
    driver.settle();
    ASSERT_TRUE(driver.tapRow(0, 0));
    ASSERT_TRUE(typeAtPace(driver, "jane@b.org", 0.8));
    EXPECT_EQ(screen.form->emailTextField()->text(), "jane@b.org");
    ASSERT_TRUE(moveToNextField(false));
    EXPECT_EQ(View::firstResponder(), screen.form->passwordTextField());
    ASSERT_TRUE(typeAtPace(driver, "secret", 1));
    EXPECT_EQ(screen.form->emailTextField()->text(), "jane@b.org") << "the password stays out of the e-mail field";
    EXPECT_EQ(screen.form->passwordTextField()->text(), "secret");
    // Sign In turned blue once both were filled.
    EXPECT_EQ(screen.form->tableView()->cellForRow({1, 0})->selectionStyle(), TableViewCellSelectionStyle::Gray);
    ASSERT_TRUE(moveToNextField(true));
    EXPECT_EQ(View::firstResponder(), screen.form->emailTextField());
}

// Screens that reload rows a moment after each change of a field: the next key, typed after a
// pause, still reaches the field.
TEST_F(FieldTypingTest, EveryScreenThatReloadsWhileTypingTakesKeysTypedAfterAPause) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ViewController>()> make;
        std::function<TextField*(ViewController&)> field;
    };
    const std::vector<Case> cases = {
        {"settings sign-in", [] { return std::make_shared<MNSettingsAccountSetupTableViewController>(); },
         [](ViewController& vc) { return dynamic_cast<MNSettingsAccountSetupTableViewController&>(vc).emailTextField(); }},
        {"exercise request", [] { return std::make_shared<MNCustomExerciseRequestViewController>(); },
         [](ViewController& vc) { return dynamic_cast<MNCustomExerciseRequestViewController&>(vc).nameTextField(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pushed, as their openers show them.
        auto screen = c.make();
        auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        nav->navigationBar().setTranslucent(false); // as the application's skins draw it
        auto window = show(nav);
        nav->pushViewController(screen, false);
        driver.settle();
        TextField* field = c.field(*screen);
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(testsupport::ok(driver.tap(*field)));
        ASSERT_TRUE(typeAtPace(driver, "Jane", 1));
        EXPECT_EQ(field->text(), "Jane");
        EXPECT_TRUE(field->isFirstResponder());
        EXPECT_TRUE(Keyboard::isVisible());
        field->resignFirstResponder();
    }
}

TEST_F(FieldTypingTest, TheRunnerTypesIntoTheSignInFormAfterAWait) {
    SignInForm screen;
    auto window = show(screen.nav);
    driver.settle();
    std::ostringstream out, err;
    ScriptRunner runner(driver, out, err);
    EXPECT_EQ(runner.run("tap-row 0 0; type \"j\"; wait 1; type \"ane\"; wait 1; type \"@b.org\""), 0) << err.str();
    EXPECT_EQ(screen.form->emailTextField()->text(), "jane@b.org");
}

TEST_F(FieldTypingTest, TabAndShiftTabWalkEveryFormsFieldsInOrder) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ViewController>()> make;
        // The screen's fields in reading order.
        std::function<std::vector<TextField*>(ViewController&)> fields;
    };
    const std::vector<Case> cases = {
        {"settings sign-in", [] { return std::make_shared<MNSettingsAccountSetupTableViewController>(); },
         [](ViewController& vc) {
             auto* f = dynamic_cast<MNSettingsAccountSetupTableViewController*>(&vc);
             return std::vector<TextField*>{f->emailTextField(), f->passwordTextField()};
         }},
        {"sign-up", [] { return std::make_shared<MNBackupSignupViewController>(); },
         [](ViewController& vc) {
             auto* f = dynamic_cast<MNBackupSignupViewController*>(&vc);
             return std::vector<TextField*>{f->emailTextField(), f->passwordTextField(), f->passwordConfirmTextField()};
         }},
        {"login", [] { return std::make_shared<MNLoginViewController>(); },
         [](ViewController& vc) {
             auto* f = dynamic_cast<MNLoginViewController*>(&vc);
             return std::vector<TextField*>{f->emailTextField(), f->passwordTextField()};
         }},
        {"partner names", [] { return std::make_shared<DataShareInviteNamesTableViewController>(); },
         [](ViewController& vc) {
             auto* f = dynamic_cast<DataShareInviteNamesTableViewController*>(&vc);
             return std::vector<TextField*>{f->yourNameTextField(), f->partnerNameTextField()};
         }},
        {"profile name", [] { return std::make_shared<MNEditProfileNameViewController>(); },
         [](ViewController& vc) {
             auto* f = dynamic_cast<MNEditProfileNameViewController*>(&vc);
             return std::vector<TextField*>{f->firstNameField(), f->lastNameField()};
         }},
        {"contacts sign-in", [] { return std::make_shared<LoginViewController>(); },
         [](ViewController& vc) {
             auto* f = dynamic_cast<LoginViewController*>(&vc);
             return std::vector<TextField*>{f->usernameField(), f->passwordField()};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = c.make();
        auto nav = std::make_shared<NavigationController>(screen);
        auto window = show(nav);
        driver.settle();
        std::vector<TextField*> fields = c.fields(*screen);
        ASSERT_FALSE(fields.empty());
        for (TextField* f : fields) ASSERT_NE(f, nullptr);
        ASSERT_TRUE(driver.tap(*fields.front()));
        // A letter in each field, after a pause, then Tab; after the last, Tab comes back to the first.
        for (size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(View::firstResponder(), fields[i]) << "field " << i;
            ASSERT_TRUE(typeAtPace(driver, std::string(1, static_cast<char>('a' + i)), 1));
            EXPECT_TRUE(moveToNextField(false));
            driver.wait(1);
        }
        EXPECT_EQ(View::firstResponder(), fields.front());
        for (size_t i = 0; i < fields.size(); ++i)
            EXPECT_EQ(fields[i]->text(), std::string(1, static_cast<char>('a' + i))) << "field " << i;
        // Shift+Tab walks back: the last field, then the one before it.
        for (size_t back = 1; back <= fields.size(); ++back) {
            EXPECT_TRUE(moveToNextField(true));
            driver.wait(1);
            EXPECT_EQ(View::firstResponder(), fields[fields.size() - back]) << back << " back";
        }
        if (View* fr = View::firstResponder()) fr->resignFirstResponder();
    }
}

} // namespace fieldtyping
