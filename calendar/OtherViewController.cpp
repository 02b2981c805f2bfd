#include "calendar/OtherViewController.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "views/DisplayTexts.h"
#include "fertility/MNDataHelper.h"
#include "views/TemperatureEntry.h"
#include "charts/MNLogChartsViewController.h"
#include "model/DBInfo.h"
#include "model/MNModelNotifications.h"
#include "model/MNNote2.h"
#include "model/SettingKeys.h"
#include "model/TextFunctions.h"
#include "model/UIFunctions.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "views/AppServices.h"
#include "views/Skin.h"
#include "views/MNNumericKeyboardView.h"
#include "views/MNRoundedCornerButton.h"

using foundation::Localized;

namespace {

constexpr long kWeightTitleTag = 20;
constexpr long kWeightValueTag = 10;
constexpr long kTemperatureTitleTag = 30;
constexpr long kTemperatureValueTag = 40;
constexpr double kShortcutsHeight = 76;

const ui::Color kBackground = ui::Color::rgb(239, 239, 244);

void logEvent(const std::string& name) {
    analytics::AnalyticsClient::first().logEvent(name);
    analytics::AnalyticsClient::second().logEvent(name);
}

bool weightInKilograms() { return DBInfo::weightUnit() == 1; }

// The number on a label, written with a decimal point or comma, whatever the user's language.
// None when the text is no number or does not fit a float: such a value is never written into a
// note.
std::optional<float> labelNumber(std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    double value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop == text.data()) return std::nullopt;
    const auto number = static_cast<float>(value);
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

std::shared_ptr<ui::Label> makeLabel(const ui::Rect& frame, const ui::Font& font) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(font);
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

} // namespace

OtherViewController::OtherViewController(std::string interfaceFile) : interfaceFile_(std::move(interfaceFile)) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    ui::Weak<OtherViewController> weak(this);
    observers_.push_back(center.addObserver(MNPillDidUpdate, [weak](const foundation::Notification&) {
        if (auto* self = weak.get()) self->pillDidUpdate();
    }));
    observers_.push_back(center.addObserver(MNPillDidRemove, [weak](const foundation::Notification& n) {
        if (auto* self = weak.get()) self->pillDidRemove(n);
    }));
}

ui::NavigationItem* OtherViewController::navItem() const {
    auto* owner = navItemOwner_.get();
    return owner ? &owner->navigationItem() : nullptr;
}

ui::Button* OtherViewController::key(long tag) const {
    for (const auto& k : keys_)
        if (k && k->tag() == tag) return k.get();
    return nullptr;
}

// ---- View -----------------------------------------------------------------------------------------

void OtherViewController::loadView() {
    const gfx::Size frame = ApplicationFrameSize();
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, frame.width, frame.height});
    root->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    root->setBackgroundColor(kBackground);

    otherTableView_ = std::make_shared<ui::TableView>(root->bounds(), ui::TableViewStyle::Grouped);
    otherTableView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    otherTableView_->setDataSource(this);
    otherTableView_->setDelegate(this);
    root->addSubview(otherTableView_);

    buildShortcuts(frame.width);
    buildKeypad(frame.width);
    setView(root);
}

// The chart shortcuts and the settings button under the rows.
void OtherViewController::buildShortcuts(double width) {
    auto footer = std::make_shared<ui::View>(ui::Rect{0, 0, width, kShortcutsHeight});
    footer->setBackgroundColor(ui::Color::clear());

    chartShortCutButton2_ = ui::Button::make(ui::ButtonType::Custom);
    chartShortCutButton2_->setFrame({15, 18, 40, 40});
    chartShortCutButton2_->setImage(ui::Image::named("chart_summary_icon2"));
    chartShortCutButton2_->setAccessibilityLabel(Localized("Weight Chart"));
    footer->addSubview(chartShortCutButton2_);

    const double buttonWidth = (width - 15 - 63 - 10) / 2;
    auto charts = std::make_shared<MNRoundedCornerButton>(ui::Rect{63, 18, buttonWidth, 40});
    charts->setTitle(Localized("Charts"));
    settingsButton_ = std::make_shared<MNRoundedCornerButton>(ui::Rect{63 + buttonWidth + 10, 18, buttonWidth, 40});
    settingsButton_->setTitle(Localized("Settings"));
    chartShortCutButton_ = charts;
    for (auto* button : {chartShortCutButton_.get(), settingsButton_.get()}) {
        button->setTitleColor(MNSkin::currentNavBarColor());
        button->titleLabel().setFont(ui::Font::systemFont(17));
    }
    for (auto* button : {chartShortCutButton_.get(), chartShortCutButton2_.get()})
        button->addTarget(this, &OtherViewController::shortCutToCharts, ui::ControlEvent::TouchUpInside);
    settingsButton_->addTarget(this, &OtherViewController::loadSettings, ui::ControlEvent::TouchUpInside);
    footer->addSubview(chartShortCutButton_);
    footer->addSubview(settingsButton_);
    otherTableView_->setTableFooterView(footer);
}

// The keypad: a bar with Done over four rows of keys (1 2 3, 4 5 6, 7 8 9, point 0 delete).
void OtherViewController::buildKeypad(double width) {
    constexpr double gap = 6;
    const double height = kKeypadBarHeight + gap + 4 * (kKeyHeight + gap);
    customKeyboard_ = std::make_shared<ui::View>(ui::Rect{0, 0, width, height});
    customKeyboard_->setBackgroundColor(ui::Color::rgb(209, 213, 218));

    keypadBar_ = std::make_shared<ui::Toolbar>(ui::Rect{0, 0, width, kKeypadBarHeight});
    keypadBar_->setBarTintColor(MNSkin::currentNavBarColor());
    keypadBar_->setTranslucent(false);
    doneBarButtonItem_ = std::make_shared<ui::BarButtonItem>(Localized("Done"), ui::BarButtonItemStyle::Done);
    doneBarButtonItem_->setTarget(this, &OtherViewController::saveKeyboardInput);
    keypadBar_->setItems({std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::FlexibleSpace), doneBarButtonItem_});
    customKeyboard_->addSubview(keypadBar_);

    const long order[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, kDecimalPointKeyTag, 0, kDeleteKeyTag};
    const double keyWidth = (width - 4 * gap) / 3;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        const long tag = order[i];
        auto key = ui::Button::make(ui::ButtonType::Custom);
        const bool digit = tag <= 9;
        key->setTitle(digit ? std::to_string(tag) : tag == kDeleteKeyTag ? "\u232B" : MNNumericKeyboardView::decimalSeparator());
        if (tag == kDeleteKeyTag) key->setAccessibilityLabel(Localized("Delete"));
        key->titleLabel().setFont(ui::Font::systemFont(26));
        key->setTitleColor(ui::Color::black());
        key->setBackgroundColor(digit ? ui::Color::whiteColor() : ui::Color::rgb(173, 179, 188));
        key->setCornerRadius(5);
        key->setTag(tag);
        key->setFrame({gap + static_cast<double>(i % 3) * (keyWidth + gap),
                       kKeypadBarHeight + gap + static_cast<double>(i / 3) * (kKeyHeight + gap), keyWidth, kKeyHeight});
        key->addTarget(this, &OtherViewController::enteredCode, ui::ControlEvent::TouchUpInside);
        customKeyboard_->addSubview(key);
        keys_[i] = key;
    }
}

void OtherViewController::viewDidLoad() {
    isEdited_ = false;
    selectedRow_ = 0;
    doneBarButtonItem_->setTitle(Localized("Done"));
    doneBarButtonItem_->setTintColor(ui::Color::whiteColor());
    otherTableView_->setBackgroundColor(kBackground);
    otherTableView_->setContentInset({-30, 0, 0, 0});
    chartShortCutButton_->setHidden(false);
    chartShortCutButton2_->setHidden(false);
}

void OtherViewController::viewWillAppear(bool) { loadVisiblePills(); }

void OtherViewController::viewDidDisappear(bool) { hideCustomKeyboard(); }

void OtherViewController::viewWillLayoutSubviews() {
    // The keypad stays on the bottom of the view when the host resizes it.
    if (customKeyboard_->superview()) {
        ui::Rect f = customKeyboard_->frame();
        f.width = view()->bounds().width;
        f.y = view()->bounds().height - f.height;
        customKeyboard_->setFrame(f);
    }
}

void OtherViewController::updateUI() {
    if (isViewLoaded()) loadVisiblePills();
}

void OtherViewController::loadVisiblePills() {
    visiblePills_ = MNPill::allVisiblePills();
    if (otherTableView_) otherTableView_->reloadData();
}

// ---- Table ----------------------------------------------------------------------------------------

int OtherViewController::numberOfRows(ui::TableView&, int section) {
    if (section == 1) return static_cast<int>(visiblePills_.size()) + 1;
    if (ttcMode_) return 1;
    return foundation::UserDefaults::standard().boolForKey(FertilityModeKey) ? 2 : 3;
}

std::optional<std::string> OtherViewController::titleForHeader(ui::TableView&, int section) {
    if (section == 1) return Localized("Pills");
    return std::nullopt;
}

std::string OtherViewController::weightText() const {
    float pounds = note_ ? note_->weight() : 0;
    if (pounds <= 0) return "0";
    return WeightValueString(weightInKilograms() ? PoundsToKilograms(pounds) : pounds);
}

std::string OtherViewController::temperatureText() const {
    return TemperatureDisplayString(note_ ? note_->temperature() : 0);
}

std::shared_ptr<ui::TableViewCell> OtherViewController::valueCell(ui::TableView& table, bool weight) {
    const std::string identifier = weight ? "weightID" : "TemperatureID";
    const long titleTag = weight ? kWeightTitleTag : kTemperatureTitleTag;
    const long valueTag = weight ? kWeightValueTag : kTemperatureValueTag;
    auto cell = table.dequeueReusableCell(identifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
        auto title = makeLabel({table.separatorInset().left, 2, 135, 40}, ui::Font::systemFont(17));
        title->setHighlightedTextColor(ui::Color::whiteColor());
        title->setAdjustsFontSizeToFitWidth(true);
        title->setMinimumScaleFactor(0.5);
        title->setTag(titleTag);
        cell->contentView().addSubview(title);
        auto value = makeLabel({ApplicationFrameSize().width - 170, 10, 150, 25}, ui::Font::systemFont(20));
        value->setTextColor(ui::Color::black());
        value->setTextAlignment(ui::TextAlignment::Right);
        value->setTag(valueTag);
        cell->contentView().addSubview(value);
    }
    auto title = std::dynamic_pointer_cast<ui::Label>(cell->contentView().viewWithTag(titleTag));
    auto value = std::dynamic_pointer_cast<ui::Label>(cell->contentView().viewWithTag(valueTag));
    if (weight) {
        title->setText(FormatText(weightInKilograms() ? "%@ (kg)" : "%@ (lbs)", {Localized("Weight")}));
        value->setText(weightText());
        weightLabel_ = value;
    } else {
        title->setText(FormatText(TemperatureShownInFahrenheit() ? "%@ (°F)" : "%@ (°C)", {Localized("Temperature")}));
        value->setText(temperatureText());
        tempLabel_ = value;
    }
    return cell;
}

std::shared_ptr<ui::TableViewCell> OtherViewController::fertilityCell(ui::TableView& table) {
    auto cell = table.dequeueReusableCell("cervixMucusID");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "cervixMucusID");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        cell->textLabel()->setFont(ui::Font::systemFont(17));
        cell->textLabel()->setHighlightedTextColor(ui::Color::whiteColor());
        cell->detailTextLabel()->setFont(ui::Font::systemFont(15));
        cell->detailTextLabel()->setTextColor(ui::Color::black());
        cell->detailTextLabel()->setBackgroundColor(ui::Color::clear());
    }
    cell->textLabel()->setText(Localized("Fertility"));
    cell->detailTextLabel()->setText(
        note_ ? MNDataHelper::fertilityRowDescriptionForNote(*note_, isOvulationToday_ && isOvulationToday_->value) : "");
    return cell;
}

std::shared_ptr<ui::TableViewCell> OtherViewController::pillCell(ui::TableView& table, std::size_t index) {
    auto cell = table.dequeueReusableCell("PillID");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "PillID");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        auto sw = std::make_shared<ui::Switch>();
        sw->addTarget(this, &OtherViewController::addRemovePill, ui::ControlEvent::ValueChanged);
        cell->setAccessoryView(sw);
    }
    const MNPill& pill = visiblePills_.at(index);
    cell->textLabel()->setText(pill.name());
    if (auto sw = std::dynamic_pointer_cast<ui::Switch>(cell->accessoryView())) {
        sw->setTag(pill.primaryKey() + kPillTagOffset);
        sw->setOn(note_ && note_->hasPill(pill));
    }
    return cell;
}

std::shared_ptr<ui::TableViewCell> OtherViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.section == 0) {
        if (ip.row == 0) return valueCell(table, true);
        if (ip.row == 1) return valueCell(table, false);
        return fertilityCell(table);
    }
    if (static_cast<std::size_t>(ip.row) < visiblePills_.size()) return pillCell(table, static_cast<std::size_t>(ip.row));
    auto cell = table.dequeueReusableCell("AddEditPillsID");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "AddEditPillsID");
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    }
    cell->textLabel()->setText(Localized("Add/Edit Pills"));
    return cell;
}

void OtherViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRow(ip, true);
    if (ip.section == 0) {
        selectedRow_ = ip.row;
        if (ip.row == 0 || ip.row == 1) showCustomKeyboard();
        else if (ip.row == 2) loadFertilityVC();
    } else if (ip.section == 1 && ip.row == numberOfRows(table, 1) - 1) {
        loadPillsVC();
    }
}

// ---- Screens --------------------------------------------------------------------------------------

void OtherViewController::shortCutToCharts() {
    logEvent("view_charts_fromothers");
    auto* nav = navController();
    if (!nav) return;
    auto charts = std::make_shared<ui::NavigationController>(
        MNLogChartsViewController::initForChartsOnlyWithDefaultChart(MNLogChartsViewController::Weight));
    charts->navigationBar().setBarTintColor(nav->navigationBar().barTintColor());
    nav->presentViewController(charts, true);
}

void OtherViewController::loadSettings() {
    logEvent("view_settings_fromothers");
    if (auto* nav = navController()) AppServices::current()->showGeneralSettings(*nav);
}

std::shared_ptr<CervicalMucusViewController> OtherViewController::cervicalMucusViewController() {
    auto screen = std::make_shared<CervicalMucusViewController>("CervicalMucusViewController");
    screen->setNote(note_);
    screen->setIsOvulationToday(isOvulationToday_);
    screen->setTodayDate(todayDate_);
    screen->setDelegate(this);
    return screen;
}

std::shared_ptr<MNPillsViewController> OtherViewController::pillsViewController() {
    auto screen = std::make_shared<MNPillsViewController>("MNPillsViewController");
    screen->setDelegate(this);
    return screen;
}

namespace {

void pushWithBack(ui::NavigationController* nav, ui::NavigationItem* item, const std::shared_ptr<ui::ViewController>& screen) {
    if (!nav) return;
    if (item) item->setBackBarButtonItem(std::make_shared<ui::BarButtonItem>(Localized("Back"), ui::BarButtonItemStyle::Bordered));
    nav->pushViewController(screen, true);
}

} // namespace

void OtherViewController::loadFertilityVC() { pushWithBack(navController(), navItem(), cervicalMucusViewController()); }

void OtherViewController::loadPillsVC() { pushWithBack(navController(), navItem(), pillsViewController()); }

void OtherViewController::didDismiss() {
    if (otherTableView_) otherTableView_->reloadData();
}

void OtherViewController::cervicalMucusViewControllerDidFinish(CervicalMucusViewController&) {
    if (otherTableView_) otherTableView_->reloadData();
}

// ---- Pills ----------------------------------------------------------------------------------------

void OtherViewController::addRemovePill(ui::Switch& sender) {
    if (!note_) return;
    // A pill deleted meanwhile changes nothing.
    std::optional<MNPill> pill = MNPill::pillWithId(sender.tag() - kPillTagOffset);
    if (!pill) return;
    if (sender.isOn()) note_->addPill(*pill);
    else note_->removePill(*pill);
}

void OtherViewController::pillDidUpdate() { loadVisiblePills(); }

void OtherViewController::pillDidRemove(const foundation::Notification& notification) {
    loadVisiblePills();
    const nlohmann::json& key = notification.userInfo["pillIDKey"];
    if (!note_ || !key.is_number_integer()) return;
    MNPill removed;
    removed.setPrimaryKey(key.get<std::int64_t>());
    note_->removePill(removed);
}

// ---- Keypad ---------------------------------------------------------------------------------------

void OtherViewController::showCustomKeyboard() {
    ui::View& root = *view();
    // The keypad's bar takes the host's bar colour.
    if (auto* nav = navController(); nav && nav->navigationBar().barTintColor())
        keypadBar_->setBarTintColor(nav->navigationBar().barTintColor());
    const double height = customKeyboard_->frame().height;
    if (customKeyboard_->superview() != &root) {
        customKeyboard_->setFrame({0, root.bounds().height, ApplicationFrameSize().width, height});
        root.addSubview(customKeyboard_);
    }
    ui::Animation::begin("ShowCustomKeyboard");
    ui::Rect f = customKeyboard_->frame();
    f.y = root.bounds().height - height;
    customKeyboard_->setFrame(f);
    ui::Animation::commit();
    // The rows under the keypad can still be scrolled into sight.
    ui::EdgeInsets inset = otherTableView_->contentInset();
    inset.bottom = height;
    otherTableView_->setContentInset(inset);
}

void OtherViewController::hideCustomKeyboard() {
    if (!customKeyboard_) return;
    customKeyboard_->removeFromSuperview();
    ui::EdgeInsets inset = otherTableView_->contentInset();
    inset.bottom = 0;
    otherTableView_->setContentInset(inset);
}

void OtherViewController::enteredCode(ui::Button& sender) {
    ui::Label* label = selectedRow_ == 0 ? weightLabel_.get() : tempLabel_.get();
    if (!label) return;
    std::string text = label->text();
    const long tag = sender.tag();
    if (tag >= 0 && tag <= 9) {
        const char digit = static_cast<char>('0' + tag);
        if (text == "0") text.clear();
        text.push_back(digit);
    } else if (tag == kDeleteKeyTag) {
        if (text.size() <= 1) text.assign(1, '0');
        else text.pop_back();
    } else if (text.find_first_of(".,") == std::string::npos) {
        text += MNNumericKeyboardView::decimalSeparator();
    }
    label->setText(text);
    // Every key writes, the first one too: a single key followed by Done keeps its value.
    isEdited_ = true;
    labelTextIsChanged();
}

void OtherViewController::labelTextIsChanged() {
    if (!note_) return;
    if (selectedRow_ == 0 && weightLabel_) {
        const std::string& text = weightLabel_->text();
        if (!text.empty() && note_->weight() <= 0) logEvent("add_weight");
        std::optional<float> value = labelNumber(text);
        if (value && weightInKilograms()) value = KilogramsToPounds(*value);
        if (value && std::isfinite(*value)) note_->setWeight(*value);
    } else if (selectedRow_ == 1 && tempLabel_) {
        const std::string& text = tempLabel_->text();
        if (!text.empty() && note_->temperature() <= 0) logEvent("add_temp");
        std::optional<float> value = labelNumber(text);
        if (value) value = TemperatureFromDisplayValue(*value);
        if (value && std::isfinite(*value)) note_->setTemperature(*value);
    }
}

void OtherViewController::saveKeyboardInput() {
    if (selectedRow_ >= 0) otherTableView_->deselectRow({0, selectedRow_}, true);
    selectedRow_ = -1;
    otherTableView_->reloadData();
    hideCustomKeyboard();
}
