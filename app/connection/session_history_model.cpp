/*
 * Holds the session records for a list view and exposes the node name through the standard roles.
 * Code that needs the other fields reads the whole record by row.
 */
#include "connection/session_history_model.h"

namespace solvane::connection {

void SessionHistoryModel::setRecords(QList<settings::SessionRecord> records)
{
    // The reset makes attached views drop their old indexes and sizes. References obtained from
    // record() before this call must not be used after it.
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

int SessionHistoryModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent has none to report.
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant SessionHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    const settings::SessionRecord &record = m_records.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return record.node;
    default:
        return {};
    }
}

} // namespace solvane::connection
