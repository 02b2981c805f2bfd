#pragma once
#include "platform/ui/View.h"

class MNPregnancyTodayView;

// Optional.
class MNPregnancyTodayViewDelegate : public virtual ui::Object {
public:
    virtual void pregnancyTodayViewDidSelectPregnancyInfo(MNPregnancyTodayView& view) {}
    virtual void pregnancyTodayViewDidSelectPregnancyResourceCenter(MNPregnancyTodayView& view) {}
};

// The home screen's pregnancy day view. So far it counts the updates its owner asks for; the
// pregnancy issue builds the table and the articles.
class MNPregnancyTodayView : public ui::View {
public:
    using View::View;

    MNPregnancyTodayViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNPregnancyTodayViewDelegate> delegate) { delegate_ = delegate; }

    void update() { ++updateCount_; }
    int updateCount() const { return updateCount_; }

private:
    ui::Weak<MNPregnancyTodayViewDelegate> delegate_;
    int updateCount_ = 0;
};
