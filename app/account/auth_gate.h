#pragma once

#include <QWidget>

class QLabel;
class QStackedLayout;

namespace solvane::account {

// The root application's home. It lets the held first frame through after the
// third painted frame, then shows the home screen.
class AuthGate : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFramesBeforeRelease = 3;

    explicit AuthGate(QWidget *parent = nullptr);

    int framesSeen() const { return m_framesSeen; }
    bool showsHome() const;
    // Texts follow the current language.
    void retranslate();

private:
    void onFramePainted();

    QStackedLayout *m_stack;
    QWidget *m_splash;
    QWidget *m_home;
    QLabel *m_homeTitle;
    QLabel *m_homeText;
    int m_framesSeen = 0;
};

} // namespace solvane::account
