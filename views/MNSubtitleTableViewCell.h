#pragma once
// A cell with a title and an optional subtitle under it, each on a set number of lines; with
// no subtitle the title is centred vertically.

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class MNSubtitleTableViewCell : public ui::TableViewCell {
public:
    explicit MNSubtitleTableViewCell(const std::string& reuseIdentifier = "MNSubtitleTableViewCell");

    ui::Label& titleLabel() { return *titleLabel_; }
    ui::Label& subtitleLabel() { return *subtitleLabel_; }
    int titleMaxLines() const { return titleMaxLines_; }
    void setTitleMaxLines(int lines) { titleMaxLines_ = lines; setNeedsLayout(); }
    int subtitleMaxLines() const { return subtitleMaxLines_; }
    void setSubtitleMaxLines(int lines) { subtitleMaxLines_ = lines; setNeedsLayout(); }

    void layoutSubviews() override;

private:
    int titleMaxLines_ = 1;
    int subtitleMaxLines_ = 1;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> subtitleLabel_;
};
