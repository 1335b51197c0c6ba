#pragma once

#include <QApplication>

namespace solvane::shell {

// The application object. An exception escaping an event handler counts as an
// uncaught error: it is reported and the application keeps running.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace solvane::shell
