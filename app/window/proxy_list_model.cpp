#include "app/window/proxy_list_model.h"

#include "app/window/gbk_text.h"

namespace {

const char* const COLUMN_TITLES[LIST_COLUMN_COUNT] = {"序号",     "代理",   "状态", "耗时",
                                                      "出口地址", "匿名度", "国家", "网络"};
// Milliseconds stand right-aligned, so that their digits line up by place.
const Qt::Alignment COLUMN_ALIGNMENT[LIST_COLUMN_COUNT] = {Qt::AlignLeft | Qt::AlignVCenter,
                                                           Qt::AlignCenter,
                                                           Qt::AlignCenter,
                                                           Qt::AlignRight | Qt::AlignVCenter,
                                                           Qt::AlignCenter,
                                                           Qt::AlignCenter,
                                                           Qt::AlignCenter,
                                                           Qt::AlignLeft | Qt::AlignVCenter};

} // namespace

ProxyListModel::ProxyListModel(RowStore& rows, QObject* parent)
    : QAbstractTableModel(parent), m_rows(rows)
{
}

int ProxyListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shownRows;
}

int ProxyListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : LIST_COLUMN_COUNT;
}

QVariant ProxyListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shownRows) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return DecodeGbk(m_rows.cellText(index.row(), index.column()));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(COLUMN_ALIGNMENT[index.column()]);
    case STATUS_ROLE: {
        const std::optional<RowStatus> status = m_rows.status(index.row());
        return status ? QVariant(static_cast<int>(*status)) : QVariant();
    }
    case Qt::ToolTipRole: {
        const std::string info = m_rows.rowInfo(index.row());
        return info.empty() ? QVariant() : QVariant(DecodeGbk(info));
    }
    default:
        return {};
    }
}

QVariant ProxyListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= LIST_COLUMN_COUNT) {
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

RowChanges ProxyListModel::showChanges()
{
    RowChanges changes = m_rows.takeChanges();
    if (changes.cleared) {
        beginResetModel();
        m_shownRows = changes.rowCount;
        endResetModel();
        return changes;
    }
    if (changes.rowCount > m_shownRows) {
        beginInsertRows(QModelIndex(), m_shownRows, changes.rowCount - 1);
        m_shownRows = changes.rowCount;
        endInsertRows();
    }
    for (const RowSpan& span : changes.changedSpans) {
        emit dataChanged(index(span.first, 0), index(span.last, LIST_COLUMN_COUNT - 1),
                         {Qt::DisplayRole});
    }
    return changes;
}
