/*
 * Implements a table row that builds its own labels, picture, accessory and buttons, then
 * positions them by hand in layoutSubviews instead of relying on any automatic layout. Setters
 * swap subviews or store state and mark the cell for layout or redraw; draw paints the selection
 * fill and the separators. The cell decides nothing about selection or deletion: touches and
 * button taps are forwarded to the table, using the table pointer and index path that attach
 * stored. Until attach has run, those actions do nothing.
 */
#include "platform/ui/TableViewCell.h"

#include <cmath>

#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"

namespace ui {
namespace {

// The built-in accessories drawn at the right of a cell.
class AccessoryGlyph : public View {
public:
    // Takes no touches itself. The fixed widths matter elsewhere: accessoryWidth reserves 33 for
    // the 8-wide arrow and 39 for the 14-wide checkmark, which is the glyph plus a 15 right margin
    // and a 10 gap to the content.
    explicit AccessoryGlyph(TableViewCellAccessory kind) : kind_(kind) {
        setUserInteractionEnabled(false);
        setFrame(kind == TableViewCellAccessory::Checkmark ? Rect{0, 0, 14, 11} : Rect{0, 0, 8, 13});
    }
    // End points sit at least 1 inside the bounds because the line is 2 wide with round caps, so
    // half of it spills past each point. In the 8 by 13 arrow the stroke runs (1.5, 1.5), (6.5,
    // 6.5), (1.5, 11.5).
    void draw(DrawingContext& ctx, const Rect&) override {
        Rect b = bounds();
        ctx.setLineWidth(2);
        ctx.setLineCap(gfx::LineCap::Round);
        ctx.setLineJoin(gfx::LineJoin::Round);
        ctx.beginPath();
        if (kind_ == TableViewCellAccessory::Checkmark) {
            // A tint set on the table appearance wins over the view's own tint.
            ctx.setStrokeColor(Appearance::tableView().tintColor.value_or(tintColor()));
            ctx.moveTo({b.x + 1, b.midY()});
            ctx.lineTo({b.x + 5, b.maxY() - 1.5});
            ctx.lineTo({b.maxX() - 1, b.y + 1});
        } else {
            ctx.setStrokeColor(Color::rgb(199, 199, 204));
            ctx.moveTo({b.x + 1.5, b.y + 1.5});
            ctx.lineTo({b.maxX() - 1.5, b.midY()});
            ctx.lineTo({b.x + 1.5, b.maxY() - 1.5});
        }
        ctx.strokePath();
    }

private:
    TableViewCellAccessory kind_;
};

// Each suffix starts with a space so that describe can append it directly; no accessory adds
// nothing.
const char* accessoryName(TableViewCellAccessory a) {
    switch (a) {
    case TableViewCellAccessory::DisclosureIndicator: return " >";
    case TableViewCellAccessory::Checkmark: return " checkmark";
    case TableViewCellAccessory::DetailButton: return " (i)";
    case TableViewCellAccessory::DetailDisclosureButton: return " (i)>";
    default: return "";
    }
}

} // namespace

// The starting 320 by 44 frame only holds until the owner sets another. The detail label is
// created for every style but Default, and style_ has no setter, so layoutSubviews may use
// detailLabel_ unchecked in the other styles while style-independent code must test it for null.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::whiteColor());
    content_ = std::make_shared<View>(bounds());
    addSubview(content_);
    imageView_ = std::make_shared<ImageView>();
    content_->addSubview(imageView_);
    textLabel_ = std::make_shared<Label>();
    textLabel_->setLineBreakMode(LineBreakMode::TruncateTail);
    content_->addSubview(textLabel_);
    if (style != TableViewCellStyle::Default) {
        detailLabel_ = std::make_shared<Label>();
        content_->addSubview(detailLabel_);
        switch (style) {
        case TableViewCellStyle::Value1:
            detailLabel_->setTextColor(Color::rgb(142, 142, 147));
            detailLabel_->setTextAlignment(TextAlignment::Right);
            break;
        case TableViewCellStyle::Value2:
            textLabel_->setFont(Font::boldSystemFont(12));
            textLabel_->setTextColor(Color::tint());
            textLabel_->setTextAlignment(TextAlignment::Right);
            detailLabel_->setFont(Font::systemFont(15));
            break;
        case TableViewCellStyle::Subtitle: detailLabel_->setFont(Font::systemFont(12)); break;
        default: break;
        }
    }
}

// Must be called again whenever the cell is placed at another row: the button handlers and touch
// methods read the path when they fire, not when they were set up, so a reused cell reports its
// current row.
void TableViewCell::attach(TableView* table, IndexPath path) {
    table_ = table;
    indexPath_ = path;
}

// The old accessory is removed before a new one is made, so repeated calls never stack views. None
// simply leaves the slot empty. Only the two detail kinds are buttons that report a tap of their
// own.
void TableViewCell::setAccessoryType(TableViewCellAccessory type) {
    accessory_ = type;
    if (builtInAccessory_) builtInAccessory_->removeFromSuperview();
    builtInAccessory_.reset();
    if (type == TableViewCellAccessory::DisclosureIndicator || type == TableViewCellAccessory::Checkmark) {
        builtInAccessory_ = std::make_shared<AccessoryGlyph>(type);
    } else if (type == TableViewCellAccessory::DetailButton || type == TableViewCellAccessory::DetailDisclosureButton) {
        auto b = Button::make(ButtonType::DetailDisclosure);
        b->addAction(ControlEvent::TouchUpInside, [this](Control&) {
            if (auto t = table_.get(); t && indexPath_) t->userTapAccessory(*indexPath_);
        });
        builtInAccessory_ = b;
    }
    if (builtInAccessory_) addSubview(builtInAccessory_);
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
}

// The labels stay highlighted while either state holds, so deselecting a cell under a finger does
// not dim its text early. The animation flag is ignored.
void TableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    textLabel_->setHighlighted(selected || highlighted_);
    if (detailLabel_) detailLabel_->setHighlighted(selected || highlighted_);
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    // Index 0 puts it before the content view in the subview list, so it lies behind the texts.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    // Goes just after the plain background when there is one, so it covers that but still stays
    // behind the content.
    if (selectedBackgroundView_) insertSubview(selectedBackgroundView_, backgroundView_ ? 1 : 0);
    setNeedsLayout();
}

void TableViewCell::setEditing(bool editing, bool) {
    // Repeating the current state returns early, which keeps an open delete confirmation and the
    // existing control in place.
    if (editing_ == editing) return;
    editing_ = editing;
    if (deleteControl_) deleteControl_->removeFromSuperview();
    deleteControl_.reset();
    if (editing) {
        deleteControl_ = Button::make(ButtonType::Custom, {0, 0, 44, 44});
        // The title is a bare minus sign, hence the separate accessibility label. Tapping it does
        // not delete: it asks the table for the same step as a swipe, and the row goes only
        // through the confirmation button.
        deleteControl_->setTitle("\u2212");
        deleteControl_->setAccessibilityLabel("Delete");
        deleteControl_->titleLabel().setFont(Font::boldSystemFont(20));
        deleteControl_->addAction(ControlEvent::TouchUpInside, [this](Control&) {
            if (auto t = table_.get(); t && indexPath_) t->userSwipeToDelete(*indexPath_);
        });
        addSubview(deleteControl_);
    } else {
        hideDeleteConfirmation();
    }
    setNeedsLayout();
}

void TableViewCell::showDeleteConfirmation(const std::string& title) {
    // Drops any earlier button first, so at most one exists and the title is always the latest.
    hideDeleteConfirmation();
    deleteButton_ = Button::make(ButtonType::Custom);
    deleteButton_->setTitle(title.empty() ? "Delete" : title);
    deleteButton_->setBackgroundColor(Color::rgb(255, 59, 48));
    deleteButton_->titleLabel().setFont(Font::systemFont(17));
    deleteButton_->addAction(ControlEvent::TouchUpInside, [this](Control&) {
        if (auto t = table_.get(); t && indexPath_) t->userCommitDelete(*indexPath_);
    });
    addSubview(deleteButton_);
    setNeedsLayout();
    // The button was made without a frame, so layout is forced here to give it one before the
    // method returns.
    layoutIfNeeded();
}

// Harmless when no button is shown. Clearing the pointer is what ends the state, since
// showingDeleteConfirmation tests it.
void TableViewCell::hideDeleteConfirmation() {
    if (deleteButton_) deleteButton_->removeFromSuperview();
    deleteButton_.reset();
    setNeedsLayout();
}

// Width taken from the right of the content view, margins included. A custom view outranks the
// built-in type: one 50 wide reserves 50 + 15 + 8 = 73.
double TableViewCell::accessoryWidth() const {
    if (accessoryView_) return accessoryView_->bounds().width + 15 + 8;
    switch (accessory_) {
    case TableViewCellAccessory::DisclosureIndicator: return 33;
    case TableViewCellAccessory::Checkmark: return 39;
    case TableViewCellAccessory::DetailButton: return 52;
    case TableViewCellAccessory::DetailDisclosureButton: return 67;
    default: return 0;
    }
}

// Works from the outside in: the accessory width fixes the content frame, and the content bounds
// then fix the picture, which fixes where the texts start. Changing the order would lay the texts
// out against old sizes.
void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    double left = editing_ ? 38 : 0;
    double accessory = accessoryWidth();
    // The delete button is 82 wide and covers the accessory's place, so the larger of the two
    // widths is reserved, not their sum.
    if (deleteButton_) accessory = std::max(accessory, 82.0);
    content_->setFrame({left, 0, std::max(0.0, b.width - left - accessory), b.height});
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) {
        selectedBackgroundView_->setFrame(b);
        selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
    }
    if (deleteControl_) deleteControl_->setFrame({0, 0, 44, b.height});
    double right = b.width - 15;
    // Keeps the view's own size, with its right edge 15 from the cell's edge and centred
    // vertically on a whole coordinate.
    auto place = [&](const std::shared_ptr<View>& v) {
        Size s = v->bounds().size();
        v->setFrame({right - s.width, std::round((b.height - s.height) / 2), s.width, s.height});
    };
    if (accessoryView_) place(accessoryView_);
    if (builtInAccessory_) place(builtInAccessory_);
    if (deleteButton_) deleteButton_->setFrame({b.width - 82, 0, 82, b.height});

    Rect c = content_->bounds();
    double x = 15 + indentationLevel_ * indentationWidth_;
    // A picture taller than the row shrinks in proportion, and a smaller one is not enlarged. A 90
    // by 60 picture in a 44 high row becomes 66 by 44, so unindented text starts at 15 + 66 + 15 =
    // 96. The height test avoids dividing by zero.
    if (ImageRef img = imageView_->image()) {
        Size s = img->size();
        double h = std::min(s.height, c.height);
        double w = s.height > 0 ? s.width * h / s.height : s.width;
        imageView_->setFrame({x, std::round((c.height - h) / 2), w, h});
        x += w + 15;
    } else {
        imageView_->setFrame({x, 0, 0, 0});
    }
    // With an accessory the gap is already part of its reserved width, so no further padding is
    // added.
    double rightPad = (accessory > 0) ? 0 : 15;
    double avail = std::max(0.0, c.width - x - rightPad);
    switch (style_) {
    case TableViewCellStyle::Default:
        textLabel_->setFrame({x, 0, avail, c.height});
        break;
    case TableViewCellStyle::Value1: {
        Size ds = detailLabel_->sizeThatFits({0, 0});
        Size ts = textLabel_->sizeThatFits({0, 0});
        // A text that shrinks to fit gives up room for the value, down to its smallest size.
        double textLeast = ts.width;
        if (textLabel_->adjustsFontSizeToFitWidth()) {
            // The least width is the full width times the minimum scale, or half when no positive
            // scale is set: a 200 wide text at 0.7 can go down to 140.
            const double scale = textLabel_->minimumScaleFactor();
            textLeast = ts.width * (scale > 0 ? std::min(1.0, scale) : 0.5);
        }
        // A short value (On, Off, a number) shows whole; a long one yields to the text past half
        // the room.
        double dw = std::min(ds.width, std::max(avail / 2, avail - textLeast - 10));
        // The text gets what the value leaves, less a gap of 10. With 290 available, a 250 wide
        // text and a 100 wide value give the value 100 and the text 180; a 200 wide value against
        // the same text is held to 145, leaving 135.
        double tw = std::max(0.0, std::min(ts.width, avail - dw - (dw > 0 ? 10 : 0)));
        textLabel_->setFrame({x, 0, tw, c.height});
        detailLabel_->setFrame({x + avail - dw, 0, dw, c.height});
        break;
    }
    case TableViewCellStyle::Value2:
        // A fixed 67 wide caption column and a gap of 6, so details line up from row to row.
        textLabel_->setFrame({x, 0, 67, c.height});
        detailLabel_->setFrame({x + 73, 0, std::max(0.0, avail - 73), c.height});
        break;
    case TableViewCellStyle::Subtitle: {
        // An empty label counts as zero high, so the other one is centred alone.
        double th = textLabel_->text().empty() ? 0 : std::ceil(textLabel_->font().lineHeight());
        double dh = detailLabel_->text().empty() ? 0 : std::ceil(detailLabel_->font().lineHeight());
        // A detail of several lines takes the height its text needs within the row.
        if (dh > 0 && detailLabel_->numberOfLines() != 1)
            dh = std::max(dh, std::min(detailLabel_->sizeThatFits({avail, 0}).height, c.height - th));
        // Centres the two as one block: heights 21 and 15 in a 44 high row start at 4, with the
        // detail at 25.
        double y = std::round((c.height - th - dh) / 2);
        textLabel_->setFrame({x, y, avail, th});
        detailLabel_->setFrame({x, y + th, avail, dh});
        break;
    }
    }
}

void TableViewCell::draw(DrawingContext& ctx, const Rect&) {
    Rect b = bounds();
    if ((selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None && !selectedBackgroundView_) {
        ctx.setFillColor(Color::rgb(217, 217, 217));
        ctx.fillRect(b);
    }
    double px = 1.0 / 2;
    ctx.setFillColor(separatorColor_);
    if (separators_.top) ctx.fillRect({0, 0, b.width, px});
    if (separators_.bottom) {
        // A full-width line ignores both insets; otherwise a 320 wide cell with the default inset
        // draws from 15 for 305.
        double inset = separators_.bottomFull ? 0 : separatorInset_.left;
        ctx.fillRect({inset, b.height - px, b.width - inset - (separators_.bottomFull ? 0 : separatorInset_.right), px});
    }
}

// Only lights the row, and only if the table allows selection and its delegate does not object.
void TableViewCell::touchesBegan(const std::vector<Touch>&) {
    TableView* t = table_.get();
    if (!t || !indexPath_ || !t->allowsSelection()) return;
    if (auto d = t->delegate(); d && !d->shouldHighlightRow(*t, *indexPath_)) return;
    setHighlighted(true);
}

// The highlight is cleared first, and the row is passed on whether or not touchesBegan lit it;
// choosing to select is left to the table.
void TableViewCell::touchesEnded(const std::vector<Touch>&) {
    setHighlighted(false);
    if (auto t = table_.get(); t && indexPath_) t->userSelectRow(*indexPath_);
}

void TableViewCell::touchesCancelled(const std::vector<Touch>&) { setHighlighted(false); }

std::string TableViewCell::describe() const {
    std::string s = "Cell";
    if (indexPath_) s += " " + indexPath_->describe();
    if (!textLabel_->text().empty()) s += " " + quote(textLabel_->text());
    if (detailLabel_ && !detailLabel_->text().empty()) s += " detail=" + quote(detailLabel_->text());
    if (!accessibilityLabel().empty()) s += " label=" + quote(accessibilityLabel());
    s += accessoryName(accessory_);
    if (selected_) s += " selected";
    if (editing_) s += " editing";
    return s;
}

// Leaves out what describe already puts into words, such as the labels and the built-in accessory,
// and also an image view without a picture. The last loop picks up views added straight to the
// cell instead of to its content view.
std::vector<std::shared_ptr<View>> TableViewCell::dumpSubviews() const {
    std::vector<std::shared_ptr<View>> out;
    if (backgroundView_) out.push_back(backgroundView_);
    for (auto& v : content_->subviews())
        if (v != textLabel_ && v != detailLabel_ && !(v == imageView_ && !imageView_->image())) out.push_back(v);
    if (accessoryView_) out.push_back(accessoryView_);
    if (deleteButton_) out.push_back(deleteButton_);
    for (auto& v : subviews())
        if (v != content_ && v != backgroundView_ && v != selectedBackgroundView_ && v != accessoryView_ &&
            v != builtInAccessory_ && v != deleteButton_ && v != deleteControl_)
            out.push_back(v);
    return out;
}

} // namespace ui
