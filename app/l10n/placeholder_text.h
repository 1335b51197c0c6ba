#pragma once

#include <QString>
#include <QStringView>

#include <initializer_list>

namespace solvane::l10n {

// Joins values into a sentence pattern in which {0}, {1}, ... stand for the values
// in order. One pass over the pattern: a value that itself reads "{1}" is kept as
// it is, and a placeholder without a value is left in place.
QString fillPlaceholders(QStringView pattern, std::initializer_list<QString> values);

} // namespace solvane::l10n
