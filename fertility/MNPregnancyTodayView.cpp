/*
 * Shows the current pregnancy as a table: section 0 is the summary, 1 the week's article, 2 the
 * resources row, and each day article has a section of its own from 3 on. update() requests the
 * articles when the day count has changed or a fetch had failed, and the replies reload the table.
 * An article's height is known only once its page has loaded, so the cell measures the page and
 * posts the height as a notification. The view stores it by section and reloads that section,
 * where heightForRow picks it up.
 */
#include "fertility/MNPregnancyTodayView.h"

#include <cmath>
#include <cstdlib>

#include "fertility/MNDataHelper.h"
#include "model/Period.h"
#include "model/UIFunctions.h"
#include "online/MNWebService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Application.h"
#include "views/DisplayTexts.h"
#include "views/MNPregnancyResourcesCell.h"

using foundation::Localized;

namespace {

constexpr const char* kResourcesText = "Q&A, Ebooks, & Pregnancy Resources";
const ui::Color kBackground = ui::Color::white(0.92);
// The cell's page sits inside the bordered box.
constexpr double kInset = 0;

// A payload that is no object, or lacks the number, counts as 0. A height of 0 is later replaced
// by the default in storedHeight.
double numberMember(const nlohmann::json& info, const char* key) {
    if (!info.is_object()) return 0;
    auto it = info.find(key);
    return it != info.end() && it->is_number() ? it->get<double>() : 0;
}

} // namespace

// ---- Summary cell -------------------------------------------------------------------------------

MNPregnancyInfoCell::MNPregnancyInfoCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "MNPregnancyInfoCell") {
    setBackgroundColor(ui::Color::clear());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    borderedBackgroundView_ = std::make_shared<MNBorderedCellBackgroundView>();
    borderedBackgroundView_->setBgStyle(MNBorderedCellBackgroundView::Single);
    // A tap anywhere on the box is the row's.
    borderedBackgroundView_->setUserInteractionEnabled(false);
    contentView().addSubview(borderedBackgroundView_);
    // Each label is added after the box, so it is drawn above it.
    auto label = [this](const ui::Font& font, ui::Color color) {
        auto l = std::make_shared<ui::Label>();
        l->setFont(font);
        l->setTextColor(color);
        l->setBackgroundColor(ui::Color::clear());
        l->setTextAlignment(ui::TextAlignment::Center);
        l->setAdjustsFontSizeToFitWidth(true);
        contentView().addSubview(l);
        return l;
    };
    daysToBabyLabel_ = label(ui::Font::named("Georgia-Bold", 20), ui::Color::rgb(51, 51, 51));
    estimatedWeeksLabel_ = label(ui::Font::systemFont(15), ui::Color::rgb(85, 85, 85));
    trimesterLabel_ = label(ui::Font::boldSystemFont(13), ui::Color::rgb(208, 90, 134));
    update();
}

void MNPregnancyInfoCell::update() {
    const auto info = Period::pregnancyDueInfo();
    // Without due information the labels keep the texts they had.
    if (!info) return;
    const std::string due = FormatDate(info->dueDate, "MMM d");
    // A due date that has passed gets its own wording: -3 takes this branch, while 0, the due day
    // itself, takes the other.
    if (info->daysLeftToBaby < 0)
        daysToBabyLabel_->setText(LocalizedFormat("%@ (EDD %@)", {MNDataHelper::daysLeftStringFor(info->daysLeftToBaby), due}));
    else
        daysToBabyLabel_->setText(LocalizedFormat("%@ (EDD %@)", {MNDataHelper::daysLeftToBabyStringFor(info->daysLeftToBaby), due}));
    // The plural follows the week number alone: "1 Week, Day 3", but "0 Weeks, Day 3" and "12
    // Weeks, Day 1".
    estimatedWeeksLabel_->setText(LocalizedFormat(info->week == 1 ? "%d Week, Day %d" : "%d Weeks, Day %d",
                                                  {static_cast<std::int64_t>(info->week), static_cast<std::int64_t>(info->day)}));
    // Values other than 1 and 2 fall through to the third trimester.
    const char* trimester = info->trimester == 1 ? "FIRST TRIMESTER"
                            : info->trimester == 2 ? "SECOND TRIMESTER"
                                                   : "THIRD TRIMESTER";
    trimesterLabel_->setText(Localized(trimester));
}

void MNPregnancyInfoCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const ui::Rect b = bounds();
    // These numbers go with the fixed row height of 85 in heightForRow: the box runs from 5 to 85,
    // and the last label ends at 62 + 16 = 78. At a width of 320 the labels start at 10 and are
    // 300 wide.
    borderedBackgroundView_->setFrame({kInset, 5, b.width - 2 * kInset, b.height - 5});
    const double w = b.width - 2 * kInset - 20;
    daysToBabyLabel_->setFrame({kInset + 10, 14, w, 26});
    estimatedWeeksLabel_->setFrame({kInset + 10, 42, w, 19});
    trimesterLabel_->setFrame({kInset + 10, 62, w, 16});
}

// ---- Article cells ------------------------------------------------------------------------------

// The page's delegate: the cell is no shared object, so a small holder answers for it.
struct MNPregnancyArticleCell::Relay : web::WebViewDelegate {
    ui::Weak<MNPregnancyArticleCell> cell;
    void webViewDidFinishLoad(web::WebView&) override {
        if (auto c = cell.get()) c->webViewDidFinishLoad();
    }
};

MNPregnancyArticleCell::MNPregnancyArticleCell(std::string reuseIdentifier, std::string templateName)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)),
      templateName_(std::move(templateName)) {
    setBackgroundColor(ui::Color::clear());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    borderedBackgroundView_ = std::make_shared<MNBorderedCellBackgroundView>();
    borderedBackgroundView_->setBgStyle(MNBorderedCellBackgroundView::Single);
    // A tap anywhere on the box is the row's.
    borderedBackgroundView_->setUserInteractionEnabled(false);
    contentView().addSubview(borderedBackgroundView_);
    // A first frame only; layoutSubviews sets the real one from the cell's bounds.
    bodyWebView_ = std::make_shared<ui::WebView>(ui::Rect{kInset + 18, 20, 280, 30});
    // The row is made as tall as its page, so the page does not scroll inside the table.
    bodyWebView_->setScrollEnabled(false);
    bodyWebView_->setBounces(false);
    bodyWebView_->setScalesPageToFit(false);
    bodyWebView_->setBackgroundColor(ui::Color::whiteColor());
    contentView().addSubview(bodyWebView_);
    relay_ = std::make_shared<Relay>();
    // The relay reaches the cell weakly, and the relay_ member keeps the relay itself alive as
    // long as the cell.
    relay_->cell = this;
    bodyWebView_->setDelegate(relay_);
}

// Takes the relay off first, so the web view does not report to a cell that is being destroyed.
MNPregnancyArticleCell::~MNPregnancyArticleCell() { bodyWebView_->setDelegate({}); }

// Has to be called before update(). The loaded mark survives only when the old and the new article
// both exist and are the same revision; otherwise the next update() loads the page again.
void MNPregnancyArticleCell::setArticle(std::optional<MNCMSArticle> article) {
    if (!(article && article_ && article->isSameRevision(*article_))) hasLoadedContent_ = false;
    article_ = std::move(article);
}

void MNPregnancyArticleCell::update() {
    // A posted height reloads the section, which brings this cell through setArticle() and
    // update() again. Without this check the same page would be loaded and measured anew at each
    // reload.
    if (hasLoadedContent_) return;
    hasLoadedContent_ = true;
    // The hidden state counts as loaded too, until setArticle() clears the mark.
    if (!article_) {
        bodyWebView_->setHidden(true);
        return;
    }
    bodyWebView_->setHidden(false);
    bodyWebView_->loadHTMLString(page(PregnancyTemplateResource(templateName_), *article_), {});
}

void MNPregnancyArticleCell::webViewDidFinishLoad() {
    const std::string answer = bodyWebView_->engine()->evaluate("document.body.offsetHeight;");
    // The 40 is the space layoutSubviews keeps around the page, and the two must agree. A body of
    // 200 asks for a row of 240; an answer that is no number reads as 0 and gives 40.
    const double h = static_cast<double>(static_cast<float>(std::atof(answer.c_str()))) + 40;
    // A difference under 1 point is ignored. This ends the round of measuring and reloading once
    // the row has its height: a row of 240 with a measured 240.6 posts nothing.
    if (std::fabs(bounds().height - h) >= 1) postHeight(h);
}

void MNPregnancyArticleCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const ui::Rect b = bounds();
    borderedBackgroundView_->setFrame({kInset, 5, b.width - 2 * kInset, b.height - 5});
    // The page keeps 40 points of the row for the box around it.
    bodyWebView_->setFrame({kInset + 8, 20, b.width - 2 * kInset - 16, std::max(1.0, b.height - 40)});
}

MNPregnancyWeekCell::MNPregnancyWeekCell() : MNPregnancyArticleCell("MNPregnancyWeekCell", "pregnancy_week_article_template") {}

std::string MNPregnancyWeekCell::page(const std::string& templateText, const MNCMSArticle& article) const {
    return PregnancyWeekArticlePage(templateText, article);
}

void MNPregnancyWeekCell::postHeight(double height) {
    // There is one week section, so the height is enough and no index goes with it.
    foundation::NotificationCenter::defaultCenter().post(MNPregnancyWeekCellDidUpdateLayout, {{"height", height}},
                                                         static_cast<MNPregnancyArticleCell*>(this));
}

MNPregnancyDayCell::MNPregnancyDayCell() : MNPregnancyArticleCell("MNPregnancyDayCell", "pregnancy_day_article_template") {}

std::string MNPregnancyDayCell::page(const std::string& templateText, const MNCMSArticle& article) const {
    return PregnancyDayArticlePage(templateText, article);
}

void MNPregnancyDayCell::postHeight(double height) {
    // One notification name serves the day cells together, so the index tells the view which
    // section the height is for.
    foundation::NotificationCenter::defaultCenter().post(MNPregnancyDayCellDidUpdateLayout,
                                                         {{"index", index_}, {"height", height}},
                                                         static_cast<MNPregnancyArticleCell*>(this));
}

// ---- The view -----------------------------------------------------------------------------------

MNPregnancyTodayView::MNPregnancyTodayView(const ui::Rect& frame) : ui::View(frame) { setup(); }

MNPregnancyTodayView::~MNPregnancyTodayView() {
    // The observers go first, so no notification is delivered to a view that is being taken down.
    observers_.clear();
    cancelAllNetworkRequests();
}

void MNPregnancyTodayView::setup() {
    setBackgroundColor(kBackground);
    auto& centre = foundation::NotificationCenter::defaultCenter();
    ui::Weak<MNPregnancyTodayView> weak(this);
    // The observers are stored in the view and call back into it, so they hold it weakly and do
    // not keep it alive.
    observers_.push_back(centre.addObserver(MNPregnancyWeekCellDidUpdateLayout, [weak](const foundation::Notification& n) {
        if (auto self = weak.get()) self->pregnancyWeekCellDidUpdateLayout(n);
    }));
    observers_.push_back(centre.addObserver(MNPregnancyDayCellDidUpdateLayout, [weak](const foundation::Notification& n) {
        if (auto self = weak.get()) self->pregnancyDayCellDidUpdateLayout(n);
    }));
    observers_.push_back(centre.addObserver(ui::ApplicationDidEnterBackgroundNotification,
                                            [weak](const foundation::Notification&) {
                                                if (auto self = weak.get()) self->didEnterBackground();
                                            }));
    tableView_ = std::make_shared<ui::TableView>(bounds(), ui::TableViewStyle::Plain);
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    tableView_->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    tableView_->setBackgroundView(nullptr);
    tableView_->setBackgroundColor(kBackground);
    // With an estimate of 0 the table works from the heights that heightForRow returns.
    tableView_->estimatedRowHeight = 0;
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(tableView_);
}

// The reload comes first, so the summary is refreshed even when nothing has to be fetched.
void MNPregnancyTodayView::update() {
    tableView_->reloadData();
    const auto info = Period::pregnancyDueInfo();
    if (!info) return;
    const std::int32_t days = info->pregnancyTotalDays;
    const std::int32_t week = info->week;
    // The day count is stored before the requests are made, so further calls on the same day do
    // not repeat them. The week is not compared, since the week's article is fetched along with
    // the days.
    if (days != currentPregnancyTotalDays_) {
        currentPregnancyTotalDays_ = days;
        getPregnancyWeekArticleForWeek(week);
        getRecentPregnancyDayArticlesUntilDay(days);
        return;
    }
    // On an unchanged day, only what failed is asked for again. A flag stays set until a reply
    // arrives, so each update() retries until then.
    if (failedWeek_) getPregnancyWeekArticleForWeek(week);
    if (failedDays_) getRecentPregnancyDayArticlesUntilDay(days);
}

void MNPregnancyTodayView::didEnterBackground() {
    // Makes the next update() fetch both again, even on the same day. Without it the requests
    // dropped here would be repeated only if they had been marked as failed.
    currentPregnancyTotalDays_ = -1;
    cancelAllNetworkRequests();
}

void MNPregnancyTodayView::cancelAllNetworkRequests() {
    weekTask_.set(nullptr);
    dayTask_.set(nullptr);
}

void MNPregnancyTodayView::getPregnancyWeekArticleForWeek(std::int32_t week) {
    ui::Weak<MNPregnancyTodayView> weak(this);
    weekTask_.set(MNWebService::sharedService().get(
        "api/v2/pregnancy_week_article.json?week=" + std::to_string(week),
        [weak](const nlohmann::json& reply) {
            auto self = weak.get();
            if (!self) return;
            self->failedWeek_ = false;
            self->weekArticle_ = MNCMSArticle::articleFromReply(reply);
            // The number of sections does not depend on this article, so reloading its own section
            // is enough; that also opens the row, which has height 0 while there is no article.
            self->tableView_->reloadSections({1}, ui::TableViewRowAnimation::None);
        },
        [weak](const foundation::Error&) {
            if (auto self = weak.get()) self->failedWeek_ = true;
        }));
}

void MNPregnancyTodayView::getRecentPregnancyDayArticlesUntilDay(std::int32_t dayCount) {
    ui::Weak<MNPregnancyTodayView> weak(this);
    dayTask_.set(MNWebService::sharedService().get(
        "api/v2/recent_pregnancy_day_articles.json?until_day=" + std::to_string(dayCount),
        [weak](const nlohmann::json& reply) {
            auto list = MNCMSArticle::listFromReply(reply);
            auto self = weak.get();
            if (!self) return;
            self->failedDays_ = false;
            self->dayArticles_ = std::move(list);
            // The whole table is reloaded because the list sets the number of sections: 5 articles
            // make 8.
            self->tableView_->reloadData();
        },
        [weak](const foundation::Error&) {
            // The articles of an earlier reply stay on show; the flag makes the next update() try
            // again.
            if (auto self = weak.get()) self->failedDays_ = true;
        }));
}

void MNPregnancyTodayView::pregnancyWeekCellDidUpdateLayout(const foundation::Notification& note) {
    // The height is kept under the section number as text, the key storedHeight looks up.
    sectionHeights_["1"] = numberMember(note.userInfo.json(), "height");
    ui::Weak<MNPregnancyTodayView> weak(this);
    // Never inside the table's own cell-building pass.
    foundation::dispatchMain([weak] {
        if (auto self = weak.get()) self->tableView_->reloadSections({1}, ui::TableViewRowAnimation::None);
    });
}

void MNPregnancyTodayView::pregnancyDayCellDidUpdateLayout(const foundation::Notification& note) {
    // The index counts day articles from 0 and the first three sections are fixed, so index 2 is
    // stored under "5".
    const int section = static_cast<int>(numberMember(note.userInfo.json(), "index")) + 3;
    sectionHeights_[std::to_string(section)] = numberMember(note.userInfo.json(), "height");
    ui::Weak<MNPregnancyTodayView> weak(this);
    foundation::dispatchMain([weak, section] {
        auto self = weak.get();
        // Checked when the block runs, since a reply may have shortened the list meanwhile and the
        // section may no longer exist.
        if (!self || section >= self->tableView_->numberOfSections()) return;
        self->tableView_->reloadSections({section}, ui::TableViewRowAnimation::None);
    });
}

// Heights belong to sections, not articles: a new article starts with the height of the one before
// it until its own page is measured. A missing or non-positive height gives 50.
double MNPregnancyTodayView::storedHeight(int section) const {
    auto it = sectionHeights_.find(std::to_string(section));
    return it != sectionHeights_.end() && it->second > 0 ? it->second : 50;
}

int MNPregnancyTodayView::numberOfSections(ui::TableView&) {
    // The three fixed sections are there even before the first reply.
    return static_cast<int>(dayArticles_ ? dayArticles_->size() : 0) + 3;
}

int MNPregnancyTodayView::numberOfRows(ui::TableView&, int) { return 1; }

std::shared_ptr<ui::TableViewCell> MNPregnancyTodayView::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.section == 0) {
        // The cast gives null both for an empty queue and for a cell of another type, and a new
        // cell is made in either case.
        auto cell = std::dynamic_pointer_cast<MNPregnancyInfoCell>(table.dequeueReusableCell("MNPregnancyInfoCell"));
        if (!cell) cell = std::make_shared<MNPregnancyInfoCell>();
        cell->update();
        return cell;
    }
    if (ip.section == 1) {
        auto cell = std::dynamic_pointer_cast<MNPregnancyWeekCell>(table.dequeueReusableCell("MNPregnancyWeekCell"));
        if (!cell) cell = std::make_shared<MNPregnancyWeekCell>();
        // The order matters: setArticle() decides whether the page must be loaded, and update()
        // acts on it.
        cell->setArticle(weekArticle_);
        cell->update();
        return cell;
    }
    if (ip.section == 2) {
        auto cell = std::dynamic_pointer_cast<MNPregnancyResourcesCell>(table.dequeueReusableCell("MNPregnancyResourcesCell"));
        if (!cell) cell = std::make_shared<MNPregnancyResourcesCell>();
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->titleLabel().setFont(ui::Font::boldSystemFont(18));
        cell->titleLabel().setText(Localized(kResourcesText));
        cell->setAccessibilityLabel(Localized(kResourcesText));
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<MNPregnancyDayCell>(table.dequeueReusableCell("MNPregnancyDayCell"));
    if (!cell) cell = std::make_shared<MNPregnancyDayCell>();
    // Sections 0 to 2 have returned above, so the subtraction cannot go below 0.
    const size_t i = static_cast<size_t>(ip.section - 3);
    cell->setIndex(static_cast<std::int64_t>(i));
    // A section beyond the list gets no article, which hides the page instead of reading past the
    // end.
    cell->setArticle(dayArticles_ && i < dayArticles_->size() ? std::optional<MNCMSArticle>((*dayArticles_)[i]) : std::nullopt);
    cell->update();
    return cell;
}

std::optional<double> MNPregnancyTodayView::heightForRow(ui::TableView& table, ui::IndexPath ip) {
    switch (ip.section) {
    case 0: return 85.0;
    // Without a week article the row is folded to nothing, though its section remains and the
    // section numbers stay as they are.
    case 1: return weekArticle_ ? storedHeight(1) : 0.0;
    case 2:
        // The text and font must match those set in cellForRow. It is measured for up to 5 lines
        // at the table width less 55, and 34 + 22 = 56 is added: a text height of 22 gives a row
        // of 78.
        return TextSizeForLabel(Localized(kResourcesText), ui::Font::boldSystemFont(18), 5, table.bounds().width - 55).height +
               34 + 22;
    default: return storedHeight(ip.section);
    }
}

void MNPregnancyTodayView::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    const int section = ip.section;
    // The article sections have no action; a tap there just clears the selection.
    if (section == 0 || section == 2) {
        ui::Weak<MNPregnancyTodayView> weak(this);
        // The delegate is told in a later turn of the main loop, after the table has finished
        // handling the tap. View and delegate may be gone by then, so both are looked up inside
        // the block.
        foundation::dispatchMain([weak, section] {
            auto self = weak.get();
            if (!self) return;
            auto delegate = self->delegate_.get();
            if (!delegate) return;
            if (section == 0) delegate->pregnancyTodayViewDidSelectPregnancyInfo(*self);
            else delegate->pregnancyTodayViewDidSelectPregnancyResourceCenter(*self);
        });
    }
    table.deselectRow(ip, true);
}
