// A day to type or to pick: an entry that takes the day as a Brazilian types it, with a calendar
// that drops down from its button, Alt+Down or F4. Empty means no day.
#pragma once

#include <QDate>
#include <QWidget>

class QLineEdit;
class QToolButton;
class QCalendarWidget;

namespace orvanel::report {

class DateField : public QWidget {
    Q_OBJECT
  public:
    explicit DateField(QWidget* parent = nullptr);

    // The day shown; a null date when the entry is empty or holds no day.
    QDate Date() const;
    void SetDate(const QDate& date);
    // Whether the entry holds text that is not a day.
    bool Invalid() const;
    QString Text() const;
    QLineEdit* Entry() const { return entry_; }
    void ShowCalendar();
    // A day typed without slashes is shown as it is read.
    void Tidy();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* entry_;
    QToolButton* button_;
    QCalendarWidget* calendar_ = nullptr;
};

}  // namespace orvanel::report
