/*
 * Keeps a small playback state machine and paints a still picture of it. The view stores no state
 * of its own: it reads the address and state back from the player through a plain pointer, so the
 * methods that change them must also mark the view for redrawing.
 */
#include "platform/ui/MoviePlayer.h"

#include <algorithm>

namespace ui {

namespace {

// The frame the player shows: black, a round mark and a triangle; the mark dims while playing.
class MovieView : public View {
public:
    explicit MovieView(const MoviePlayer* player) : player_(player) {
        setBackgroundColor(Color::white(0.08));
        setClipsToBounds(true);
    }

    void draw(DrawingContext& ctx, const Rect&) override {
        const Rect b = bounds();
        // The radius follows the shorter side, but only up to 88 points: a 320 by 180 frame gives
        // 88 * 0.22 = 19.36, one 50 high gives 11.
        const double r = std::min({b.width, b.height, 88.0}) * 0.22;
        if (r <= 0) return;
        const Point c{b.midX(), b.midY()};
        const bool playing = player_ && player_->playbackState() == MoviePlaybackState::Playing;
        ctx.setFillColor(Color::whiteColor().withAlpha(playing ? 0.15 : 0.3));
        ctx.fillEllipse({c.x - r, c.y - r, 2 * r, 2 * r});
        ctx.setStrokeColor(Color::whiteColor().withAlpha(0.85));
        ctx.setLineWidth(2);
        ctx.strokeEllipse({c.x - r, c.y - r, 2 * r, 2 * r});
        ctx.setFillColor(Color::whiteColor());
        ctx.beginPath();
        // The tip reaches further right than the base does left, which keeps the triangle's
        // centroid close to the circle's centre.
        ctx.moveTo({c.x - r * 0.35, c.y - r * 0.5});
        ctx.lineTo({c.x + r * 0.55, c.y});
        ctx.lineTo({c.x - r * 0.35, c.y + r * 0.5});
        ctx.closePath();
        ctx.fillPath();
    }

    std::string describe() const override {
        std::string text = "MoviePlayer";
        if (!player_) return text;
        if (!player_->contentURL().empty()) text += " url=\"" + player_->contentURL() + "\"";
        switch (player_->playbackState()) {
        case MoviePlaybackState::Playing: text += " playing"; break;
        case MoviePlaybackState::Paused: text += " paused"; break;
        // stop() leaves the preparation in place, so a stopped player can still report itself as
        // prepared.
        case MoviePlaybackState::Stopped: text += player_->isPreparedToPlay() ? " prepared" : " stopped"; break;
        }
        return text;
    }

private:
    const MoviePlayer* player_;
};

} // namespace

MoviePlayer::MoviePlayer() : view_(std::make_shared<MovieView>(this)) {}

void MoviePlayer::setContentURL(const std::string& url) {
    // Setting the same address again returns early and leaves playback running.
    if (url == contentURL_) return;
    stop();
    prepared_ = false;
    contentURL_ = url;
    view_->setNeedsDisplay();
}

void MoviePlayer::prepareToPlay() {
    if (contentURL_.empty()) return;
    prepared_ = true;
    if (autoplay_) play();
    view_->setNeedsDisplay();
}

void MoviePlayer::play() {
    if (contentURL_.empty()) return;
    prepared_ = true;
    state_ = MoviePlaybackState::Playing;
    view_->setNeedsDisplay();
}

void MoviePlayer::pause() {
    // Only a playing movie can become paused; a stopped one stays stopped.
    if (state_ == MoviePlaybackState::Playing) state_ = MoviePlaybackState::Paused;
    view_->setNeedsDisplay();
}

void MoviePlayer::stop() {
    state_ = MoviePlaybackState::Stopped;
    view_->setNeedsDisplay();
}

} // namespace ui
