#pragma once
// The strip of titles above a tab container's content: the selected title sits on a raised tab
// joined to a band along the bottom. A touch on a title posts the tab's index.

#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

inline const char* const TopTabHeaderSelectionChangedNotification = "TopTabHeaderSelectionChangedNotification";
// The user-info entry of the touched index.
inline const char* const TopTabHeaderIndexKey = "indexKey";

class TopTabHeaderView : public ui::View {
public:
    explicit TopTabHeaderView(const ui::Rect& frame = {});

    const std::vector<std::string>& titles() const { return titles_; }
    void setTitles(std::vector<std::string> titles) { titles_ = std::move(titles); }
    ui::Color fillColor() const { return fillColor_; }
    void setFillColor(ui::Color color) { fillColor_ = color; }
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index) { selectedIndex_ = index; }

    // Draws again with the stored values and puts up the labels afresh.
    void redraw();
    // The index a touch at x selects; -1 for none (no titles, or at or beyond the right edge).
    int indexAt(double x) const;
    const std::vector<std::shared_ptr<ui::Label>>& labels() const { return labels_; }

    void draw(ui::DrawingContext& ctx, const ui::Rect& rect) override;

protected:
    bool handlesTouches() const override { return true; }
    void touchesBegan(const std::vector<ui::Touch>& touches) override;

private:
    void addLabels();

    std::vector<std::string> titles_;
    ui::Color fillColor_ = ui::Color::whiteColor();
    int selectedIndex_ = 0;
    std::vector<std::shared_ptr<ui::Label>> labels_;
};
