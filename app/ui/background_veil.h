#pragma once

#include <QWidget>

namespace solvane::ui {

// Lies over a sibling and covers it with the page background at an opacity,
// so that the sibling fades into the background: drawing the background over
// the content gives the same picture as drawing the content with less
// opacity, without a graphics effect. (A graphics effect renders its widget's
// whole subtree into a picture of its own; another effect inside that subtree
// then asks for a second painter on the same picture, which fails and leaves
// parts of the content unpainted.)
class BackgroundVeil : public QWidget {
    Q_OBJECT
public:
    explicit BackgroundVeil(QWidget *covered, QWidget *parent = nullptr);

    // 0: not drawn at all; 1: the covered widget is hidden by the background.
    void setCover(qreal cover);
    qreal cover() const { return m_cover; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QWidget *m_covered;
    qreal m_cover = 0;
};

} // namespace solvane::ui
