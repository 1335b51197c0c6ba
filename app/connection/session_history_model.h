/*
 * Declares a list model that owns its session records and replaces them as a whole.
 */
#pragma once

#include "settings/session_record.h"

#include <QAbstractListModel>
#include <QList>

namespace solvane::connection {

// The history's records, newest first, for the history page's list.
class SessionHistoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRecords(QList<settings::SessionRecord> records);
    // The row must lie within 0 and rowCount() - 1, since at() does not recover from a bad one.
    // The reference lasts until the next setRecords().
    const settings::SessionRecord &record(int row) const { return m_records.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<settings::SessionRecord> m_records;
};

} // namespace solvane::connection
