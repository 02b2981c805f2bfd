#pragma once
// A cell framed as a single bordered box with a title of up to five lines.

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "views/MNBorderedCellBackgroundView.h"

class MNPregnancyResourcesCell : public ui::TableViewCell {
public:
    explicit MNPregnancyResourcesCell(const std::string& reuseIdentifier = "MNPregnancyResourcesCell");

    MNBorderedCellBackgroundView& borderedBackgroundView() { return *borderedBackgroundView_; }
    ui::Label& titleLabel() { return *titleLabel_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<MNBorderedCellBackgroundView> borderedBackgroundView_;
    std::shared_ptr<ui::Label> titleLabel_;
};
