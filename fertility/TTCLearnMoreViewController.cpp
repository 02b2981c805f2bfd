/*
 * Builds a scrolling page from a property list by stacking each item's title, description and
 * image downwards, with a video player after the first item. loadView creates the views, so the
 * player exists by the time viewDidLoad asks the service for the video's address. The answer is
 * then handed to that player. Leaving the navigation stack stops the player and gives up the
 * request.
 */
#include "fertility/TTCLearnMoreViewController.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include <plist/plist.h>

#include "fertility/MNTtcService.h"
#include "model/UIFunctions.h"
#include "online/MNNetworkFailureAlert.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"

using foundation::Localized;

namespace {

// The node still belongs to the dictionary and is not freed here. The text from
// plist_get_string_val is an allocated copy, so it is copied into a string and released.
std::string stringMember(plist_t dict, const char* name) {
    plist_t node = plist_dict_get_item(dict, name);
    if (!node || plist_get_node_type(node) != PLIST_STRING) return {};
    char* raw = nullptr;
    plist_get_string_val(node, &raw);
    std::string text = raw ? raw : "";
    std::free(raw);
    return text;
}

// Titles show in capitals; letters outside ASCII stay as they are.
std::string upperCased(std::string text) {
    // The character is taken as unsigned because toupper is undefined for negative values, which
    // bytes of UTF-8 text can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

std::vector<TTCLearnMoreItem> TTCLearnMoreViewController::loadItems(const std::filesystem::path& file) {
    std::vector<TTCLearnMoreItem> items;
    auto text = foundation::readFile(file);
    if (!text || text->empty()) return items;
    // Stays null when the data cannot be parsed, and that is what the check after the call relies
    // on.
    plist_t root = nullptr;
    plist_from_memory(text->data(), static_cast<uint32_t>(text->size()), &root);
    if (!root) return items;
    if (plist_get_node_type(root) == PLIST_ARRAY) {
        const uint32_t count = plist_array_get_size(root);
        for (uint32_t i = 0; i < count; ++i) {
            plist_t dict = plist_array_get_item(root, i);
            if (!dict || plist_get_node_type(dict) != PLIST_DICT) continue;
            // The values follow the member order of TTCLearnMoreItem. They are copies, so the
            // items outlive the tree freed below.
            items.push_back({stringMember(dict, "title"), stringMember(dict, "description"), stringMember(dict, "image")});
        }
    }
    // Frees the child nodes along with the root, so no node may be used after this.
    plist_free(root);
    return items;
}

TTCLearnMoreViewController::TTCLearnMoreViewController()
    : resourceFile_(foundation::Folders::resources() / ResourceName) {}

void TTCLearnMoreViewController::loadView() {
    const ui::Size frame = ApplicationFrameSize();
    const double W = frame.width;
    auto scroll = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, W, frame.height});
    scroll->setBackgroundColor(ui::Color::whiteColor());
    scroll->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    scroll->setAlwaysBounceVertical(true);

    // The top of the next view. Each block moves it down by its own height and gap, and its last
    // value becomes the content height.
    double y = 15;
    bool first = true;
    for (const auto& item : loadItems(resourceFile_)) {
        if (!item.title.empty()) {
            const std::string title = upperCased(Localized(item.title));
            const ui::Font font = ui::Font::boldSystemFont(17);
            auto label = std::make_shared<ui::Label>();
            label->setBackgroundColor(ui::Color::clear());
            label->setTextColor(ui::Color::black());
            label->setTextAlignment(ui::TextAlignment::Left);
            label->setFont(font);
            label->setNumberOfLines(10);
            label->setText(title);
            // Measured with the label's own font, line limit and width; if one of them changes
            // here or on the label alone, the text no longer fits its frame. The width leaves 15
            // on each side.
            const double h = TextSizeForLabel(title, font, 10, W - 30).height;
            label->setFrame({15, y, W - 30, h});
            scroll->addSubview(label);
            y += h;
        }
        if (!item.description.empty()) {
            const std::string description = Localized(item.description);
            const ui::Font font = ui::Font::systemFont(17);
            auto label = std::make_shared<ui::Label>();
            label->setBackgroundColor(ui::Color::clear());
            label->setTextColor(ui::Color::black());
            label->setTextAlignment(ui::TextAlignment::Left);
            label->setFont(font);
            label->setNumberOfLines(1000);
            label->setText(description);
            // Follows the same rule as the title, with a limit of 1000 lines.
            const double h = TextSizeForLabel(description, font, 1000, W - 30).height;
            label->setFrame({15, y, W - 30, h});
            scroll->addSubview(label);
            y += h;
        }
        auto image = item.image.empty() ? nullptr : ui::Image::named(item.image);
        // The width test guards the division below. A name that finds no image is treated like an
        // empty one and adds only the gap of 25.
        if (image && image->size().width > 0) {
            const double w = W * 0.7;
            // Keeps the image's proportions. On a page 320 wide, a 400 by 300 image becomes 224 by
            // 168 with its left edge at 48, and y grows by 15 + 168 + 25 = 208.
            const double h = w * image->size().height / image->size().width;
            auto view = std::make_shared<ui::ImageView>(image);
            view->setFrame({(W - w) / 2, y + 15, w, h});
            scroll->addSubview(view);
            y = y + 15 + h + 25;
        } else {
            y += 25;
        }
        // Depends on the item's position and not on its content, so the player also follows a
        // first item with no texts or image.
        if (first) {
            first = false;
            const double v = std::round(W * 0.66);
            // At a width of 320, v is 211 and h is 365, so the next item starts 390 lower.
            const double h = std::round(v * 1.73);
            aboutTTCVideoPlayer_ = std::make_shared<ui::MoviePlayer>();
            // Preparing the video once its address arrives must not start playback by itself.
            aboutTTCVideoPlayer_->setShouldAutoplay(false);
            aboutTTCVideoPlayer_->view()->setFrame({(W - v) / 2, y, v, h});
            scroll->addSubview(aboutTTCVideoPlayer_->view());
            y += h + 25;
        }
    }
    scroll->setContentSize({W, y});
    setView(scroll);
}

void TTCLearnMoreViewController::viewDidLoad() {
    setTitle(Localized("Learn More"));
    fetchAboutVideoURL();
}

void TTCLearnMoreViewController::fetchAboutVideoURL() {
    // The request can outlast the screen, so the callbacks must not hold a plain pointer to it.
    ui::Weak<TTCLearnMoreViewController> weak(this);
    setFetchTask(MNTtcService::sharedService().getAboutVideoURLOnCompletion(
        [weak](const std::optional<std::string>& url) {
            auto self = weak.get();
            // Without an item the page has no player: the address has nowhere to go.
            if (!self || !self->aboutTTCVideoPlayer_ || !url) return;
            // The address has to be set before preparing, since it is what the player prepares.
            self->aboutTTCVideoPlayer_->setContentURL(*url);
            self->aboutTTCVideoPlayer_->prepareToPlay();
        },
        [weak](const foundation::Error&) {
            if (weak) ShowNetworkFailureAlert();
        }));
}

void TTCLearnMoreViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    auto nav = navigationController();
    const bool inStack =
        nav && std::any_of(nav->viewControllers().begin(), nav->viewControllers().end(),
                           [this](const std::shared_ptr<ui::ViewController>& c) { return c.get() == this; });
    // Still in the stack means the page is only covered, so the video and the request are left as
    // they are.
    if (inStack) return;
    if (aboutTTCVideoPlayer_) aboutTTCVideoPlayer_->stop();
    setFetchTask(nullptr);
}
