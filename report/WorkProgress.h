// A progress dialog with "Cancelar" for work that may take a while: it shows itself only once
// the work has run for the delay (half a second unless told), and Esc stops the work as
// "Cancelar" does.
#pragma once

#include <QProgressDialog>
#include <chrono>
#include <cstddef>

#include "report/Progress.h"

namespace orvanel::report {

class WorkProgress {
  public:
    WorkProgress(QWidget* parent, const QString& label,
                 std::chrono::milliseconds delay = std::chrono::milliseconds(500));
    // A dialog that was shown goes, and its parent's window has the keys again.
    ~WorkProgress();
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    // The progress of the whole work, or of its part-th of parts equal parts (from 0).
    Progress Callback(std::size_t part = 0, std::size_t parts = 1);
    bool Cancelled() const { return dialog_.wasCanceled(); }
    // The work is over: the dialog goes before whatever the work opens, which then has the keys.
    void Finish() { dialog_.hide(); }

  private:
    QProgressDialog dialog_;
};

}  // namespace orvanel::report
