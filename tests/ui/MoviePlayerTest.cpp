/*
 * Takes one movie player through loading, playing, pausing and stopping, and checks after each
 * step whether it is prepared and in which playback state it is. The steps share the player, so
 * each starts from what the one before left; moving or dropping one changes what the later ones
 * should find.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/MoviePlayer.h"

namespace {

using ui::MoviePlaybackState;

// Each step acts on one player and states what it holds afterwards.
TEST(MoviePlayerTest, PreparesPlaysAndStopsOnlyWithAnAddress) {
    ui::MoviePlayer player;
    struct Step {
        const char* name;
        std::function<void()> act;
        bool prepared;
        MoviePlaybackState state;
    } steps[] = {
        {"play without an address", [&] { player.play(); }, false, MoviePlaybackState::Stopped},
        {"prepare without an address", [&] { player.prepareToPlay(); }, false, MoviePlaybackState::Stopped},
        {"address, no autoplay, prepared",
         [&] {
             player.setShouldAutoplay(false);
             // Setting the address does not prepare anything by itself; the call after it does,
             // and with autoplay off the player stays stopped.
             player.setContentURL("https://example.invalid/a.mp4");
             player.prepareToPlay();
         },
         true, MoviePlaybackState::Stopped},
        {"play", [&] { player.play(); }, true, MoviePlaybackState::Playing},
        {"pause", [&] { player.pause(); }, true, MoviePlaybackState::Paused},
        {"play again", [&] { player.play(); }, true, MoviePlaybackState::Playing},
        {"another address stops", [&] { player.setContentURL("https://example.invalid/b.mp4"); }, false,
         MoviePlaybackState::Stopped},
        {"autoplay prepares and plays",
         [&] {
             // The new address undid the earlier preparation, so this one call has to prepare
             // again and, with autoplay on, start playing.
             player.setShouldAutoplay(true);
             player.prepareToPlay();
         },
         true, MoviePlaybackState::Playing},
        {"stop", [&] { player.stop(); }, true, MoviePlaybackState::Stopped},
        {"pause while stopped", [&] { player.pause(); }, true, MoviePlaybackState::Stopped},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(player.isPreparedToPlay(), s.prepared) << s.name;
        EXPECT_EQ(player.playbackState(), s.state) << s.name;
    }
    // Neither playing nor stopping has touched the address set last.
    EXPECT_EQ(player.contentURL(), "https://example.invalid/b.mp4");
    EXPECT_NE(player.view()->describe().find("url=\"https://example.invalid/b.mp4\""), std::string::npos);
}

} // namespace
