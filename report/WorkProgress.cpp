#include "report/WorkProgress.h"

#include <algorithm>

namespace orvanel::report {

namespace {

// The steps of each part when the work has several: its own totals may differ.
constexpr std::size_t kPartSteps = 1000;

}  // namespace

WorkProgress::WorkProgress(QWidget* parent, const QString& label, std::chrono::milliseconds delay)
    : dialog_(label, QStringLiteral("Cancelar"), 0, 1, parent) {
    dialog_.setObjectName(QStringLiteral("progressDialog"));
    dialog_.setWindowTitle(QStringLiteral("Relatório de permissões"));
    dialog_.setWindowModality(Qt::WindowModal);
    dialog_.setMinimumDuration(static_cast<int>(delay.count()));
    dialog_.setAutoClose(false);
    dialog_.setAutoReset(false);
    dialog_.setValue(0);
    // Esc stops the work as "Cancelar" does.
    QObject::connect(&dialog_, &QDialog::rejected, &dialog_, &QProgressDialog::cancel);
}

WorkProgress::~WorkProgress() {
    // Shown, or closed by the operator (Esc closes it before the work stops).
    if (!dialog_.isVisible() && !dialog_.wasCanceled()) return;
    dialog_.hide();
    // Also where no window manager hands the focus back.
    if (QWidget* parent = dialog_.parentWidget()) parent->window()->activateWindow();
}

Progress WorkProgress::Callback(std::size_t part, std::size_t parts) {
    if (parts <= 1) {
        return [this](std::size_t done, std::size_t total) {
            const int maximum = static_cast<int>(std::max<std::size_t>(total, 1));
            if (dialog_.maximum() != maximum) dialog_.setMaximum(maximum);
            dialog_.setValue(static_cast<int>(std::min(done, total)));
            return !dialog_.wasCanceled();
        };
    }
    return [this, part, parts](std::size_t done, std::size_t total) {
        const int maximum = static_cast<int>(parts * kPartSteps);
        if (dialog_.maximum() != maximum) dialog_.setMaximum(maximum);
        const std::size_t within =
            total == 0 ? kPartSteps : std::min(done, total) * kPartSteps / total;
        dialog_.setValue(static_cast<int>(part * kPartSteps + within));
        return !dialog_.wasCanceled();
    };
}

}  // namespace orvanel::report
