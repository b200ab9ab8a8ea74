// What the report window's tests share: the report opened from the editor as the operator opens it.
#pragma once

#include <QApplication>
#include <QTest>

#include "report/ReportWindow.h"
#include "tests/editor/EditorFixture.h"

namespace orvanel::test {

// Alt+R in the editor; the report once it is the active window, or null.
inline report::ReportWindow* OpenReport(const EditorFixture& f) {
    QTest::keyClick(f.editor.get(), Qt::Key_R, Qt::AltModifier);
    // The accelerator clicks the button a moment later.
    report::ReportWindow* report = nullptr;
    for (int i = 0; i < 250 && report == nullptr; ++i) {
        QTest::qWait(20);
        report = f.editor->findChild<report::ReportWindow*>();
    }
    if (report == nullptr || !QTest::qWaitForWindowActive(report)) return nullptr;
    // The offscreen platform may hand the activation back to the editor once more.
    for (int i = 0; i < 50 && QApplication::activeWindow() != report; ++i) {
        report->activateWindow();
        QTest::qWait(10);
    }
    return QApplication::activeWindow() == report ? report : nullptr;
}

}  // namespace orvanel::test
