/*
 * Compares each row's rectangle with the list's viewport and with the covering widget, and words a
 * line for each fault. A row can be reported twice, once as cut off and once as covered.
 */
#include "support/list_rows.h"

#include <QListView>

namespace solvane::test {

QStringList cutListRows(const QListView &list, const QWidget *cover)
{
    const QWidget *viewport = list.viewport();
    const bool covered = cover && cover->isVisible();
    // The cover may have another parent than the list, so both are compared in screen coordinates.
    const QRect coverOnScreen = covered ? QRect(cover->mapToGlobal(QPoint(0, 0)), cover->size()) : QRect();
    QStringList faults;
    for (int row = 0; row < list.model()->rowCount(); ++row) {
        const QModelIndex index = list.model()->index(row, 0);
        const QRect place = list.visualRect(index);
        const QString name = QStringLiteral("node row %1 \"%2\"").arg(row).arg(index.data().toString());
        // In a viewport 100 high, a row at 90 that is 30 high is cut off, and only its upper 10
        // pixels count for the cover check below.
        if (!viewport->rect().contains(place))
            faults << QStringLiteral("%1 is cut off (at %2, %3 high; the list shows %4)")
                          .arg(name)
                          .arg(place.top())
                          .arg(place.height())
                          .arg(viewport->height());
        // Only the part of the row the list shows can lie under the cover.
        const QRect shown = place & viewport->rect();
        if (covered && coverOnScreen.intersects(QRect(viewport->mapToGlobal(shown.topLeft()), shown.size())))
            faults << name + QStringLiteral(" lies under ") + cover->metaObject()->className();
    }
    return faults;
}

} // namespace solvane::test
