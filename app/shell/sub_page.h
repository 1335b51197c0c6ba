#pragma once

#include <QString>

namespace solvane::shell {

// The pages the signed-in shell opens over its tabs, under a "Go back" header.
enum class SubPage { none, deviceManagement, orderHistory, accountSettings, tools, checkout, planStore, connectionHistory };

// "SubPage." and the name, as the page is named in logs.
QString subPageName(SubPage page);

} // namespace solvane::shell
