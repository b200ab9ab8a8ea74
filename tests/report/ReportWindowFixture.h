// What the report window's tests share: the report opened from the editor as the operator opens it.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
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

// Answers the report's file dialogs with the suggested name in dir; the name asked for goes to
// asked.
inline void SaveInto(report::ReportWindow& report, const QDir& dir, QString& asked) {
    report.chooseSaveFile = [&dir, &asked](const QString&, const QString&,
                                           const QString& suggested) {
        asked = QFileInfo(suggested).fileName();
        return dir.filePath(asked);
    };
}

// A PDF's text as pdftotext lays it out.
inline QString PdfText(const QString& path) {
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!text.waitForFinished(60000)) return {};
    return QString::fromUtf8(text.readAllStandardOutput());
}

}  // namespace orvanel::test
