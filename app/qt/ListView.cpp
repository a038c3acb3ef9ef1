#include "app/qt/ListView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <optional>

#include "app/common/NameColumns.h"
#include "app/common/WindowPlacement.h"
#include "app/qt/NameModel.h"

namespace {

// The focus is shown for the row, not for one of its cells.
class TRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
  }
};

}  // namespace

TListView::TListView(QWidget* parent) : QTableView(parent) {
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setTabKeyNavigation(false);
  setItemDelegate(new TRowDelegate(this));
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  FitRowHeight();
}

TNameModel* TListView::Names() const { return qobject_cast<TNameModel*>(model()); }

// A click on the selected row, or F2, edits its name whichever column.
bool TListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  return QTableView::edit(index.isValid() ? index.siblingAtColumn(0) : index, trigger, event);
}

void TListView::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange) FitRowHeight();
}

void TListView::FitRowHeight() {
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 3);
}

void TListView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    if (onCopy) onCopy();
    event->accept();
    return;
  }
  const bool menuKey = event->key() == Qt::Key_Menu ||
                       (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
  if (menuKey && onMenu) {
    MenuFromKeyboard();
    event->accept();
    return;
  }
  // As in a report list: with no row selected (after an Open, say), the
  // first Up or Down selects the row that has the focus, the first one,
  // rather than moving past it.
  const bool step = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up;
  if (step && event->modifiers() == Qt::NoModifier && currentIndex().isValid() &&
      !selectionModel()->hasSelection()) {
    selectionModel()->select(currentIndex(),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void TListView::MenuFromKeyboard() {
  std::optional<kestrove::common::Rect> row;
  if (const QModelIndex current = currentIndex(); current.isValid()) {
    const QRect r = visualRect(current.siblingAtColumn(kestrove::common::kNameColumn));
    row = kestrove::common::Rect{r.x(), r.y(), r.width(), r.height()};
  }
  const kestrove::common::Point at = kestrove::common::MenuKeyPoint(row, 0);
  onMenu(viewport()->mapToGlobal(QPoint(at.x, at.y)));
}

// The Menu key pressed on the keyboard comes through the window system as
// a request for the menu at the current cell's middle: it opens where the
// key sent to the list opens it.
bool TListView::event(QEvent* event) {
  if (event->type() == QEvent::ContextMenu && onMenu &&
      static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
    MenuFromKeyboard();
    event->accept();
    return true;
  }
  return QTableView::event(event);
}

void TListView::SetEmptyText(const QString& text) {
  if (text == emptyText_) return;
  emptyText_ = text;
  setAccessibleDescription(text);
  viewport()->update();
}

// The row that has the focus shows it, whole, while the list has the focus;
// an empty list shows why it is empty.
void TListView::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  if (!emptyText_.isEmpty() && model() != nullptr && model()->rowCount() == 0) {
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int margin = fontMetrics().height();
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, emptyText_);
    return;
  }
  const QModelIndex current = currentIndex();
  if (!hasFocus() || !current.isValid() || model() == nullptr) return;
  QStyleOptionFocusRect focus;
  focus.initFrom(this);
  focus.rect = visualRect(current.siblingAtColumn(0))
                   .united(visualRect(current.siblingAtColumn(model()->columnCount() - 1)));
  focus.backgroundColor = palette().color(QPalette::Base);
  focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
  QPainter painter(viewport());
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

// Home and End go to the first and last row, as in a report list, not to
// the first and last column.
QModelIndex TListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const int rows = model() != nullptr ? model()->rowCount() : 0;
  if ((action == MoveHome || action == MoveEnd) && rows > 0) {
    return model()->index(action == MoveHome ? 0 : rows - 1, 0);
  }
  return QTableView::moveCursor(action, modifiers);
}

void TListView::keyboardSearch(const QString& search) {
  TNameModel* names = Names();
  if (names == nullptr || search.isEmpty() || names->rowCount() == 0) return;
  if (!sinceLastKey_.isValid() || sinceLastKey_.elapsed() > QApplication::keyboardInputInterval()) {
    typed_.clear();
  }
  sinceLastKey_.start();
  typed_ += search;
  // A new search, or the same letter typed again, goes on from the next row;
  // a longer prefix is looked for from the current row.
  const bool sameLetter = typed_.count(typed_.back()) == typed_.size();
  const QString prefix = sameLetter ? QString(typed_.back()) : typed_;
  const int current = currentIndex().isValid() ? currentIndex().row() : -1;
  const int from = typed_.size() == 1 || sameLetter ? current + 1 : std::max(current, 0);
  const int row = names->FindPrefix(prefix, from);
  if (row < 0) return;
  const QModelIndex found = names->index(row, 0);
  setCurrentIndex(found);
  scrollTo(found);
}

// The whole name as the tool tip of a row whose name does not fit.
bool TListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (index.isValid() && index.column() == 0) {
      const QString text = index.data().toString();
      const QRect cell = visualRect(index);
      const int margin =
          2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
      if (fontMetrics().horizontalAdvance(text) + margin > cell.width()) {
        QToolTip::showText(help->globalPos(), text, viewport(), cell);
        return true;
      }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  return QTableView::viewportEvent(event);
}
