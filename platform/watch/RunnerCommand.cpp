/*
 * Turns the words of a script's watch command into calls on the default session, playing the watch
 * against the phone's delegate. Each branch checks its exact argument count, so an extra word
 * falls through to the usage failure at the end.
 */
#include "platform/watch/RunnerCommand.h"

#include "platform/foundation/JsonText.h"
#include "platform/watch/Session.h"

namespace watch {

const char* runnerCommandUsage() {
    return "  watch pair, watch unpair, watch reachable yes|no, watch send 'JSON', watch context\n";
}

ui::ScriptRunner::Handler runnerCommand(std::ostream& out) {
    // The handler keeps a reference to `out`, so the stream must outlive it.
    return [&out](const std::vector<std::string>& args) {
        using Result = ui::Driver::Result;
        auto& session = Session::defaultSession();
        const std::string what = args.empty() ? std::string() : args[0];
        if ((what == "pair" || what == "unpair" || what == "context") && args.size() == 1) {
            if (what == "pair") session.pair();
            else if (what == "unpair") session.unpair();
            else {
                auto context = session.applicationContext();
                out << (context.is_null() ? std::string("no application context") : foundation::jsonKeepingBytes(context)) << "\n";
                out.flush();
            }
            // Waiting here lets the script's next command find the delegate already told.
            session.waitForDelegateIdle();
            return Result{};
        }
        if (what == "reachable" && args.size() == 2 && (args[1] == "yes" || args[1] == "no")) {
            // setReachable would quietly turn this yes into no; failing first makes the script
            // notice.
            if (args[1] == "yes" && !(session.isPaired() && session.isWatchAppInstalled()))
                return Result::failure("no watch is paired (watch pair)");
            session.setReachable(args[1] == "yes");
            session.waitForDelegateIdle();
            return Result{};
        }
        if (what == "send" && args.size() == 2) {
            // With exceptions off, bad JSON comes back as a discarded value, which the next check
            // refuses.
            auto message = nlohmann::json::parse(args[1], nullptr, false);
            if (message.is_discarded() || !message.is_object() || !isPropertyList(message))
                return Result::failure("watch send takes a JSON object of texts, numbers, booleans, lists and objects");
            if (!session.isPaired() || !session.isWatchAppInstalled())
                return Result::failure("no watch is paired (watch pair)");
            // A session that is not activated, a dropped reply block and a timeout all print "no
            // reply".
            auto reply = session.deliverMessage(message);
            out << (reply ? foundation::jsonKeepingBytes(*reply) : std::string("no reply")) << "\n";
            out.flush();
            return Result{};
        }
        return Result::failure("watch takes pair, unpair, reachable yes|no, send 'JSON' or context");
    };
}

} // namespace watch
