#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

namespace solvane::connection {

// The round connect button: a glow, a ring with a turning sweep gradient, an
// inner disc with the power glyph, and a spinner while an operation runs. The
// ring turns and pulses only while the connection is busy; otherwise it
// stays where it stopped.
class ConnectButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kBaseDiameter = 160;
    static constexpr int kRotationMs = 20'000;
    static constexpr int kPulseMs = 1'500;
    static constexpr int kSpinnerTurnMs = 1'000;
    static constexpr qreal kPulseAmplitude = 0.03;

    explicit ConnectButton(QWidget *parent = nullptr);

    void setState(bool isConnected, bool isBusy, bool isDisconnecting);
    void setScale(double scale);

    bool isConnected() const { return m_connected; }
    bool isBusy() const { return m_busy; }
    bool isDisconnecting() const { return m_disconnecting; }
    double scale() const { return m_scale; }
    int diameter() const;
    bool ringAnimating() const;
    bool pulseAnimating() const;
    bool showsSpinner() const { return m_busy || m_disconnecting; }
    // The colour of the power glyph in the current state and theme.
    QColor powerColor() const;
    qreal rotation() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void syncAnimations();
    void updateAccessibleName();
    int glowMargin() const;

    bool m_connected = false;
    bool m_busy = false;
    bool m_disconnecting = false;
    double m_scale = 1.0;
    QVariantAnimation m_rotation;
    QVariantAnimation m_pulse;
    QVariantAnimation m_spinner;
};

} // namespace solvane::connection
