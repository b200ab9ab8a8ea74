#include "desktop/ItemCompletion.h"

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>

namespace orvanel::desktop {

ItemCompletion::ItemCompletion(QComboBox* combo) : QObject(combo), combo_(combo) {
    // What is typed is never added to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    QLineEdit* edit = combo->lineEdit();
    // The operator's own typing: any completion shown before no longer stands.
    connect(edit, &QLineEdit::textEdited, this, [this] { completed_.clear(); });
    connect(edit, &QLineEdit::editingFinished, this, &ItemCompletion::Accept);
    if (QCompleter* completer = combo->completer()) {
        connect(completer, qOverload<const QString&>(&QCompleter::highlighted), this,
                &ItemCompletion::OnHighlighted);
    }
}

void ItemCompletion::OnHighlighted(const QString& item) {
    if (combo_ == nullptr) return;
    // This runs before the line edit adds the item's remaining letters. Only a completion that
    // adds letters counts: a text typed out in full stays as typed.
    const QLineEdit* edit = combo_->lineEdit();
    const QString typed = edit->text().left(edit->cursorPosition());
    if (item.size() > typed.size() && item.startsWith(typed, Qt::CaseInsensitive)) {
        completed_ = item;
    }
}

QString ItemCompletion::Text() const {
    if (combo_ == nullptr) return {};
    const QString text = combo_->currentText();
    if (!completed_.isEmpty() && text.compare(completed_, Qt::CaseInsensitive) == 0) {
        return completed_;
    }
    return text;
}

void ItemCompletion::Accept() {
    const QString text = Text();
    if (combo_ != nullptr && text != combo_->currentText()) SetText(text);
}

void ItemCompletion::SetText(const QString& text) {
    completed_.clear();
    if (combo_ == nullptr) return;
    const int index = combo_->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo_->setCurrentIndex(index);
    if (index < 0) combo_->setEditText(text);
}

}  // namespace orvanel::desktop
