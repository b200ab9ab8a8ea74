// Pasting into the windows' boxes a text with one character they refuse: the rest is pasted and
// the operator is told which character was left out: in the editor's bar, as what a command did,
// and in a note at the box in the find boxes and the copy and report windows.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "editor/CopyPermissionsDialog.h"
#include "tests/editor/EditorFixture.h"
#include "tests/editor/EditorTestCase.h"
#include "tests/report/ReportWindowFixture.h"

using namespace Qt::StringLiterals;

namespace {

const QString kLeftOut = u"Colado em parte: a caixa não aceita \"Ω\"."_s;

// Ctrl+V into the box, the clipboard holding `text`.
void PasteInto(QLineEdit* box, const QString& text) {
    QApplication::clipboard()->setText(text);
    box->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

}  // namespace

class TestEditorPaste : public orvanel::test::EditorTestCase {
    Q_OBJECT

  private Q_SLOTS:
    void editorBoxes_data();
    void editorBoxes();
    void copyWindowFindBox();
    void reportFindBox();

  private:
    // What the editor's bar says in the place of the find, empty when it says nothing.
    QString BarMessage() const {
        const auto* message = f->Find<QLabel>(u"messageLabel"_s);
        return message->isVisible() ? message->toolTip() : QString();
    }
    // The note shown at a box, empty when there is none.
    static QString Notice() {
        const bool shown = QTest::qWaitFor([] { return QToolTip::isVisible(); }, 200);
        return shown ? QToolTip::text() : QString();
    }
};

void TestEditorPaste::editorBoxes_data() {
    QTest::addColumn<QString>("mode");  // the button pressed first, empty for browsing
    QTest::addColumn<QString>("box");   // the line edit's name, or the combo box's
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");
    QTest::newRow("password, adding")
        << u"addButton"_s << u"passwordEdit"_s << u"abΩc"_s << u"ABC"_s;
    QTest::newRow("password, changing")
        << u"changeButton"_s << u"passwordEdit"_s << u"xΩ1"_s << u"X1"_s;
    QTest::newRow("sector, adding")
        << u"addButton"_s << u"sectorCombo"_s << u"CAIΩXA"_s << u"CAIXA"_s;
    QTest::newRow("find, browsing") << QString() << u"findEdit"_s << u"BEΩTO"_s << u"BETO"_s;
}

void TestEditorPaste::editorBoxes() {
    QFETCH(QString, mode);
    QFETCH(QString, box);
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    f->Insert({"BETO", {}, "b", "2"});
    QVERIFY(f->Show());
    if (!mode.isEmpty()) f->Click(mode.toLatin1().constData());
    QLineEdit* edit = f->Find<QLineEdit>(box);
    if (edit == nullptr) edit = f->Find<QComboBox>(box)->lineEdit();
    QVERIFY(edit != nullptr && edit->isEnabled() && edit->isVisible());
    edit->clear();
    const bool inTheBar = box != u"findEdit"_s;  // the find box keeps its place in the bar
    const auto told = [&] { return inTheBar ? BarMessage() : Notice(); };
    PasteInto(edit, pasted);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(told(), kLeftOut);
    // Nothing left out, nothing said.
    PasteInto(edit, u"1"_s);
    QCOMPARE(edit->text(), shown + u"1"_s);
    if (inTheBar) {
        QCOMPARE(BarMessage(), QString());
    } else {
        QTRY_VERIFY(!QToolTip::isVisible());
    }
    PasteInto(edit, u"Ω"_s);
    QCOMPARE(edit->text(), shown + u"1"_s);
    QCOMPARE(told(), u"Nada foi colado: a caixa não aceita \"Ω\"."_s);
    if (!mode.isEmpty()) {
        // The next command clears what the bar said.
        f->Click("cancelButton");
        QCOMPARE(BarMessage(), QString());
    }
}

void TestEditorPaste::copyWindowFindBox() {
    f->Insert({"BETO", {}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("addButton");
    QString text = u"not opened"_s;
    QString told;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<orvanel::editor::CopyPermissionsDialog*>(
            QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        poll.stop();
        auto* find = dialog->findChild<QLineEdit*>(u"findEdit"_s);
        PasteInto(find, u"BEΩ"_s);
        text = find->text();
        told = Notice();
        dialog->reject();
    });
    poll.start();
    QTest::keyClick(f->editor.get(), Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE(text, u"BE"_s);
    QCOMPARE(told, kLeftOut);
    f->editor->activateWindow();
    f->Click("cancelButton");
}

void TestEditorPaste::reportFindBox() {
    f->Insert({"BETO", {}, "b", "2"});
    QVERIFY(f->Show());
    auto* report = orvanel::test::OpenReport(*f);
    QVERIFY(report != nullptr);
    auto* find = report->findChild<QLineEdit*>(u"findEdit"_s);
    PasteInto(find, u"BEΩ"_s);
    QCOMPARE(find->text(), u"BE"_s);
    QCOMPARE(Notice(), kLeftOut);
    report->close();
}

QTEST_MAIN(TestEditorPaste)
#include "test_editor_paste.moc"
