#pragma once

#include <QColor>
#include <QString>

class QLabel;

namespace solvane::ui {

// A centred, wrapping plain-text label in the app font, as dialogs show texts.
QLabel *centredDialogLabel(const QString &text, int pixelSize, int weight);
void setLabelTextColor(QLabel *label, const QColor &color);

} // namespace solvane::ui
