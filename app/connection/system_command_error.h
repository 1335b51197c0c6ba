#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace solvane::connection {

// A checked system command that did not exit with status 0 (or did not start).
class SystemCommandError : public std::runtime_error {
public:
    SystemCommandError(QString executable, QStringList arguments, const QString &message)
        : std::runtime_error(message.toStdString())
        , m_executable(std::move(executable))
        , m_arguments(std::move(arguments))
    {
    }

    const QString &executable() const { return m_executable; }
    const QStringList &arguments() const { return m_arguments; }

private:
    QString m_executable;
    QStringList m_arguments;
};

} // namespace solvane::connection
