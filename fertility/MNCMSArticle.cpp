/*
 * Reads articles out of the service's JSON and turns them into HTML pages. A reply goes through
 * listFromReply or articleFromReply, which both hand the "cms_article" value to
 * initWithDictionary, where each field is read by its expected type. The page functions then pass
 * the chosen fields to FillPregnancyTemplate along with a template text such as
 * PregnancyTemplateResource returns. Nothing here keeps state between calls. Escaping is done by
 * the page functions, because the filler inserts its values exactly as given.
 */
#include "fertility/MNCMSArticle.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Strings.h"
#include "views/DisplayTexts.h"

namespace {

// The type is checked before get, which throws when asked for a string from a null or a number.
std::string textMember(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// Only a numeric id is read; a missing one or one of another type gives the empty text.
std::string idText(const nlohmann::json& object) {
    auto it = object.find("id");
    if (it == object.end()) return {};
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    if (it->is_number_unsigned()) return std::to_string(it->get<unsigned long long>());
    if (it->is_number_float()) {
        // A whole number sent as a float loses its fraction, so 12.0 gives "12" just as the
        // integer 12 does, while 12.5 is written out as "12.5".
        const double v = it->get<double>();
        if (v == static_cast<double>(static_cast<long long>(v))) return std::to_string(static_cast<long long>(v));
        return it->dump();
    }
    return {};
}

bool startsWith(const std::string& text, size_t at, const std::string& prefix) {
    // compare stops at the end of the text, so a prefix longer than what is left simply does not
    // match. The position must not exceed the text's size, or compare throws.
    return text.compare(at, prefix.size(), prefix) == 0;
}

} // namespace

foundation::OptionalDate MNCMSArticle::parseUpdatedAt(const std::string& text) {
    std::string value = text;
    if (!value.empty() && value.back() == 'Z') {
        std::string out;
        for (char c : value) {
            // "2020-01-02T03:04:05Z" becomes "2020-01-02T03:04:05 GMT", the spaced form of the
            // second pattern below. Text that does not end in "Z" reaches the patterns unchanged.
            if (c == 'Z') out += " GMT";
            else out += c;
        }
        value = out;
    }
    for (const char* pattern : {"yyyy-MM-dd'T'HH:mm:sszzzz", "yyyy-MM-dd'T'HH:mm:ss zzzz", "yyyy-MM-dd'T'HH:mm:ssZZZZZ"}) {
        foundation::DateFormatter formatter(pattern);
        // The fixed locale keeps the user's language and calendar settings from changing how the
        // digits are read.
        formatter.setLocaleIdentifier("en_US_POSIX");
        formatter.setTimeZoneName("GMT");
        if (auto date = formatter.dateFromString(value)) return date;
    }
    return std::nullopt;
}

MNCMSArticle MNCMSArticle::initWithDictionary(const nlohmann::json& dictionary) {
    MNCMSArticle article;
    if (!dictionary.is_object()) return article;
    article.uniqueID = idText(dictionary);
    article.title = textMember(dictionary, "title");
    article.subtitle = textMember(dictionary, "subtitle");
    article.section = textMember(dictionary, "section");
    article.author = textMember(dictionary, "author");
    article.body = textMember(dictionary, "body");
    article.footnote = textMember(dictionary, "footnote");
    const std::string updated = textMember(dictionary, "updated_at");
    if (!updated.empty()) article.updatedDate = parseUpdatedAt(updated);
    article.largeImageURLString = textMember(dictionary, "large_url");
    article.mediumImageURLString = textMember(dictionary, "medium_url");
    article.smallImageURLString = textMember(dictionary, "small_url");
    return article;
}

std::vector<MNCMSArticle> MNCMSArticle::listFromReply(const nlohmann::json& reply) {
    std::vector<MNCMSArticle> list;
    if (!reply.is_array()) return list;
    for (const auto& element : reply) {
        if (element.is_object()) {
            auto it = element.find("cms_article");
            // Without a "cms_article" a null value is passed on, which gives an empty article, so
            // the list keeps the same positions as the reply.
            list.push_back(initWithDictionary(it == element.end() ? nlohmann::json() : *it));
        } else {
            list.push_back(MNCMSArticle{});
        }
    }
    return list;
}

std::optional<MNCMSArticle> MNCMSArticle::articleFromReply(const nlohmann::json& reply) {
    if (!reply.is_object()) return std::nullopt;
    auto it = reply.find("cms_article");
    if (it == reply.end()) return std::nullopt;
    // A "cms_article" that is present but not an object still returns an article, an empty one;
    // none means that the key was absent.
    return initWithDictionary(*it);
}

bool MNCMSArticle::isSameRevision(const MNCMSArticle& other) const {
    // Both dates must be present, so two articles without a readable "updated_at" do not count as
    // the same revision, even with equal ids.
    return uniqueID == other.uniqueID && updatedDate && other.updatedDate && *updatedDate == *other.updatedDate;
}

std::string FillPregnancyTemplate(const std::string& templateText, const std::map<std::string, std::string>& values) {
    std::string out;
    out.reserve(templateText.size());
    size_t i = 0;
    while (i < templateText.size()) {
        bool replaced = false;
        if (templateText[i] == '<') {
            for (const auto& [name, value] : values) {
                // The match is exact, with one space on each side: "<% body %>" is filled,
                // "<%body%>" is not.
                const std::string placeholder = "<% " + name + " %>";
                if (startsWith(templateText, i, placeholder)) {
                    out += value;
                    // The position moves past the placeholder in the template, not through the
                    // inserted value, which is what keeps inserted text from being searched.
                    i += placeholder.size();
                    replaced = true;
                    break;
                }
            }
        }
        // A "<" that starts no known placeholder is copied like any other character, and the scan
        // goes on one place further.
        if (!replaced) out += templateText[i++];
    }
    return out;
}

std::string PregnancyPhotoMarkup(const std::string& url) {
    // The comparison is case-sensitive, and an empty or relative address fails it too, so the page
    // gets no image tag.
    if (!startsWith(url, 0, "http://") && !startsWith(url, 0, "https://")) return {};
    return "<img class='photo' src='" + HTMLEscaped(url) + "' />";
}

std::string PregnancyFaqArticlePage(const std::string& templateText, const MNCMSArticle& article) {
    // The body's line breaks become spans here, unlike in the week and day pages, which insert the
    // body unchanged.
    return FillPregnancyTemplate(templateText,
                                 {{"body", ReplacingNewlines(article.body, "<span class='break'></span>")},
                                  {"photo", PregnancyPhotoMarkup(article.mediumImageURLString)}});
}

std::string PregnancyWeekArticlePage(const std::string& templateText, const MNCMSArticle& article) {
    return FillPregnancyTemplate(templateText, {{"title", HTMLEscaped(article.title)},
                                                {"body", article.body},
                                                {"photo", PregnancyPhotoMarkup(article.mediumImageURLString)}});
}

std::string PregnancyDayArticlePage(const std::string& templateText, const MNCMSArticle& article) {
    // Uppercasing comes before escaping; the other way round, the "&amp;" made from an ampersand
    // would turn into "&AMP;".
    return FillPregnancyTemplate(templateText, {{"section", HTMLEscaped(foundation::Uppercased(article.section))},
                                                {"title", HTMLEscaped(article.title)},
                                                {"subtitle", HTMLEscaped(article.subtitle)},
                                                {"body", article.body}});
}

std::string PregnancyTemplateResource(const std::string& name) {
    // A failed read gives the empty text, and filling an empty template gives an empty page rather
    // than an error.
    return foundation::readFile(foundation::Folders::resources() / (name + ".html")).value_or(std::string());
}
