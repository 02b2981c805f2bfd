/*
 * Checks how server replies become user and companion records, and how profile changes become
 * upload fields. The reading side is lenient: a value of the wrong type leaves its field at the
 * default and doesn't fail the whole record. The writing side turns the app's own keys into the
 * server's "user[...]" names, with photos kept apart as files. No requests are sent; the
 * dictionaries are built in place.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "online/MNAccountService.h"
#include "online/MNCompanionInfo.h"
#include "online/MNUserInfo.h"
#include "tests/support/TestEnvironment.h"

namespace {
using nlohmann::json;

class UserInfoTest : public testsupport::AppTest {};

TEST_F(UserInfoTest, FieldsTakeOnlyValuesOfTheirType) {
    const auto user = MNUserInfo::initWithDictionary({{"id", 42}, {"first_name", "Ann"}, {"token", "secret"},
                                                      {"status", 200}, {"show_age", nullptr}, {"age_filter", "0,2"},
                                                      {"companion_status", 2}, {"gender", "female"},
                                                      {"remote_devices", {{"id", 1}}}, {"followers_count", 3}});
    EXPECT_EQ(user.uniqueID, "42");
    // The space that joins the names stays when only a first name is given, yet a user without
    // names gives an empty text, as checked further down.
    EXPECT_EQ(user.displayName(), "Ann ");
    // A null leaves the age shown; it takes a real 0, tested below, to hide it.
    EXPECT_TRUE(user.showAge);
    EXPECT_EQ(user.ageFilter, (std::vector<std::string>{"0", "2"}));
    EXPECT_EQ(user.companionStatus, 2u);
    EXPECT_EQ(user.gender, 0);                         // a text where a number is due
    EXPECT_EQ(user.remoteDevices, json::array());      // an object where a list is due
    EXPECT_EQ(user.followersCount, 3);
    // An id may come as a number or as digits in a text, and is kept as text either way; "x1" is
    // refused whole.
    EXPECT_EQ(MNUserInfo::initWithDictionary({{"id", "17"}}).uniqueID, "17");
    EXPECT_EQ(MNUserInfo::initWithDictionary({{"id", "x1"}}).uniqueID, "");
    EXPECT_FALSE(MNUserInfo::initWithDictionary({{"show_age", 0}}).showAge);
    // An empty text means no filter at all, not a list holding one empty entry.
    EXPECT_FALSE(MNUserInfo::initWithDictionary({{"age_filter", ""}}).ageFilter);
    EXPECT_EQ(MNUserInfo::initWithDictionary(json::array()).uniqueID, "");
    EXPECT_EQ(MNUserInfo().displayName(), "");
    // With no name to show, the companion's display name falls back to the email address.
    EXPECT_EQ(MNUserInfo::initWithDictionary({{"email", "a@b.c"}}).companionDisplayName(), "a@b.c");
}

TEST_F(UserInfoTest, BirthDateIsEightDigitsOfARealDay) {
    const auto user = MNUserInfo::initWithDictionary({{"birth_date", 19850317}});
    EXPECT_EQ(user.birthDate, testsupport::LocalDate(1985, 3, 17));
    EXPECT_EQ(MNUserInfo::initWithDictionary({{"birth_date", "19850317"}}).birthDate, testsupport::LocalDate(1985, 3, 17));
    // Among these, 1985317 has seven digits, 198503170 has nine, and 19850230 has eight but names
    // 30 February.
    for (const json& value : {json(0), json(5), json(1985317), json(19850230), json("abc"), json(-19850317),
                              json(198503170), json(json::object())})
        EXPECT_FALSE(MNUserInfo::initWithDictionary({{"birth_date", value}}).birthDate) << value;
}

TEST_F(UserInfoTest, RemoteDeviceLookupMatchesSystemApplicationAndToken) {
    auto user = MNUserInfo::initWithDictionary({{"remote_devices", {
        {{"remote_device", {{"id", 1}, {"token", "aa"}, {"operating_system", "android"}, {"app_id", "app"}}}},
        {{"remote_device", {{"id", 2}, {"token", "aa"}, {"operating_system", "ios"}, {"app_id", "other"}}}},
        "junk",
        {{"remote_device", {{"id", 3}, {"token", "aa"}, {"operating_system", "ios"}, {"app_id", "app"}}}}}}});
    // The first entry fails on the system, the second on the application, and the text "junk" is
    // skipped, which leaves the device with id 3.
    EXPECT_EQ(user.remoteDeviceIDWithToken("aa", "app"), "3");
    EXPECT_EQ(user.remoteDeviceIDWithToken("bb", "app"), std::nullopt);
}

TEST_F(UserInfoTest, ProfileFieldsInTheirOrder) {
    const auto only = MNAccountService::_postParametersForUserInfo({{"photoData", json::binary({0xff, 0xd8})}});
    // With only a photo the parameters are absent, not empty, and with only fields the files are
    // absent in the same way.
    EXPECT_FALSE(only.parameters);
    ASSERT_TRUE(only.files);
    ASSERT_EQ(only.files->size(), 1u);
    EXPECT_EQ(only.files->at(0).key, "user[photo]");
    EXPECT_EQ(only.files->at(0).fileName, "photo.jpg");
    EXPECT_EQ(only.files->at(0).contentType, "image/jpg");
    EXPECT_EQ(only.files->at(0).data, std::string("\xff\xd8"));

    const auto fields = MNAccountService::_postParametersForUserInfo(
        {{"sharedDataTypes", "periods"}, {"autoConfirm", false}, {"firstName", "Ann"}, {"blog", "b"}, {"unknown", 1}});
    EXPECT_FALSE(fields.files);
    ASSERT_TRUE(fields.parameters);
    // The order is the service's own: the first name comes first though it was given third, and
    // the key "unknown" is dropped. MNParameters keeps order, so a changed order fails the
    // comparison.
    EXPECT_EQ(*fields.parameters, (MNParameters{{"user[first_name]", "Ann"}, {"user[blog_url]", "b"},
                                                {"user[auto_confirm]", "1"}, {"user[shared_data_types]", "periods"}}));
}

TEST_F(UserInfoTest, CompanionInfoFromTheLogInReply) {
    const auto info = MNCompanionInfo::initWithDictionary(
        {{"email", "bo@example.com"}, {"companion_name", nullptr}, {"status", 2}, {"shared_data_types", "a,b"}, {"x", 1}});
    EXPECT_EQ(info.email, "bo@example.com");
    EXPECT_EQ(info.name, "");
    EXPECT_EQ(info.status, 2);
    EXPECT_EQ(info.sharedDataTypes, (std::vector<std::string>{"a", "b"}));
}

} // namespace
