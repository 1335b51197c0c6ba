#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

namespace solvane::test {

// Where the sign-in link's confirmation ("确认登录") has its "确认" button in a
// window of windowSize, laid out by the same dialog in this process: the
// program under Xvfb shows it there.
QPoint loginLinkConfirmButtonInWindow(QSize windowSize);
// The same for any confirmation of this title and text ("确认" / "取消").
QPoint confirmButtonInWindow(QSize windowSize, const QString &title, const QString &text);

} // namespace solvane::test
