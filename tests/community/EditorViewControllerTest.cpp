// The text editor against the maker API stand-in: which call Save makes for each item type,
// and what the screen does with the answer.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "community/MNEditorViewController.h"
#include "online/MNWebService.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "shell/views/MNLoadingView.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/UITest.h"

namespace {

using testsupport::CommunityApi;

struct EditorAnswers : MNEditorViewControllerDelegate {
    std::vector<MNEditedItem> items;
    void didFinishEditingItem(const MNEditedItem& item) override { items.push_back(item); }
};

class EditorTest : public testsupport::UITest {
protected:
    EditorTest() {
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setHost(api.baseURL());
        MNWebService::sharedService().setConfiguration(configuration);
        host = std::make_shared<ui::ViewController>();
        window = show(host);
    }
    ~EditorTest() override {
        ui::AlertBox::dismissAllForTests();
        MNWebService::sharedService().stop();
        api.server().release();
    }

    std::shared_ptr<MNEditorViewController> open(MNEditorItem item) {
        auto editor = std::make_shared<MNEditorViewController>();
        editor->setItemForEditingDict(std::move(item));
        editor->setDelegate(&answers);
        host->presentViewController(std::make_shared<ui::NavigationController>(editor), false);
        driver.settle();
        return editor;
    }

    testsupport::MakerApiStandIn api;
    std::shared_ptr<ui::ViewController> host;
    std::shared_ptr<ui::Window> window;
    EditorAnswers answers;
};

TEST_F(EditorTest, SaveSendsTheEditedPostAndCloses) {
    auto editor = open({"Old title", CommunityApi::kPostID, "post_type", CommunityApi::kGroupID});
    EXPECT_EQ(editor->editTextView()->text(), "Old title");
    EXPECT_TRUE(editor->editTextView()->isFirstResponder());
    ASSERT_TRUE(driver.type("!"));
    ASSERT_TRUE(driver.tap("Save"));
    ASSERT_TRUE(waitFor([&] { return !answers.items.empty(); }));
    driver.settle();
    const auto sent = api.community().lastRequest("api/v2/groups/3/posts/11.json");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "PUT");
    EXPECT_EQ(sent->fields.at("post[title]"), "Old title!");
    EXPECT_TRUE(std::holds_alternative<MNPost>(answers.items[0]));
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(EditorTest, UnknownTypeSendsNothingAndLeavesNoOverlay) {
    auto editor = open({"Text", "9", "foo_type", ""});
    const auto before = api.community().log().size();
    ASSERT_TRUE(driver.tap("Save"));
    settle(0.2);
    EXPECT_FALSE(editor->isSaving());
    EXPECT_EQ(api.community().log().size(), before);
    EXPECT_NE(host->presentedViewController(), nullptr);
}

} // namespace
