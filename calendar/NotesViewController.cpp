/*
 * Builds and runs the screen on which one day's note is edited, as a table with a short standard
 * layout and a longer one used while ttcMode_ is set. Table callbacks branch on that flag, and
 * edits from switches, pickers and the text view go into note_ at once, while the two period
 * switches store or remove Period records themselves. loadView creates the views that viewDidLoad
 * then fills and measures. Panels that cover the table switch its touches off, and their finish
 * callback switches them on again. The chart preview is drawn by a chain of script calls whose
 * last answer sets the height of its row.
 */
#include "calendar/NotesViewController.h"

#include <algorithm>
#include <cmath>

#include "views/TemperatureEntry.h"
#include "charts/MNCycleChartViewController.h"
#include "fertility/MNTtcService.h"
#include "fertility/TTCChartsViewController.h"
#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "model/TextFunctions.h"
#include "model/TextValues.h"
#include "model/UIFunctions.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/TimeChange.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"
#include "views/DisplayTexts.h"
#include "views/AppServices.h"
#include "views/Skin.h"

using foundation::Localized;

namespace {

// The least height anchorPeriodsViewAtTableBottom gives the footer when the rows leave little or
// no room below them.
constexpr double kFooterMinimumHeight = 63;
// Windows of this height or less get no extra 40 points for the standard remark, and the remark
// shrinks to 110 while the keyboard is up.
constexpr double kSmallScreenHeight = 480;

void logToBoth(const std::string& event) {
    analytics::AnalyticsClient::first().logEvent(event);
    analytics::AnalyticsClient::second().logEvent(event);
}

// With no key window the whole screen is measured, so the small screen tests have a height to work
// with even when no window is key yet.
double keyWindowHeight() {
    if (ui::Window* w = ui::Application::shared().keyWindow()) return w->bounds().height;
    return ui::Screen::bounds().height;
}

std::string mediumDate(foundation::Date date) {
    // Predicted days are local midnights, so both dates read in the local zone.
    return foundation::DateFormatter::localizedString(date, foundation::DateFormatter::Style::Medium,
                                                      foundation::DateFormatter::Style::None);
}

// A list entry at a stored value; stored values come from restored backups and partner copies
// too, so one outside the list shows nothing.
std::string entryAt(const std::vector<std::string>& list, int value) {
    // Zero stands for nothing recorded, so entry 0 of a list is not shown either. With four
    // entries, values 1 to 3 give a text, and 0, -1 and 4 give an empty one. The sign is tested
    // before the cast, because a negative value cast to size_t would become a huge index.
    if (value <= 0 || static_cast<size_t>(value) >= list.size()) return "";
    return Localized(list[static_cast<size_t>(value)]);
}

// The row a picker opens on: the stored value, or the first row when it lies outside the list.
int pickerIndex(const std::vector<std::string>& list, int value) {
    // Unlike entryAt, zero is a proper answer here, as a picker needs some row to open on. With
    // four entries 3 stays 3, while 4 and -1 both give 0.
    return value >= 0 && static_cast<size_t>(value) < list.size() ? value : 0;
}

// Order and count are kept, so the row chosen in a picker is also the index in the unlocalized
// list and can be stored as it is.
std::vector<std::string> localizedAll(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const auto& t : texts) out.push_back(Localized(t));
    return out;
}

} // namespace

// Hears the preview page's load for the tab; it goes with the tab, so a late page event
// reaches nobody.
class NotesViewController::ChartPreviewDelegate : public web::WebViewDelegate {
public:
    explicit ChartPreviewDelegate(NotesViewController* owner) : owner_(owner) {}
    void webViewDidFinishLoad(web::WebView&) override {
        if (auto* o = owner_.get()) o->chartPreviewDidFinishLoad();
    }

private:
    ui::Weak<NotesViewController> owner_;
};

// Passes the text view's editing events on to the tab's remark methods. It holds a plain
// reference, which is valid as long as the tab owns this object through remarkEditing_.
class NotesViewController::RemarkEditing : public ui::TextViewDelegate {
public:
    explicit RemarkEditing(NotesViewController& tab) : tab_(tab) {}
    void didBeginEditing(ui::TextView& view) override { tab_.remarkDidBeginEditing(view); }
    void didChange(ui::TextView& view) override { tab_.remarkDidChange(view); }
    void didEndEditing(ui::TextView& view) override { tab_.remarkDidEndEditing(view); }

private:
    NotesViewController& tab_;
};

// One receiver for the intimacy cell, the value pickers, the cervix picker, the keypad and the
// temperature editor, turning their callbacks into calls on the tab. Each is handed panels_.get(),
// which carries no ownership, so panels_ has to stay in place while one of them is in use.
class NotesViewController::Panels : public MNIntimateNoteCellDelegate,
                                    public MNValuePickerViewDelegate,
                                    public MNNumericKeyboardViewDelegate,
                                    public MNCOPickerViewDelegate,
                                    public MNEditTemperatureViewControllerDelegate {
public:
    explicit Panels(NotesViewController& tab) : tab_(tab) {}

    void intimateNoteCellDidSelect(MNIntimateNoteCell&, int isProtected, int orgasm, int position) override {
        tab_.intimacyDetailsChosen(isProtected, orgasm, position);
    }
    void intimateNoteCellDidSelectShowMore(MNIntimateNoteCell&) override { tab_.showIntimacyDetails(true); }
    void intimateNoteCellDidSelectShowLess(MNIntimateNoteCell&) override { tab_.showIntimacyDetails(false); }
    void valuePickerView(MNValuePickerView& panel, int index) override { tab_.pickedValue(panel, index); }
    // Finishing stores nothing for this picker or the cervix one. The value is written by the
    // selection callback, and the finish only gives the table its touches back.
    void valuePickerViewDidFinish(MNValuePickerView&) override { tab_.panelFinished(); }
    void coPickerViewDidSelect(MNCOPickerView&, int position, int texture, int opening) override {
        tab_.pickedCervix(position, texture, opening);
    }
    void coPickerViewDidFinish(MNCOPickerView&) override { tab_.panelFinished(); }
    void numericKeyboardViewDidUpdate(MNNumericKeyboardView& panel) override { tab_.typedTemperature(panel); }
    // The keypad differs from the pickers: its value is stored once more on finish, before the
    // table takes touches again.
    void numericKeyboardViewDidFinish(MNNumericKeyboardView& panel) override { tab_.finishedTemperature(panel); }
    void editTemperatureViewControllerDidUpdate(MNEditTemperatureViewController&) override { tab_.temperatureEdited(); }

private:
    NotesViewController& tab_;
};

// The tab is not fully constructed when the two adapters receive it, so their constructors may
// keep the reference but must not call anything on it.
NotesViewController::NotesViewController()
    : remarkEditing_(std::make_unique<RemarkEditing>(*this)), panels_(std::make_unique<Panels>(*this)) {}

NotesViewController::~NotesViewController() {
    // The web view has shared ownership and can outlive the tab, so its delegate is taken off
    // here. It is null when the chart row was never drawn.
    if (chartsWebView_) chartsWebView_->setDelegate({});
}

// Gives 0 for a day not marked, 1 for the short row and 2 for the full one. The full row is needed
// as soon as an orgasm or position value is stored, since the short one would hide it. A marked
// note with only the protection value set gives 1; with position 1 as well it gives 2.
int NotesViewController::currentNoteIntimacyState(const MNNote2& note) {
    if (!note.intimate()) return 0;
    return note.intimateOrgasm() > 0 || note.intimatePosition() >= 1 ? 2 : 1;
}

// The height depends on intimacyState_ alone, so the state must be set before the row is reloaded.
// updateIntimate and showIntimacyDetails both keep to that order.
double NotesViewController::heightForIntimacyRow() const {
    switch (intimacyState_) {
    case 0: return 44;
    case 1: return 155;
    default: return 290;
    }
}

// ---- Building ---------------------------------------------------------------------------------

void NotesViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::applicationFrame());
    root->setBackgroundColor(ui::Color::whiteColor());
    const ui::Rect b = root->bounds();
    tbView_ = std::make_shared<ui::TableView>(b, ui::TableViewStyle::Plain);
    tbView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    tbView_->setDataSource(this);
    tbView_->setDelegate(this);
    root->addSubview(tbView_);

    // Not added to the root, because remarkCell places it inside its table cell. This frame is
    // provisional; applyRemarkHeights sets the working one from viewDidLoad.
    notesView_ = std::make_shared<ui::TextView>(ui::Rect{4, 0, b.width - 8, 140});
    notesView_->setFont(ui::Font::systemFont(17));

    doneToolbar_ = std::make_shared<ui::Toolbar>(ui::Rect{0, b.height - ui::Toolbar::kHeight, b.width, ui::Toolbar::kHeight});
    doneToolbar_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    doneToolbar_->setHidden(true);
    // Added after the table so that it lies above it.
    root->addSubview(doneToolbar_);

    // This becomes the table's footer in viewDidLoad and is therefore not a subview of the root.
    // Its height of 110 holds until anchorPeriodsViewAtTableBottom stretches it.
    periodsView_ = std::make_shared<ui::View>(ui::Rect{0, 0, b.width, 110});
    periodsView_->setBackgroundColor(ui::Color::whiteColor());
    // The width stops a label where the first picture button starts. In a view 320 wide a label
    // runs from 15 to 225, and the chart picture begins at 320 - 95 = 225.
    auto label = [this, &b](double y, double size) {
        auto l = std::make_shared<ui::Label>(ui::Rect{15, y, b.width - 110, 20});
        l->setFont(ui::Font::systemFont(size));
        l->setBackgroundColor(ui::Color::clear());
        l->setTextColor(ui::Color::darkGray());
        periodsView_->addSubview(l);
        return l;
    };
    periodStatusLabel_ = label(10, 15);
    nextPeriodLabel_ = label(32, 15);
    cycleDayLabel_ = label(54, 15);
    // Each shortcut is a picture button with a bare touch area over it (the second button of
    // the pair) that widens the target to the footer's corner; one row of pictures shows.
    auto shortcut = [this](ui::Rect frame, const char* picture, const char* accessibility, bool chart) {
        auto button = std::make_shared<ui::Button>(frame);
        if (picture) button->setImage(ui::Image::named(picture));
        button->setAccessibilityLabel(accessibility);
        // A flexible left margin keeps the button at its distance from the right edge when the
        // footer gets wider.
        button->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
        if (chart) button->addTarget(this, &NotesViewController::shortCutToCharts, ui::ControlEvent::TouchUpInside);
        else button->addTarget(this, &NotesViewController::loadSettings, ui::ControlEvent::TouchUpInside);
        periodsView_->addSubview(button);
        shortcutButtons_.push_back(button);
    };
    shortcut({b.width - 95, 12, 40, 40}, "notes_chart_shortcut", "Chart", true);
    shortcut({b.width - 50, 12, 40, 40}, "notes_settings_shortcut", "Settings", false);
    // The bare areas come after the pictures so that they lie on top and receive the touch. At a
    // width of 320 they span 220 to 267 and 267 to 314, so they meet without a gap and each covers
    // its picture.
    shortcut({b.width - 100, 7, 47, 50}, nullptr, "Chart", true);
    shortcut({b.width - 53, 7, 47, 50}, nullptr, "Settings", false);
    setView(root);
}

void NotesViewController::viewDidLoad() {
    auto done = ui::BarButtonItem::make(Localized("Done"), ui::BarButtonItemStyle::Bordered, this,
                                        &NotesViewController::doneEditing);
    done->setTintColor(ui::Color::whiteColor());
    // The white Done sits on the skin's bar colour, as the bars above do.
    doneToolbar_->setBarTintColor(MNSkin::currentNavBarColor());
    doneToolbar_->setItems({std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::FlexibleSpace), done});
    notesView_->setDelegate(remarkEditing_.get());
    // The state is set before the table asks for its rows, because both the height and the content
    // of the intimacy row depend on it.
    if (note_) intimacyState_ = currentNoteIntimacyState(*note_);
    updateRemarks();
    updateStatusLabel();
    applyRemarkHeights();
    tbView_->setTableFooterView(periodsView_);
    // A new day, or a clock set: the footer's cycle day and the chart preview are the new
    // today's. A page still loading draws it once loaded.
    ui::Weak<NotesViewController> weak(this);
    // This observer is kept apart from observers_, which viewDidDisappear empties, so a change of
    // day is also noticed while the tab is out of sight.
    clockObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        foundation::SignificantTimeChangeNotification, [weak](const foundation::Notification&) {
            auto* self = weak.get();
            if (!self) return;
            self->updateStatusLabel();
            if (self->chartsWebView_ && !self->chartsWebView_->isLoading()) self->chartPreviewDidFinishLoad();
        });
}

// Sets the remark's row height and frame from the layout, the window and the stored text. The
// standard layout gives 140, or 180 in a window taller than 480. The other layout gives 77 for an
// empty remark and the measured text plus 10 otherwise, so a text 21 high opens in a row of 31.
void NotesViewController::applyRemarkHeights() {
    notesTableRowHeight_ = ttcMode_ ? 77 : 140;
    // Taken before the text or the extra 40 changes the row height, so that
    // resizeInputAreaAccordingly has the plain minimum as its floor.
    mininimumNoteHeight_ = notesTableRowHeight_;
    const double width = ui::Screen::applicationFrame().width - 8;
    const std::optional<std::string> remark = note_ ? note_->remark() : std::nullopt;
    // A recorded remark opens at its own height, even below the minimum, until it is edited.
    if (ttcMode_ && remark && !remark->empty())
        notesTableRowHeight_ = TextSizeForLinkLabel(*remark, notesView_->font(), 1000, width).height + 10;
    notesViewFrame_ = {4, 0, width, notesTableRowHeight_};
    if (!ttcMode_ && keyWindowHeight() > kSmallScreenHeight) {
        // Frame and row height must grow by the same amount, or the text view would no longer fill
        // its row.
        notesViewFrame_.height += 40;
        notesTableRowHeight_ += 40;
    }
    notesView_->setFrame(notesViewFrame_);
}

// Fits the remark to its text while it is being typed. Text 80.4 high with insets of 8 and 8 makes
// 96.4, rounded up to 97 so the last line is not cut. Text 20 high makes 36 and is raised to the
// minimum of 77. An empty text is measured as one space, which still has the height of a line.
void NotesViewController::resizeInputAreaAccordingly() {
    const ui::EdgeInsets inset = notesView_->textContainerInset();
    const std::string text = notesView_->text();
    const double content =
        std::ceil(TextSizeForLinkLabel(text.empty() ? " " : text, notesView_->font(), 1000, notesView_->frame().width).height +
                  inset.top + inset.bottom);
    const double height = std::max(content, mininimumNoteHeight_);
    // All three places need the new height: heightForRow reads notesTableRowHeight_,
    // keyboardWillHide restores notesViewFrame_, and the text view itself shows it.
    notesTableRowHeight_ = height;
    notesViewFrame_.height = height;
    ui::Rect f = notesView_->frame();
    f.height = height;
    notesView_->setFrame(f);
    // The empty update pair makes the table ask for row heights again without reloading the row,
    // whose text view is being edited at this moment.
    tbView_->beginUpdates();
    tbView_->endUpdates();
}

void NotesViewController::updateUI() {
    // The labels and the table do not exist before loadView, and viewWillAppear calls this again
    // once they do.
    if (!isViewLoaded()) return;
    updateRemarks();
    updateStatusLabel();
    tbView_->reloadData();
}

void NotesViewController::viewWillAppear(bool) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    ui::Weak<NotesViewController> weak(this);
    // Emptied first, so that appearing twice without a disappearance between does not leave two
    // sets of keyboard observers.
    observers_.clear();
    observers_.push_back(center.addObserver(ui::KeyboardWillShowNotification, [weak](const foundation::Notification& n) {
        if (auto* self = weak.get()) self->keyboardWillShow(n);
    }));
    observers_.push_back(center.addObserver(ui::KeyboardWillHideNotification, [weak](const foundation::Notification& n) {
        if (auto* self = weak.get()) self->keyboardWillHide(n);
    }));
    updateUI();
}

// The footer is stretched here and not earlier, because it needs the table's laid out height and
// the bottom inset that viewWillLayoutSubviews records.
void NotesViewController::viewDidAppear(bool) { anchorPeriodsViewAtTableBottom(); }

void NotesViewController::viewDidDisappear(bool) {
    doneToolbar_->setHidden(true);
    // Without this the table would go on reacting to keyboards raised by screens shown over this
    // one.
    observers_.clear();
}

// Kept in a member because the footer and every panel shown from the bottom use the same inset.
void NotesViewController::viewWillLayoutSubviews() { viewBottomInset_ = view()->safeAreaInsets().bottom; }

// Stretches the footer from where it starts to the bottom of the table, less the inset. In a table
// 500 high with an inset of 34, a footer starting at 300 becomes 166 high. One starting at 460
// would get 6 and is raised to 63. The footer is then set again so that the table takes in its new
// height.
void NotesViewController::anchorPeriodsViewAtTableBottom() {
    ui::Rect f = periodsView_->frame();
    f.height = std::max(kFooterMinimumHeight, tbView_->frame().height - f.y - viewBottomInset_);
    periodsView_->setFrame(f);
    tbView_->setTableFooterView(periodsView_);
}

// ---- The table ----------------------------------------------------------------------------------

bool NotesViewController::intimacyRowShown() const {
    // The stored flag hides the row: false shows it and true removes it. It counts in the standard
    // layout only.
    return ttcMode_ || !foundation::UserDefaults::standard().boolForKey(IntimacyModeKey);
}

// The pair is section and row. It has to match the place where cellForRow and ttcCellForRow return
// the intimacy cell, since reloadIntimacyRowAnimated reloads exactly this path.
std::optional<ui::IndexPath> NotesViewController::intimacyIndexPath() const {
    if (!intimacyRowShown()) return std::nullopt;
    return ttcMode_ ? ui::IndexPath{0, 1} : ui::IndexPath{1, 0};
}

int NotesViewController::numberOfSections(ui::TableView&) { return ttcMode_ ? 4 : 2; }

int NotesViewController::numberOfRows(ui::TableView&, int section) {
    if (ttcMode_) return ttcNumberOfRows(section);
    if (section == 0) return 1;
    // The two period switches, plus the intimacy row in front of them when it is shown.
    // heightForRow and cellForRow make the same test, so the three must change together.
    return intimacyRowShown() ? 3 : 2;
}

std::optional<double> NotesViewController::heightForHeader(ui::TableView&, int section) {
    if (ttcMode_) return section == 0 ? 5 : 35;
    return section == 0 ? 5 : 20;
}

std::optional<std::string> NotesViewController::titleForHeader(ui::TableView&, int section) {
    if (!ttcMode_) return std::nullopt;
    if (section == kTtcMethodsSection) return Localized("TTC");
    if (section == kTtcChartSection) return Localized("TTC Chart");
    return std::nullopt;
}

std::optional<double> NotesViewController::heightForRow(ui::TableView&, ui::IndexPath indexPath) {
    if (ttcMode_) return ttcHeightForRow(indexPath);
    if (indexPath.section == 0) return notesTableRowHeight_;
    if (intimacyRowShown() && indexPath.row == 0) return heightForIntimacyRow();
    return 44;
}

// All switch rows share one reuse identifier, so text, state and tag are written on each call; a
// reused cell would otherwise report under the tag of its former row. The target is added at
// creation only, because adding it on reuse could register it repeatedly.
std::shared_ptr<ui::TableViewCell> NotesViewController::switchCell(ui::TableView& table, const std::string& text,
                                                                    bool on, long tag) {
    auto cell = table.dequeueReusableCell("NotesSwitchesID");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "NotesSwitchesID");
        cell->setBackgroundColor(ui::Color::whiteColor());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        auto sw = std::make_shared<ui::Switch>();
        sw->addTarget(this, &NotesViewController::switchValueChanged, ui::ControlEvent::ValueChanged);
        cell->setAccessoryView(sw);
    }
    cell->textLabel()->setText(text);
    auto* sw = dynamic_cast<ui::Switch*>(cell->accessoryView().get());
    sw->setOn(on);
    sw->setTag(tag);
    return cell;
}

std::shared_ptr<ui::TableViewCell> NotesViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (ttcMode_) return ttcCellForRow(table, indexPath);
    const foundation::OptionalDate day = note_ ? note_->date() : foundation::OptionalDate();
    if (indexPath.section == 0) return remarkCell(table);
    int row = indexPath.row;
    if (intimacyRowShown()) {
        if (row == 0) {
            return intimacyCell(table);
        }
        // Takes the intimacy row out of the count, so that 0 means the start switch and 1 the end
        // switch in either case. With the intimacy row shown, row 2 becomes 1 and gives the end
        // switch.
        --row;
    }
    if (row == 0) {
        auto cell = switchCell(table, Localized("Period Started Today"), Period::containsPeriodStartDate(day),
                               kPeriodStartSwitchTag);
        // Remembered because the answer to adding a period start comes through a callback, which
        // must be able to turn this switch off again.
        startPeriodSwitch_ = dynamic_cast<ui::Switch*>(cell->accessoryView().get());
        return cell;
    }
    return switchCell(table, Localized("Period Ended Today"), Period::containsPeriodEndDate(day), kPeriodEndSwitchTag);
}

void NotesViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (ttcMode_) ttcDidSelectRow(table, indexPath);
    // The remark is row 0 of section 0 in both layouts, so this test serves both.
    if (indexPath.section == 0 && indexPath.row == 0) notesView_->becomeFirstResponder();
    table.deselectRow(indexPath, true);
}

// ---- The remark ---------------------------------------------------------------------------------

void NotesViewController::updateRemarks() {
    // While the remark is being edited its text is left alone, so a refresh does not replace what
    // the user is typing. The grey "Notes" set below is a placeholder in the view and is not
    // written to the note here.
    if (!notesView_ || notesView_->isFirstResponder()) return;
    std::optional<std::string> remark = note_ ? note_->remark() : std::nullopt;
    if (remark && !remark->empty()) {
        notesView_->setText(*remark);
        notesView_->setTextColor(ui::Color::black());
    } else {
        notesView_->setText(Localized("Notes"));
        notesView_->setTextColor(ui::Color::gray());
    }
}

void NotesViewController::remarkDidBeginEditing(ui::TextView& textView) {
    std::optional<std::string> remark = note_ ? note_->remark() : std::nullopt;
    // Editing starts from the note's remark and not from the text on screen, which may be the
    // placeholder.
    textView.setText(remark.value_or(""));
    textView.setTextColor(ui::Color::black());
}

void NotesViewController::remarkDidChange(ui::TextView& textView) {
    // Stored with each change, so that a save made during typing, such as the one before the chart
    // opens, has the current text.
    if (note_) note_->setRemark(textView.text());
    if (ttcMode_) resizeInputAreaAccordingly();
}

void NotesViewController::remarkDidEndEditing(ui::TextView& textView) {
    if (!note_) return;
    note_->setRemark(textView.text());
    // The text is already stored at this point; the event is logged only when the remark is not
    // empty.
    if (note_->remark() && !note_->remark()->empty()) logToBoth("add_note_text");
}

void NotesViewController::doneEditing() {
    notesView_->resignFirstResponder();
    doneToolbar_->setHidden(true);
}

void NotesViewController::keyboardWillShow(const foundation::Notification& n) {
    // The keyboard may belong to another field, for which neither the bar nor the table should
    // move.
    if (!notesView_->isFirstResponder()) return;
    const nlohmann::json& info = n.userInfo.json();
    const ui::Rect end = ui::Keyboard::frameFromJSON(info.value(ui::KeyboardFrameEndKey, nlohmann::json()));
    if (keyWindowHeight() <= kSmallScreenHeight) {
        ui::Rect f = notesView_->frame();
        // Only the live frame is made smaller. notesViewFrame_ keeps the full height, and
        // keyboardWillHide returns to it.
        f.height = 110;
        notesView_->setFrame(f);
    }
    ui::Keyboard::placeBarOnTop(*doneToolbar_, info, [this, end] {
        ui::Rect t = tbView_->frame();
        // What remains above the keyboard and the bar: a view 568 high with a keyboard of 253 and
        // a bar of 44 leaves 271 for the table.
        const double height = view()->bounds().height - end.height - doneToolbar_->frame().height;
        keyboardShift_ = t.height - height;
        t.height = height;
        tbView_->setFrame(t);
    });
}

void NotesViewController::keyboardWillHide(const foundation::Notification&) {
    notesView_->setFrame(notesViewFrame_);
    doneToolbar_->setHidden(true);
    // Zero means the table's height was not reduced, as when the keyboard served another field.
    if (keyboardShift_ == 0) return;
    const double shift = keyboardShift_;
    // Cleared before the animation starts, so a second hide notification does not add the same
    // height twice.
    keyboardShift_ = 0;
    ui::Animation::animate(0.3, [this, shift] {
        ui::Rect t = tbView_->frame();
        t.height += shift;
        tbView_->setFrame(t);
    });
}

// ---- Switches -----------------------------------------------------------------------------------

void NotesViewController::switchValueChanged(ui::Switch& sender) {
    // Cells are reused and carry no day or row of their own, so the tag alone tells which switch
    // was moved. The two period switches change stored periods immediately, and the rest change
    // values held for the note.
    switch (sender.tag()) {
    case kIntimateSwitchTag: updateIntimate(sender); break;
    case kPeriodStartSwitchTag: updatePeriodStart(sender); break;
    case kPeriodEndSwitchTag: updatePeriodEnd(sender); break;
    case kOvulatedTodaySwitchTag:
        // The editor turns the flag into a recorded ovulation when it saves.
        if (isOvulationToday_) isOvulationToday_->value = sender.isOn();
        break;
    case kArtiInsemSwitchTag: if (note_) note_->setTtcArtiInsem(sender.isOn() ? 1 : 0); break;
    case kIntraInsemSwitchTag: if (note_) note_->setTtcIntraInsem(sender.isOn() ? 1 : 0); break;
    case kVitroSwitchTag: if (note_) note_->setTtcVitro(sender.isOn() ? 1 : 0); break;
    default: break;
    }
}

void NotesViewController::updateIntimate(ui::Switch& sender) {
    if (!note_) return;
    note_->setIntimate(sender.isOn());
    // Worked out again from the note, so a day that already holds orgasm or position details opens
    // with the full row, and a day switched off drops to the 44 point row.
    intimacyState_ = currentNoteIntimacyState(*note_);
    if (sender.isOn()) logToBoth("add_note_intimate");
    reloadIntimacyRowAnimated(false);
}

// Adds or removes the period start of the note's day. Removing is settled at once, while adding
// goes through a handler that reports later, so the switch may have to be turned back in two
// different places.
void NotesViewController::updatePeriodStart(ui::Switch& sender) {
    if (!note_) return;
    const foundation::OptionalDate day = note_->date();
    if (sender.isOn()) {
        // A day that already has a start is left as it is, so the same day does not get a second
        // one.
        if (!Period::containsPeriodStartDate(day) && day) {
            // Made on first use and kept in a member, because it must still exist when its answer
            // arrives.
            if (!addPeriodStartHandler_) addPeriodStartHandler_ = std::make_unique<AddPeriodStartHandler>(navController());
            ui::Weak<NotesViewController> weak(this);
            addPeriodStartHandler_->addDate(*day, [weak](bool saved) {
                auto* self = weak.get();
                if (!self) return;
                if (saved) {
                    logToBoth("add_period_start_fromnote");
                    analytics::AnalyticsClient::second().logEvent("add_period_start");
                } else if (auto* sw = self->startPeriodSwitch_.get()) {
                    sw->setOn(false);
                }
            });
        }
    } else if (auto start = Period::periodStartOnDate(day); start && !start->remove()) {
        sender.setOn(true);
        ShowChangeNotSavedAlert();
    }
    updateStatusLabel();
}

void NotesViewController::updatePeriodEnd(ui::Switch& sender) {
    if (!note_) return;
    const foundation::OptionalDate day = note_->date();
    if (sender.isOn()) {
        if (!Period::containsPeriodEndDate(day) && day) {
            logToBoth("add_period_end_fromnote");
            Period end;
            end.setType(Period::PeriodEnd);
            end.setDate(*day);
            // The save answers directly, so no handler or callback is needed here; a failure turns
            // the switch off again and tells the user.
            if (!end.save()) {
                sender.setOn(false);
                ShowChangeNotSavedAlert();
            }
        }
    } else if (auto end = Period::periodEndOnDate(day); end && !end->remove()) {
        sender.setOn(true);
        ShowChangeNotSavedAlert();
    }
}

// ---- Intimacy -----------------------------------------------------------------------------------

void NotesViewController::intimacyDetailsChosen(int isProtected, int orgasm, int position) {
    // The row's state is left unchanged, so choosing a value does not make the row open or close
    // under the user's finger.
    if (!note_) return;
    note_->setIntimateProtected(isProtected);
    note_->setIntimateOrgasm(orgasm);
    note_->setIntimatePosition(position);
}

// Changes only how much of the row is shown. The note is not touched, and currentNoteIntimacyState
// decides afresh the next time it is asked.
void NotesViewController::showIntimacyDetails(bool all) {
    intimacyState_ = all ? 2 : 1;
    reloadIntimacyRowAnimated(true);
}

// The cell is built by the table during the reload, out of reach of an argument, so the wish for
// animation travels in animatedIntimacy_. intimacyCell uses it once and clears it.
void NotesViewController::reloadIntimacyRowAnimated(bool animated) {
    animatedIntimacy_ = animated;
    if (auto path = intimacyIndexPath()) tbView_->reloadRows({*path}, ui::TableViewRowAnimation::Automatic);
}

// ---- Footer and shortcuts -----------------------------------------------------------------------

void NotesViewController::updateStatusLabel() {
    // The labels are made in loadView, so there is nothing to fill before that.
    if (!periodStatusLabel_) return;
    periodStatusLabel_->setAdjustsFontSizeToFitWidth(true);
    periodStatusLabel_->setMinimumScaleFactor(0.5);
    auto line = [](const char* name, const std::string& value) {
        return LocalizedFormat("%@: %@", {Localized(name), value});
    };
    const std::vector<Period> starts = Period::allPeriodStartDatesAfterLatestPregnancy();
    if (starts.empty()) {
        periodStatusLabel_->setText(line("Last Period", Localized("None")));
        nextPeriodLabel_->setText(line("Next Period", Localized("None")));
        cycleDayLabel_->setText("");
        return;
    }
    // The last element is taken as the latest period, which relies on the list running from oldest
    // to newest.
    const foundation::OptionalDate last = starts.back().date();
    const foundation::OptionalDate next = Period::nextPeriodDate();
    periodStatusLabel_->setText(line("Last Period", last ? mediumDate(*last) : Localized("None")));
    nextPeriodLabel_->setText(line("Next Period", next ? mediumDate(*next) : Localized("None")));
    // The count starts at zero on the first day of a period while cycle days start at one: 0 shows
    // as day 1 and 13 as day 14. A negative count leaves the label empty. Widening to 64 bits
    // before adding one keeps the largest 32 bit value from overflowing.
    const std::int32_t d = Period::daysPassedSinceLastPeriod(foundation::Clock::now());
    cycleDayLabel_->setText(d >= 0 ? LocalizedFormat("%@: %@ %d", {Localized("Today"), Localized("Cycle Day"),
                                                                   static_cast<std::int64_t>(d) + 1})
                                   : "");
}

void NotesViewController::shortCutToCharts() {
    logToBoth("view_charts_fromnote");
    if (auto* nav = navController()) nav->pushViewController(std::make_shared<MNCycleChartViewController>(), true);
}

void NotesViewController::loadSettings() {
    logToBoth("view_settings_fromnote");
    if (auto* nav = navController()) AppServices::current()->showGeneralSettings(*nav);
}

// ---- The TTC layout -----------------------------------------------------------------------------

int NotesViewController::ttcNumberOfRows(int section) const {
    switch (section) {
    case 0: return 2;
    // The methods are followed by the pregnancy test and the ovulation switch. Five methods give
    // seven rows: 0 to 4 for the methods, 5 for the test and 6 for the switch. ttcCellForRow and
    // ttcDidSelectRow rely on this order.
    case kTtcMethodsSection: return static_cast<int>(ttcMethods_.size()) + 2;
    case kTtcChartSection: return 1;
    case 3: return 2;
    default: return 0;
    }
}

std::optional<double> NotesViewController::ttcHeightForRow(ui::IndexPath indexPath) const {
    if (indexPath.section == 0) return indexPath.row == 0 ? notesTableRowHeight_ : heightForIntimacyRow();
    // The extra 30 is the margin of 15 above and below the picture in chartCell, so a chart 180
    // high needs a row of 210.
    if (indexPath.section == kTtcChartSection) return chartHeight_ + 30;
    return 44;
}

// Maps a method's id to its value in the note. Zero covers a missing note, nothing recorded and an
// id not listed; "bbt" and "co" are not listed because methodCell reads their values itself.
int NotesViewController::storedValue(const std::string& id) const {
    if (!note_) return 0;
    if (id == "cm") return note_->cm();
    if (id == "opk") return note_->ttcOpk();
    if (id == "fm") return note_->ttcFm();
    if (id == "fern") return note_->ttcFern();
    if (id == "ovw") return note_->ttcOvw();
    if (id == "ai") return note_->ttcArtiInsem();
    if (id == "iui") return note_->ttcIntraInsem();
    if (id == "iv") return note_->ttcVitro();
    return 0;
}

std::shared_ptr<ui::TableViewCell> NotesViewController::valueCell(ui::TableView& table, const std::string& title,
                                                                   const std::string& detail) {
    auto cell = table.dequeueReusableCell("NotesValueDisclosureIndicatorsID");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "NotesValueDisclosureIndicatorsID");
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    }
    cell->textLabel()->setText(title);
    cell->detailTextLabel()->setText(detail);
    return cell;
}

std::shared_ptr<ui::TableViewCell> NotesViewController::methodCell(ui::TableView& table, const TTCMethod& method) {
    if (method.id == "bbt") {
        // This row has its own reuse identifier because its accessory changes. valueCell sets the
        // arrow only when it creates a cell, so sharing cells could leave its rows without one.
        auto cell = table.dequeueReusableCell("BBTCellID");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "BBTCellID");
        const float celsius = note_ ? note_->temperature() : 0;
        // The arrow matches what a tap does: with a temperature recorded the editor screen is
        // pushed, and with none the keypad opens over the table.
        cell->setAccessoryType(celsius != 0 ? ui::TableViewCellAccessory::DisclosureIndicator
                                            : ui::TableViewCellAccessory::None);
        // The title names the unit the value is shown in: Fahrenheit only for the setting 1.
        cell->textLabel()->setText(LocalizedFormat(TemperatureShownInFahrenheit() ? "%@ (°F)" : "%@ (°C)",
                                                   {Localized(method.title)}));
        cell->detailTextLabel()->setText(TemperatureDisplayString(celsius));
        return cell;
    }
    if (method.selector == "switch") {
        long tag = 0;
        if (method.id == "ai") tag = kArtiInsemSwitchTag;
        else if (method.id == "iui") tag = kIntraInsemSwitchTag;
        else if (method.id == "iv") tag = kVitroSwitchTag;
        return switchCell(table, Localized(method.title), storedValue(method.id) != 0, tag);
    }
    const std::string title = method.id == "opk" ? Localized("OPK") : Localized(method.title);
    std::string detail;
    if (method.id == "co") {
        // Three separate values make up this observation, so it is summarised from all of them and
        // does not go through storedValue.
        if (note_) detail = CervixObservationSummary(note_->coPosition(), note_->coTexture(), note_->coOpening());
    } else {
        detail = entryAt(method.values, storedValue(method.id));
    }
    return valueCell(table, title, detail);
}

std::shared_ptr<ui::TableViewCell> NotesViewController::chartCell(ui::TableView& table) {
    auto cell = table.dequeueReusableCell("ChartViewID");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "ChartViewID");
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    }
    // The picture starts 15 from the left and leaves 45 on the right, where the row's arrow sits.
    // A table 320 wide gives a picture of 260.
    const ui::Rect frame{15, 15, table.bounds().width - 60, chartHeight_};
    // One web view is made for the tab and then reused, so redrawing this row does not load the
    // page again.
    if (!chartsWebView_) {
        chartsWebView_ = std::make_shared<ui::WebView>(frame);
        chartsWebView_->setAccessibilityLabel("TTC Chart");
        // A picture only: the row takes the touches and opens the chart.
        chartsWebView_->setUserInteractionEnabled(false);
        chartsWebView_->setScalesPageToFit(true);
        chartsWebView_->setScrollEnabled(false);
        chartsWebView_->setBounces(false);
        chartsWebView_->setBackgroundColor(ui::Color::whiteColor());
        chartsWebView_->setBorderColor(ui::Color::gray());
        chartsWebView_->setBorderWidth(1);
        chartDelegate_ = std::make_shared<ChartPreviewDelegate>(this);
        // True means the page is there already, so the chart is drawn directly instead of waiting
        // for a load event. Otherwise ChartPreviewDelegate starts the drawing when the page has
        // loaded.
        const bool loaded = MNTtcService::showChartPreviewPage(*chartsWebView_);
        chartsWebView_->setDelegate(chartDelegate_);
        // A preview kept from an earlier notes screen only needs this chart.
        if (loaded) chartPreviewDidFinishLoad();
    }
    // Set on each call, because chartHeight_ changes after the page has reported its height.
    chartsWebView_->setFrame(frame);
    // The table may supply a different cell than last time, and the single web view then has to
    // move into it.
    if (chartsWebView_->superview() != &cell->contentView()) cell->contentView().addSubview(chartsWebView_);
    return cell;
}

std::shared_ptr<ui::TableViewCell> NotesViewController::ttcCellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    const foundation::OptionalDate day = note_ ? note_->date() : foundation::OptionalDate();
    const int n = static_cast<int>(ttcMethods_.size());
    switch (indexPath.section) {
    case 0:
        // The remark and intimacy rows are the standard layout's.
        if (indexPath.row == 0) return remarkCell(table);
        // Row 1 of this section leaves the switch and gets the intimacy cell after it; the other
        // paths return from inside the switch.
        break;
    case kTtcMethodsSection:
        if (indexPath.row < n) return methodCell(table, ttcMethods_[static_cast<size_t>(indexPath.row)]);
        if (indexPath.row == n)
            return valueCell(table, Localized("Pregnancy Test"),
                             entryAt(PregnancyTestResultNames(), note_ ? note_->pregnancyTest() : 0));
        return switchCell(table, Localized("Ovulated Today"), isOvulationToday_ && isOvulationToday_->value,
                          kOvulatedTodaySwitchTag);
    case kTtcChartSection: return chartCell(table);
    default:
        if (indexPath.row == 0) {
            auto cell = switchCell(table, Localized("Period Started Today"), Period::containsPeriodStartDate(day),
                                   kPeriodStartSwitchTag);
            startPeriodSwitch_ = dynamic_cast<ui::Switch*>(cell->accessoryView().get());
            return cell;
        }
        return switchCell(table, Localized("Period Ended Today"), Period::containsPeriodEndDate(day), kPeriodEndSwitchTag);
    }
    // The intimacy row, shown in this layout whatever the intimacy setting says.
    return intimacyCell(table);
}

std::shared_ptr<ui::TableViewCell> NotesViewController::remarkCell(ui::TableView& table) {
    auto cell = table.dequeueReusableCell("NotesTextEntryID");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "NotesTextEntryID");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        // The single text view enters the cell at the height last worked out. Its text is not set
        // here, as updateRemarks looks after that.
        notesView_->setFrame(notesViewFrame_);
        notesView_->setBackgroundColor(cell->backgroundColor());
        cell->contentView().addSubview(notesView_);
    }
    return cell;
}

std::shared_ptr<ui::TableViewCell> NotesViewController::intimacyCell(ui::TableView& table) {
    auto cell = std::dynamic_pointer_cast<MNIntimateNoteCell>(table.dequeueReusableCell("MNIntimateNoteCell"));
    if (!cell) {
        cell = std::make_shared<MNIntimateNoteCell>();
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->titleLabel().setText(Localized("Intimate Today"));
        cell->titleLabel().setFont(ui::Font::systemFont(17));
        cell->statusSwitch().setTag(kIntimateSwitchTag);
        cell->statusSwitch().addTarget(this, &NotesViewController::switchValueChanged, ui::ControlEvent::ValueChanged);
        cell->setDelegate(panels_.get());
    }
    if (note_) {
        cell->statusSwitch().setOn(note_->intimate());
        // Stored values count from 1 and segments from 0. A stored 2 selects segment 1, and 0
        // gives -1, which is no segment's index.
        cell->protectedImageSegmentedControl().setSelectedIndex(note_->intimateProtected() - 1);
        cell->orgasmImageSegmentedControl().setSelectedIndex(note_->intimateOrgasm() - 1);
        cell->positionImageSegmentedControl().setSelectedIndex(note_->intimatePosition() - 1);
    }
    cell->setShowMoreOption(intimacyState_ != 2, animatedIntimacy_);
    // Cleared after use, so a redraw for some other reason, such as scrolling, does not animate.
    animatedIntimacy_ = false;
    return cell;
}

void NotesViewController::ttcDidSelectRow(ui::TableView&, ui::IndexPath indexPath) {
    if (indexPath.section == kTtcChartSection) {
        // The chart needs at least one period start, so the user is told this and nothing is saved
        // or opened.
        if (Period::allPeriodStartDates().empty()) {
            showPeriodRequiredAlert();
            return;
        }
        // Saved now, so that the chart shows the day and a later Cancel keeps it.
        const bool saved = saveNoteHandler_ ? saveNoteHandler_() : (note_ ? note_->save() : true);
        // A save handler, when set, is used in place of the note's own save, and having no note
        // counts as saved. After a failed save the chart stays closed.
        if (saved) loadTTCCharts();
        return;
    }
    if (indexPath.section != kTtcMethodsSection) return;
    const int n = static_cast<int>(ttcMethods_.size());
    // Rows up to n - 1 are methods and row n is the pregnancy test. The row after that holds the
    // ovulation switch and does nothing when tapped.
    if (indexPath.row < n) didSelectTTCMethodAtRow(indexPath.row);
    else if (indexPath.row == n) loadPregnancyPicker();
}

void NotesViewController::showPeriodRequiredAlert() {
    std::make_shared<ui::AlertView>("", Localized("You must have at least one period inputted to view your chart."),
                                    nullptr, Localized("OK"), std::vector<std::string>{})
        ->show();
}

void NotesViewController::loadTTCCharts() {
    auto* nav = navController();
    if (!nav) return;
    nav->presentViewController(std::make_shared<ui::NavigationController>(std::make_shared<TTCChartsViewController>()),
                               true);
}

void NotesViewController::loadPregnancyPicker() {
    // Keeps other rows from being tapped while the picker is up. panelFinished undoes this, so a
    // panel opened this way must report its finish.
    tbView_->setUserInteractionEnabled(false);
    const std::vector<std::string> names = PregnancyTestResultNames();
    auto picker = std::make_shared<MNValuePickerView>(localizedAll(names),
                                                      pickerIndex(names, note_ ? note_->pregnancyTest() : 0), panels_.get());
    // The context comes back with the choice and tells pickedValue which field of the note to
    // write.
    picker->setContext("pregnancy");
    picker->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void NotesViewController::didSelectTTCMethodAtRow(int row) {
    if (row < 0 || static_cast<size_t>(row) >= ttcMethods_.size()) return;
    // The method's selector decides what opens. Methods with a "switch" selector match none of the
    // branches, because they are operated by the switch in their row.
    const TTCMethod& method = ttcMethods_[static_cast<size_t>(row)];
    if (method.selector == "defaultPicker") {
        tbView_->setUserInteractionEnabled(false);
        auto picker = std::make_shared<MNValuePickerView>(localizedAll(method.values),
                                                          pickerIndex(method.values, storedValue(method.id)), panels_.get());
        picker->setContext(method.id);
        picker->showInView(*view(), static_cast<float>(viewBottomInset_));
    } else if (method.selector == "coPicker") {
        tbView_->setUserInteractionEnabled(false);
        auto panel = std::make_shared<MNCOPickerView>(note_ ? note_->coPosition() : 0, note_ ? note_->coTexture() : 0,
                                                      note_ ? note_->coOpening() : 0, panels_.get());
        panel->showInView(*view(), static_cast<float>(viewBottomInset_));
    } else if (method.selector == "numericKeyboard") {
        // Remembered so that typedTemperature can find the row's cell while digits are entered.
        rowForBBT_ = row;
        const float celsius = note_ ? note_->temperature() : 0;
        // Zero means no temperature is recorded, which is the case for quick entry on the keypad.
        if (celsius == 0) {
            // Moves the row to the top, away from the keypad that opens at the bottom.
            tbView_->scrollToRow({kTtcMethodsSection, row}, ui::TableViewScrollPosition::Top, true);
            tbView_->setUserInteractionEnabled(false);
            auto keypad = std::make_shared<MNNumericKeyboardView>(TemperatureDisplayString(celsius), panels_.get());
            keypad->showInView(*view(), static_cast<float>(viewBottomInset_));
        } else if (auto* nav = navController()) {
            // The editor is a screen of its own, so the table's touches are not switched off on
            // this path, and no finish callback is needed to restore them.
            auto editor = std::make_shared<MNEditTemperatureViewController>();
            editor->setNote(note_);
            editor->setDelegate(panels_.get());
            nav->pushViewController(editor, true);
        }
    }
}

void NotesViewController::pickedValue(MNValuePickerView& panel, int index) {
    if (!note_) return;
    // The index is stored as it comes, so picking the first row stores 0 and the row then shows no
    // value. A context that matches none of the fields stores nothing.
    const std::string& context = panel.context();
    if (context == "pregnancy") note_->setPregnancyTest(index);
    else if (context == "opk") note_->setTtcOpk(index);
    else if (context == "cm") note_->setCm(index);
    else if (context == "fm") note_->setTtcFm(index);
    else if (context == "fern") note_->setTtcFern(index);
    else if (context == "ovw") note_->setTtcOvw(index);
    tbView_->reloadSections({kTtcMethodsSection}, ui::TableViewRowAnimation::None);
}

void NotesViewController::panelFinished() { tbView_->setUserInteractionEnabled(true); }

void NotesViewController::pickedCervix(int position, int texture, int opening) {
    if (!note_) return;
    note_->setCoPosition(position);
    note_->setCoTexture(texture);
    note_->setCoOpening(opening);
    tbView_->reloadSections({kTtcMethodsSection}, ui::TableViewRowAnimation::None);
}

// Writes the typed text straight into the visible cell instead of reloading the section on every
// key. If the row is scrolled out of sight there is no cell to update, but the value is stored all
// the same.
void NotesViewController::typedTemperature(MNNumericKeyboardView& panel) {
    if (auto cell = tbView_->cellForRow({kTtcMethodsSection, rowForBBT_})) {
        cell->detailTextLabel()->setText(panel.stringValue());
        cell->setNeedsLayout();
    }
    updateTemperatureWithValue(panel.value());
}

void NotesViewController::finishedTemperature(MNNumericKeyboardView& panel) {
    updateTemperatureWithValue(panel.value());
    tbView_->setUserInteractionEnabled(true);
    // The reload replaces the raw typed text with the formatted temperature and brings the row's
    // arrow up to date.
    tbView_->reloadSections({kTtcMethodsSection}, ui::TableViewRowAnimation::None);
}

void NotesViewController::updateTemperatureWithValue(float value) {
    if (!note_) return;
    // The value arrives in the unit on display and is converted before it is stored. The time of
    // entry is written along with it, so each correction also renews the time.
    note_->setTemperature(TemperatureFromDisplayValue(value));
    note_->setTemphhmmss(static_cast<int>(TimeKeyFromDate(foundation::Clock::now())));
}

void NotesViewController::temperatureEdited() {
    if (isViewLoaded()) tbView_->reloadData();
}

// Draws the current period's chart in the preview page. It runs after the page has loaded, for a
// page found already loaded, and after a change of day. The steps follow one another through
// callbacks: set the day, draw the chart, read its height, resize the row. Without a current
// period nothing is drawn.
void NotesViewController::chartPreviewDidFinishLoad() {
    const std::optional<Period> current = Period::currentPeriod();
    if (!current || !chartsWebView_) return;
    const std::string call = MNTtcService::sharedService().loadChartFunctionCallForPeriods(std::vector<Period>{*current});
    // The script answers arrive later, when the tab may be gone, so each callback looks it up
    // again before using it.
    ui::Weak<NotesViewController> weak(this);
    auto readHeight = [weak](const nlohmann::json& result, const std::optional<foundation::Error>&) {
        auto* me = weak.get();
        if (!me) return;
        double h = 0;
        if (result.is_number()) h = result.get<double>();
        else if (result.is_string()) h = TextDoubleValue(result.get<std::string>());
        // Written as a negation so that NaN is refused together with zero and negative numbers;
        // infinity is caught by the second test. A refused height leaves the row as it was.
        if (!(h > 0) || !std::isfinite(h)) return;
        // The row shows the chart at three tenths of the height the page reports, so 600 becomes
        // 180.
        me->chartHeight_ = 0.3 * h;
        // This reload runs chartCell again, which finds the web view in place and only resizes it,
        // so the drawing does not start over.
        if (me->ttcMode_ && me->isViewLoaded())
            me->tbView_->reloadSections({kTtcChartSection}, ui::TableViewRowAnimation::None);
    };
    // Each script is sent from the callback of the one before, so the chart is drawn with the new
    // day set and its height is read only after the drawing call has returned.
    auto load = [weak, call, readHeight](const nlohmann::json&, const std::optional<foundation::Error>&) {
        auto* self = weak.get();
        if (!self || !self->chartsWebView_) return;
        self->chartsWebView_->evaluateJavaScript(call, [weak, readHeight](const nlohmann::json&, const std::optional<foundation::Error>&) {
            auto* me = weak.get();
            if (me && me->chartsWebView_) me->chartsWebView_->evaluateJavaScript("chart.height", readHeight);
        });
    };
    // The chart ends on the application's day, not the machine's.
    chartsWebView_->evaluateJavaScript(
        "TTCModule.set_today(" + std::to_string(DayKeyFromDate(foundation::Clock::now())) + ")", load);
}
