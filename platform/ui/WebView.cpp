#include "platform/ui/WebView.h"

#include <cmath>

#include "platform/ui/Screen.h"
#include "platform/ui/Snapshot.h"
#include "platform/web/KeptWebViews.h"
#include "platform/web/WebKitWebView.h"

namespace ui {

namespace {

WebView::EngineFactory& factory() {
    static WebView::EngineFactory f;
    return f;
}

// The page's pixels are the screen's, at the scale the screen is drawn at now (a window draws
// it at its own units, which a resize changes). A kept page is readied, taken and drawn at this
// one scale: another on its first draw would zoom it and lay it out again.
double pageScale() {
    const double drawn = gfx::screenScaleDrawn();
    return drawn > 0 ? drawn : Screen::scale();
}

} // namespace

WebView::WebView() = default;

WebView::WebView(const Rect& frame) : View(frame) {}

WebView::~WebView() {
    if (keptPage_) web::KeptWebViews::giveBack(*keptPage_, std::dynamic_pointer_cast<web::WebKitWebView>(std::move(engine_)));
}

void WebView::setEngineFactory(EngineFactory f) { factory() = std::move(f); }

bool WebView::loadKeptPage(const std::string& html, const std::filesystem::path& baseFolder) {
    const web::KeptWebViews::State found = takeKeptPage(html, baseFolder);
    if (found != web::KeptWebViews::State::New) return found == web::KeptWebViews::State::Loaded;
    engine()->loadHTMLString(html, baseFolder);
    return false;
}

web::KeptWebViews::State WebView::takeKeptPage(const std::string& html, const std::filesystem::path& baseFolder,
                                               bool offline) {
    if (factory() || configuration_) return web::KeptWebViews::State::New;
    keptPage_ = web::KeptWebViews::Page{html, baseFolder, offline};
    if (engine_ || makingEngine_) return web::KeptWebViews::State::New;
    const Size size = bounds().size();
    makingEngine_ = true;
    web::KeptWebViews::Taken taken =
        web::KeptWebViews::take(*keptPage_, size.width > 0 ? size.width : 375, size.height > 0 ? size.height : 667);
    makingEngine_ = false;
    setEngine(taken.view);
    return taken.state;
}

void WebView::prepareKeptPage(const std::string& html, const std::filesystem::path& baseFolder, Size viewport,
                              bool offline) {
    if (factory() || html.empty() || !web::WebKitWebView::displayAvailable()) return;
    web::KeptWebViews::prepare({html, baseFolder, offline}, viewport.width, viewport.height, pageScale());
}

std::shared_ptr<web::WebView> WebView::engine() {
    // A view made while a host window places pages asks the host to place it at once, and the
    // host asks each page on screen for its engine: this one answers none until it has it.
    if (!engine_ && !makingEngine_) {
        makingEngine_ = true;
        Size size = bounds().size();
        if (factory())
            engine_ = factory()(size);
        else
            engine_ = std::make_shared<web::WebKitWebView>(size.width > 0 ? size.width : 375,
                                                           size.height > 0 ? size.height : 667, configuration_);
        if (configuration_ && engine_->configuration() != configuration_) engine_->setConfiguration(configuration_);
        engine_->setScale(pageScale());
        engine_->setViewportSize(size.width, size.height);
        engine_->setPointerScrolls(scrollEnabled_);
        makingEngine_ = false;
    }
    return engine_;
}

void WebView::setConfiguration(std::shared_ptr<web::WebViewConfiguration> configuration) {
    configuration_ = std::move(configuration);
    if (engine_) engine_->setConfiguration(configuration_);
}

void WebView::setEngine(std::shared_ptr<web::WebView> engine) {
    engine_ = std::move(engine);
    if (engine_) {
        engine_->setScale(pageScale());
        engine_->setViewportSize(bounds().width, bounds().height);
        engine_->setPointerScrolls(scrollEnabled_);
    }
}

void WebView::setScrollEnabled(bool on) {
    scrollEnabled_ = on;
    if (engine_) engine_->setPointerScrolls(on);
}

void WebView::boundsSizeChanged(Size oldSize) {
    View::boundsSizeChanged(oldSize);
    if (engine_) engine_->setViewportSize(bounds().width, bounds().height);
}

void WebView::draw(DrawingContext& ctx, const Rect&) {
    if (!engine_) return;
    engine_->setScale(pageScale());
    auto picture = engine_->takeSnapshot();
    if (!picture) return;
    const Size shown = bounds().size(), drawn = picture->size();
    if (std::abs(drawn.width - shown.width) <= 1 && std::abs(drawn.height - shown.height) <= 1) {
        ctx.drawImage(*picture, bounds(), ContentMode::ScaleToFill);
        return;
    }
    // A picture of the page at another size (one the page has not laid out this one yet) is
    // shown as it is, never stretched to this one.
    ctx.save();
    ctx.clipToRect(bounds());
    ctx.drawImage(*picture, {bounds().x, bounds().y, drawn.width, drawn.height});
    ctx.restore();
}

bool WebView::takesInput() const {
    for (const View* v = this; v; v = v->superview())
        if (!v->isUserInteractionEnabled()) return false;
    return true;
}

void WebView::pointer(web::PointerPhase phase, const std::vector<Touch>& touches) {
    if (touches.empty() || !engine_ || !takesInput()) return;
    Point p = touches.front().locationIn(*this);
    engine_->sendPointer(phase, p.x - bounds().x, p.y - bounds().y);
}

void WebView::touchesBegan(const std::vector<Touch>& touches) { pointer(web::PointerPhase::Down, touches); }
void WebView::touchesMoved(const std::vector<Touch>& touches) { pointer(web::PointerPhase::Move, touches); }
void WebView::touchesEnded(const std::vector<Touch>& touches) { pointer(web::PointerPhase::Up, touches); }
void WebView::touchesCancelled(const std::vector<Touch>& touches) { pointer(web::PointerPhase::Cancel, touches); }

std::string WebView::describe() const {
    std::string line = "WebView";
    if (engine_) {
        if (!engine_->url().empty()) line += " url=" + quote(engine_->url());
        if (!engine_->title().empty()) line += " title=" + quote(engine_->title());
        if (engine_->isLoading()) line += " loading";
    }
    if (!accessibilityLabel().empty()) line += " label=" + quote(accessibilityLabel());
    return line;
}

} // namespace ui
