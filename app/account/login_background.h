#pragma once

#include "account/login_features.h"

#include <QList>
#include <QWidget>

#include <chrono>
#include <memory>

namespace solvane::platform {
class Timer;
}

namespace solvane::account {

// The login page's moving background: two large soft circles turning once in
// 20 s and twenty particles rising and fading over 5 s cycles. Its frames come
// from the clock seam; pausing keeps the positions where they were.
class LoginBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSlowCycle{20'000};
    static constexpr std::chrono::milliseconds kFastCycle{5'000};
    static constexpr std::chrono::milliseconds kFrameInterval{33};
    static constexpr int kCircleSide = 500;
    static constexpr int kCircleOffset = 200;
    static constexpr int kParticleSide = 4;

    explicit LoginBackground(QWidget *parent = nullptr);
    ~LoginBackground() override;

    void start();
    void stop();
    bool isRunning() const;

    // t of the slow and u of the fast controller, each in [0, 1).
    double slowValue() const;
    double fastValue() const;
    const QList<LoginParticle> &particles() const { return m_particles; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 elapsedMs() const;

    QList<LoginParticle> m_particles;
    std::unique_ptr<platform::Timer> m_frames;
    qint64 m_elapsedBeforeStart = 0;
    qint64 m_startedAt = 0;
};

} // namespace solvane::account
