/*
 * Drives the user interface as a person would: it finds views by the text they answer to, works
 * out a point where they can be touched, sends touches there and lets the run loop, outside work
 * and animations catch up. Lookups start from visibleViews, which lays out the windows and lists
 * what shows, front first. Most gestures check what hit-testing gives at the point before they
 * touch, and end in finish, so that the next call sees the outcome. Scrolling, zooming and pickers
 * instead call the view's own user... methods. Failures come back as a Result with a reason.
 */
#include "platform/ui/Driver.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <ctime>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/foundation/Clock.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WaitObservers.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// The part of the screen a view shows through its clipping ancestors.
Rect visibleRect(const View& v) {
    // Ancestors that do not clip are passed over, since their children show beyond their edges. A
    // view from x 300 to 400 inside a clipping ancestor that ends at 320 gives 300 to 320; one
    // wholly outside gives an empty rectangle, which callers take as not showing.
    Rect r = v.frameInWindow().intersection(Screen::bounds());
    for (const View* p = v.superview(); p; p = p->superview())
        if (p->clipsToBounds()) r = r.intersection(p->frameInWindow());
    return r;
}

// The view whose own handling a touch given to `v` ends at, as the touch goes up the road of
// View::touchesHandedOn: one that handles touches itself, has recognisers of its own or a
// controller to take them.
View* touchTaker(View* v) {
    // The climb also ends where there is no view further up, so the result may be a view that
    // handles nothing. It is null only when `v` is.
    while (v && !v->handlesTouches() && v->gestureRecognizers().empty()) {
        View* up = v->touchesHandedOn().superview;
        if (!up) break;
        v = up;
    }
    return v;
}

// Whether a touch that reaches only a container of `view` reaches what `view` shows: yes for
// what takes no touches (a label, a page shown without its links), not for a control: one with
// its touches off refused the touch.
bool reachedThroughContainer(const View& view) {
    return !view.isUserInteractionEnabled() && !view.refusesTouchesWhileOff();
}

// Whether a touch that hit-testing gives to `hit`, a decoration laid over `view` (today's shade
// over a day of the month), still reaches what `view` shows: it goes on to the container that
// takes the touches for `view`, which takes none itself.
bool handedOnToContainer(View& view, View& hit) {
    if (!reachedThroughContainer(view) || !view.superview()) return false;
    View* taker = touchTaker(&hit);
    // A decoration that takes the touch itself is its own taker and really covers the view.
    // Otherwise both climbs, from the decoration and from the view's superview, must end at the
    // same container.
    return taker != &hit && taker == touchTaker(view.superview());
}

// Lists a view before its subviews. Hidden, nearly transparent or shielded views end the descent,
// so nothing below them is listed even if it is itself visible and opaque.
void collect(const std::shared_ptr<View>& v, std::vector<std::shared_ptr<View>>& out) {
    if (v->isHidden() || v->alpha() < 0.01) return;
    // Under a lock screen nothing else can be reached.
    if (Application::shared().isBehindShield(*v)) return;
    out.push_back(v);
    for (auto& s : v->visibleSubviews()) collect(s, out);
}

std::vector<std::shared_ptr<Window>> shownWindows() {
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : Application::shared().windows())
        if (!w->isHidden()) out.push_back(w);
    return out;
}

// The whole text must be equal, capitals and spaces included: "Save" does not match "Save as".
bool matches(const View& v, const std::string& text) {
    for (auto& t : v.searchableTexts())
        if (t == text) return true;
    return false;
}

// Takes one code point and leaves `i` at the start of the next; `i` must be below the size on
// entry. Bytes of the form 10xxxxxx continue a character, so "é", stored as C3 A9, moves `i` from
// 0 to 2.
std::string utf8Char(const std::string& s, size_t& i) {
    size_t start = i++;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return s.substr(start, i - start);
}

} // namespace

std::vector<std::shared_ptr<View>> Driver::visibleViews() const {
    // Positions are read below, so pending layout has to be done first.
    View::layoutAllWindows();
    std::vector<std::shared_ptr<View>> all;
    for (auto& w : shownWindows()) collect(w, all);
    std::vector<std::shared_ptr<View>> out;
    // Reading the list backwards puts the last window first, and subviews before the view that
    // holds them. Windows stay in even with an empty visible rectangle, and each other view is
    // judged by its own rectangle, not its parent's.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (!visibleRect(**it).isEmpty() || dynamic_cast<Window*>(it->get())) out.push_back(*it);
    return out;
}

std::vector<std::shared_ptr<View>> Driver::findAll(const std::string& text) const {
    std::vector<std::shared_ptr<View>> out;
    for (auto& v : visibleViews())
        if (matches(*v, text)) out.push_back(v);
    // Within the same layer, a control that answers to the text comes before a label showing it,
    // and a table row before a section header showing the same text.
    auto rank = [](const View& v) {
        // The lowest rank comes first: 0 for views that keep their touches, as controls ask for in
        // their constructors, 1 for anything at or inside a table cell, 2 for the rest. Views of
        // equal rank in a window stay front to back.
        if (v.keepsItsTouches()) return 0;
        for (const View* p = &v; p; p = p->superview())
            if (dynamic_cast<const TableViewCell*>(p)) return 1;
        return 2;
    };
    std::stable_sort(out.begin(), out.end(), [&rank](auto& a, auto& b) {
        return a->window() == b->window() && rank(*a) < rank(*b);
    });
    return out;
}

std::shared_ptr<View> Driver::find(const std::string& text) const {
    auto all = findAll(text);
    return all.empty() ? nullptr : all.front();
}

ViewController* Driver::visibleViewController() const {
    ViewController* top = ViewController::topMost();
    return top ? top->visibleChild() : nullptr;
}

AlertBox* Driver::alert() const { return AlertBox::current(); }

std::shared_ptr<TableView> Driver::table() const { return first<TableView>(); }

void Driver::runLoop() {
    foundation::RunLoop::main().runUntilIdle();
    // What just ran may have changed the view tree, so layout follows the loop.
    View::layoutAllWindows();
}

std::chrono::steady_clock::time_point Driver::outsideWorkDeadline() const {
    // This is real time, not the app's clock, which may be virtual and stand still while the work
    // goes on. The cast is needed because seconds held as a double do not convert to the clock's
    // whole ticks by themselves.
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(outsideWorkWait_));
}

// Runs the loop until no outside work is counted or the deadline passes, and returns whether all
// of it came back. With none under way it returns true at once, without running the loop.
bool Driver::awaitOutsideWork(std::chrono::steady_clock::time_point deadline) {
    auto& loop = foundation::RunLoop::main();
    // Each result the work hands over gives it another full wait (a slow machine is slow, not
    // stuck), up to kOutsideWorkWaits of them in all.
    const auto wait = deadline - std::chrono::steady_clock::now();
    // The given deadline counts as the first wait. With a wait of 2 seconds and 3 waits allowed,
    // the ceiling would be 2 + 2 * 2 = 6 seconds from the start.
    const auto ceiling = deadline + (kOutsideWorkWaits - 1) * wait;
    while (foundation::OutsideWork::count() > 0 && std::chrono::steady_clock::now() < deadline) {
        // Nothing of the loop's is due: the outcome is still on its way.
        if (loop.nextDueBootTime() > foundation::Clock::bootTime())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int ran = loop.runUntilIdle();
        View::layoutAllWindows();
        // Only a pass that ran something moves the deadline, so silent work still times out after
        // one wait.
        if (ran > 0) deadline = std::min(ceiling, std::chrono::steady_clock::now() + wait);
    }
    return foundation::OutsideWork::count() == 0;
}

void Driver::wait(double seconds) {
    auto& loop = foundation::RunLoop::main();
    // Observers hear of the wait before time moves, under a real or a virtual clock. A wait of
    // zero or less is not announced.
    if (seconds > 0) foundation::tellWaitObservers(seconds);
    if (!foundation::Clock::isVirtual()) {
        if (seconds > 0) loop.advance(seconds);
        runLoop();
        return;
    }
    // The virtual clock moves on only once the work under way has come back, so that what it
    // brings (and what it schedules) happens at its time within the wait.
    // Work a timer begins later in the wait gets a full wait of its own, however long the earlier
    // work took; work that let a full wait pass without coming back is not waited for again.
    const double end = foundation::Clock::bootTime() + std::max(0.0, seconds);
    bool stuck = false;
    for (;;) {
        if (!stuck) stuck = !awaitOutsideWork(outsideWorkDeadline());
        const double now = foundation::Clock::bootTime();
        if (now >= end) break;
        // Goes no further than the next due time, so that work begun there is awaited before the
        // clock moves again. With now at 10, end at 12 and a timer due at 10.5, it advances by
        // 0.5, then by 1.5 if nothing else comes due. A due time already past gives 0.
        loop.advance(std::max(0.0, std::min(end, loop.nextDueBootTime()) - now));
    }
    runLoop();
}

// Plays the animations to their end, as far as `limit` seconds of clock time allow. Waiting for
// outside work does not count against the limit.
void Driver::settle(double limit) {
    runLoop();
    // Replies under way come back first, so the screen settles with what they bring.
    awaitOutsideWork(outsideWorkDeadline());
    while (limit > 0) {
        double next = Animation::nextEnd();
        if (!std::isfinite(next)) break;
        // The extra nanosecond takes the clock just past the end, so that rounding cannot leave it
        // short, and makes each round use up some of the limit. With a limit of 1 and ends 0.4 and
        // 1.3 seconds away, the first round leaves 0.6; the second needs 0.9 and is not begun.
        double dt = std::max(0.0, next - foundation::Clock::bootTime()) + 1e-9;
        if (dt > limit) break;
        foundation::RunLoop::main().advance(dt);
        limit -= dt;
        runLoop();
    }
    runLoop();
}

// Passes the result through unchanged, failure or not, after the app has had its chance to react.
// Without settles_, running animations are left where they are.
Driver::Result Driver::finish(Result r) {
    if (settles_) settle();
    else runLoop();
    return r;
}

// Takes a point in window coordinates and asks only that something there accepts a touch. Callers
// that mean a certain view must check the hit beforehand.
Driver::Result Driver::tapAt(Point p) {
    auto& app = Application::shared();
    if (!app.viewAt(p)) return Result::failure("nothing takes a touch at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
    app.sendTouch(TouchPhase::Began, p);
    // Lets work queued by the touch down run before the finger lifts.
    foundation::RunLoop::main().runUntilIdle();
    app.sendTouch(TouchPhase::Ended, p);
    return finish({});
}

Driver::Result Driver::tap(View& view) {
    if (!view.isVisibleOnScreen()) return Result::failure(view.className() + " is not on screen");
    // Scroll it into view first, as a person would.
    for (View* p = view.superview(); p; p = p->superview()) {
        // Works from the innermost scroll view outwards and scrolls only while nothing of the view
        // shows. A view that is partly visible stays where it is and is tapped on the part that
        // shows.
        if (auto sv = dynamic_cast<ScrollView*>(p); sv && visibleRect(view).isEmpty())
            sv->scrollRectToVisible(view.convert(view.bounds(), sv), false);
    }
    View::layoutAllWindows();
    Rect r = visibleRect(view);
    if (r.isEmpty()) return Result::failure(view.className() + " is off screen");
    // The middle of the visible part, not of the whole view, which may be cut off. A view from y 0
    // to 100 showing just 0 to 40 is touched at 20.
    Point p = r.center();
    auto hit = Application::shared().viewAt(p);
    if (!hit) return Result::failure(view.className() + " takes no touches");
    // The touch must reach the view (or a part of it); reaching a container of it is fine for
    // what takes no touches itself (a label in a cell), not for a control that refused it.
    bool reaches = hit->isDescendantOf(&view);
    // Here the hit is a container. The loop below climbs from the view to that container, and a
    // control on the way that refuses touches while off rules the tap out, so a disabled button is
    // not tapped through its own title.
    if (!reaches && view.isDescendantOf(hit.get()) && reachedThroughContainer(view)) {
        reaches = true;
        for (View* p = view.superview(); p && p != hit.get(); p = p->superview())
            if (p->refusesTouchesWhileOff()) reaches = false; // the part of a control that refused the touch
    }
    if (!reaches) reaches = handedOnToContainer(view, *hit);
    if (!reaches) {
        // This is asked last, to explain a touch that did not arrive. A view without a description
        // is named by its class in the message.
        if (view.isOff()) return Result::failure(view.className() + " is disabled");
        std::string what = hit->describe().empty() ? hit->className() : hit->describe();
        return Result::failure(view.className() + " is covered by " + what);
    }
    return tapAt(p);
}

namespace {

// One look for a view showing the text, tapped if one is there.
Driver::Result tapShowing(Driver& driver, const std::string& text) {
    auto all = driver.findAll(text);
    if (all.empty()) {
        // A row scrolled out of the frontmost table: scroll to it, as a person would.
        if (auto t = driver.table()) {
            // The offset is kept so that a search without success leaves the table where it was.
            const Point offset = t->contentOffset();
            for (int s = 0; s < t->numberOfSections() && all.empty(); ++s)
                for (int r = 0; r < t->numberOfRows(s) && all.empty(); ++r) {
                    // Rows off screen may have no cell to search, so each row is brought into view
                    // in turn and the whole screen is searched again. The first match ends both
                    // loops and leaves the table scrolled there.
                    t->scrollToRow({s, r}, TableViewScrollPosition::None);
                    View::layoutAllWindows();
                    all = driver.findAll(text);
                }
            if (all.empty()) {
                t->setContentOffset(offset);
                View::layoutAllWindows();
            }
        }
    }
    if (all.empty()) {
        // A link shown inside a text.
        for (auto& v : driver.visibleViews())
            for (auto& link : v->links())
                if (link.text == text) return driver.tapAt(v->convert(link.rect, nullptr).center());
        return Driver::Result::failure("no view shows \"" + text + "\"");
    }
    // Candidates are tried front to back until one takes the tap. `first` starts as a success and
    // is replaced only while it still is one, so it ends up with the first failure, that of the
    // best match.
    Driver::Result first;
    for (auto& v : all) {
        Driver::Result r = driver.tap(*v);
        if (r) return r;
        if (first.ok) first = r;
    }
    return first;
}

} // namespace

Driver::Result Driver::tap(const std::string& text) {
    // What a screen brings up a moment later (arrows shown again once a page is drawn) is waited
    // for, as a person waits to see it before tapping.
    Result r = tapShowing(*this, text);
    // Just failures are tried again, so a tap that went through is not repeated. With a wait of 1
    // and a step of 0.25 there would be four more looks after the first; the last failure is
    // returned.
    for (double waited = 0; !r && waited < kFieldWait; waited += kFieldWaitStep) {
        wait(kFieldWaitStep);
        r = tapShowing(*this, text);
    }
    return r;
}

Driver::Result Driver::longPress(const std::string& text, double seconds) {
    auto v = find(text);
    if (!v) return Result::failure("no view shows \"" + text + "\"");
    Point p = visibleRect(*v).center();
    auto& app = Application::shared();
    auto hit = app.viewAt(p);
    if (!hit) return Result::failure(v->className() + " takes no touches");
    // Unlike tap, this accepts a hit on a container of the view without asking whether the view
    // takes touches itself, so a press on a button inside a row may go to the row.
    if (!hit->isDescendantOf(v.get()) && !v->isDescendantOf(hit.get()) && !handedOnToContainer(*v, *hit))
        return Result::failure(v->className() + " is covered by " + (hit->describe().empty() ? hit->className() : hit->describe()));
    app.sendTouch(TouchPhase::Began, p);
    // The finger stays down while the clock advances, which lets timers for a held touch come due.
    foundation::RunLoop::main().advance(seconds);
    app.sendTouch(TouchPhase::Ended, p);
    return finish({});
}

Driver::Result Driver::tapRow(int section, int row) {
    auto t = table();
    if (!t) return Result::failure("no table is on screen");
    // Both numbers count from 0. They are checked before the table is asked to scroll, and the
    // section first, since the row count is asked for that section.
    if (section < 0 || section >= t->numberOfSections() || row < 0 || row >= t->numberOfRows(section))
        return Result::failure("the table has no row " + IndexPath{section, row}.describe());
    t->scrollToRow({section, row}, TableViewScrollPosition::None);
    auto cell = t->cellForRow({section, row});
    if (!cell) return Result::failure("row " + IndexPath{section, row}.describe() + " is not on screen");
    Rect r = visibleRect(*cell);
    if (r.isEmpty()) return Result::failure("row " + IndexPath{section, row}.describe() + " is hidden");
    // Tap the left part of the row's content, clear of accessories and editing controls.
    Rect content = visibleRect(cell->contentView());
    if (content.isEmpty()) content = r;
    // 40 points in from the left of the visible content, or its middle if it is narrower than 80:
    // content 300 wide is touched at 40, content 50 wide at 25. The height comes from the visible
    // part of the whole cell.
    Point p{content.x + std::min(40.0, content.width / 2), r.midY()};
    auto hit = Application::shared().viewAt(p);
    if (!hit || !(hit->isDescendantOf(cell.get())))
        return Result::failure("row " + IndexPath{section, row}.describe() + " is covered");
    return tapAt(p);
}

Driver::Result Driver::swipeToDelete(int section, int row) {
    auto t = table();
    if (!t) return Result::failure("no table is on screen");
    if (section < 0 || section >= t->numberOfSections() || row < 0 || row >= t->numberOfRows(section))
        return Result::failure("the table has no row " + IndexPath{section, row}.describe());
    // The table performs the swipe itself, with no touches sent, and a false answer means the row
    // does not allow it.
    if (!t->userSwipeToDelete({section, row})) return Result::failure("row " + IndexPath{section, row}.describe() + " cannot be deleted");
    return finish({});
}

Driver::Result Driver::type(const std::string& text) {
    View* fr = View::firstResponder();
    // A field that a screen brings up a moment later (an alert asking for a text) is waited for,
    // as a person waits before typing.
    for (double waited = 0; !fr && waited < kFieldWait; waited += kFieldWaitStep) {
        wait(kFieldWaitStep);
        fr = View::firstResponder();
    }
    if (!fr) return Result::failure("nothing is being edited");
    // A keystroke may close the screen that holds the field, so the field is kept alive until
    // typing ends.
    auto keep = fr->weak_from_this().lock();
    for (size_t i = 0; i < text.size();) {
        // Asked again for each character because the one before may have moved the focus: after a
        // return that goes to the next field, the rest is typed there.
        fr = View::firstResponder();
        // Goes through finish even though it fails, since what was typed so far has had its effect
        // and the screen should come to rest.
        if (!fr) return finish(Result::failure("editing ended before all was typed"));
        std::string ch = utf8Char(text, i);
        if (auto input = fr->textInput()) {
            // A line break presses return and a backspace deletes, so typing "ab\bc" into an empty
            // field gives "ac". Other characters go in one at a time, so the field sees each as a
            // separate edit.
            if (ch == "\n") input->pressReturn();
            else if (ch == "\b") input->deleteBackward();
            else input->insertText(ch);
        } else {
            return Result::failure(fr->className() + " takes no text");
        }
        foundation::RunLoop::main().runUntilIdle();
    }
    return finish({});
}

Driver::Result Driver::pressAlertButton(const std::string& title) {
    AlertBox* a = alert();
    if (!a) return Result::failure("no alert is shown");
    auto index = a->indexOfButton(title);
    if (!index) {
        std::string titles;
        for (int i = 0; i < a->numberOfButtons(); ++i) titles += (i ? ", " : "") + quote(a->buttonTitle(i));
        return Result::failure("the alert has no button \"" + title + "\" (it has " + titles + ")");
    }
    auto b = a->buttonView(*index);
    if (!b) return Result::failure("the alert's button is not shown");
    // Presses by touch like other taps, so a disabled or covered alert button is reported and not
    // pressed.
    return tap(*b);
}

Driver::Result Driver::back() {
    ViewController* top = visibleViewController();
    NavigationController* nav = top ? top->navigationController() : nullptr;
    // The visible controller may be the navigation controller itself, not one inside it.
    if (!nav) nav = dynamic_cast<NavigationController*>(top);
    if (!nav) return Result::failure("the screen has no navigation bar");
    if (nav->viewControllers().size() < 2) return Result::failure("the screen is the first of its navigation stack");
    for (auto& v : nav->navigationBar().dumpSubviews()) {
        // The back button is known by its place: its left edge lies at the bar's start, with half
        // a point allowed for.
        if (auto b = std::dynamic_pointer_cast<Button>(v); b && b->frame().x <= 0.5) return tap(*b);
    }
    return Result::failure("the navigation bar shows no back button");
}

Driver::Result Driver::scroll(View& view, double dy) {
    auto sv = dynamic_cast<ScrollView*>(&view);
    if (!sv) return Result::failure(view.className() + " does not scroll");
    // The scroll view moves directly, with no hit test, so something lying over it does not stop
    // the scroll. The distance goes on with its sign unchanged.
    sv->userScroll(0, dy);
    return finish({});
}

Driver::Result Driver::scroll(double dy) {
    auto sv = first<ScrollView>();
    if (!sv) return Result::failure("nothing on screen scrolls");
    return scroll(*sv, dy);
}

Driver::Result Driver::swipe(bool left) {
    View::layoutAllWindows();
    for (auto& v : visibleViews()) {
        auto sv = std::dynamic_pointer_cast<ScrollView>(v);
        if (!sv || !sv->isPagingEnabled() || !sv->isScrollEnabled()) continue;
        const double page = sv->bounds().width;
        // The distance is the finger's movement, not the content's offset: on a page 320 wide, a
        // swipe to the left passes -320. The frontmost paging view that allows scrolling takes it.
        sv->userScroll(left ? -page : page, 0);
        return finish({});
    }
    return Result::failure("nothing on screen pages");
}

Driver::Result Driver::zoom(double scale) {
    View::layoutAllWindows();
    for (auto& v : visibleViews()) {
        auto sv = std::dynamic_pointer_cast<ScrollView>(v);
        // A scroll view counts for zooming when its delegate names a view to zoom; others are
        // skipped. The first one that counts decides, and equal scale limits make it fail without
        // looking further back.
        if (!sv || !sv->scrollDelegate() || !sv->scrollDelegate()->viewForZoomingInScrollView(*sv)) continue;
        if (sv->minimumZoomScale() == sv->maximumZoomScale())
            return Result::failure("the scroll view on screen does not zoom");
        sv->userZoom(scale);
        return finish({});
    }
    return Result::failure("nothing on screen zooms");
}

Driver::Result Driver::drag(const std::string& text, double dx, double dy) {
    auto v = find(text);
    if (!v) return Result::failure("no view shows \"" + text + "\"");
    View::layoutAllWindows();
    Point p = visibleRect(*v).center();
    auto& app = Application::shared();
    auto hit = app.viewAt(p);
    if (!hit) return Result::failure(v->className() + " takes no touches");
    // The larger movement sets the direction; equal amounts count as vertical.
    bool horizontal = std::abs(dx) > std::abs(dy);
    ScrollView* still = nullptr;
    for (View* w = hit.get(); w; w = w->superview()) {
        if (dynamic_cast<WebView*>(w)) break; // the page takes the finger
        auto sv = dynamic_cast<ScrollView*>(w);
        if (!sv || !sv->isScrollEnabled()) continue;
        Point mn = sv->minContentOffset(), mx = sv->maxContentOffset();
        // The innermost scroll view with room along the drag takes it, as nested scroll views pass
        // on what they cannot use. A sideways list that fits its width thus gives way to a pager
        // around it.
        if (horizontal ? mx.x > mn.x : mx.y > mn.y) {
            sv->userScroll(dx, dy);
            return finish({});
        }
        // Remembers the innermost scroll view without room, for use if none further out can move
        // either.
        if (!still) still = sv;
    }
    if (still) {
        // Content that cannot move along the drag: still a drag, not a touch.
        still->userScroll(dx, dy);
        return finish({});
    }
    // A finger moving in steps, so that the page or a recogniser sees the motion.
    constexpr int kSteps = 8;
    // Reached when no scroll view took the drag, as over a web page. The loop runs after each step
    // so that the motion is handled bit by bit: a dx of 80 moves 10 at a time, and the last step
    // is already at the point where the finger lifts.
    app.sendTouch(TouchPhase::Began, p);
    foundation::RunLoop::main().runUntilIdle();
    for (int i = 1; i <= kSteps; ++i) {
        app.sendTouch(TouchPhase::Moved, {p.x + dx * i / kSteps, p.y + dy * i / kSteps});
        foundation::RunLoop::main().runUntilIdle();
    }
    app.sendTouch(TouchPhase::Ended, {p.x + dx, p.y + dy});
    return finish({});
}

Driver::Result Driver::pick(int column, const std::string& rowText) {
    auto picker = first<PickerView>();
    if (!picker) return Result::failure("no picker is on screen");
    int columns = picker->numberOfComponents();
    if (column < 0 || column >= columns)
        return Result::failure("the picker has no column " + std::to_string(column) + " (it has " + std::to_string(columns) + ")");
    for (int row = 0, rows = picker->numberOfRows(column); row < rows; ++row) {
        // Titles must match exactly, and the first matching row wins if a title occurs twice.
        if (picker->titleForRow(row, column) == rowText) {
            picker->userSelectRow(row, column);
            return finish({});
        }
    }
    return Result::failure("column " + std::to_string(column) + " of the picker has no row \"" + rowText + "\"");
}

Driver::Result Driver::pickDate(int year, int month, int day) {
    auto picker = first<DatePicker>();
    if (!picker) return Result::failure("no date picker is on screen");
    if (picker->datePickerMode() == DatePickerMode::Time || picker->datePickerMode() == DatePickerMode::CountDownTimer)
        return Result::failure("the date picker shows no date");
    // The wheels keep the time of day shown.
    std::time_t shown = static_cast<std::time_t>(std::floor(picker->date().timeIntervalSince1970()));
    std::tm tm{};
    localtime_r(&shown, &tm);
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // Leaves it to mktime to find out whether summer time holds on the new day. The flag read from
    // the date shown could be wrong there and shift the time by an hour.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    // mktime turns an impossible day into a real one, so a changed day or month gives it away: 30
    // February 2023 comes back as 2 March.
    if (t == static_cast<std::time_t>(-1) || tm.tm_mday != day || tm.tm_mon != month - 1)
        return Result::failure("there is no day " + std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day));
    picker->userSelectDate(foundation::Date(static_cast<double>(t)));
    // The picker may hold to limits of its own, so the date is read back and compared. If it
    // stopped elsewhere, the result says where, and the screen still settles on that date.
    std::time_t got = static_cast<std::time_t>(std::floor(picker->date().timeIntervalSince1970()));
    std::tm g{};
    localtime_r(&got, &g);
    Result r;
    if (g.tm_year != tm.tm_year || g.tm_mon != tm.tm_mon || g.tm_mday != tm.tm_mday) {
        char buf[16];
        std::strftime(buf, sizeof buf, "%Y-%m-%d", &g);
        r = Result::failure(std::string("the date picker stops at ") + buf);
    }
    return finish(r);
}

Driver::Result Driver::turnDatePicker(DatePicker& picker, std::tm tm, bool checkTime) {
    tm.tm_isdst = -1;
    // mktime rewrites `tm`, so the wanted values are saved first. A time skipped when the clocks
    // go forward, such as 02:30, comes back with another hour and is then reported as not reached
    // when checkTime is set.
    const int day = tm.tm_mday, month = tm.tm_mon, hour = tm.tm_hour, minute = tm.tm_min;
    std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1) || tm.tm_mday != day || tm.tm_mon != month)
        return Result::failure("there is no such day");
    picker.userSelectDate(foundation::Date(static_cast<double>(t)));
    std::time_t got = static_cast<std::time_t>(std::floor(picker.date().timeIntervalSince1970()));
    std::tm g{};
    localtime_r(&got, &g);
    Result r;
    if (g.tm_year != tm.tm_year || g.tm_mon != tm.tm_mon || g.tm_mday != tm.tm_mday ||
        (checkTime && (g.tm_hour != hour || g.tm_min != minute))) {
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M", &g);
        r = Result::failure(std::string("the date picker stops at ") + buf);
    }
    return finish(r);
}

Driver::Result Driver::pickTime(int hour, int minute) {
    auto picker = first<DatePicker>();
    if (!picker) return Result::failure("no date picker is on screen");
    // A picker that shows only a day would have no wheel for this time, and a countdown holds a
    // length, not a time of day.
    if (picker->datePickerMode() != DatePickerMode::Time && picker->datePickerMode() != DatePickerMode::DateAndTime)
        return Result::failure("the date picker shows no time");
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return Result::failure("there is no time " + std::to_string(hour) + ":" + std::to_string(minute));
    // The wheels keep the day shown.
    std::time_t shown = static_cast<std::time_t>(std::floor(picker->date().timeIntervalSince1970()));
    std::tm tm{};
    localtime_r(&shown, &tm);
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // The seconds of the date shown are dropped, so the picked moment is the full minute.
    tm.tm_sec = 0;
    return turnDatePicker(*picker, tm, true);
}

Driver::Result Driver::pickDateAndTime(int year, int month, int day, int hour, int minute) {
    auto picker = first<DatePicker>();
    if (!picker) return Result::failure("no date picker is on screen");
    if (picker->datePickerMode() != DatePickerMode::DateAndTime) return Result::failure("the date picker shows no day and time");
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return Result::failure("there is no time " + std::to_string(hour) + ":" + std::to_string(minute));
    // Starts from zeros and not from the date shown, since all parts are given; the seconds stay
    // 0. Whether the day exists is left to turnDatePicker.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return turnDatePicker(*picker, tm, true);
}

Driver::Result Driver::tapAccessory(int section, int row) {
    auto t = table();
    if (!t) return Result::failure("no table is on screen");
    if (section < 0 || section >= t->numberOfSections() || row < 0 || row >= t->numberOfRows(section))
        return Result::failure("the table has no row " + IndexPath{section, row}.describe());
    t->scrollToRow({section, row}, TableViewScrollPosition::None);
    auto cell = t->cellForRow({section, row});
    if (!cell) return Result::failure("row " + IndexPath{section, row}.describe() + " is not on screen");
    const auto type = cell->accessoryType();
    if (type != TableViewCellAccessory::DetailDisclosureButton && type != TableViewCellAccessory::DetailButton)
        return Result::failure("row " + IndexPath{section, row}.describe() + " has no detail button");
    for (auto& v : cell->subviews()) {
        // The detail button is known by its accessibility label and looked for among the cell's
        // direct subviews, not deeper. tap() then makes sure that it can be reached.
        if (auto b = std::dynamic_pointer_cast<Button>(v); b && b->accessibilityLabel() == "More Info") return tap(*b);
    }
    return Result::failure("row " + IndexPath{section, row}.describe() + " shows no detail button");
}

Driver::Result Driver::toggle(const std::string& rowText) {
    bool rowFound = false;
    // The text may show in several places. Matches outside a table row are passed over, and so are
    // rows without a switch, until a row with one is found.
    for (auto& v : findAll(rowText)) {
        View* cell = v.get();
        while (cell && !dynamic_cast<TableViewCell*>(cell)) cell = cell->superview();
        if (!cell) continue;
        rowFound = true;
        std::shared_ptr<Switch> sw;
        // Goes depth first and stops at the first switch, skipping hidden branches. The search
        // starts at the cell, so a switch in a neighbouring row is not taken.
        std::function<void(const std::shared_ptr<View>&)> search = [&](const std::shared_ptr<View>& node) {
            if (sw || node->isHidden()) return;
            if (auto s = std::dynamic_pointer_cast<Switch>(node)) sw = s;
            for (auto& sub : node->subviews()) search(sub);
        };
        search(cell->shared_from_this());
        if (sw) return tap(*sw);
    }
    // rowFound separates a row that has no switch from a text that no row shows.
    if (rowFound) return Result::failure("the row \"" + rowText + "\" has no switch");
    return Result::failure("no table row on screen shows \"" + rowText + "\"");
}

Driver::Result Driver::chooseSegment(const std::string& label, int index) {
    for (auto& v : visibleViews()) {
        auto sc = std::dynamic_pointer_cast<SegmentedControl>(v);
        if (!sc) continue;
        // A control answers to its own label or to the title of one of its segments, so a control
        // without a label can be named by "Day" and still be asked for the segment at index 2. The
        // first that answers settles the result, failures included.
        bool named = sc->accessibilityLabel() == label;
        for (int i = 0; !named && i < sc->numberOfSegments(); ++i) named = sc->titleForSegment(i) == label;
        if (!named) continue;
        if (index < 0 || index >= sc->numberOfSegments())
            return Result::failure("the segmented control \"" + label + "\" has no segment " + std::to_string(index) +
                                   " (it has " + std::to_string(sc->numberOfSegments()) + ")");
        if (!sc->isEnabled() || !sc->isEnabledForSegment(index))
            return Result::failure("segment " + std::to_string(index) + " of \"" + label + "\" is disabled");
        // The segment is cut to the part of the control that shows, so the touch lands on a
        // visible part of that very segment.
        Rect r = sc->convert(sc->segmentRect(index), nullptr).intersection(visibleRect(*sc));
        if (r.isEmpty()) return Result::failure("segment " + std::to_string(index) + " of \"" + label + "\" is off screen");
        auto hit = Application::shared().viewAt(r.center());
        if (!hit || !hit->isDescendantOf(sc.get())) {
            std::string what = !hit ? "nothing" : hit->describe().empty() ? hit->className() : hit->describe();
            return Result::failure("the segmented control \"" + label + "\" is covered by " + what);
        }
        return tapAt(r.center());
    }
    // Looked at only when no SegmentedControl answered. A SegmentedView here is a second type that
    // a view may also have, so position and label are asked of the view and the segments of `sv`.
    // It answers to its label alone.
    for (auto& v : visibleViews()) {
        auto* sv = dynamic_cast<SegmentedView*>(v.get());
        if (!sv || v->accessibilityLabel() != label) continue;
        if (index < 0 || index >= sv->segmentCount())
            return Result::failure("the segmented view \"" + label + "\" has no segment " + std::to_string(index));
        Rect r = v->convert(sv->rectForSegment(index), nullptr).intersection(visibleRect(*v));
        if (r.isEmpty()) return Result::failure("segment " + std::to_string(index) + " of \"" + label + "\" is off screen");
        return tapAt(r.center());
    }
    return Result::failure("no segmented control on screen has a segment or label \"" + label + "\"");
}

// Asks each web view, front first, for the link and touches the place it gives. The script joins
// runs of white space in the link's text before comparing but takes the wanted text as it is, so
// that must have single spaces and none at the ends. A title attribute counts too, compared
// unchanged.
Driver::Result Driver::tapLink(const std::string& text) {
    // The centre of the link's first line box in the page's viewport, scrolled into view first;
    // null without one. A link wrapped over two lines has the gap or another link at the centre
    // of its whole box.
    const std::string script =
        "(function(wanted) { var clean = function(s) { return (s || '').replace(/\\s+/g, ' ').trim(); };"
        " var box = function(a) { var rs = a.getClientRects(); return rs.length ? rs[0] : a.getBoundingClientRect(); };"
        " var links = document.querySelectorAll('a[href]');"
        " for (var i = 0; i < links.length; ++i) { var a = links[i];"
        "   if (clean(a.textContent) !== wanted && a.getAttribute('title') !== wanted) continue;"
        "   var r = box(a);"
        "   if (r.top < 0 || r.bottom > window.innerHeight) { a.scrollIntoView({block: 'center'}); r = box(a); }"
        "   return JSON.stringify([r.left + r.width / 2, r.top + r.height / 2]); }"
        " return null; })(" + foundation::jsonForReaders(text) + ")";
    for (auto& v : visibleViews()) {
        auto web = std::dynamic_pointer_cast<WebView>(v);
        if (!web) continue;
        // Parsing is told not to throw: bad text gives a value that is not an array. That and the
        // script's null both fail the check below, and the next web view is asked.
        auto place = nlohmann::json::parse(web->engine()->evaluate(script), nullptr, false);
        if (!place.is_array() || place.size() != 2 || !place[0].is_number() || !place[1].is_number()) continue;
        // The page counts from the corner of its viewport, so the view's bounds origin is added
        // before converting to the window. A link at (60, 20) in a web view placed at (0, 100) is
        // touched at (60, 120).
        Point p = web->convert(Point{web->bounds().x + place[0].get<double>(), web->bounds().y + place[1].get<double>()}, nullptr);
        if (!visibleRect(*web).contains(p)) return Result::failure("the link \"" + text + "\" is outside the web view");
        auto hit = Application::shared().viewAt(p);
        // The hit must be the web view itself; a view laid over it, even a subview of its own,
        // counts as covering the link.
        if (!hit || hit.get() != web.get()) {
            std::string what = !hit ? "nothing" : hit->describe().empty() ? hit->className() : hit->describe();
            return Result::failure("the link \"" + text + "\" is covered by " + what);
        }
        return tapAt(p);
    }
    return Result::failure("no web view on screen shows a link \"" + text + "\"");
}

std::string Driver::dump() const {
    View::layoutAllWindows();
    std::ostringstream out;
    std::function<void(const std::shared_ptr<View>&, int)> node = [&](const std::shared_ptr<View>& v, int depth) {
        if (v->isHidden() || v->alpha() < 0.01 || Application::shared().isBehindShield(*v)) return;
        // A view with nothing showing ends its branch here, so its subviews are left out as well,
        // whereas visibleViews judges each one by itself. Windows are the exception.
        if (visibleRect(*v).isEmpty() && !dynamic_cast<Window*>(v.get())) return;
        std::string line = v->describe();
        if (auto vc = v->viewController()) line = vc->className() + (line.empty() ? "" : " " + line);
        // A view with nothing to say prints no line and adds no depth, so its subviews line up as
        // if they belonged to its parent. Under a window at depth 1, a label inside such a
        // container is indented by 4 spaces, not 6.
        int childDepth = depth;
        if (!line.empty()) {
            out << std::string(depth * 2, ' ') << line << "\n";
            childDepth = depth + 1;
        }
        for (auto& s : v->dumpSubviews()) node(s, childDepth);
    };
    out << "Screen\n";
    for (auto& w : shownWindows()) node(w, 1);
    if (Keyboard::isVisible()) out << "  Keyboard\n";
    return out.str();
}

std::vector<std::string> Driver::layoutFlaws() const { return ui::layoutFlaws(); }

Driver::Result Driver::snapshot(const std::filesystem::path& path) const {
    // The screen is taken as it stands: neither the loop nor the animations are run here first, so
    // a caller who wants a settled picture must settle before.
    if (!gfx::snapshotScreen(path)) return Result::failure("could not write " + path.string());
    return {};
}

} // namespace ui
