#pragma once

#include <QString>

#include <functional>

namespace solvane::util {

// One logger for the whole application. Every line is "[Tag] message".
class Logger {
public:
    using Sink = std::function<void(const QString &line)>;

    // Replaces where lines go (stderr by default); an empty sink restores stderr.
    // Tests use this to read what was logged.
    static void setSink(Sink sink);

    static void write(const QString &tag, const QString &message);
};

// A line that is written in every build.
inline void logLine(const QString &tag, const QString &message) { Logger::write(tag, message); }

// A diagnostic line that release builds do not write.
inline void logDebug([[maybe_unused]] const QString &tag, [[maybe_unused]] const QString &message)
{
#ifndef NDEBUG
    Logger::write(tag, message);
#endif
}

} // namespace solvane::util
