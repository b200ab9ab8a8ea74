#include "report/DateField.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>

#include "report/TypedDate.h"

namespace orvanel::report {

namespace {

const QString kFormat = QStringLiteral("dd/MM/yyyy");

}  // namespace

DateField::DateField(QWidget* parent)
    : QWidget(parent), entry_(new QLineEdit(this)), button_(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(entry_);
    layout->addWidget(button_);
    entry_->setPlaceholderText(QStringLiteral("—"));
    entry_->setMaxLength(10);
    entry_->setToolTip(QStringLiteral("dd/mm/aaaa, com ou sem barras; Alt+↓ abre o calendário"));
    entry_->setMinimumWidth(entry_->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")));
    entry_->installEventFilter(this);
    button_->setArrowType(Qt::DownArrow);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setToolTip(QStringLiteral("Calendário"));
    setFocusProxy(entry_);
    // A label's accelerator gives the focus only to a widget that takes it.
    setFocusPolicy(Qt::StrongFocus);
    connect(button_, &QToolButton::clicked, this, &DateField::ShowCalendar);
    connect(entry_, &QLineEdit::editingFinished, this, &DateField::Tidy);
    connect(entry_, &QLineEdit::textChanged, this, [this] {
        entry_->setStyleSheet(Invalid() ? QStringLiteral("color: #b00000;") : QString());
    });
}

QString DateField::Text() const { return entry_->text(); }

QDate DateField::Date() const {
    const auto day = ParseTypedDay(entry_->text().toStdString(), QDate::currentDate().year());
    return day ? QDate(day->year, day->month, day->day) : QDate();
}

bool DateField::Invalid() const { return !entry_->text().trimmed().isEmpty() && !Date().isValid(); }

void DateField::SetDate(const QDate& date) {
    entry_->setText(date.isValid() ? date.toString(kFormat) : QString());
}

void DateField::Tidy() {
    const QDate date = Date();
    if (date.isValid()) entry_->setText(date.toString(kFormat));
}

void DateField::ShowCalendar() {
    if (calendar_ == nullptr) {
        calendar_ = new QCalendarWidget(this);
        calendar_->setObjectName(QStringLiteral("calendar"));
        calendar_->setWindowFlags(Qt::Popup);
        calendar_->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
        calendar_->setFirstDayOfWeek(Qt::Sunday);
        connect(calendar_, &QCalendarWidget::activated, this, [this](const QDate& date) {
            SetDate(date);
            calendar_->hide();
            entry_->setFocus();
        });
        connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& date) {
            SetDate(date);
            calendar_->hide();
            entry_->setFocus();
        });
    }
    const QDate date = Date();
    calendar_->setSelectedDate(date.isValid() ? date : QDate::currentDate());
    calendar_->adjustSize();
    calendar_->move(mapToGlobal(QPoint(0, height())));
    calendar_->show();
    calendar_->setFocus();
}

bool DateField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == entry_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F4 ||
            (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier) != 0)) {
            ShowCalendar();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace orvanel::report
