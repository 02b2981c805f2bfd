#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/Date.h"

// One article of the pregnancy content, as the service sends it. A member that is missing, null
// or of another type leaves its field empty.
struct MNCMSArticle {
    std::string uniqueID;
    std::string title;
    std::string subtitle;
    std::string section;
    std::string author;
    std::string body;
    std::string footnote;
    foundation::OptionalDate updatedDate;
    std::string largeImageURLString;
    std::string mediumImageURLString;
    std::string smallImageURLString;

    // Anything but an object gives an empty article; unknown keys are ignored.
    static MNCMSArticle initWithDictionary(const nlohmann::json& dictionary);
    // "updated_at": a time ending in "Z" is UTC; none when it does not parse.
    static foundation::OptionalDate parseUpdatedAt(const std::string& text);

    // A list reply: one article per element, from its "cms_article" object (an empty article
    // where there is none); anything but an array gives the empty list.
    static std::vector<MNCMSArticle> listFromReply(const nlohmann::json& reply);
    // A single reply: the article under "cms_article", or none.
    static std::optional<MNCMSArticle> articleFromReply(const nlohmann::json& reply);

    // Same article, same revision: the page built for it stays valid.
    bool isSameRevision(const MNCMSArticle& other) const;
};

// Fills an HTML template in one pass: each "<% name %>" with a value is replaced by it, and
// inserted text is never searched again. Other text stays as it is.
std::string FillPregnancyTemplate(const std::string& templateText, const std::map<std::string, std::string>& values);
// "<img class='photo' ... />" for an http or https address, else the empty text.
std::string PregnancyPhotoMarkup(const std::string& url);
// The pages of the three templates: plain texts escaped, the body kept as HTML.
std::string PregnancyFaqArticlePage(const std::string& templateText, const MNCMSArticle& article);
std::string PregnancyWeekArticlePage(const std::string& templateText, const MNCMSArticle& article);
std::string PregnancyDayArticlePage(const std::string& templateText, const MNCMSArticle& article);
// A template resource ("pregnancy_week_article_template" ...) as text; empty when missing.
std::string PregnancyTemplateResource(const std::string& name);
