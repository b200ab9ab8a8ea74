// An editable combo box whose completion takes the item's own text. Qt's inline completion keeps
// the letters as typed ("ven" completes to "venDAS"); free text stays exactly as typed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QComboBox;

namespace orvanel::desktop {

class ItemCompletion : public QObject {
    Q_OBJECT
  public:
    explicit ItemCompletion(QComboBox* combo);

    // The box's text, a completion still shown taken as its item's text.
    QString Text() const;
    // Shows a text from the program; the item of exactly that text becomes current.
    void SetText(const QString& text);

  private:
    void OnHighlighted(const QString& item);
    void Accept();

    QPointer<QComboBox> combo_;
    QString completed_;  // the item last completed to, until the operator edits the text again
};

}  // namespace orvanel::desktop
