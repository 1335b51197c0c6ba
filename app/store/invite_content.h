#pragma once

#include <functional>

class QWidget;

namespace solvane::store {

struct InvitePageNewState;

// The invite tab's actions, as its buttons call them.
struct InviteContentActions {
    std::function<void()> onRefresh;
    std::function<void()> onCopyCode;
    std::function<void()> onShareLink;
    std::function<void()> onShowQr;
    std::function<void()> onGenerate;
};

// The invite tab's content for one state: statistics, the invite code card
// and the instructions.
QWidget *buildInviteContent(const InvitePageNewState &state, const InviteContentActions &actions, bool compact);

} // namespace solvane::store
