// Work that readies a screen ahead: only in a window, only once no input has come for a while,
// a piece a turn of the loop with input heard between two, and none left after the application's end.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/FramesDrawn.h"
#include "platform/ui/Application.h"
#include "platform/ui/ReadyAhead.h"
#include "tests/ui/UITestSupport.h"

namespace {

class ReadyAheadTest : public uitest::UITest {
protected:
    ReadyAheadTest() : before_(gfx::framesWillBeDrawn()) { gfx::setFramesWillBeDrawn(true); }
    ~ReadyAheadTest() override {
        ui::ReadyAhead::clear();
        gfx::setFramesWillBeDrawn(before_);
    }
    // Pieces that write their names into `ran`; the one named `touched` also hears an input, as
    // a tap that came while it ran.
    std::vector<ui::ReadyAhead::Piece> pieces(std::vector<std::string> names, const std::string& touched = "") {
        std::vector<ui::ReadyAhead::Piece> out;
        for (const std::string& name : names)
            out.push_back([this, name, touched] {
                ran.push_back(name);
                if (name == touched) ui::ReadyAhead::inputArrived();
            });
        return out;
    }
    std::vector<std::string> ran;
    const double quiet = ui::ReadyAhead::kQuietAfterInput;

private:
    bool before_;
};

using Names = std::vector<std::string>;

TEST_F(ReadyAheadTest, PiecesWaitForAQuietMomentAndAnInputBetweenTwoHoldsTheRest) {
    ui::ReadyAhead::inputArrived();
    ui::ReadyAhead::add(pieces({"a", "b", "c"}, "a"));
    runLoop();
    advance(quiet - 0.05);
    EXPECT_EQ(ran, Names{});
    advance(0.05);
    // "a" heard a tap: "b" waits out the quiet again.
    EXPECT_EQ(ran, Names{"a"});
    EXPECT_EQ(ui::ReadyAhead::waiting(), 2u);
    advance(quiet - 0.05);
    EXPECT_EQ(ran, Names{"a"});
    advance(0.05);
    EXPECT_EQ(ran, (Names{"a", "b", "c"}));
    EXPECT_EQ(ui::ReadyAhead::waiting(), 0u);
    // Pieces added later, with no input since, run at once, in order, one a turn of the loop: a
    // window answers between two.
    ui::ReadyAhead::add(pieces({"d", "e"}));
    runLoop();
    EXPECT_EQ(ran, (Names{"a", "b", "c", "d"}));
    runLoop();
    EXPECT_EQ(ran, (Names{"a", "b", "c", "d", "e"}));
}

TEST_F(ReadyAheadTest, NothingIsKeptWithoutFramesNorRunAfterTheApplicationsEnd) {
    struct Case {
        const char* name;
        bool frames;
        bool endFirst;
    };
    for (const Case& c : {Case{"without frames", false, false}, Case{"ended", true, true}}) {
        SCOPED_TRACE(c.name);
        ran.clear();
        gfx::setFramesWillBeDrawn(c.frames);
        ui::ReadyAhead::inputArrived();
        ui::ReadyAhead::add(pieces({"a", "b"}));
        if (c.endFirst) ui::Application::resetForTests();
        EXPECT_EQ(ui::ReadyAhead::waiting(), 0u);
        advance(quiet + 1);
        EXPECT_EQ(ran, Names{});
    }
    // A new start readies again.
    gfx::setFramesWillBeDrawn(true);
    ui::ReadyAhead::add(pieces({"c"}));
    advance(quiet + 1);
    EXPECT_EQ(ran, Names{"c"});
}

} // namespace
