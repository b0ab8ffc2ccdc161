#include "app/proxy_list_model.h"

#include <QString>

#include <cstring>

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
    const Row& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromUtf8(AnsiToUtf8(row.cells[index.column()]));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(COLUMN_ALIGNMENT[index.column()]);
    case Qt::ToolTipRole:
        if (!row.info) {
            return {};
        }
        return QString::fromUtf8(AnsiToUtf8(row.info.get()));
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

bool ProxyListModel::isRow(int32_t row) const
{
    return row >= 0 && static_cast<std::size_t>(row) < m_rows.size();
}

bool ProxyListModel::isCell(int32_t row, int32_t column) const
{
    return isRow(row) && column >= 0 && column < COLUMN_COUNT;
}

std::string ProxyListModel::cellText(int32_t row, int32_t column) const
{
    return isCell(row, column) ? m_rows[row].cells[column] : std::string();
}

void ProxyListModel::setCellText(int32_t row, int32_t column, std::string text)
{
    if (!isCell(row, column)) {
        return;
    }
    m_rows[row].cells[column] = std::move(text);
    if (static_cast<std::size_t>(row) < m_shownRows) {
        const QModelIndex cell = index(row, column);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }
}

void ProxyListModel::setRowInfo(int32_t row, const std::string& text)
{
    if (!isRow(row)) {
        return;
    }
    const std::size_t length = std::strlen(text.c_str());
    std::unique_ptr<char[]>& info = m_rows[row].info;
    info.reset();
    if (length > 0) {
        info = std::make_unique_for_overwrite<char[]>(length + 1);
        std::memcpy(info.get(), text.c_str(), length + 1);
    }
    // Tips are read when they are shown, so the views need not hear of it.
}

std::string ProxyListModel::rowInfo(int32_t row) const
{
    return isRow(row) && m_rows[row].info ? std::string(m_rows[row].info.get()) : std::string();
}

void ProxyListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit(); // a cleared list gives its memory back
    m_shownRows = 0;
    endResetModel();
}
