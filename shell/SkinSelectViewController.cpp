/*
 * Lists the skins in a table and, on a tap, stores the choice and plays a timed preview over the
 * list. The tap blocks touches, grows the picture out of the tapped row and starts a timer; the
 * timer or the close button then leads to startClosingPreview, which shrinks the picture back and
 * restores touches. The skin stored when the view loaded is kept in oldSkin_ and serves as the
 * baseline for deciding whether the skin has changed. Delayed steps hold a weak reference and
 * check it, because the controller may be gone when they run. On leaving, the bar's tint is read
 * back and passed to MNSkin.
 */
#include "shell/SkinSelectViewController.h"

#include <glib.h>

#include <algorithm>

#include "model/SettingKeys.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "views/Skin.h"

using foundation::Localized;

namespace {

// Equal whatever the letter case, for any script.
bool equalIgnoringCase(const std::string& a, const std::string& b) {
    // Case folding needs valid UTF-8, so if either string is malformed the two are compared byte
    // for byte instead.
    if (!g_utf8_validate(a.data(), static_cast<gssize>(a.size()), nullptr) ||
        !g_utf8_validate(b.data(), static_cast<gssize>(b.size()), nullptr))
        return a == b;
    // Folding returns new buffers that must be released with g_free. They are copied into
    // std::string so that the text is compared and not the pointers; "Straße" and "STRASSE" both
    // fold to "strasse" and count as equal.
    gchar* fa = g_utf8_casefold(a.data(), static_cast<gssize>(a.size()));
    gchar* fb = g_utf8_casefold(b.data(), static_cast<gssize>(b.size()));
    bool equal = fa && fb && std::string(fa) == std::string(fb);
    g_free(fa);
    g_free(fb);
    return equal;
}

// A round dark close button face with a white cross.
ui::ImageRef closeButtonFace() {
    return ui::Image::draw({30, 30}, ui::Screen::scale(), [](ui::DrawingContext& ctx) {
        ctx.setFillColor(ui::Color::white(0.15, 0.85));
        ctx.fillEllipse({1, 1, 28, 28});
        ctx.setStrokeColor(ui::Color::whiteColor());
        ctx.setLineWidth(2);
        // A stroke is centred on its path, so this 2-point line covers 1 to 29 and ends flush with
        // the filled disc.
        ctx.strokeEllipse({2, 2, 26, 26});
        ctx.setLineCap(gfx::LineCap::Round);
        ctx.strokeLine({10, 10}, {20, 20});
        ctx.strokeLine({20, 10}, {10, 20});
    });
}

} // namespace

SkinSelectViewController::SkinSelectViewController() = default;

float SkinSelectViewController::topOffset() { return static_cast<float>(topLayoutGuideLength()); }

void SkinSelectViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::applicationFrame());
    root->setBackgroundColor(ui::Color::whiteColor());
    tableView_ = std::make_shared<ui::TableView>(root->bounds(), ui::TableViewStyle::Plain);
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    tableView_->setRowHeight(50);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    root->addSubview(tableView_);

    // The preview and the close button are built here but stay out of the view tree until a row is
    // tapped. Their small starting frames are replaced before they show.
    skinPreview_ = std::make_shared<ui::ImageView>(ui::Rect{20, 0, 10, 10});
    skinPreview_->setContentMode(ui::ContentMode::ScaleToFill);
    skinPreview_->setClipsToBounds(true);
    skinPreview_->setBorderColor(ui::Color::white(0, 0.25));
    skinPreview_->setBorderWidth(1);

    xButton_ = ui::Button::make(ui::ButtonType::Custom, {0, 0, 30, 30});
    xButton_->setImage(closeButtonFace());
    xButton_->setAccessibilityLabel("Close Preview");
    xButton_->addTarget(this, &SkinSelectViewController::closePreview, ui::ControlEvent::TouchUpInside);
    setView(root);
}

void SkinSelectViewController::viewDidLoad() {
    // Read once per view load and not updated by taps, so later choices are compared with the skin
    // in use when the screen opened.
    oldSkin_ = foundation::UserDefaults::standard().stringForKey(Skin_type_key);
    setTitle(Localized("Select Skin"));
    // The table's frame already starts below the bars, see viewWillLayoutSubviews; an automatic
    // inset would add the same space twice.
    tableView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView_->setAlwaysBounceVertical(true);
}

void SkinSelectViewController::viewWillAppear(bool) { reloadSkins(); }

void SkinSelectViewController::viewWillLayoutSubviews() {
    // The list starts below the bars; the preview is placed from the same top offset.
    ui::Rect b = view()->bounds();
    double top = topOffset();
    tableView_->setFrame({0, top, b.width, b.height - top});
}

void SkinSelectViewController::reloadSkins() {
    skins_ = MNSkin::listedNames();
    // Counted before the original skin is taken out, so it includes that skin. With {A, original,
    // B} the count is 3; after the erase two names remain, and inserting at index 2 puts the
    // original at the end.
    docCounter_ = static_cast<long>(skins_.size());
    // The original skin always comes last.
    auto original = std::find(skins_.begin(), skins_.end(), MNSkin::kOriginalSkinName);
    if (original != skins_.end()) {
        skins_.erase(original);
        skins_.insert(skins_.begin() + (docCounter_ - 1), MNSkin::kOriginalSkinName);
    }
    // Has to follow the reordering, since the index refers to final row positions. When the name
    // is not listed the index is -1, which matches no row, so no checkmark shows.
    auto current = std::find(skins_.begin(), skins_.end(), oldSkin_);
    selectedIndex_ = current == skins_.end() ? -1 : static_cast<long>(current - skins_.begin());
    tableView_->reloadData();
}

int SkinSelectViewController::numberOfRows(ui::TableView&, int) { return static_cast<int>(skins_.size()); }

std::optional<std::string> SkinSelectViewController::titleForHeader(ui::TableView&, int) {
    return Localized("Choose a skin");
}

std::shared_ptr<ui::TableViewCell> SkinSelectViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("SkinCell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "SkinCell");
    const std::string& name = skins_.at(static_cast<size_t>(ip.row));
    ui::ImageRef icon;
    // The folder check comes first because the path is dereferenced. Without a folder the icon
    // stays empty and is still assigned below, which clears the picture a reused cell had from
    // another skin.
    if (MNSkin::folderExists(name))
        icon = ui::Image::fromFile(*MNSkin::folderPath(name) + "/" + name + " icon" + MNSkin::hiResSuffix() + ".png");
    cell->imageView()->setImage(icon);
    // Only the label is translated; the raw name remains the key for the files and the stored
    // setting.
    cell->textLabel()->setText(Localized(name));
    cell->setAccessoryType(ip.row == selectedIndex_ ? ui::TableViewCellAccessory::Checkmark
                                                    : ui::TableViewCellAccessory::None);
    return cell;
}

void SkinSelectViewController::setControlsEnabled(bool enabled) {
    tableView_->setUserInteractionEnabled(enabled);
    if (auto* nav = navigationController()) nav->navigationBar().setUserInteractionEnabled(enabled);
}

// Runs the whole choice: blocks touches, starts the timer, loads the picture and bar colour,
// stores the setting, then animates. The setting is written straight away, so closing the preview
// early does not undo the choice.
void SkinSelectViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.row < 0 || static_cast<size_t>(ip.row) >= skins_.size()) return;
    const std::string name = skins_[static_cast<size_t>(ip.row)];

    tableView_->setUserInteractionEnabled(false);
    ui::Weak<SkinSelectViewController> weak(this);
    // One shot after 4 s. The timer is kept in a member so that closePreview can cancel it when
    // the user closes the preview first.
    skinPreviewTimer_ = foundation::RunLoop::main().scheduleTimer(kPreviewDuration, false, [weak](foundation::Timer&) {
        if (auto* self = weak.get()) self->displayPreview();
    });
    if (auto* nav = navigationController()) nav->navigationBar().setUserInteractionEnabled(false);

    // Gray remains when the skin has no folder or no bar colour of its own.
    ui::Color barColor = ui::Color::gray();
    ui::ImageRef preview;
    if (MNSkin::folderExists(name)) {
        if (auto color = MNSkin::settingsColor(name, topnavbarcolors_key)) barColor = *color;
        preview = ui::Image::fromFile(*MNSkin::folderPath(name) + "/" + name + ".png");
    }
    skinPreview_->setImage(preview);
    skinPreview_->setBackgroundColor(preview ? ui::Color::clear() : ui::Color::lightGray());
    if (auto* nav = navigationController()) nav->navigationBar().setBarTintColor(barColor);

    auto& defaults = foundation::UserDefaults::standard();
    // Compared with the skin from when the screen opened, not with the last tap. If that was A,
    // tapping B sets the change flag, and tapping A again clears it and writes the old name back
    // in its original spelling.
    if (!equalIgnoringCase(name, oldSkin_)) {
        defaults.setString(Skin_type_key, name);
        defaults.setBool(didSkinChangeKey, true);
    } else {
        defaults.setString(Skin_type_key, oldSkin_);
        defaults.setBool(didSkinChangeKey, false);
    }

    // Set before the reload, because cellForRow reads it to place the checkmark.
    selectedIndex_ = ip.row;
    table.reloadData();

    // Takes the scroll offset out of the row's content position: a row at 228 in a list scrolled
    // by 100 gives 228 - 100 + 5 = 133. The value is kept so that closing shrinks the picture to
    // the place it grew from.
    selectedSkinRowY_ = static_cast<float>(table.rectForRow(ip).y - table.contentOffset().y + 5);
    skinPreview_->setFrame({20, static_cast<double>(selectedSkinRowY_), 10, 10});
    view()->addSubview(skinPreview_);
    ui::Animation::begin("appear");
    skinPreview_->setFrame(previewFrame());
    ui::Animation::commit();

    // The button waits for the 0.3 s step because it is placed from the preview's frame.
    foundation::dispatchAfter(kStepDelay, [weak] {
        if (auto* self = weak.get()) self->animateXButton();
    });
    table.deselectRow(ip, false);
}

ui::Rect SkinSelectViewController::previewFrame() {
    // Below the list's header, which stays readable, with room above for the close button's
    // upper half (and over the first row's text whole); smaller where the screen is too short
    // for the whole picture.
    const ui::Rect header = tableView_->rectForHeader(0);
    // Converts the header's lower edge from content coordinates to those of the view.
    const double headerBottom = tableView_->frame().y + header.maxY() - tableView_->contentOffset().y;
    // Takes the lower of two limits. With a top offset of 64 and the header ending at 92, they are
    // 84 and 92 + 15 = 107, so the picture starts at 107.
    const double top = std::max(static_cast<double>(topOffset()) + 20, headerBottom + xButton_->frame().height / 2);
    const double room = view()->bounds().height - top - 10;
    // With top at 107, a view 667 high leaves 550 and the scale is capped at 1; one 480 high
    // leaves 363, giving about 0.93 and a width near 242. The scale stops at 0.5, or 130 by 195,
    // even if the room is smaller.
    const double scale = std::clamp(room / kPreviewHeight, 0.5, 1.0);
    const double width = kPreviewWidth * scale;
    return {(ApplicationFrameSize().width - width) / 2, top, width, kPreviewHeight * scale};
}

void SkinSelectViewController::animateXButton() {
    // Centred on the preview's upper left corner.
    ui::Rect f = xButton_->frame();
    // Half the button's size is subtracted on both axes: a preview at (30, 107) puts the 30-point
    // button at (15, 92).
    xButton_->setFrame({skinPreview_->frame().x - f.width / 2, skinPreview_->frame().y - f.height / 2, f.width, f.height});
    // Made transparent before it joins the view, so the fade starts from nothing.
    xButton_->setAlpha(0);
    xButton_->setEnabled(true);
    xButton_->setUserInteractionEnabled(true);
    view()->addSubview(xButton_);
    ui::Animation::begin("alpha");
    xButton_->setAlpha(1);
    ui::Animation::commit();
}

// The timer has already fired here, so it is just dropped; closePreview must also invalidate it,
// or it would start a second closing later.
void SkinSelectViewController::displayPreview() {
    skinPreviewTimer_.reset();
    startClosingPreview();
}

void SkinSelectViewController::closePreview() {
    if (skinPreviewTimer_) skinPreviewTimer_->invalidate();
    skinPreviewTimer_.reset();
    startClosingPreview();
}

void SkinSelectViewController::startClosingPreview() {
    ui::Weak<SkinSelectViewController> weak(this);
    ui::Animation::begin("alpha");
    xButton_->setAlpha(0);
    ui::Animation::commit();
    // Removal waits for the step delay; taking the button out at once would cut off its fade. The
    // picture below is handled the same way.
    foundation::dispatchAfter(kStepDelay, [weak] {
        if (auto* self = weak.get()) self->xButton_->removeFromSuperview();
    });

    ui::Animation::begin("appear");
    skinPreview_->setFrame({20, static_cast<double>(selectedSkinRowY_), 10, 10});
    ui::Animation::commit();
    foundation::dispatchAfter(kStepDelay, [weak] {
        if (auto* self = weak.get()) self->skinPreview_->removeFromSuperview();
    });

    // Touches stay blocked while the picture shrinks, so a new tap on the list cannot start a
    // preview in the middle of closing.
    foundation::dispatchAfter(kStepDelay, [weak] {
        if (auto* self = weak.get()) self->enableControlsAfterAnimation();
    });
}

void SkinSelectViewController::enableControlsAfterAnimation() { setControlsEnabled(true); }

// Prefers the tint on the bar itself, which the last tap may have set, then the appearance
// default. With neither, MNSkin's current colour is left alone, but the skin is still applied to
// the proxies.
void SkinSelectViewController::viewWillDisappear(bool) {
    std::optional<ui::Color> color;
    if (auto* nav = navigationController()) color = nav->navigationBar().barTintColor();
    if (!color) color = ui::Appearance::navigationBar().barTintColor;
    if (color) MNSkin::setCurrentNavBarColor(*color);
    MNSkin::applySkinToAppearanceProxies();
}
