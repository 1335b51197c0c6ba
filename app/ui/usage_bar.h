#pragma once

#include <QWidget>

namespace solvane::ui {

// A thin rounded bar filled to a share between 0 and 1.
class UsageBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 8;

    explicit UsageBar(double share, QWidget *parent = nullptr);
    double share() const { return m_share; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_share;
};

} // namespace solvane::ui
