// Where a navigation leads, decided from what the person did and what the page did: the engine's
// question told apart by the web view's rules, then answered by the page navigator, without an
// engine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/PageNavigator.h"
#include "platform/web/FakeWebView.h"
#include "platform/web/NavigationQuestions.h"

namespace {

using Whose = web::NavigationQuestions::Whose;

constexpr const char* kRoot = "https://site.example/";
constexpr const char* kSitePage = "https://site.example/chats.php";
constexpr const char* kOtherSite = "https://other.example/landing.html";
constexpr const char* kAppAction = "menolia://login_in";

// What the navigator tells its delegate, in its words.
struct Heard : web::PageNavigatorDelegate {
    std::vector<std::string> said;
    void pageNavigatorDidProposeVisit(web::PageNavigator&, const std::string& url, web::VisitAction) override {
        said.push_back("visit " + url);
    }
    void pageNavigatorDidOpenExternalRequest(web::PageNavigator&, const web::URLRequest& request) override {
        said.push_back("open " + request.url);
    }
};

// One question of the engine: the navigation as the engine gives it, and what the page would
// answer of a person's navigation.
struct Question {
    web::NavigationType type = web::NavigationType::LinkActivated;
    bool gesture = true;    // the person's click or key ran it
    bool newWindow = false; // to a new window
    bool inFrame = false;   // the page finds it in a frame
    std::string method = "GET";
};

struct PolicyCase {
    const char* person;   // what the person did
    const char* page;     // what the page did with it
    const char* leads;    // where it leads
    Question question;
    std::string decision; // the answer and what the navigator's delegate heard
    // A redirect of the navigation, once let go: where to, and what is decided then.
    const char* redirect = nullptr;
    std::string redirectDecision = {};
};

std::string describe(const PolicyCase& c) {
    return std::string(c.person) + ", " + c.page + ", to " + c.leads;
}

class NavigationQuestionsTest : public ::testing::Test {
protected:
    // Asks as the web view asks: the rules tell whose it is (the page answering for a person's),
    // the navigator decides, and the rules hear the answer. Answers the decision in words.
    std::string ask(web::NavigationAction action, const Question& q) {
        const Whose whose = questions.classify(action, q.newWindow, q.gesture);
        bool unsure = false;
        if (whose == Whose::Person)
            unsure = web::NavigationQuestions::personAnswered(action, {{"frame", q.inFrame}, {"framed", false}});
        heard->said.clear();
        const bool allowed = navigator->decidePolicyForNavigation(view, action) == web::NavigationPolicy::Allow;
        const auto outcome = questions.answered(action, whose, {.allowed = allowed, .unsure = unsure});
        if (outcome.mainLoadStarts) questions.mainLoadChanged(web::NavigationQuestions::LoadEvent::Started);
        std::string decision = allowed ? "allowed" : "cancelled";
        for (const auto& said : heard->said) decision += ", " + said;
        return decision;
    }

    web::NavigationQuestions questions;
    web::FakeWebView view;
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
    std::shared_ptr<web::PageNavigator> navigator = web::PageNavigator::make(nullptr, kRoot);
};

TEST_F(NavigationQuestionsTest, WhatThePersonFollowsLeavesThePageAndWhatThePageDoesByItselfStays) {
    using T = web::NavigationType;
    const std::string site = kSitePage, other = kOtherSite, app = kAppAction;
    const std::vector<PolicyCase> cases = {
        {"taps a link", "goes there", site.c_str(), {}, "cancelled, visit " + site},
        {"taps a link", "goes there", other.c_str(), {}, "cancelled, open " + other},
        {"taps a link", "goes there", app.c_str(), {}, "cancelled, open " + app},
        {"taps a button", "its script sets the address", other.c_str(), {T::Other}, "cancelled, open " + other},
        {"taps a button", "its script sets the address", site.c_str(), {T::Other}, "cancelled, visit " + site},
        {"taps a button", "its script opens a window", other.c_str(), {T::Other, true, true}, "cancelled, open " + other},
        {"taps a link", "to a new window", other.c_str(), {T::LinkActivated, true, true}, "cancelled, open " + other},
        {"taps a link", "to a new window", app.c_str(), {T::LinkActivated, true, true}, "cancelled, open " + app},
        // No window is made: the link's page of the site is let go as a frame's, which shows nowhere.
        {"taps a link", "to a new window", site.c_str(), {T::LinkActivated, true, true}, "allowed"},
        {"taps a link in a frame", "goes there in the frame", site.c_str(), {T::LinkActivated, true, false, true}, "allowed"},
        {"taps a link in a frame", "goes there", other.c_str(), {T::LinkActivated, true, false, true}, "cancelled, open " + other},
        {"taps a button in a frame", "its script sends the top", app.c_str(), {T::Other, true, false, true},
         "cancelled, open " + app},
        {"nothing", "its timer sets the address", other.c_str(), {T::Other, false}, "cancelled"},
        {"nothing", "its timer sets the address", app.c_str(), {T::Other, false}, "cancelled"},
        {"nothing", "its timer opens a window", other.c_str(), {T::Other, false, true}, "cancelled"},
        {"nothing", "a frame loads its page", site.c_str(), {T::Other, false}, "allowed"},
        {"nothing", "a frame loads another site", other.c_str(), {T::Other, false}, "cancelled"},
        // A form that sends goes to the site in place; where the site sends it on is the person's.
        {"taps a button", "its form posts", site.c_str(), {T::FormSubmitted, true, false, false, "POST"}, "allowed"},
        {"taps a button", "its form posts and the site redirects", site.c_str(), {T::FormSubmitted, true, false, false, "POST"},
         "allowed", other.c_str(), "cancelled, open " + other},
        {"taps a button", "its form posts and the site redirects", site.c_str(), {T::FormSubmitted, true, false, false, "POST"},
         "allowed", kRoot, "allowed"},
        {"nothing", "its script posts a form and the site redirects", site.c_str(),
         {T::FormSubmitted, false, false, false, "POST"}, "allowed", other.c_str(), "cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c));
        questions = {};
        heard = std::make_shared<Heard>();
        navigator = web::PageNavigator::make(nullptr, kRoot);
        navigator->setDelegate(heard);
        web::NavigationAction action;
        action.request.url = c.leads;
        action.request.httpMethod = c.question.method;
        action.type = c.question.type;
        EXPECT_EQ(ask(action, c.question), c.decision);
        if (!c.redirect) continue;
        web::NavigationAction redirect;
        redirect.request.url = c.redirect;
        redirect.type = c.question.type;
        redirect.redirect = true;
        EXPECT_EQ(ask(redirect, {c.question.type, false}), c.redirectDecision) << "redirected to " << c.redirect;
    }
}

// The view's own loads are told from the page's by their order alone: each load let go owns the
// next question, also when let go before the engine asked about the one before; a stop, or a load
// that moved on after ours were asked, leaves none owed.
TEST_F(NavigationQuestionsTest, TheViewsOwnLoadsOwnTheirQuestionsInTurn) {
    const struct {
        const char* name;
        std::vector<std::string> steps; // "let go", "stop", "started", "ask"
        std::string whose;              // what each "ask" was taken for
    } cases[] = {
        {"one load, then the page's own", {"let go", "ask", "started", "ask"}, "own page"},
        {"two loads let go before the engine asked", {"let go", "let go", "ask", "ask", "ask"}, "own own page"},
        {"a stop: what was let go is not ours", {"let go", "stop", "ask"}, "page"},
        {"the load moved on: the older question never comes", {"let go", "let go", "ask", "started", "ask"}, "own page"},
        {"an older load moved on before ours was asked", {"let go", "started", "ask", "ask"}, "own page"},
    };
    const auto name = [](Whose whose) {
        switch (whose) {
        case Whose::Own: return "own";
        case Whose::NewWindow: return "new window";
        case Whose::Redirect: return "redirect";
        case Whose::Page: return "page";
        case Whose::Person: return "person";
        }
        return "";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web::NavigationQuestions rules;
        std::string whose;
        for (const auto& step : c.steps) {
            if (step == "let go") rules.ownLoadLetGo();
            else if (step == "stop") rules.stopped();
            else if (step == "started") rules.mainLoadChanged(web::NavigationQuestions::LoadEvent::Started);
            else {
                web::NavigationAction action;
                action.request.url = kSitePage;
                action.type = web::NavigationType::Other;
                whose += std::string(whose.empty() ? "" : " ") + name(rules.classify(action, false, false));
            }
        }
        EXPECT_EQ(whose, c.whose);
        // Nothing of ours is to start once the load has.
        rules.mainLoadChanged(web::NavigationQuestions::LoadEvent::Committed);
        EXPECT_FALSE(rules.starting());
    }
}

} // namespace
