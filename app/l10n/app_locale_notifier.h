#pragma once

#include <QObject>

namespace solvane::l10n {

// Tells the views that the interface language changed, once the new table is
// in force: every view that shows translated texts takes them again.
class AppLocaleNotifier : public QObject {
    Q_OBJECT
public:
    static AppLocaleNotifier &instance();

Q_SIGNALS:
    void changed();

private:
    AppLocaleNotifier() = default;
};

} // namespace solvane::l10n
