#include "app/DesktopInput.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace host {
namespace {

using ui::Point;

// The innermost scroll view holding `view` that can move along the drag, else the innermost
// one at all: a drag over content that cannot move is still a drag, not a tap.
std::shared_ptr<ui::ScrollView> scrollerFor(ui::View* view, bool horizontal) {
    std::shared_ptr<ui::ScrollView> still;
    for (ui::View* v = view; v; v = v->superview()) {
        auto sv = dynamic_cast<ui::ScrollView*>(v);
        if (!sv || !sv->isScrollEnabled()) continue;
        auto keep = std::static_pointer_cast<ui::ScrollView>(sv->weak_from_this().lock());
        Point mn = sv->minContentOffset(), mx = sv->maxContentOffset();
        if (horizontal ? mx.x > mn.x : mx.y > mn.y) return keep;
        if (!still) still = keep;
    }
    return still;
}

ui::TableViewCell* cellOf(ui::View* view) {
    for (ui::View* v = view; v; v = v->superview())
        if (auto cell = dynamic_cast<ui::TableViewCell*>(v)) return cell;
    return nullptr;
}

// The first responder when it takes text, kept alive while a key works on it.
std::pair<std::shared_ptr<ui::View>, ui::TextInput*> input() {
    ui::View* fr = ui::View::firstResponder();
    auto in = dynamic_cast<ui::TextInput*>(fr);
    if (!in) return {nullptr, nullptr};
    return {fr->weak_from_this().lock(), in};
}

} // namespace

void PointerInput::press(Point p) {
    if (mode_ != Mode::Up) cancel();
    start_ = p;
    mode_ = Mode::Touch;
    ui::Application::shared().sendTouch(ui::TouchPhase::Began, p);
}

void PointerInput::startDrag(Point p) {
    double dx = p.x - start_.x, dy = p.y - start_.y;
    bool horizontal = std::abs(dx) > std::abs(dy);
    auto& app = ui::Application::shared();
    auto hit = app.viewAt(start_);
    // A leftward drag over a row that can be deleted is a swipe; anything else moves the content.
    if (horizontal && dx < 0 && hit) {
        if (auto cell = cellOf(hit.get())) {
            for (ui::View* v = cell->superview(); v; v = v->superview()) {
                if (auto table = dynamic_cast<ui::TableView*>(v)) {
                    if (auto ip = table->indexPathForCell(cell)) {
                        table_ = std::static_pointer_cast<ui::TableView>(table->weak_from_this().lock());
                        row_ = ip;
                        mode_ = Mode::Swipe;
                        app.sendTouch(ui::TouchPhase::Cancelled, p);
                        return;
                    }
                    break;
                }
            }
        }
    }
    auto sv = hit ? scrollerFor(hit.get(), horizontal) : nullptr;
    if (!sv) return; // nothing scrolls: the touch goes on moving
    app.sendTouch(ui::TouchPhase::Cancelled, p);
    scroll_ = sv;
    startOffset_ = sv->contentOffset();
    mode_ = Mode::Scroll;
    if (auto d = sv->scrollDelegate()) d->scrollViewWillBeginDragging(*sv);
}

void PointerInput::move(Point p) {
    if (mode_ == Mode::Touch) {
        if (std::hypot(p.x - start_.x, p.y - start_.y) <= kSlop) {
            ui::Application::shared().sendTouch(ui::TouchPhase::Moved, p);
            return;
        }
        startDrag(p);
        if (mode_ == Mode::Touch) {
            ui::Application::shared().sendTouch(ui::TouchPhase::Moved, p);
            return;
        }
    }
    if (mode_ != Mode::Scroll) return;
    auto sv = scroll_.lock();
    if (!sv || sv->isPagingEnabled()) return; // a paging view settles on a page at the end
    Point mn = sv->minContentOffset(), mx = sv->maxContentOffset();
    Point o{std::clamp(startOffset_.x - (p.x - start_.x), mn.x, mx.x), std::clamp(startOffset_.y - (p.y - start_.y), mn.y, mx.y)};
    sv->setContentOffset(o, false);
}

void PointerInput::release(Point p) {
    Mode mode = mode_;
    mode_ = Mode::Up;
    if (mode == Mode::Touch) {
        ui::Application::shared().sendTouch(ui::TouchPhase::Ended, p);
    } else if (mode == Mode::Swipe) {
        auto table = table_.lock();
        if (table && row_ && start_.x - p.x >= kSwipeLength) table->userSwipeToDelete(*row_);
    } else if (mode == Mode::Scroll) {
        auto sv = scroll_.lock();
        if (sv && sv->isPagingEnabled()) {
            sv->userScroll(p.x - start_.x, p.y - start_.y);
        } else if (sv) {
            if (auto d = sv->scrollDelegate()) {
                d->scrollViewDidEndDragging(*sv, true);
                d->scrollViewDidEndDecelerating(*sv);
            }
        }
    }
    scroll_.reset();
    table_.reset();
    row_.reset();
}

void PointerInput::cancel() {
    if (mode_ == Mode::Touch) ui::Application::shared().sendTouch(ui::TouchPhase::Cancelled, start_);
    mode_ = Mode::Up;
    scroll_.reset();
    table_.reset();
    row_.reset();
}

void PointerInput::wheel(Point p, double dx, double dy) {
    if (mode_ != Mode::Up) return;
    auto hit = ui::Application::shared().viewAt(p);
    if (!hit) return;
    auto sv = scrollerFor(hit.get(), std::abs(dx) > std::abs(dy));
    if (sv) sv->userScroll(dx, dy);
}

bool typeText(const std::string& text) {
    auto [keep, in] = input();
    if (!in || text.empty()) return false;
    in->insertText(text);
    return true;
}

bool pressReturn() {
    auto [keep, in] = input();
    if (!in) return false;
    in->pressReturn();
    return true;
}

bool deleteBackward() {
    auto [keep, in] = input();
    if (!in) return false;
    in->deleteBackward();
    return true;
}

bool dismissKeyboard() {
    ui::View* fr = ui::View::firstResponder();
    if (!fr) return false;
    auto keep = fr->weak_from_this().lock();
    return fr->resignFirstResponder();
}

} // namespace host
