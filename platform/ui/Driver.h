#pragma once
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/ui/View.h"

namespace ui {

class AlertBox;
class DatePicker;
class NavigationController;
class TableView;
class ViewController;

// Drives the application as a person would, for tests and the headless runner: finds what the
// screen shows by text or accessibility label, taps it (through real touch dispatch, so
// whatever covers a view gets the touch), types into the first responder, presses alert
// buttons, goes back, and prints what the screen shows. Each action lets the screen settle
// afterwards: running tasks run and animations and transitions in flight finish on the
// virtual clock (see settle()).
class Driver {
public:
    struct Result {
        bool ok = true;
        std::string error;
        explicit operator bool() const { return ok; }
        static Result failure(std::string why) { return {false, std::move(why)}; }
    };

    // Finding. Views are searched frontmost first among those on screen.
    std::shared_ptr<View> find(const std::string& text) const;
    std::vector<std::shared_ptr<View>> findAll(const std::string& text) const;
    bool shows(const std::string& text) const { return find(text) != nullptr; }
    // The frontmost view on screen of a type.
    template <class T>
    std::shared_ptr<T> first() const {
        for (auto& v : visibleViews())
            if (auto t = std::dynamic_pointer_cast<T>(v)) return t;
        return nullptr;
    }
    // All views on screen, frontmost first.
    std::vector<std::shared_ptr<View>> visibleViews() const;
    // The screen the user looks at (the visible leaf controller), and the alert on top.
    ViewController* visibleViewController() const;
    AlertBox* alert() const;
    std::shared_ptr<TableView> table() const;

    // Actions.
    Result tap(const std::string& text); // waits up to kFieldWait for a view that comes up later
    Result tap(View& view);
    Result tapAt(Point screenPoint);
    Result longPress(const std::string& text, double seconds = 0.6);
    Result tapRow(int section, int row);
    Result swipeToDelete(int section, int row);
    // Types into the first responder; "\n" presses the return key and "\b" deletes backwards
    // (a text view takes "\n" as a new line).
    // With nothing being edited it first waits up to kFieldWait seconds for a field to come up.
    Result type(const std::string& text);
    static constexpr double kFieldWait = 0.5;
    static constexpr double kFieldWaitStep = 0.05;
    Result pressAlertButton(const std::string& title);
    Result back();
    // A finger drags the content dy points (negative: up, bringing in what lies below).
    Result scroll(View& scrollView, double dy);
    // The same on the frontmost scroll view (a table is one).
    Result scroll(double dy);
    // A finger drags by (dx, dy) from the centre of the view showing the text, delivered through
    // hit testing: the innermost scroll view under it that can move along the drag moves its
    // content, a web view passes the finger to its page, anything else gets the touches.
    Result drag(const std::string& text, double dx, double dy);
    // A finger swipes the frontmost paging scroll view by one page width: to the left brings in
    // the next page, to the right the previous one.
    Result swipe(bool left);
    // Two fingers pinch the frontmost zooming scroll view to `scale` (within its limits) around
    // its middle.
    Result zoom(double scale);
    // Turns a column of the frontmost picker to the row showing the text, as a finger would.
    Result pick(int column, const std::string& rowText);
    // Turns the frontmost date picker to the local day of `date`, keeping its time of day.
    Result pickDate(int year, int month, int day);
    // Turns the frontmost time or date-and-time picker to the local time, keeping its day.
    Result pickTime(int hour, int minute);
    // Turns the frontmost date-and-time picker to the local day and time.
    Result pickDateAndTime(int year, int month, int day, int hour, int minute);
    // Taps the detail button of a row of the frontmost table.
    Result tapAccessory(int section, int row);
    // Flips the switch of the table row showing the text.
    Result toggle(const std::string& rowText);
    // Touches segment `index` of the segmented control with a segment titled `label` or with
    // that accessibility label.
    Result chooseSegment(const std::string& label, int index);
    // Clicks the first link whose text or title is `text`, in the frontmost web view on screen
    // that has one, with a finger at the link's place (so whatever covers it takes the touch).
    Result tapLink(const std::string& text);

    // Time and the run loop.
    void runLoop();
    // Moves the virtual clock on by `seconds`, letting the outside work under way come back
    // before each step (as settle() does).
    void wait(double seconds);
    // Runs ready work and lets animations and transitions in flight finish, advancing the
    // virtual clock up to `limit` seconds.
    void settle(double limit = 5);
    void setSettles(bool on) { settles_ = on; }
    // How long settle() and wait() wait, in real time, for outside work to come back.
    void setOutsideWorkWait(double seconds) { outsideWorkWait_ = seconds; }

    // What the screen shows, as an indented tree.
    std::string dump() const;
    // Texts on screen a person could not read whole, one line each (see layoutFlaws()).
    std::vector<std::string> layoutFlaws() const;
    Result snapshot(const std::filesystem::path& path) const;

private:
    Result finish(Result r);
    // Runs the loop until the outside work under way (network replies, worker tasks) has come
    // back (true), or until `deadline` in real time.
    bool awaitOutsideWork(std::chrono::steady_clock::time_point deadline);
    std::chrono::steady_clock::time_point outsideWorkDeadline() const;
    // Turns the picker to the local wall time in `tm` and checks where it stopped.
    Result turnDatePicker(DatePicker& picker, std::tm tm, bool checkTime);
    bool settles_ = true;
    double outsideWorkWait_ = 10;
    static constexpr int kOutsideWorkWaits = 24;
};

} // namespace ui
