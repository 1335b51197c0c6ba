#pragma once

#include <QStringList>

class QListView;
class QWidget;

namespace solvane::test {

// The rows of list that a user cannot read whole: each row the list's
// viewport cuts off, and, while cover is shown, each row whose shown part
// cover lies over (a box laid over the list from outside it). One line per
// fault, naming the row by its display text.
QStringList cutListRows(const QListView &list, const QWidget *cover = nullptr);

} // namespace solvane::test
