#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class AlertBox;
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
    Result tap(const std::string& text);
    Result tap(View& view);
    Result tapAt(Point screenPoint);
    Result longPress(const std::string& text, double seconds = 0.6);
    Result tapRow(int section, int row);
    Result swipeToDelete(int section, int row);
    // Types into the first responder; "\n" presses the return key and "\b" deletes backwards
    // (a text view takes "\n" as a new line).
    Result type(const std::string& text);
    Result pressAlertButton(const std::string& title);
    Result back();
    Result scroll(View& scrollView, double dy);

    // Time and the run loop.
    void runLoop();
    void wait(double seconds);
    // Runs ready work and lets animations and transitions in flight finish, advancing the
    // virtual clock up to `limit` seconds.
    void settle(double limit = 5);
    void setSettles(bool on) { settles_ = on; }

    // What the screen shows, as an indented tree.
    std::string dump() const;
    Result snapshot(const std::filesystem::path& path) const;

private:
    Result finish(Result r);
    bool settles_ = true;
};

} // namespace ui
