#pragma once

#include "store/page_body.h"
#include "util/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace solvane::store {

// What the invite tab shows.
struct InvitePageNewState {
    bool loading = true;
    std::optional<QString> error;
    qint64 inviteCount = 0;
    double earnings = 0;
    double conversionRate = 0;
    QString inviteCode;
    QString inviteLink;
};

// The invite tab: the account's invite figures and code, its link as a QR
// code, sharing, a new code on request and how the programme works. The
// figures are kept in the cache for ten minutes; the refresh button and F5
// load again.
class InvitePageNew : public PageBody {
    Q_OBJECT
public:
    // The rate shown once anyone was invited; the panel sends none.
    static constexpr double kShownConversionRate = 68;

    explicit InvitePageNew(QWidget *parent = nullptr);
    ~InvitePageNew() override;

    const InvitePageNewState &state() const { return m_state; }

    void refresh();
    // The user actions.
    void copyInviteCode(const QString &code);
    void shareInviteLink();
    void showInviteQrDialog();
    void regenerate();

private:
    QCoro::Task<> loadInviteData();
    QCoro::Task<> regenerateInviteCode();
    void applyInviteData(const util::Json &data);
    void rebuild();

    InvitePageNewState m_state;
};

} // namespace solvane::store
