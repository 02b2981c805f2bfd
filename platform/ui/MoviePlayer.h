#pragma once
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {

enum class MoviePlaybackState { Stopped, Playing, Paused };

// A movie player that decodes nothing: it keeps its content address and its playback state,
// and its view is a dark frame with a play mark. Preparing never starts playback unless the
// player plays on its own (`shouldAutoplay`).
class MoviePlayer {
public:
    MoviePlayer();

    const std::string& contentURL() const { return contentURL_; }
    // A new address stops what was playing and drops the preparation.
    void setContentURL(const std::string& url);
    bool shouldAutoplay() const { return autoplay_; }
    void setShouldAutoplay(bool on) { autoplay_ = on; }

    // Ready to play once an address is set; with autoplay on it then plays.
    void prepareToPlay();
    bool isPreparedToPlay() const { return prepared_; }
    // Plays what is set (preparing first); without an address nothing happens.
    void play();
    void pause();
    void stop();
    MoviePlaybackState playbackState() const { return state_; }

    const std::shared_ptr<View>& view() const { return view_; }

private:
    std::string contentURL_;
    bool autoplay_ = true;
    bool prepared_ = false;
    MoviePlaybackState state_ = MoviePlaybackState::Stopped;
    std::shared_ptr<View> view_;
};

} // namespace ui
