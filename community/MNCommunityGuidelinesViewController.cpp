/*
 * Shows guidelines text loaded from the community service and takes the user on from there.
 * viewDidLoad picks the right-hand button, shows the terms link and starts the request; the reply
 * ends in showGuidelines or guidelinesFailed, and both take the spinner away. The running request
 * is held in fetchGuidelinesTask_ and is cancelled when the screen leaves its navigation stack,
 * when the app goes to the background and on destruction. hasNotifiedFinish_ ties next to
 * viewWillDisappear, so that a finished visit is not reported as cancelled too.
 */
#include "community/MNCommunityGuidelinesViewController.h"

#include <algorithm>

#include "community/MNAddPostViewController.h"
#include "community/MNSocialService.h"
#include "online/MNNetworkFailureAlert.h"
#include "online/MNServiceConfiguration.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "views/QVBlogViewController.h"
#include "views/MNBorderedCellBackgroundView.h"

using foundation::Localized;

MNCommunityGuidelinesViewController::MNCommunityGuidelinesViewController(std::string interfaceFile)
    : interfaceFile_(std::move(interfaceFile)) {
    // The handler holds the screen weakly, so a notification that comes after the screen is gone
    // does nothing.
    ui::Weak<MNCommunityGuidelinesViewController> weak(this);
    observers_.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
        ui::ApplicationDidEnterBackgroundNotification, [weak](const foundation::Notification&) {
            if (auto* self = weak.get()) self->didEnterBackground();
        }));
}

MNCommunityGuidelinesViewController::~MNCommunityGuidelinesViewController() {
    observers_.clear();
    // Releasing the pointer alone would not cancel the request; the setter does both.
    setFetchGuidelinesTask(nullptr);
}

std::string MNCommunityGuidelinesViewController::termsOfServiceAddress() {
    // The path brings its own leading slash, so a site address ending in one would give a double
    // slash.
    return MNServiceConfiguration::installedOrProduction()->webSite() + "/support/eula";
}

void MNCommunityGuidelinesViewController::setFetchGuidelinesTask(std::shared_ptr<MNServiceTask> task) {
    // Setting the task already held must not cancel it, hence the comparison. Passing null cancels
    // the running task and leaves none.
    if (fetchGuidelinesTask_ && fetchGuidelinesTask_ != task) fetchGuidelinesTask_->cancel();
    fetchGuidelinesTask_ = std::move(task);
}

void MNCommunityGuidelinesViewController::loadView() {
    ui::ViewController::loadView();
    view()->setBackgroundColor(ui::Color::groupTableBackground());
    messageScrollView_ = std::make_shared<ui::View>();
    messageScrollView_->setBackgroundColor(ui::Color::clear());
    view()->addSubview(messageScrollView_);
    borderedBackgroundView_ = std::make_shared<MNBorderedCellBackgroundView>();
    messageScrollView_->addSubview(borderedBackgroundView_);
    messageTextView_ = std::make_shared<ui::TextView>();
    messageTextView_->setEditable(false);
    messageTextView_->setFont(ui::Font::systemFont(14));
    messageTextView_->setDelegate(ui::Weak<ui::TextViewDelegate>(this));
    messageScrollView_->addSubview(messageTextView_);
    tosLabel_ = std::make_shared<ui::LinkLabel>();
    tosLabel_->setDelegate(ui::Weak<ui::LinkLabelDelegate>(this));
    messageScrollView_->addSubview(tosLabel_);
    spinner_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
    spinner_->startAnimating();
    // Added last, so the spinner lies above the text view and the bordered background.
    messageScrollView_->addSubview(spinner_);
}

void MNCommunityGuidelinesViewController::viewDidLoad() {
    setTitle(Localized("Guidelines"));
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    // The choice is made once, here, so the delegate and the flag have to be set before the view
    // loads.
    if (loadAddPostVC_ || delegate_.get())
        navigationItem().setRightBarButtonItem(ui::BarButtonItem::make(
            Localized("Next"), ui::BarButtonItemStyle::Plain, this, &MNCommunityGuidelinesViewController::next));
    else
        navigationItem().setRightBarButtonItem(ui::BarButtonItem::make(
            Localized("Done"), ui::BarButtonItemStyle::Plain, this, &MNCommunityGuidelinesViewController::done));

    ui::TextAttributes tos;
    tos.font = ui::Font::systemFont(14);
    tos.link = termsOfServiceAddress();
    tosString_ = ui::AttributedString(Localized("Terms of Service"), tos);
    // The link is shown before the request starts, so the terms can be reached while the text
    // loads and also after a failure.
    messageTextView_->setAttributedText(tosString_);

    ui::TextAttributes links;
    links.color = ui::Color::black();
    links.underline = true;
    messageTextView_->setLinkTextAttributes(links);
    messageTextView_->setTextContainerInset({10, 10, 10, 10});
    messageTextView_->setBackgroundColor(ui::Color::clear());
    borderedBackgroundView_->setBgStyle(MNBorderedCellBackgroundView::Single);
    // Comes last because the reply may arrive inside this call, and showGuidelines appends
    // tosString_, which has to be filled by then.
    fetchGuidelines();
}

void MNCommunityGuidelinesViewController::fetchGuidelines() {
    ui::Weak<MNCommunityGuidelinesViewController> weak(this);
    // A reply may come before the call returns; its task is then already over.
    auto ended = std::make_shared<bool>(false);
    auto task = MNSocialService::sharedService().getCommunityGuidelines(
        [weak, ended](const nlohmann::json& reply) {
            *ended = true;
            auto* self = weak.get();
            if (!self) return;
            // A plain reset, not the setter: this request is over and needs no cancelling.
            self->fetchGuidelinesTask_.reset();
            const nlohmann::json& body = mnjson::member(mnjson::member(reply, "guideline"), "body");
            // A reply without a text body is no guidelines at all.
            if (body.is_string()) self->showGuidelines(body.get<std::string>());
            else self->guidelinesFailed();
        },
        [weak, ended](const foundation::Error&) {
            *ended = true;
            auto* self = weak.get();
            if (!self) return;
            self->fetchGuidelinesTask_.reset();
            self->guidelinesFailed();
        });
    // When a handler has already run, keeping the task would make a finished request look like a
    // running one.
    if (!*ended) setFetchGuidelinesTask(std::move(task));
}

void MNCommunityGuidelinesViewController::showGuidelines(const std::string& body) {
    if (spinner_) spinner_->removeFromSuperview();
    ui::TextAttributes plain;
    plain.font = ui::Font::systemFont(14);
    ui::AttributedString text(body + "\n\n", plain);
    // Each run is copied with its own attributes, which keeps the link alive behind the plain
    // text. A body of "Be kind" becomes "Be kind", an empty line, then the linked terms title.
    for (const auto& run : tosString_.runs())
        text.append(tosString_.text().substr(run.range.location, run.range.length), run.attributes);
    messageTextView_->setAttributedText(std::move(text));
}

void MNCommunityGuidelinesViewController::guidelinesFailed() {
    if (spinner_) spinner_->removeFromSuperview();
    ShowNetworkFailureAlert();
}

void MNCommunityGuidelinesViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Coming back to this screen starts a new visit: after an earlier "Next", stepping back now
    // has to be reported as a cancel.
    hasNotifiedFinish_ = false;
}

void MNCommunityGuidelinesViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    auto* nav = navigationController();
    // Disappearing is not enough to count as leaving. When another screen is pushed on top, this
    // one is still in the stack, so the request goes on and the delegate hears nothing. Having no
    // navigation controller counts as popped.
    const bool popped = !nav || std::none_of(nav->viewControllers().begin(), nav->viewControllers().end(),
                                             [this](const auto& c) { return c.get() == this; });
    if (!popped) return;
    setFetchGuidelinesTask(nullptr);
    if (!hasNotifiedFinish_)
        if (auto* d = delegate_.get()) d->communityGuidelinesViewControllerDidCancel(*this);
}

void MNCommunityGuidelinesViewController::viewWillLayoutSubviews() {
    ui::ViewController::viewWillLayoutSubviews();
    viewBottomInset_ = view()->safeAreaInsets().bottom;
    const ui::Rect frame = view()->frame();
    // The bottom inset is taken off the height, and the result never goes below zero. With a 320
    // by 568 view and an inset of 34, h is 534, the text view gets a height of 504 starting at 15,
    // and a 20 by 20 spinner sits at (150, 257).
    const double w = frame.width, h = std::max(0.0, frame.height - viewBottomInset_);
    messageScrollView_->setFrame({0, 0, w, h});
    borderedBackgroundView_->setFrame({0, 0, w, h});
    messageTextView_->setFrame({0, 15, w, std::max(0.0, h - 30)});
    if (spinner_) {
        const ui::Size s = spinner_->sizeThatFits({});
        spinner_->setFrame({(w - s.width) / 2, (h - s.height) / 2, s.width, s.height});
    }
}

void MNCommunityGuidelinesViewController::didEnterBackground() { setFetchGuidelinesTask(nullptr); }

void MNCommunityGuidelinesViewController::next() {
    if (auto* d = delegate_.get()) {
        // Set before the call, because the delegate may pop this screen at once and
        // viewWillDisappear would then report a cancel as well.
        hasNotifiedFinish_ = true;
        d->communityGuidelinesViewControllerDidFinish(*this);
        return;
    }
    auto composer = std::make_shared<MNAddPostViewController>("MNAddPostViewController");
    // Without a symptom group the post gets no group id and a post types group of 0. The mode,
    // too, has to be set before the composer is pushed, since it must be known when that screen
    // loads.
    composer->setGroupId(symptomGroup_ ? symptomGroup_->uniqueID : std::nullopt);
    composer->setPostTypesGroup(symptomGroup_ ? symptomGroup_->postTypesGroup() : 0);
    composer->setIsAddingPost(true);
    composer->setPopToViewController(popTarget_);
    if (auto* nav = navigationController()) nav->pushViewController(composer, true);
}

// Dismisses rather than pops, so "Done" suits a screen that was presented, not pushed.
void MNCommunityGuidelinesViewController::done() { dismissViewController(true); }

bool MNCommunityGuidelinesViewController::shouldInteractWithURL(ui::TextView&, const std::string& url) {
    openLink(url);
    // False keeps the text view from following the link itself, as openLink has already shown the
    // page.
    return false;
}

void MNCommunityGuidelinesViewController::didSelectLinkWithURL(ui::LinkLabel&, const std::string& url) { openLink(url); }

void MNCommunityGuidelinesViewController::openLink(const std::string& url) {
    auto page = std::make_shared<QVBlogViewController>("QVBlogViewController");
    // The title is fixed whatever the address, which fits because the only link this screen sets
    // up is the terms page.
    page->setTitle(Localized("Terms of Service"));
    page->setURLString(url);
    if (auto* nav = navigationController()) nav->pushViewController(page, true);
}
