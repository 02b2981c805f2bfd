/*
 * Declares the pregnancy view of the home screen: a table whose rows show a text summary and
 * articles rendered as web pages. The view serves as data source and delegate of a table and holds
 * what the rows depend on: the articles, the request tasks with their failure flags, and the row
 * heights. Height travels backwards here: an article cell knows it only once its page is laid out,
 * so the cell posts a notification, and the view's matching handler takes it in for later height
 * queries. Week and day cells share this mechanism through a common base and differ in page text
 * and notification.
 */
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fertility/MNCMSArticle.h"
#include "online/MNServiceTaskHolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "views/MNBorderedCellBackgroundView.h"

class MNPregnancyTodayView;

// The poster and the observer must both use these constants: names are matched as text at run
// time, so a mistyped copy would compile and the row height would not arrive.
inline constexpr const char* MNPregnancyWeekCellDidUpdateLayout = "MNPregnancyWeekCellDidUpdateLayout";
inline constexpr const char* MNPregnancyDayCellDidUpdateLayout = "MNPregnancyDayCellDidUpdateLayout";

// Optional.
class MNPregnancyTodayViewDelegate : public virtual ui::Object {
public:
    virtual void pregnancyTodayViewDidSelectPregnancyInfo(MNPregnancyTodayView& view) {}
    virtual void pregnancyTodayViewDidSelectPregnancyResourceCenter(MNPregnancyTodayView& view) {}
};

// The summary: days to the baby (or late), the week and day, the trimester.
class MNPregnancyInfoCell : public ui::TableViewCell {
public:
    MNPregnancyInfoCell();
    // The accessors dereference without a check, so the constructor has to create all four views
    // before any of them is used.
    MNBorderedCellBackgroundView& borderedBackgroundView() { return *borderedBackgroundView_; }
    ui::Label& daysToBabyLabel() { return *daysToBabyLabel_; }
    ui::Label& estimatedWeeksLabel() { return *estimatedWeeksLabel_; }
    ui::Label& trimesterLabel() { return *trimesterLabel_; }
    // Texts from the newest pregnancy; nothing changes without one.
    void update();
    void layoutSubviews() override;

private:
    std::shared_ptr<MNBorderedCellBackgroundView> borderedBackgroundView_;
    std::shared_ptr<ui::Label> daysToBabyLabel_, estimatedWeeksLabel_, trimesterLabel_;
};

// An article shown as a page filled from a template; the page is built once per article
// revision and its measured height is posted so the list can size the row.
class MNPregnancyArticleCell : public ui::TableViewCell {
public:
    // The derived constructors take no arguments, so each kind of cell settles its own reuse
    // identifier and template name when it calls this one.
    MNPregnancyArticleCell(std::string reuseIdentifier, std::string templateName);
    ~MNPregnancyArticleCell() override;

    MNBorderedCellBackgroundView& borderedBackgroundView() { return *borderedBackgroundView_; }
    ui::WebView& bodyWebView() { return *bodyWebView_; }
    // Refers to the member itself, so what a caller sees through it changes with the article; copy
    // it to keep an older one.
    const std::optional<MNCMSArticle>& article() const { return article_; }
    void setArticle(std::optional<MNCMSArticle> article);
    bool hasLoadedContent() const { return hasLoadedContent_; }
    void update();
    void webViewDidFinishLoad();
    void layoutSubviews() override;

protected:
    // The two steps that differ by cell kind. Being pure virtual, neither may be called from this
    // class's constructor or destructor, when the derived part does not exist.
    virtual std::string page(const std::string& templateText, const MNCMSArticle& article) const = 0;
    virtual void postHeight(double height) = 0;

private:
    // Only declared here, which is enough for the shared_ptr below: it takes its deleter where the
    // object is created, not where the cell is destroyed.
    struct Relay;
    std::string templateName_;
    std::shared_ptr<MNBorderedCellBackgroundView> borderedBackgroundView_;
    std::shared_ptr<ui::WebView> bodyWebView_;
    std::shared_ptr<Relay> relay_;
    std::optional<MNCMSArticle> article_;
    bool hasLoadedContent_ = false;
};

class MNPregnancyWeekCell : public MNPregnancyArticleCell {
public:
    MNPregnancyWeekCell();

protected:
    std::string page(const std::string& templateText, const MNCMSArticle& article) const override;
    void postHeight(double height) override;
};

class MNPregnancyDayCell : public MNPregnancyArticleCell {
public:
    MNPregnancyDayCell();
    std::int64_t index() const { return index_; }
    // Stores the number and nothing else, so a page that is already built is not rebuilt by this
    // call.
    void setIndex(std::int64_t index) { index_ = index; }

protected:
    std::string page(const std::string& templateText, const MNCMSArticle& article) const override;
    void postHeight(double height) override;

private:
    std::int64_t index_ = 0;
};

// The home screen's pregnancy view: the summary, this week's article, the way into the
// resources and the recent day articles. Articles are fetched again only when the day count
// changes, after the background, or after a failed request of that kind.
class MNPregnancyTodayView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    explicit MNPregnancyTodayView(const ui::Rect& frame = {});
    ~MNPregnancyTodayView() override;

    MNPregnancyTodayViewDelegate* delegate() const { return delegate_.get(); }
    // The delegate is held weakly and the view does not keep it alive. The pointer from delegate()
    // can therefore be null and should be checked at each use, not stored.
    void setDelegate(ui::Weak<MNPregnancyTodayViewDelegate> delegate) { delegate_ = delegate; }

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::optional<MNCMSArticle>& weekArticle() const { return weekArticle_; }
    // No value and an empty list are different states: the first means no list is held, the second
    // a list without articles. Test the optional before asking for a size.
    const std::optional<std::vector<MNCMSArticle>>& dayArticles() const { return dayArticles_; }
    const std::map<std::string, double>& sectionHeights() const { return sectionHeights_; }
    std::int32_t currentPregnancyTotalDays() const { return currentPregnancyTotalDays_; }
    bool failedToFetchPregnancyWeekArticle() const { return failedWeek_; }
    bool failedToFetchPregnancyDayArticles() const { return failedDays_; }
    // Returns a reference to the holder's own pointer; copy the shared_ptr if the task has to stay
    // reachable after the holder takes another one.
    const std::shared_ptr<MNServiceTask>& getPregnancyWeekArticleTask() const { return weekTask_.get(); }
    const std::shared_ptr<MNServiceTask>& getPregnancyDayArticlesTask() const { return dayTask_.get(); }

    void update();
    void didEnterBackground();
    void cancelAllNetworkRequests();
    // Week and day articles have separate requests, task holders and failure flags, so one kind
    // can be fetched again without touching the other.
    void getPregnancyWeekArticleForWeek(std::int32_t week);
    void getRecentPregnancyDayArticlesUntilDay(std::int32_t dayCount);
    void pregnancyWeekCellDidUpdateLayout(const foundation::Notification& note);
    void pregnancyDayCellDidUpdateLayout(const foundation::Notification& note);

    int numberOfSections(ui::TableView&) override;
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

private:
    void setup();
    // Being const, it cannot use operator[] on sectionHeights_, which would insert a missing key;
    // a section without a stored height has to be handled as a case of its own.
    double storedHeight(int section) const;

    ui::Weak<MNPregnancyTodayViewDelegate> delegate_;
    std::shared_ptr<ui::TableView> tableView_;
    std::optional<MNCMSArticle> weekArticle_;
    std::optional<std::vector<MNCMSArticle>> dayArticles_;
    std::map<std::string, double> sectionHeights_;
    MNServiceTaskHolder weekTask_, dayTask_;
    // Starts below any real day count, so even day 0 differs from it and the first update counts
    // as a change of day.
    std::int32_t currentPregnancyTotalDays_ = -1;
    bool failedWeek_ = false;
    bool failedDays_ = false;
    std::vector<foundation::ObserverToken> observers_;
};
