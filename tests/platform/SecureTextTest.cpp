// A secure text field hides the text alike on the screen and in the runner's dump: one mark per
// character typed, whatever its encoding.

#include <string>

#include <gtest/gtest.h>

#include "platform/ui/Snapshot.h"
#include "platform/ui/TextField.h"
#include "tests/support/TestEnvironment.h"

namespace {

class SecureTextTest : public testsupport::AppTest {};

TEST_F(SecureTextTest, TheDumpAndTheScreenShowOneMarkPerCharacter) {
    struct Case {
        const char* what;
        std::string typed;
        std::string marks; // as many as characters
    };
    const Case cases[] = {
        {"letters of one byte", "secret", "******"},
        {"letters of two bytes", "pässwörd", "********"},
        {"a sign of three bytes and one of four", "a€b😀", "****"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::TextField secure(ui::Rect{0, 0, 240, 30});
        secure.setSecureTextEntry(true);
        secure.setText(c.typed);
        EXPECT_NE(secure.describe().find("TextField \"" + c.marks + "\""), std::string::npos) << secure.describe();

        // The screen: the same as a plain field holding that many dots.
        std::string dots;
        for (std::size_t i = 0; i < c.marks.size(); ++i) dots += "\u2022";
        ui::TextField plain(ui::Rect{0, 0, 240, 30});
        plain.setText(dots);
        const auto a = gfx::renderView(secure, 1), b = gfx::renderView(plain, 1);
        int differing = 0;
        for (int y = 0; y < a->pixelHeight(); ++y)
            for (int x = 0; x < a->pixelWidth(); ++x)
                if (!(a->pixelAt(x, y) == b->pixelAt(x, y))) ++differing;
        EXPECT_EQ(differing, 0);
    }
}

} // namespace
