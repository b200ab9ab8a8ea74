#include "desktop/PasteGuard.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QToolTip>
#include <QValidator>
#include <algorithm>
#include <memory>

namespace orvanel::desktop {

namespace {

constexpr int kNamedAtMost = 5;

bool Takes(const QLineEdit& box, char32_t character) {
    const QValidator* validator = box.validator();
    if (validator == nullptr) return true;
    QString one = QString::fromUcs4(&character, 1);
    int position = 0;
    return validator->validate(one, position) != QValidator::Invalid;
}

// How the operator recognises a character left out: itself, or what it is when it shows nothing.
QString Named(char32_t character) {
    switch (character) {
        case U'\n':
        case U'\r':
            return QStringLiteral("quebra de linha");
        case U'\t':
            return QStringLiteral("tabulação");
        default:
            break;
    }
    if (QChar::category(character) == QChar::Other_Control || QChar::isSpace(character)) {
        return QStringLiteral("U+") + QString::number(static_cast<unsigned>(character), 16)
                                          .toUpper()
                                          .rightJustified(4, QLatin1Char('0'));
    }
    return QLatin1Char('"') + QString::fromUcs4(&character, 1) + QLatin1Char('"');
}

QString RefusedNotice(const QList<char32_t>& refused) {
    QStringList names;
    for (char32_t character : refused) {
        const QString name = Named(character);
        if (names.contains(name)) continue;  // CR and LF are one line end
        if (names.size() == kNamedAtMost) {
            names.append(QStringLiteral("…"));
            break;
        }
        names.append(name);
    }
    return QStringLiteral("a caixa não aceita %1").arg(names.join(QStringLiteral(", ")));
}

QString OverflowNotice(qsizetype count) {
    return count == 1 ? QStringLiteral("1 caractere não coube")
                      : QStringLiteral("%1 caracteres não couberam").arg(count);
}

class PasteFilter : public QObject {
  public:
    PasteFilter(QWidget* window, PasteNotice tell) : QObject(window), tell_(std::move(tell)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Paste(QLineEdit* box, const QString& text);
    bool ContextMenu(QLineEdit* box, const QContextMenuEvent& event);
    void Tell(QLineEdit* box, const QString& notice) {
        if (tell_) {
            tell_(*box, notice);
        } else {
            ShowNoteAtBox(*box, notice);
        }
    }

    PasteNotice tell_;
};

bool PasteFilter::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box == nullptr || box->isReadOnly()) return QObject::eventFilter(watched, event);
    QClipboard* clipboard = QGuiApplication::clipboard();
    switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
                Paste(box, clipboard->text(QClipboard::Clipboard));
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton &&
                clipboard->supportsSelection()) {
                box->deselect();
                Paste(box, clipboard->text(QClipboard::Selection));
                return true;
            }
            break;
        case QEvent::ContextMenu:
            return ContextMenu(box, *static_cast<QContextMenuEvent*>(event));
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // A move inside the box keeps what the box already holds.
            if (drop->source() == box || !drop->mimeData()->hasText()) break;
            box->setCursorPosition(box->cursorPositionAt(drop->position().toPoint()));
            box->deselect();
            Paste(box, drop->mimeData()->text());
            drop->acceptProposedAction();
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void PasteFilter::Paste(QLineEdit* box, const QString& text) {
    const PastePlan plan = PlanPaste(*box, text);
    const QString before = box->text();
    if (!plan.kept.isEmpty() || box->hasSelectedText()) box->insert(plan.kept);
    if (!plan.kept.isEmpty() && box->text() == before) {
        // The box took none of it as a whole (a text it cannot hold however it is cut).
        Tell(box, QStringLiteral("Nada foi colado: a caixa não aceita esse texto."));
        return;
    }
    Tell(box, plan.notice);
}

// Qt's own menu, whose "Colar" pastes through the guard.
bool PasteFilter::ContextMenu(QLineEdit* box, const QContextMenuEvent& event) {
    std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
    if (!menu) return false;
    QPointer<QLineEdit> target(box);
    for (QAction* action : menu->actions()) {
        // Named as Qt names it, in the language of its translation, its shortcut after a tab.
        if (action->text().section(QLatin1Char('\t'), 0, 0) !=
            QCoreApplication::translate("QLineEdit", "&Paste")) {
            continue;
        }
        action->disconnect();
        connect(action, &QAction::triggered, this, [this, target] {
            if (target) Paste(target, QGuiApplication::clipboard()->text(QClipboard::Clipboard));
        });
    }
    menu->exec(event.globalPos());
    return true;
}

}  // namespace

PastePlan PlanPaste(const QLineEdit& box, const QString& text) {
    QString kept;
    QList<char32_t> refused;
    for (char32_t character : text.toUcs4()) {
        if (Takes(box, character)) {
            kept.append(QString::fromUcs4(&character, 1));
        } else if (!refused.contains(character)) {
            refused.append(character);
        }
    }
    const qsizetype room = box.maxLength() - (box.text().size() - box.selectedText().size());
    qsizetype cut = 0;
    if (kept.size() > room) {
        cut = kept.size() - std::max<qsizetype>(room, 0);
        kept.truncate(std::max<qsizetype>(room, 0));
    }
    QStringList parts;
    if (!refused.isEmpty()) parts.append(RefusedNotice(refused));
    if (cut > 0) parts.append(OverflowNotice(cut));
    PastePlan plan{kept, {}};
    if (!parts.isEmpty()) {
        plan.notice = (kept.isEmpty() ? QStringLiteral("Nada foi colado: ")
                                      : QStringLiteral("Colado em parte: ")) +
                      parts.join(QStringLiteral("; ")) + QLatin1Char('.');
    }
    return plan;
}

void ShowNoteAtBox(QLineEdit& box, const QString& notice) {
    if (notice.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(box.mapToGlobal(QPoint(0, box.height())), notice, &box);
}

void GuardPastes(QWidget* window, PasteNotice tell) {
    auto* filter = new PasteFilter(window, std::move(tell));
    for (QLineEdit* box : window->findChildren<QLineEdit*>()) {
        // A date's or a number's box keeps its own rules for what it takes.
        if (qobject_cast<QAbstractSpinBox*>(box->parentWidget()) != nullptr) continue;
        box->installEventFilter(filter);
    }
}

}  // namespace orvanel::desktop
