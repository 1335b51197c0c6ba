#pragma once

#include "util/json.h"

#include <QList>

namespace solvane::panel {

// The "items" lists of the panel's answers, turned into maps whose keys are the
// same whatever panel software the provider runs. A key whose sources are all
// absent (or null) is present with null, unless a default is named.

util::Json normalizeNoticeItem(const util::Json &item);
util::Json normalizePlanItem(const util::Json &item);
util::Json normalizeOrderItem(const util::Json &item);

// An order status as an integer: an integer as it is; "pending", "processing",
// "cancelled", "completed", "discounted" give 0 to 4; anything else is read
// as a decimal integer from its text form, 0 when that fails or it is absent.
qint64 orderStatusValue(const util::Json &value);

// The normalised maps of data["items"]; an empty list when "items" is not a
// list. An element that is not an object fails the whole list (RecordReadError).
QList<util::Json> normalizeItems(const util::Json &data, util::Json (*normalize)(const util::Json &item));

} // namespace solvane::panel
