#pragma once
#include <nlohmann/json.hpp>

#include "platform/web/WebView.h"

namespace web {

// Whose navigation each of the engine's questions is about, and what its answer starts. The
// engine names no frame and no author: the view tells them from what it let go itself, the load
// under way, and whether the person's click or key ran it. No engine here: the web view feeds
// the engine's events in, and the rules are tested on their own.
class NavigationQuestions {
public:
    enum class Whose {
        Own,       // the view's own load (or history step), let go to the engine
        NewWindow, // a link, form or script that opens a window
        Redirect,  // the server's redirect of a load under way
        Page,      // the page by itself (its script, a refresh, a frame's element), taken for a frame's
        Person,    // what the person followed: the page says whether in a frame (personAnswered)
    };
    enum class LoadEvent { Started, Redirected, Committed, Finished, Failed };

    // The view let its own load go to the engine; the next question is its own.
    void ownLoadLetGo();
    // An own load let go did not start after all (the page did not send it): its question
    // never comes.
    void ownLoadDropped();
    // The view stopped its load: nothing let go is its own any more.
    void stopped();
    // The last navigation let go, with its redirects, was the view's own or the person's, not
    // the page's by itself.
    bool followedLoad() const { return followedLoad_; }
    // The main frame's load moved on.
    void mainLoadChanged(LoadEvent event);
    // A navigation was let go and the engine has not started it yet.
    bool starting() const { return starting_; }

    // `action` with its request, type and redirect as the engine gave them: whose it is, with
    // its mainFrame and startedByPage set (a person's only once the page has answered).
    Whose classify(NavigationAction& action, bool newWindow, bool userGesture);
    // The page's answer about a person's navigation (kNavigationQuery): in a frame or not, a
    // frame element's own load, a form's fields and files. Answers whether a frame may take the
    // navigation all the same (a script of a page with frames): then it is let go as a frame's.
    static bool personAnswered(NavigationAction& action, const nlohmann::json& found);
    // The page's answer about a form the person sent to a new window: its fields and files.
    static void formAnswered(NavigationAction& action, const nlohmann::json& found);

    struct Outcome {
        bool mainLoadStarts = false;  // the view waits for the main frame's load to start
        bool frameLoadStarts = false; // a frame's load to wait for
        bool loadEnds = false;        // the view's load is over: nothing of it is to come
    };
    // The delegate's answer, and what else held when it came.
    struct Answer {
        bool allowed = false;       // the delegate let the navigation go
        bool unsure = false;        // personAnswered's answer: a frame may take it all the same
        bool inPlace = false;       // a move to a place in the page shown
        bool othersHeld = false;    // other questions still wait for an answer
        bool engineLoading = false; // the engine loads a page meanwhile
    };
    Outcome answered(const NavigationAction& action, Whose whose, const Answer& answer);

private:
    bool starting_ = false;
    bool provisional_ = false; // the main frame's load has started and not committed yet
    // Own loads let go that the engine has not asked about yet: the next questions are theirs,
    // each in turn (a load let go before the engine asked about the one before is asked about
    // after it). Those not asked once the main frame's load moves on never come, once one was
    // asked since the newest was let go; before, the load is an older one.
    int ownQuestions_ = 0;
    bool ownAsked_ = false;
    // The last navigation let go was the view's own or one a person followed, not the page's:
    // its redirects are as much the person's as it was.
    bool followedLoad_ = true;
};

} // namespace web
