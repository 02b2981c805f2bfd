// Decimals typed on a keypad as a person types them on the keyboard of their language: a point
// and a comma both reach the decimal key, which shows the separator the screen writes numbers
// with, and the value stored is the one typed, in English and in German.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "calendar/OtherViewController.h"
#include "health/MNLifestyleViewController.h"
#include "model/MNNote2.h"
#include "model/SettingKeys.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/NavigationController.h"
#include "tests/health/LifestyleEditorFixture.h"
#include "tests/support/NumbersIn.h"

namespace decimalkeypad {

using testsupport::NumbersIn;

// The title of the keypad's decimal key on screen.
std::string decimalKeyTitle(ui::Driver& driver) {
    for (auto& v : driver.visibleViews())
        if (auto* b = dynamic_cast<ui::Button*>(v.get()); b && (b->currentTitle() == "." || b->currentTitle() == ","))
            return b->currentTitle();
    return "none";
}

struct Typed {
    const char* locale;     // LC_NUMERIC
    const char* separator;  // what the key shows there
};
const Typed kLocales[] = {{"C", "."}, {"de_DE.UTF-8", ","}};

class DecimalKeypadTest : public lifestyletest::LifestyleEditorTest {
protected:
    // Types `keys` one at a time on the keypad as the window's keys do, a pause after each.
    testing::AssertionResult typeKeys(const std::string& keys) {
        for (char c : keys) {
            if (!ui::typeOnKeypad(std::string(1, c))) return testing::AssertionFailure() << "no key took '" << c << "'";
            advance(0.8);
        }
        return testing::AssertionSuccess();
    }
};

TEST_F(DecimalKeypadTest, TheLifestyleTabStoresTheDecimalTypedWithAPointOrAComma) {
    struct Case {
        const char* row;
        int weightUnit, tempUnit;
        const char* keys;
        std::function<float(const MNNote2&)> stored;
        float expected;
    };
    const std::vector<Case> cases = {
        {"Temperature (°C)", 0, 0, "36,6", [](const MNNote2& n) { return n.temperature(); }, 36.6f},
        {"Temperature (°C)", 0, 0, "36.6", [](const MNNote2& n) { return n.temperature(); }, 36.6f},
        {"Temperature (°F)", 0, 1, "97,7", [](const MNNote2& n) { return n.temperature(); }, 36.5f},
        {"Weight (kg)", 1, 0, "62,4", [](const MNNote2& n) { return n.weight(); }, 62.4f * 2.20462262f},
        {"Weight (lbs)", 0, 0, "137.5", [](const MNNote2& n) { return n.weight(); }, 137.5f},
    };
    for (const Typed& locale : kLocales) {
        NumbersIn numbers(locale.locale);
        if (!numbers.active()) GTEST_SKIP() << locale.locale << " is not installed";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale.locale) + ": " + c.row + " typed " + c.keys);
            auto& defaults = foundation::UserDefaults::standard();
            defaults.setInteger(WeightUnitKey, c.weightUnit);
            defaults.setInteger(TempUnitKey, c.tempUnit);
            MNLifestyleViewController& tab = openLifestyleTab();
            tab.note()->setWeight(0);
            tab.note()->setTemperature(0);
            tab.updateUI();
            ASSERT_TRUE(testsupport::ok(driver.tap(c.row)));
            EXPECT_EQ(decimalKeyTitle(driver), locale.separator);
            ASSERT_TRUE(typeKeys(c.keys));
            ASSERT_TRUE(testsupport::ok(driver.tap("Done")));
            EXPECT_NEAR(c.stored(*tab.note()), c.expected, 0.01);
            // Opened again, the keypad starts from the value as the row writes it and keeps it.
            ASSERT_TRUE(testsupport::ok(driver.tap(c.row)));
            ASSERT_TRUE(typeKeys("0"));
            ASSERT_TRUE(ui::sendKey({ui::Key::BackSpace}));
            ASSERT_TRUE(testsupport::ok(driver.tap("Done")));
            EXPECT_NEAR(c.stored(*tab.note()), c.expected, 0.01);
            app().mainNavController()->dismissViewController(false);
            driver.settle();
        }
    }
}

// The older day-note tab's own keypad, in a host that owns the note.
class OtherTabHost : public ui::ViewController {
public:
    void viewDidLoad() override {
        tab = std::make_shared<OtherViewController>();
        tab->setNote(&note);
        tab->setNavController(navigationController());
        tab->setNavItemOwner(this);
        tab->setIsOvulationToday(flag);
        tab->setTodayDate(note.date());
        addChildViewController(tab);
        view()->addSubview(tab->view());
    }
    void viewWillLayoutSubviews() override {
        const ui::Rect b = view()->bounds();
        tab->view()->setFrame({0, topLayoutGuideLength(), b.width, b.height - topLayoutGuideLength()});
    }
    MNNote2 note;
    std::shared_ptr<OvulatedTodayFlag> flag = std::make_shared<OvulatedTodayFlag>();
    std::shared_ptr<OtherViewController> tab;
};

TEST_F(DecimalKeypadTest, TheOtherTabStoresTheDecimalTypedWithAPointOrAComma) {
    for (const Typed& locale : kLocales) {
        NumbersIn numbers(locale.locale);
        if (!numbers.active()) GTEST_SKIP() << locale.locale << " is not installed";
        for (const char* keys : {"62,4", "62.4"}) {
            SCOPED_TRACE(std::string(locale.locale) + ": weight typed " + keys);
            foundation::UserDefaults::standard().setInteger(WeightUnitKey, 0);
            auto host = std::make_shared<OtherTabHost>();
            auto nav = std::make_shared<ui::NavigationController>(host);
            app().mainNavController()->presentViewController(nav, false);
            driver.settle();
            ASSERT_TRUE(testsupport::ok(driver.tapRow(0, 0)));
            EXPECT_EQ(decimalKeyTitle(driver), locale.separator);
            ASSERT_TRUE(typeKeys(keys));
            ASSERT_TRUE(testsupport::ok(driver.tap("Done")));
            EXPECT_NEAR(host->note.weight(), 62.4, 0.01);
            // A key typed on the value as the row writes it keeps the decimals.
            ASSERT_TRUE(testsupport::ok(driver.tapRow(0, 0)));
            ASSERT_TRUE(typeKeys("5"));
            ASSERT_TRUE(testsupport::ok(driver.tap("Done")));
            EXPECT_NEAR(host->note.weight(), 62.45, 0.01);
            app().mainNavController()->dismissViewController(false);
            driver.settle();
        }
    }
}

} // namespace decimalkeypad
