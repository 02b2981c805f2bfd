#pragma once
#include <optional>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace ui {

class Button;
class TableView;

struct IndexPath {
    int section = 0;
    int row = 0;
    auto operator<=>(const IndexPath&) const = default;
    std::string describe() const { return "[" + std::to_string(section) + "," + std::to_string(row) + "]"; }
};

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessory { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellEditingStyle { None, Delete, Insert };

// A row of a table: a content view with a text label, a detail label (value1, value2 and
// subtitle styles) and a picture, an accessory (built-in or any view), selection and
// highlight, and backgrounds. A tap selects its row through the table.
class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    View& contentView() { return *content_; }
    std::shared_ptr<View> contentViewRef() const { return content_; }
    Label* textLabel() { return textLabel_.get(); }
    Label* detailTextLabel() { return detailLabel_.get(); } // null in the default style
    ImageView* imageView() { return imageView_.get(); }

    TableViewCellAccessory accessoryType() const { return accessory_; }
    void setAccessoryType(TableViewCellAccessory type);
    std::shared_ptr<View> accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> view);
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(EdgeInsets e) { separatorInset_ = e; setNeedsDisplay(); }
    int indentationLevel() const { return indentationLevel_; }
    void setIndentationLevel(int level) { indentationLevel_ = level; setNeedsLayout(); }
    double indentationWidth() const { return indentationWidth_; }
    void setIndentationWidth(double w) { indentationWidth_ = w; }
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated = false);
    bool showingDeleteConfirmation() const { return deleteButton_ != nullptr; }

    // Called before the table hands out a reused cell.
    virtual void prepareForReuse() {}

    // The table that shows the cell and the row it last placed it at.
    TableView* tableView() const { return table_.get(); }
    std::optional<IndexPath> indexPath() const { return indexPath_; }

    void layoutSubviews() override;
    void draw(DrawingContext& ctx, const Rect& rect) override;
    std::string describe() const override;
    std::vector<std::shared_ptr<View>> dumpSubviews() const override;

    // Used by the table.
    void attach(TableView* table, IndexPath path);
    struct Separators {
        bool top = false;        // a full-width line on top (first row of a grouped section)
        bool bottom = true;      // a line at the bottom
        bool bottomFull = false; // ...across the full width (last row of a grouped section)
    };
    void setSeparators(Separators s) { separators_ = s; }
    void setSeparatorColor(const Color& c) { separatorColor_ = c; }
    void showDeleteConfirmation(const std::string& title);
    void hideDeleteConfirmation();
    double accessoryWidth() const;

protected:
    bool handlesTouches() const override { return true; }
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;

private:
    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> content_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<View> builtInAccessory_;
    std::shared_ptr<Button> deleteButton_;
    std::shared_ptr<Button> deleteControl_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    TableViewCellAccessory accessory_ = TableViewCellAccessory::None;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    EdgeInsets separatorInset_{0, 15, 0, 0};
    int indentationLevel_ = 0;
    double indentationWidth_ = 10;
    Weak<TableView> table_;
    std::optional<IndexPath> indexPath_;
    Separators separators_;
    Color separatorColor_ = Color::rgb(200, 199, 204);
};

} // namespace ui
