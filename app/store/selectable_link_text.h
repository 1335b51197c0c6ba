#pragma once

#include <QTextEdit>

namespace solvane::store {

// A long address shown for the user to select and copy: broken anywhere to
// fit the width (an address has no blanks to break at), at most maxLines
// lines high and scrolled beyond them, never edited.
class SelectableLinkText : public QTextEdit {
    Q_OBJECT
public:
    SelectableLinkText(const QString &text, int pixelSize, int maxLines, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    int m_maxLines;
};

} // namespace solvane::store
