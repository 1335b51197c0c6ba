/*
 * Reads cent amounts out of JSON values and subtracts them, giving none rather than clamping
 * whatever leaves ±kMaxAbsCents. fromJson picks a path by the JSON type, and a result accepted on
 * any path has passed that range check.
 */
#include "panel/money_cents.h"

#include <QString>

#include <cmath>

namespace solvane::panel {
namespace {

std::optional<qint64> bounded(qint64 cents)
{
    if (cents < -MoneyCents::kMaxAbsCents || cents > MoneyCents::kMaxAbsCents)
        return std::nullopt;
    return cents;
}

std::optional<qint64> roundedCents(double value)
{
    // Compared as a real first: a huge or non-finite value never reaches the
    // integer conversion.
    if (!std::isfinite(value) || std::fabs(value) > double(MoneyCents::kMaxAbsCents))
        return std::nullopt;
    return bounded(qRound64(value));
}

std::optional<qint64> wholeCentsOfText(const QString &text)
{
    bool ok = false;
    const qint64 whole = text.trimmed().toLongLong(&ok);
    return ok ? bounded(whole) : std::nullopt;
}

std::optional<qint64> centsOfText(const QString &text)
{
    // A whole number beyond the bounds also falls through, and roundedCents rejects it again. For
    // example, "1234" ends here, while "1234.5" is read as a real and becomes 1235.
    if (const std::optional<qint64> whole = wholeCentsOfText(text))
        return whole;
    bool ok = false;
    const double real = text.trimmed().toDouble(&ok);
    return ok ? roundedCents(real) : std::nullopt;
}

} // namespace

std::optional<qint64> MoneyCents::fromJson(const util::Json &value)
{
    // Unsigned comes first because is_number_integer is true for it as well: 2^64 - 5 read as
    // qint64 would be -5 and pass the bounds.
    if (value.is_number_unsigned()) {
        const quint64 cents = value.get<quint64>();
        return cents > quint64(kMaxAbsCents) ? std::nullopt : std::optional(qint64(cents));
    }
    if (value.is_number_integer())
        return bounded(value.get<qint64>());
    if (value.is_number_float())
        return roundedCents(value.get<double>());
    if (value.is_string())
        return centsOfText(util::fromStd(value.get<std::string>()));
    return std::nullopt;
}

std::optional<qint64> MoneyCents::wholeFromJson(const util::Json &value)
{
    if (value.is_string())
        return wholeCentsOfText(util::fromStd(value.get<std::string>()));
    return value.is_number_integer() ? fromJson(value) : std::nullopt;
}

std::optional<qint64> MoneyCents::difference(qint64 a, qint64 b)
{
    qint64 result = 0;
    // The arguments are not range-checked here, and a plain signed subtraction that overflowed
    // would be undefined.
    if (__builtin_sub_overflow(a, b, &result))
        return std::nullopt;
    return bounded(result);
}

} // namespace solvane::panel
