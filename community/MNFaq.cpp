/*
 * Reads both texts through one helper that accepts only JSON strings, so a null or a number counts
 * as absent while an empty string is kept.
 */
#include "community/MNFaq.h"

#include <nlohmann/json.hpp>

namespace {

std::optional<std::string> text(const nlohmann::json& dictionary, const char* key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

} // namespace

MNFaq MNFaq::initWithDictionary(const nlohmann::json& dictionary) {
    MNFaq faq;
    if (!dictionary.is_object()) return faq;
    faq.question = text(dictionary, "question");
    faq.answer = text(dictionary, "answer");
    return faq;
}
