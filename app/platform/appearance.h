#pragma once

#include <QObject>

#include <optional>

namespace solvane::platform {

// Whether the desktop asks for a light or a dark appearance.
class Appearance : public QObject {
    Q_OBJECT
public:
    static Appearance &instance();

    bool isLight() const;
    // Tests force an appearance; none follows the desktop again.
    void overrideForTesting(std::optional<bool> light);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Appearance();
    std::optional<bool> m_override;
};

} // namespace solvane::platform
