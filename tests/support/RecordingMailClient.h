#pragma once
// The desktop's mail program as tests steer it: it takes messages or not, and keeps what it was
// given. Installed for a scope, as the desktop window installs its own.

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/mail/MailClient.h"

namespace testsupport {

class RecordingMailClient : public mail::MailClient {
public:
    bool takes = true;
    // The answer waits until answer() is called, as a mail program takes its time.
    bool holds = false;
    std::vector<std::pair<mail::Message, std::filesystem::path>> handed;
    std::vector<std::filesystem::path> shown;

    void handOver(const mail::Message& message, const std::filesystem::path& folder, std::function<void(bool)> done) override {
        handed.emplace_back(message, folder);
        if (holds) held_ = std::move(done);
        else foundation::dispatchMain([done = std::move(done), taken = takes] { done(taken); });
    }
    // Gives the held answer; false when none waits.
    bool answer(bool taken) {
        if (!held_) return false;
        std::exchange(held_, nullptr)(taken);
        return true;
    }
    void showFolder(const std::filesystem::path& folder) override { shown.push_back(folder); }

private:
    std::function<void(bool)> held_;
public:

    // The client of the host until the scope ends.
    class Installed {
    public:
        Installed() : client(std::make_shared<RecordingMailClient>()) { mail::MailClient::setCurrent(client); }
        ~Installed() { mail::MailClient::setCurrent(nullptr); }
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;
        RecordingMailClient* operator->() const { return client.get(); }
        std::shared_ptr<RecordingMailClient> client;
    };
};

} // namespace testsupport
