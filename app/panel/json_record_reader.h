#pragma once

#include "util/json.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <limits>
#include <optional>
#include <stdexcept>

namespace solvane::panel {

// A record of the service that could not be read; the text names the field.
class RecordReadError : public std::runtime_error {
public:
    explicit RecordReadError(const QString &text)
        : std::runtime_error(text.toStdString())
    {
    }
};

// Reads the fields of one JSON object the way the service's records are read:
// a key that is missing or holds null takes the caller's default, and a key
// that holds a value of another type fails the whole read (RecordReadError).
// Where several keys are given, the first one holding a value wins.
//
// Integers are JSON integers only; a real such as 2.0 is not an integer.
class JsonRecordReader {
public:
    using Keys = std::initializer_list<const char *>;

    // Throws RecordReadError when value is not an object.
    JsonRecordReader(const util::Json &value, QString recordName);

    // The first of keys holding a value other than null, or nullptr.
    const util::Json *find(Keys keys) const;
    bool has(Keys keys) const { return find(keys) != nullptr; }

    QString text(Keys keys, const QString &fallback = QString()) const;
    std::optional<QString> optionalText(Keys keys) const;
    // Any value as text: a text as it is, anything else as its JSON form.
    std::optional<QString> anyText(Keys keys) const;
    qint64 integer(Keys keys, qint64 fallback = 0) const;
    std::optional<qint64> optionalInteger(Keys keys) const;
    // Money in whole cents, read as MoneyCents::wholeFromJson reads it (an
    // integer, or a text holding one, within bounds); anything else fails the
    // read.
    qint64 cents(Keys keys, qint64 fallback = 0) const { return optionalCents(keys).value_or(fallback); }
    std::optional<qint64> optionalCents(Keys keys) const;
    bool boolean(Keys keys, bool fallback) const;
    // An integer is accepted and widened.
    double real(Keys keys, double fallback) const;
    // A list whose every element is a text.
    QStringList textList(Keys keys, const QStringList &fallback = {}) const;
    // An object, or an empty object when absent.
    util::Json object(Keys keys) const;

    // Fails unless the value, when present, has the type; for keys that are
    // only checked and not kept.
    void checkText(Keys keys) const { optionalText(keys); }
    void checkInteger(Keys keys) const { optionalInteger(keys); }
    void checkCents(Keys keys) const { optionalCents(keys); }

    static QString textForm(const util::Json &value);

private:
    [[noreturn]] void fail(Keys keys, const char *expected) const;

    const util::Json &m_value;
    QString m_recordName;
};

} // namespace solvane::panel
