#pragma once

// Plays a GIF in a label frame after frame, each for its own delay, without end: the loop
// count stored in the file is not used. The frames advance on a timer of the user-interface
// thread.

#include <QLabel>
#include <QMovie>
#include <QObject>
#include <QTimer>

namespace orvanel::windows {

class LoopingGif : public QObject {
    Q_OBJECT
  public:
    // Shows frame startFrame at once; Start() sets it moving.
    LoopingGif(QLabel* view, const QString& file, int startFrame, QObject* parent = nullptr);

    void Start();
    void Stop();
    bool Running() const { return timer_.isActive(); }

  private:
    void Advance();
    int CurrentDelay() const;

    QMovie movie_;
    QTimer timer_;
};

}  // namespace orvanel::windows
