#include "windows/LoopingGif.h"

namespace orvanel::windows {

LoopingGif::LoopingGif(QLabel* view, const QString& file, int startFrame, QObject* parent)
    : QObject(parent), movie_(file) {
    // Every frame stays in memory, so any frame can be shown next.
    movie_.setCacheMode(QMovie::CacheAll);
    view->setMovie(&movie_);
    movie_.jumpToFrame(startFrame);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &LoopingGif::Advance);
}

void LoopingGif::Start() {
    if (!timer_.isActive()) {
        timer_.start(CurrentDelay());
    }
}

void LoopingGif::Stop() { timer_.stop(); }

void LoopingGif::Advance() {
    const int count = movie_.frameCount();
    if (count <= 0) {
        return;
    }
    movie_.jumpToFrame((movie_.currentFrameNumber() + 1) % count);
    timer_.start(CurrentDelay());
}

int LoopingGif::CurrentDelay() const {
    // A frame without a delay of its own is shown for a tenth of a second, as browsers do.
    const int delay = movie_.nextFrameDelay();
    return delay > 0 ? delay : 100;
}

}  // namespace orvanel::windows
