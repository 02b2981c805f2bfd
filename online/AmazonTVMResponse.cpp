/*
 * Turns a status and body into a Response, and for a successful token reply decrypts the body,
 * picks out the four credential values and checks them before building a GetTokenResponse.
 */
#include "online/AmazonTVMResponse.h"

#include <algorithm>
#include <cctype>

#include "online/Crypto.h"
#include "online/JSONUtilities.h"

std::shared_ptr<Response> ResponseHandler::handleResponse(std::int32_t status, const std::string& body) {
    return std::make_shared<Response>(status, body);
}

std::shared_ptr<Response> GetTokenResponseHandler::handleResponse(std::int32_t status, const std::string& body) {
    // Other replies are passed on undecrypted, so the caller sees the service's own status and
    // message.
    if (status != 200) return ResponseHandler::handleResponse(status, body);
    auto failed = std::make_shared<Response>(500, std::string());
    auto text = Crypto::decrypt(body, key_);
    if (!text) return failed;
    auto accessKey = JSONUtilities::getJSONElement(*text, "accessKey");
    auto secretKey = JSONUtilities::getJSONElement(*text, "secretKey");
    auto securityToken = JSONUtilities::getJSONElement(*text, "securityToken");
    auto expirationDate = JSONUtilities::getJSONElement(*text, "expirationDate");
    for (const auto* value : {&accessKey, &secretKey, &securityToken, &expirationDate})
        if (!*value || (*value)->empty()) return failed;
    // Names in quotes make every lookup answer ":", which no expiry is; the length keeps the
    // milliseconds within 64 bits.
    const auto& digits = *expirationDate;
    // The largest 18-digit number, 999999999999999999, is below the 64-bit limit of
    // 9223372036854775807, so convertStringToDate() can parse it without overflow. A sign or a
    // decimal point is refused too.
    if (digits.size() > 18 || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return failed;
    return std::make_shared<GetTokenResponse>(*accessKey, *secretKey, *securityToken, *expirationDate);
}
