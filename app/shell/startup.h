#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace solvane::ui {
class MainWindow;
}

namespace solvane::shell {
class RootApp;

// The steps that run after the first frame was built, each awaited in turn,
// and the deferred HTTP set-up. A failing step is reported and the next one
// still runs, so the window always appears.
class Startup : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kHttpInitLimit{2000};

    using Step = std::function<QCoro::Task<>()>;

    Startup(ui::MainWindow *window, RootApp *root, QObject *parent = nullptr);

    // The start-up stopwatch, started as the first action of the program.
    static QElapsedTimer &stopwatch();
    static void logElapsed(const QString &what);

    // Hooks of the services that join the start-up; no-ops until set.
    void setLoadUserSubscriptions(Step step) { m_loadUserSubscriptions = std::move(step); }
    void setInitHttpOverrides(Step step) { m_initHttpOverrides = std::move(step); }

    // Registers onFirstFrame as the post-frame callback of the window's first
    // painted frame, and has the window build that frame once the event loop runs.
    void scheduleFirstFrame();
    // The post-frame callback of the first frame.
    void onFirstFrame();
    QCoro::Task<> startAfterFirstFrame();
    QCoro::Task<> runDeferredStartup();

    bool finished() const { return m_finished; }

Q_SIGNALS:
    void sequenceFinished();
    void deferredStartupFinished();

private:
    QCoro::Task<> runStep(QString name, Step step);
    QCoro::Task<> setUpMainWindow();
    void scheduleDeferredStartup();

    QPointer<ui::MainWindow> m_window;
    QPointer<RootApp> m_root;
    Step m_loadUserSubscriptions;
    Step m_initHttpOverrides;
    bool m_finished = false;
};

} // namespace solvane::shell
