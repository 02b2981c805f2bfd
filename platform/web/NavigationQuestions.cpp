#include "platform/web/NavigationQuestions.h"

namespace web {

void NavigationQuestions::ownLoadLetGo() {
    starting_ = true;
    ++ownQuestions_;
    ownAsked_ = false;
}

void NavigationQuestions::ownLoadDropped() {
    if (ownQuestions_ > 0) --ownQuestions_;
    if (ownQuestions_ == 0) starting_ = false;
}

void NavigationQuestions::stopped() { ownQuestions_ = 0; }

void NavigationQuestions::mainLoadChanged(LoadEvent event) {
    if (event != LoadEvent::Redirected) starting_ = false;
    // Its own question has been asked by now: those of ours not asked yet never come.
    if (ownAsked_) ownQuestions_ = 0;
    provisional_ = event == LoadEvent::Started || event == LoadEvent::Redirected;
}

NavigationQuestions::Whose NavigationQuestions::classify(NavigationAction& action, bool newWindow, bool userGesture) {
    // What the person activated: a link or form, or the page's script run by their click or
    // key (not one the page sent by itself, from its load or a timer of its own).
    const bool followed = userGesture && (action.type == NavigationType::LinkActivated ||
                                          action.type == NavigationType::FormSubmitted || action.type == NavigationType::Other);
    // The page's own are our load, its redirects, and a link or form the person followed in the
    // page itself, or its script run by their click or key there; everything else a shown page
    // starts is taken for a frame's (its script by itself, a refresh, an object or embed, a
    // frame moving itself on, a script run by a click in a frame), which delegates keep in the
    // page: no screen of its own, nothing of another site.
    if (newWindow) {
        action.newWindow = true;
        action.mainFrame = false;
        action.startedByPage = !followed;
        return Whose::NewWindow;
    }
    if (ownQuestions_ > 0) {
        --ownQuestions_;
        ownAsked_ = true;
        action.mainFrame = true;
        action.startedByPage = false;
        return Whose::Own;
    }
    if (action.redirect) {
        // Only a load under way redirects: the main frame's while it has not committed.
        action.mainFrame = starting_ || provisional_;
        action.startedByPage = !followedLoad_;
        return Whose::Redirect;
    }
    if (!followed) {
        action.mainFrame = false;
        action.startedByPage = true;
        return Whose::Page;
    }
    return Whose::Person;
}

bool NavigationQuestions::personAnswered(NavigationAction& action, const nlohmann::json& found) {
    action.mainFrame = !found.value("frame", false);
    // A frame element loading the address it was given: no one followed anything.
    action.startedByPage = found.value("held", false);
    formAnswered(action, found);
    // A script of a page with frames may have sent one of them on, whatever it is taken for.
    return action.type == NavigationType::Other && action.mainFrame && found.value("framed", false);
}

void NavigationQuestions::formAnswered(NavigationAction& action, const nlohmann::json& found) {
    action.request.formHasFiles = found.value("files", false);
    // A form that sends: its fields, for a delegate that sends it elsewhere.
    if (const auto form = found.find("form"); form != found.end() && form->is_object()) {
        action.request.headers["Content-Type"] = form->value("type", std::string("application/x-www-form-urlencoded"));
        for (const auto& field : form->value("fields", nlohmann::json::array()))
            if (field.is_array() && field.size() == 2 && field[0].is_string() && field[1].is_string())
                action.request.formFields.emplace_back(field[0].get<std::string>(), field[1].get<std::string>());
    }
}

NavigationQuestions::Outcome NavigationQuestions::answered(const NavigationAction& action, Whose whose, const Answer& answer) {
    Outcome outcome;
    if (answer.allowed) {
        if (!action.redirect && (action.mainFrame || action.startedByPage)) followedLoad_ = !action.startedByPage;
        if (action.mainFrame && !answer.inPlace && !answer.unsure) {
            starting_ = true;
            outcome.mainLoadStarts = true;
        } else if (whose != Whose::NewWindow && !action.redirect) {
            outcome.frameLoadStarts = true; // a redirect goes on with its load
        }
        return outcome;
    }
    // Our newest load refused: nothing of ours is to start. (An older page that still loads
    // goes on by itself.)
    const bool newest = whose == Whose::Own && ownQuestions_ == 0;
    if (newest) starting_ = false;
    outcome.loadEnds = action.mainFrame && !answer.othersHeld && (newest || !answer.engineLoading);
    return outcome;
}

} // namespace web
