#pragma once

// The tests' message-box service: a test says the answer before the action, every box is
// recorded, and a box nobody expected fails the running test.

#include <deque>
#include <functional>
#include <vector>

#include "desktop/MessageBoxes.h"

namespace orvanel::test {

class ScriptedMessageBoxes final : public desktop::MessageBoxService {
  public:
    // Called for a box that no Expect() answered, or whose queued answer is not one of its
    // buttons. The default fails the running Qt test with a description of the box.
    using FailureHandler = std::function<void(const QString& description)>;

    ScriptedMessageBoxes();

    // Queues the answer to the next box.
    void Expect(QMessageBox::StandardButton answer);

    QMessageBox::StandardButton Show(QWidget* parent, const desktop::MessageBox& box) override;

    const std::vector<desktop::MessageBox>& Shown() const { return shown_; }
    // Answers queued and not yet used.
    int Pending() const { return static_cast<int>(answers_.size()); }
    // True once a box came unexpected (or with an answer it could not take).
    bool Unexpected() const { return unexpected_; }
    void OnFailure(FailureHandler handler) { onFailure_ = std::move(handler); }
    void Clear();

  private:
    QMessageBox::StandardButton Fail(const desktop::MessageBox& box, const QString& why);

    std::deque<QMessageBox::StandardButton> answers_;
    std::vector<desktop::MessageBox> shown_;
    bool unexpected_ = false;
    FailureHandler onFailure_;
};

// Readable form of a box for failure messages: title | text | icon | buttons.
QString Describe(const desktop::MessageBox& box);

}  // namespace orvanel::test
