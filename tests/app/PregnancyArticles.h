/*
 * Builds articles as JSON and puts them on a local server under three paths: a single article for
 * the week, an array of two for recent days and an array of two questions. One helper makes all
 * five, so they share their shape and date and differ only in their texts and picture. The server
 * belongs to the caller and has to be filled before the runner asks it.
 */
#pragma once
// The content server's pregnancy articles and questions, as the road tests serve them.
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/LocalHttpServer.h"

namespace roadtest {

inline nlohmann::json pregnancyArticle(int id, const std::string& section, const std::string& title,
                                       const std::string& subtitle, const std::string& body,
                                       const std::string& photo = {}) {
    nlohmann::json a{{"id", id},     {"title", title}, {"subtitle", subtitle}, {"section", section},
                     {"body", body}, {"updated_at", "2024-02-28T10:00:00Z"}};
    // Without a photo the key is left out altogether, not sent as an empty address.
    if (!photo.empty()) a["medium_url"] = photo;
    // The double braces give an object with the one key "cms_article", since nlohmann reads a list
    // of pairs that begin with a string as an object.
    return {{"cms_article", a}};
}

// This week's article (with `photo` as its picture when one is given), two day articles and two
// questions.
inline void servePregnancyArticles(testsupport::LocalHttpServer& server, const std::string& photo = {}) {
    server.serve("/api/v2/pregnancy_week_article.json",
                 pregnancyArticle(7, "", "Week 7: The size of a blueberry", "",
                                  "<p>Your baby's face is taking shape this week.</p><p>Rest when you can.</p>", photo)
                     .dump());
    server.serve("/api/v2/recent_pregnancy_day_articles.json",
                 nlohmann::json::array(
                     {pregnancyArticle(51, "Day 51", "Morning sickness", "What helps", "<p>Eat small meals often.</p>"),
                      pregnancyArticle(50, "Day 50", "Tiredness", "Why you feel it", "<p>Your body is working hard.</p>")})
                     .dump());
    server.serve("/api/v2/pregnancy_faqs.json",
                 nlohmann::json::array({pregnancyArticle(1, "", "Is it safe to exercise?", "", "Mostly, yes.\nAsk your doctor first."),
                                        pregnancyArticle(2, "", "What should I eat?", "", "A balanced diet.")})
                     .dump());
}

} // namespace roadtest
