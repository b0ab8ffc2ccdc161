#include "app/proxy_list_model.h"

#include <QString>

#include "verify/text_encoding.h"

namespace {

const char* const COLUMN_TITLES[ProxyListModel::COLUMN_COUNT] = {"序号", "代理", "状态"};
const Qt::Alignment COLUMN_ALIGNMENT[ProxyListModel::COLUMN_COUNT] = {
    Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter, Qt::AlignCenter};

} // namespace

ProxyListModel::ProxyListModel(QObject* parent) : QAbstractTableModel(parent) {}

int ProxyListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_shownRows);
}

int ProxyListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant ProxyListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= m_shownRows) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromUtf8(AnsiToUtf8(m_rows[index.row()][index.column()]));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(COLUMN_ALIGNMENT[index.column()]);
    default:
        return {};
    }
}

QVariant ProxyListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromUtf8(COLUMN_TITLES[section]);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(COLUMN_ALIGNMENT[section]);
    default:
        return {};
    }
}

int32_t ProxyListModel::appendRow()
{
    m_rows.emplace_back();
    return static_cast<int32_t>(m_rows.size() - 1);
}

void ProxyListModel::flushPendingRows()
{
    if (!hasPendingRows()) {
        return;
    }
    beginInsertRows(QModelIndex(), static_cast<int>(m_shownRows),
                    static_cast<int>(m_rows.size() - 1));
    m_shownRows = m_rows.size();
    endInsertRows();
}

bool ProxyListModel::isCell(int32_t row, int32_t column) const
{
    return row >= 0 && static_cast<std::size_t>(row) < m_rows.size() && column >= 0 &&
           column < COLUMN_COUNT;
}

std::string ProxyListModel::cellText(int32_t row, int32_t column) const
{
    return isCell(row, column) ? m_rows[row][column] : std::string();
}

void ProxyListModel::setCellText(int32_t row, int32_t column, std::string text)
{
    if (!isCell(row, column)) {
        return;
    }
    m_rows[row][column] = std::move(text);
    if (static_cast<std::size_t>(row) < m_shownRows) {
        const QModelIndex cell = index(row, column);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }
}

void ProxyListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit(); // a cleared list gives its memory back
    m_shownRows = 0;
    endResetModel();
}
