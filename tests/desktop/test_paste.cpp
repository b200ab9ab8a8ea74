// Pasting into a box that refuses some characters: what is kept, what the operator is told, and
// every way of pasting going through the same guard.
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidget>

#include "desktop/CodePage.h"
#include "desktop/PasteGuard.h"

using namespace Qt::StringLiterals;
using orvanel::desktop::CodePageValidator;
using orvanel::desktop::GuardPastes;
using orvanel::desktop::PlanPaste;

class PasteTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init();
    void plan_data();
    void plan();
    void everyWayOfPastingIsGuarded_data();
    void everyWayOfPastingIsGuarded();
    void withoutABarTheBoxShowsWhy();

  private:
    std::unique_ptr<QWidget> window_;
    QLineEdit* box_ = nullptr;
    QStringList told_;
};

void PasteTest::init() {
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    box_ = new QLineEdit(window_.get());
    box_->setValidator(new CodePageValidator(box_));
    box_->setMaxLength(15);
    layout->addWidget(box_);
    told_.clear();
}

void PasteTest::plan_data() {
    QTest::addColumn<QString>("before");  // the box's text; "|" marks a selection's ends
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("notice");
    QTest::newRow("all of it") << u""_s << u"JOSÉ"_s << u"JOSÉ"_s << QString();
    QTest::newRow("one refused") << u""_s << u"AΩB"_s << u"AB"_s
                                 << u"Colado em parte: a caixa não aceita \"Ω\"."_s;
    QTest::newRow("each refused named once")
        << u""_s << u"Ω1Ω2☺"_s << u"12"_s << u"Colado em parte: a caixa não aceita \"Ω\", \"☺\"."_s;
    QTest::newRow("a line end and a tab") << u""_s << u"A\tB\r\n"_s << u"AB"_s
                                          << u"Colado em parte: a caixa não aceita tabulação, "
                                             u"quebra de linha."_s;
    QTest::newRow("a control character")
        << u""_s << u"A\u0001"_s << u"A"_s << u"Colado em parte: a caixa não aceita U+0001."_s;
    QTest::newRow("more than fit") << u"ABCDEFGHIJ"_s << u"123456"_s << u"12345"_s
                                   << u"Colado em parte: 1 caractere não coube."_s;
    QTest::newRow("a selection makes room")
        << u"ABC|DEFGHIJKL|"_s << u"1234567890"_s << u"1234567890"_s << QString();
    QTest::newRow("refused and too long")
        << u"ABCDEFGHIJKLM"_s << u"Ω123"_s << u"12"_s
        << u"Colado em parte: a caixa não aceita \"Ω\"; 1 caractere não coube."_s;
    QTest::newRow("nothing it takes")
        << u""_s << u"ΩΩ"_s << QString() << u"Nada foi colado: a caixa não aceita \"Ω\"."_s;
    QTest::newRow("six named at most five")
        << u""_s << u"ΑΒΓΔΕΖ"_s << QString()
        << u"Nada foi colado: a caixa não aceita \"Α\", \"Β\", \"Γ\", \"Δ\", \"Ε\", …."_s;
}

void PasteTest::plan() {
    QFETCH(QString, before);
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    QFETCH(QString, notice);
    const qsizetype start = before.indexOf(u'|');
    const qsizetype end = before.lastIndexOf(u'|');
    before.remove(u'|');
    box_->setText(before);
    if (start >= 0) box_->setSelection(static_cast<int>(start), static_cast<int>(end - start - 1));
    const auto plan = PlanPaste(*box_, pasted);
    QCOMPARE(plan.kept, kept);
    QCOMPARE(plan.notice, notice);
}

void PasteTest::everyWayOfPastingIsGuarded_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("Ctrl+V") << u"ctrl+v"_s;
    QTest::newRow("Shift+Insert") << u"shift+insert"_s;
    QTest::newRow("Colar in the menu") << u"menu"_s;
    QTest::newRow("a drop from another program") << u"drop"_s;
}

void PasteTest::everyWayOfPastingIsGuarded() {
    QFETCH(QString, way);
    GuardPastes(window_.get(), [this](QLineEdit& box, const QString& notice) {
        QCOMPARE(&box, box_);
        told_.append(notice);
    });
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    box_->setFocus();
    box_->setText(u"X"_s);
    QApplication::clipboard()->setText(u"aΩb"_s);
    if (way == u"ctrl+v"_s) {
        QTest::keyClick(box_, Qt::Key_V, Qt::ControlModifier);
    } else if (way == u"shift+insert"_s) {
        QTest::keyClick(box_, Qt::Key_Insert, Qt::ShiftModifier);
    } else if (way == u"drop"_s) {
        QMimeData text;
        text.setText(u"aΩb"_s);
        const QPoint at(box_->width() - 2, box_->height() / 2);
        // Qt hands a drop only to the widget that took the drag's entry.
        QDragEnterEvent enter(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box_, &enter);
        QDropEvent drop(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box_, &drop);
    } else {
        // The box's own menu, and its "Colar" (Qt's translation; "Paste" without one).
        QTimer::singleShot(0, this, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) return;
            for (QAction* action : menu->actions()) {
                if (action->text().section(u'\t', 0, 0) ==
                    QCoreApplication::translate("QLineEdit", "&Paste")) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                box_->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(box_, &event);
    }
    QCOMPARE(box_->text(), u"Xab"_s);
    QCOMPARE(told_, QStringList{u"Colado em parte: a caixa não aceita \"Ω\"."_s});
    // A paste that keeps everything clears what was told.
    QApplication::clipboard()->setText(u"c"_s);
    QTest::keyClick(box_, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box_->text(), u"Xabc"_s);
    QCOMPARE(told_.size(), 2);
    QCOMPARE(told_.back(), QString());
}

void PasteTest::withoutABarTheBoxShowsWhy() {
    GuardPastes(window_.get());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    box_->setFocus();
    QApplication::clipboard()->setText(u"ΩΩ"_s);
    QTest::keyClick(box_, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box_->text(), QString());
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), u"Nada foi colado: a caixa não aceita \"Ω\"."_s);
}

QTEST_MAIN(PasteTest)
#include "test_paste.moc"
