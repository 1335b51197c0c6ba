#pragma once

#include "util/json.h"

#include <QtGlobal>

#include <optional>

namespace solvane::panel {

// Amounts of money as the panel sends them: integer cents. Every amount read
// from an answer is bounded, so sums and differences of a few of them cannot
// overflow and every one can be shown.
class MoneyCents {
public:
    // 10^13 cents (10^11 of the currency): far above any price or balance.
    static constexpr qint64 kMaxAbsCents = 10'000'000'000'000;

    // An integer, a real (rounded to whole cents) or a text holding a number,
    // within ±kMaxAbsCents; none for anything else (out of range, not a
    // number, null).
    static std::optional<qint64> fromJson(const util::Json &value);
    // The same for whole cents only: an integer, or a text holding one.
    static std::optional<qint64> wholeFromJson(const util::Json &value);
    // a - b, none when it leaves the bounds.
    static std::optional<qint64> difference(qint64 a, qint64 b);
};

} // namespace solvane::panel
