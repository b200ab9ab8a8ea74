#include "report/GridView.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <functional>

#include "report/GridTable.h"
#include "report/ReportModel.h"

namespace orvanel::report {

namespace {

constexpr int kFrozen = static_cast<int>(kGridFirst);

// Draws a permission's header in two bands: its module across every permission of the module,
// then its own caption and count; the other headers as usual. The current cell's column is
// drawn pressed, so that the keyboard's sort (Ctrl+O) says which column it takes.
class GroupedHeader : public QHeaderView {
  public:
    // visibleLeft: where the scrolling columns come into sight (0 for the frozen ones).
    GroupedHeader(QAbstractItemView* view, std::function<int()> visibleLeft)
        : QHeaderView(Qt::Horizontal, view), view_(view), visibleLeft_(std::move(visibleLeft)) {
        setSectionsClickable(true);
        setHighlightSections(false);
        setDefaultAlignment(Qt::AlignCenter);
    }

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override {
        const bool current =
            view_->currentIndex().isValid() && view_->currentIndex().column() == logical;
        if (logical < kFrozen || model() == nullptr) {
            painter->save();
            if (current) {
                QFont bold = painter->font();
                bold.setBold(true);
                painter->setFont(bold);
            }
            QHeaderView::paintSection(painter, rect, logical);
            painter->restore();
            return;
        }
        const std::size_t k = static_cast<std::size_t>(logical) - kGridFirst;
        const std::size_t module = Permissions()[k].module;
        const int first = static_cast<int>(FirstPermission(module) + kGridFirst);
        const int last = first + Permissions()[k].Module().n - 1;
        const int band = rect.height() / 3;
        // The module's band spans its permissions in sight; each section paints its own part.
        const int left = std::max(sectionViewportPosition(first), visibleLeft_());
        const int right =
            std::min(sectionViewportPosition(last) + sectionSize(last), viewport()->width());
        painter->save();
        painter->setClipRect(rect);
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = QRect(left, rect.top(), std::max(right - left, 1), band);
        option.text =
            model()->headerData(logical, Qt::Horizontal, GridTable::kModuleRole).toString();
        option.textAlignment = Qt::AlignCenter;
        option.section = logical;
        style()->drawControl(QStyle::CE_Header, &option, painter, this);
        option.rect = QRect(rect.left(), rect.top() + band, rect.width(), rect.height() - band);
        option.text =
            model()->headerData(logical, Qt::Horizontal, GridTable::kPermissionRole).toString() +
            QLatin1Char('\n') +
            model()->headerData(logical, Qt::Horizontal, GridTable::kCountRole).toString();
        option.sortIndicator =
            sortIndicatorSection() == logical
                ? (sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                              : QStyleOptionHeader::SortUp)
                : QStyleOptionHeader::None;
        if (current) {
            QFont bold = painter->font();
            bold.setBold(true);
            painter->setFont(bold);
            option.state |= QStyle::State_Sunken;
        }
        style()->drawControl(QStyle::CE_Header, &option, painter, this);
        painter->restore();
    }

    QSize sectionSizeFromContents(int logical) const override {
        QSize size = QHeaderView::sectionSizeFromContents(logical);
        // Three lines for every header, so that the bands line up.
        size.setHeight(std::max(size.height(), fontMetrics().height() * 3 + 12));
        return size;
    }

  private:
    QAbstractItemView* view_;
    std::function<int()> visibleLeft_;
};

}  // namespace

GridView::GridView(QWidget* parent) : QTableView(parent), frozen_(new QTableView(this)) {
    setHorizontalHeader(new GroupedHeader(this, [this] { return FrozenWidth(); }));
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerItem);
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setSortingEnabled(true);
    setWordWrap(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);

    frozen_->setObjectName(QStringLiteral("gridFrozenView"));
    frozen_->setFocusPolicy(Qt::NoFocus);
    // The frozen columns never scroll sideways, not even to follow the current cell.
    frozen_->setAutoScroll(false);
    frozen_->setHorizontalScrollMode(ScrollPerPixel);
    frozen_->setHorizontalHeader(new GroupedHeader(frozen_, [] { return 0; }));
    frozen_->verticalHeader()->setVisible(false);
    frozen_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setSelectionBehavior(SelectRows);
    frozen_->setSelectionMode(ExtendedSelection);
    frozen_->setSortingEnabled(true);
    frozen_->setWordWrap(false);
    frozen_->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
    // Above the cells and the header of the scrolling part.
    frozen_->raise();

    connect(frozen_->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(),
            &QScrollBar::setValue);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, frozen_->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) {
                if (logical < kFrozen) {
                    frozen_->setColumnWidth(logical, size);
                    PlaceFrozen();
                }
            });
    connect(frozen_->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) {
                if (logical < kFrozen && columnWidth(logical) != size)
                    setColumnWidth(logical, size);
            });
    // Both headers show the sort; a click on either sorts the grid.
    connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int section, Qt::SortOrder order) {
                QSignalBlocker block(frozen_->horizontalHeader());
                frozen_->horizontalHeader()->setSortIndicator(section, order);
            });
    connect(frozen_->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int section, Qt::SortOrder order) {
                if (horizontalHeader()->sortIndicatorSection() != section ||
                    horizontalHeader()->sortIndicatorOrder() != order) {
                    sortByColumn(section, order);
                }
            });
}

void GridView::SetGrid(GridTable* grid) {
    grid_ = grid;
    // No sort until one is asked for: the rows in the order given.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    setModel(grid);
    frozen_->setModel(grid);
    frozen_->setSelectionModel(selectionModel());
    // The headers show the current cell's column.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                if (current.column() == previous.column()) return;
                horizontalHeader()->viewport()->update();
                frozen_->horizontalHeader()->viewport()->update();
            });
    frozen_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    for (int column = kFrozen; column < grid->columnCount(); ++column) {
        frozen_->setColumnHidden(column, true);
    }
    for (int column = 0; column < kFrozen; ++column) {
        frozen_->setColumnWidth(column, columnWidth(column));
    }
    PlaceFrozen();
}

std::vector<std::uint32_t> GridView::SelectedIndexes() const {
    std::vector<std::uint32_t> accounts;
    if (grid_ == nullptr || selectionModel() == nullptr) return accounts;
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    accounts.reserve(static_cast<std::size_t>(rows.size()));
    for (const QModelIndex& row : rows) accounts.push_back(grid_->AccountAt(row.row()));
    return accounts;
}

std::vector<std::string> GridView::SelectedAccounts() const {
    std::vector<std::string> keys;
    for (const std::uint32_t account : SelectedIndexes()) {
        keys.push_back(grid_->Model().Account(account).key);
    }
    return keys;
}

void GridView::SortByCurrentColumn() {
    const int column = std::max(0, currentIndex().column());
    const QHeaderView* header = horizontalHeader();
    const bool again = header->sortIndicatorSection() == column &&
                       header->sortIndicatorOrder() == Qt::AscendingOrder;
    sortByColumn(column, again ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (currentIndex().isValid()) scrollTo(currentIndex());
}

int GridView::FrozenWidth() const {
    int width = 0;
    for (int column = 0; column < kFrozen; ++column) width += columnWidth(column);
    return width;
}

void GridView::PlaceFrozen() {
    frozen_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), FrozenWidth(),
                         viewport()->height() + horizontalHeader()->height());
    frozen_->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
}

void GridView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    PlaceFrozen();
}

void GridView::updateGeometries() {
    QTableView::updateGeometries();
    PlaceFrozen();
}

QModelIndex GridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = QTableView::moveCursor(action, modifiers);
    // A permission's cell is never left under the frozen columns.
    if (current.isValid() && current.column() >= kFrozen) {
        const int left = visualRect(current).left();
        if (left < FrozenWidth()) {
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left - FrozenWidth());
        }
    }
    return current;
}

void GridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // The frozen columns are always in sight: only the rows scroll for them.
    if (index.isValid() && index.column() < kFrozen) {
        QTableView::scrollTo(
            model()->index(index.row(),
                           columnAt(FrozenWidth() + 1) < 0 ? kFrozen : columnAt(FrozenWidth() + 1)),
            hint);
        return;
    }
    QTableView::scrollTo(index, hint);
}

}  // namespace orvanel::report
