/*
 * Turns the words of a runner command into calls on the shared health store and reports each
 * outcome as a driver result. The returned handler picks a branch by the first word and the number
 * of words, so a known word with the wrong count falls through to the usage failure at the end. It
 * keeps no state of its own between calls: what one command sets stays in the store for later
 * ones.
 */
#include "platform/healthstore/RunnerCommand.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/JsonText.h"
#include "platform/healthstore/HealthStore.h"

namespace healthstore {

const char* runnerCommandUsage() {
    return "  healthstore available yes|no, healthstore authorize grant|deny|fail, healthstore add 'JSON'|FILE,\n"
           "  healthstore list [TYPE], healthstore hold yes|no, healthstore release\n";
}

// The handler holds `out` by reference, so the stream must outlive it.
ui::ScriptRunner::Handler runnerCommand(std::ostream& out) {
    return [&out](const std::vector<std::string>& args) {
        using Result = ui::Driver::Result;
        auto& store = HealthStore::shared();
        // With no words at all this is empty, matches no branch and ends in the usage failure.
        const std::string what = args.empty() ? std::string() : args[0];
        if (what == "available" && args.size() == 2 && (args[1] == "yes" || args[1] == "no")) {
            HealthStore::setHealthDataAvailable(args[1] == "yes");
            return Result{};
        }
        if (what == "authorize" && args.size() == 2) {
            if (args[1] == "grant") store.setAuthorizationAnswer(AuthorizationAnswer::grant);
            else if (args[1] == "deny") store.setAuthorizationAnswer(AuthorizationAnswer::deny);
            else if (args[1] == "fail") store.setAuthorizationAnswer(AuthorizationAnswer::fail);
            else return Result::failure("healthstore authorize takes grant, deny or fail");
            return Result{};
        }
        if (what == "add" && args.size() == 2) {
            // A text that starts as JSON does is the sample itself; anything else names a file.
            std::string text = args[1];
            // Leading blanks are skipped before deciding: "  {...}" is taken as JSON, while a
            // blank text has no first character and is tried as a file name.
            const auto first = text.find_first_not_of(" \t\r\n");
            if (first == std::string::npos || (text[first] != '{' && text[first] != '[')) {
                auto contents = foundation::readFile(args[1]);
                if (!contents) return Result::failure("healthstore add: cannot read the file " + args[1]);
                text = *contents;
            }
            // The last argument turns parse exceptions off, so bad text comes back as a discarded
            // value to test.
            auto in = nlohmann::json::parse(text, nullptr, false);
            if (in.is_discarded()) return Result::failure("healthstore add takes a JSON sample, a list of them or a file");
            // A lone sample becomes a list of one, so the loop below serves both forms; an empty
            // list adds nothing and still succeeds.
            if (!in.is_array()) in = nlohmann::json::array({in});
            std::vector<Sample> samples;
            for (const auto& item : in) {
                std::string problem;
                auto sample = sampleFromJSON(item, &problem);
                if (!sample) return Result::failure("healthstore add: " + problem);
                samples.push_back(std::move(*sample));
            }
            store.addSamples(std::move(samples)); // all or nothing: nothing is stored before every sample reads
            return Result{};
        }
        if (what == "hold" && args.size() == 2 && (args[1] == "yes" || args[1] == "no")) {
            store.setHoldsAnswers(args[1] == "yes");
            return Result{};
        }
        if (what == "release" && args.size() == 1) {
            if (!store.releaseNextAnswer()) return Result::failure("healthstore release: no answer is held");
            return Result{};
        }
        if (what == "list" && args.size() <= 2) {
            // Stays empty without a TYPE word, which is kept apart from an unknown type: that one
            // fails rather than listing nothing.
            std::optional<SampleType> type;
            if (args.size() == 2) {
                type = typeNamed(args[1]);
                if (!type) return Result::failure("healthstore list: unknown sample type \"" + args[1] + "\"");
            }
            // As stored, as the runner prints every text.
            for (const Sample& s : store.samples(type)) out << foundation::jsonKeepingBytes(sampleToJSON(s, true)) << "\n";
            out.flush();
            return Result{};
        }
        return Result::failure(
            "healthstore takes available yes|no, authorize grant|deny|fail, add 'JSON'|FILE, list [TYPE], hold yes|no or release");
    };
}

} // namespace healthstore
