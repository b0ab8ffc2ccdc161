#include "app/window/proxy_list_view.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QUrl>

#include "app/window/status_colour_delegate.h"

namespace {

// Room that a cell keeps free around its text, as the style draws it.
constexpr int CELL_TEXT_MARGIN = 8;
constexpr int ROW_TEXT_PADDING = 4;

// The statuses' colours when the skin sets none.
const QColor DEFAULT_WORKING_COLOUR(0x1a, 0x7f, 0x37);
const QColor DEFAULT_FAILED_COLOUR(0xcf, 0x22, 0x2e);

QStringList localFiles(const QMimeData* data)
{
    QStringList paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

} // namespace

ProxyListView::ProxyListView(QWidget* parent)
    : QTableView(parent), m_workingColour(DEFAULT_WORKING_COLOUR),
      m_failedColour(DEFAULT_FAILED_COLOUR)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false); // Tab moves on to the next control, not to the next cell
    setShowGrid(true);
    setWordWrap(false);
    setItemDelegate(new StatusColourDelegate(this));
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setCornerButtonEnabled(false);
    setTextElideMode(Qt::ElideRight);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows scroll whole, as a report list does; keepTopRowWhole covers the end of the list.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    // The selected row stays marked when the focus is elsewhere, whatever the platform theme.
    QPalette colours = palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    }
    setPalette(colours);

    // A hidden vertical header with one fixed height for every row keeps a list of a million
    // rows as fast to scroll and to grow as a short one: no row is ever measured.
    QHeaderView* rows = verticalHeader();
    rows->setVisible(false);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(fontMetrics().height() + ROW_TEXT_PADDING);

    QHeaderView* columns = horizontalHeader();
    columns->setSectionsClickable(true);
    columns->setHighlightSections(false);
    // Unsorted at start: rows stay where they were inserted until a header is clicked.
    columns->setSortIndicator(-1, Qt::AscendingOrder);
    columns->setSortIndicatorClearable(true);
    columns->setSortIndicatorShown(true);
    setSortingEnabled(true);
    columns->setSectionsMovable(false);
    columns->setStretchLastSection(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
}

void ProxyListView::mouseReleaseEvent(QMouseEvent* event)
{
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton &&
        viewport()->rect().contains(event->position().toPoint())) {
        emit rightClicked();
    }
}

void ProxyListView::keyPressEvent(QKeyEvent* event)
{
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (event->key() == Qt::Key_Menu || shiftF10) {
        event->accept();
        emit menuKeyPressed();
        return;
    }
    if (event->key() == Qt::Key_End && event->modifiers() == Qt::NoModifier && m_followAway) {
        event->accept();
        emit followRequested();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        event->accept();
        emit copyRequested();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        event->accept();
        emit pasteRequested();
        return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        event->accept();
        emit deleteRequested();
        return;
    }
    QTableView::keyPressEvent(event);
}

// A right click is served on release (rightClicked); only the keyboard's menu request is taken.
void ProxyListView::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() != QContextMenuEvent::Keyboard) {
        event->ignore();
        return;
    }
    event->accept();
    emit menuKeyPressed();
}

void ProxyListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (localFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void ProxyListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (localFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void ProxyListView::dropEvent(QDropEvent* event)
{
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit filesDropped(paths);
}

void ProxyListView::setWorkingStatusColor(const QColor& colour)
{
    m_workingColour = colour;
    viewport()->update();
}

void ProxyListView::setFailedStatusColor(const QColor& colour)
{
    m_failedColour = colour;
    viewport()->update();
}

bool ProxyListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex cell = indexAt(help->pos());
        const QString tip = cell.isValid() ? tipText(cell) : QString();
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            // Escaped, so that markup in a proxy line or in a host named by a reply shows as
            // the characters it is made of.
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("<p style='white-space:pre'>") + tip.toHtmlEscaped() +
                                   QStringLiteral("</p>"),
                               viewport(), visualRect(cell));
        }
        return true;
    }
    return QTableView::viewportEvent(event);
}

bool ProxyListView::isTruncated(const QModelIndex& cell, const QString& text) const
{
    return fontMetrics().horizontalAdvance(text) + CELL_TEXT_MARGIN > columnWidth(cell.column());
}

QString ProxyListView::tipText(const QModelIndex& cell) const
{
    QStringList parts;
    const QString text = cell.data(Qt::DisplayRole).toString();
    if (isTruncated(cell, text)) {
        parts << text;
    }
    const QString info = cell.data(Qt::ToolTipRole).toString();
    if (!info.isEmpty()) {
        parts << info;
    }
    return parts.join(QLatin1Char('\n'));
}

// After every scroll Qt's view asks the display server where the pointer is, to update the cell
// under it: on X11 a round trip each time. A scroll that follows a run leaves the pointer where it
// was, and the list marks no cell under the pointer, so the question is left out then.
void ProxyListView::verticalScrollbarValueChanged(int value)
{
    if (m_programScrolls == 0) {
        QTableView::verticalScrollbarValueChanged(value);
        emit userScrolled();
        return;
    }
    if (value == verticalScrollBar()->maximum() && model() != nullptr &&
        model()->canFetchMore(rootIndex())) {
        model()->fetchMore(rootIndex());
    }
}

void ProxyListView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    keepTopRowWhole();
}

void ProxyListView::updateGeometries()
{
    QTableView::updateGeometries();
    keepTopRowWhole();
}

// At the end of its range Qt's table aligns the last row with the bottom of the rows area, which
// cuts the top row under the header unless the area happens to hold a whole number of rows. The
// last rows stand at the top instead, like every other page, with room to spare below them.
void ProxyListView::keepTopRowWhole()
{
    const QScrollBar* rows = verticalScrollBar();
    if (verticalScrollMode() != QAbstractItemView::ScrollPerItem || rows->value() == 0 ||
        rows->value() != rows->maximum()) {
        return;
    }
    QHeaderView* header = verticalHeader();
    const int whole = header->sectionPosition(header->logicalIndex(rows->value()));
    if (header->offset() != whole) {
        header->setOffset(whole);
        viewport()->update();
    }
}
