/*
 * Builds the centred, wrapping labels that dialogs use and recolours them through their palette.
 */
#include "ui/dialog_labels.h"

#include "ui/app_theme.h"

#include <QLabel>

namespace solvane::ui {

QLabel *centredDialogLabel(const QString &text, int pixelSize, int weight)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(appFont(pixelSize, weight));
    // Markup in the text is shown literally; QLabel would otherwise detect and render it.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setLabelTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace solvane::ui
