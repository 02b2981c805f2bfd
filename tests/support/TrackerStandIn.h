#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/LocalHttpServer.h"

namespace testsupport {

// A loopback stand-in of the fitness tracker's web API and of its authorisation server, over
// seeded data. Reads need a bearer token it issued and that has not expired (else 401); the two
// lists come in pages with an absolute "next" on this server. The authorisation page approves
// or denies as steered and redirects with a code; the token endpoint serves the
// authorization-code and refresh-token grants to the client it knows.
class TrackerStandIn {
public:
    enum class Fault {
        None,
        Expired,     // 401, an expired token
        TooMany,     // 429 with Retry-After
        Http500,
        NotJSON,     // 200, an HTML page
        CutShort,    // 200, the body announced in full and cut off halfway
        WrongShape,  // 200, the kind's member is an object instead of an array
        ForeignNext, // 200, the page as usual but "next" names another port of this machine
    };
    // The read paths, as the application asks for them.
    static constexpr const char* ActivitiesPath = "/1/user/-/activities/list.json";
    static constexpr const char* SleepPath = "/1.2/user/-/sleep/list.json";
    static constexpr const char* CaloriesPath = "/1/user/-/foods/log/caloriesIn/date/";
    static constexpr const char* StepsPath = "/1/user/-/activities/steps/date/";
    static constexpr const char* DistancePath = "/1/user/-/activities/distance/date/";
    static constexpr const char* ClientID = "23MNLA";
    static constexpr const char* ClientSecret = "stand-in-client-secret";

    struct Tokens {
        std::string accessToken, refreshToken, userID;
    };

    TrackerStandIn();
    TrackerStandIn(const TrackerStandIn&) = delete;
    TrackerStandIn& operator=(const TrackerStandIn&) = delete;

    // "http://127.0.0.1:<port>" without the closing "/": the API base address.
    std::string baseURL() const;
    LocalHttpServer& server() { return server_; }

    // ---- Seeded data of the one tracker user ----
    // An activity {"logId", "activityTypeId", "activityName", "calories", "duration",
    // "startTime"} or a sleep log {"logId", "dateOfSleep", "startTime", "endTime",
    // "minutesAsleep"}, kept in start order; one with a known log id replaces it.
    void addActivity(nlohmann::json activity);
    void addSleep(nlohmann::json sleep);
    // Daily values by "yyyy-mm-dd"; days without one read 0.
    void setCalories(const std::string& day, double value);
    void setSteps(const std::string& day, std::int64_t value);
    void setDistance(const std::string& day, double kilometres);
    std::string userID() const { return "7QX9R2"; }

    // ---- Faults, by read path; `onlyAtOffset` limits a list fault to the page at that offset ----
    void setFault(const std::string& path, Fault fault, int onlyAtOffset = -1);
    // The number of reads of that path answered with data (not refused, not faulted).
    std::size_t servedCount(const std::string& path) const;

    // ---- Tokens ----
    // Issues a token pair directly (the stand-ins' own link, seeded).
    Tokens issueTokens();
    // Every access token issued so far stops being accepted (401, as an expired one).
    void expireAccessTokens();
    bool isAcceptedToken(const std::string& token) const;
    // The authorisation page approves (default) or denies.
    void setApproves(bool approves);
    // The address of the authorisation page for a client's redirect address and state.
    std::string authorizationPage(const std::string& redirectURI, const std::string& state,
                                  const std::string& scope) const;
    // The token endpoint's work, for a form body: the reply's JSON and HTTP status.
    std::pair<int, nlohmann::json> tokenGrant(const std::map<std::string, std::string>& form,
                                              const std::string& basicAuthorization);

private:
    using Request = LocalHttpServer::Request;
    using Reply = LocalHttpServer::Reply;
    Reply list(const Request& request, const char* path, const char* key, const std::vector<nlohmann::json>& items,
               const char* dateMember);
    Reply series(const Request& request, const char* path, const char* key, const std::map<std::string, std::string>& values);
    std::optional<Reply> refusal(const Request& request, const std::string& path, int offset);

    mutable std::mutex mutex_;
    std::vector<nlohmann::json> activities_, sleeps_;
    std::map<std::string, std::string> calories_, steps_, distance_;
    struct FaultEntry {
        Fault fault;
        int offset;
    };
    std::map<std::string, FaultEntry> faults_;
    std::map<std::string, std::size_t> served_;
    std::set<std::string> accessTokens_, expiredTokens_, refreshTokens_;
    std::map<std::string, std::string> codes_; // code -> redirect address
    std::int64_t nextToken_ = 1;
    bool approves_ = true;
    LocalHttpServer server_;
    // Where a "next" of another port points.
    LocalHttpServer foreign_;
};

} // namespace testsupport
