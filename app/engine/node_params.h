#pragma once

#include "util/json.h"

#include <QByteArray>
#include <QTypeInfo>
#include <QVarLengthArray>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace solvane::engine {

// A node's further parameters (transport, TLS, scheme details): one JSON object
// held as its compact text, exactly as util::Json::dump writes it. A subscription
// brings thousands of nodes that are read once and mostly never used, so each
// holds its parameters in one block (shared by copies) rather than a tree of
// small allocations; the outbound builders read the tree of the one node they
// build with toJson().
class NodeParams {
public:
    NodeParams() = default; // the empty object
    // The object's keys in their order; anything but an object gives the empty object.
    NodeParams(const util::Json &object); // NOLINT(google-explicit-constructor): assigned like the tree it holds

    util::Json toJson() const;
    // The value under key; throws util::Json's out_of_range error when absent.
    util::Json at(std::string_view key) const;
    bool isEmpty() const { return m_text.isEmpty(); }
    // Compact JSON text of the object ("{}" when empty).
    QByteArray text() const;

    bool operator==(const NodeParams &other) const = default;

private:
    friend class NodeParamsWriter;
    explicit NodeParams(QByteArray text)
        : m_text(std::move(text))
    {
    }

    QByteArray m_text; // empty for the empty object
};

// ADL hook: a node's parameters take their place in a JSON tree as the object.
void to_json(util::Json &json, const NodeParams &params);

// Writes a node's parameters key by key into one text. Setting a key that is
// already there replaces its value in place, as util::Json's operator[] does,
// so the key order is the order of first setting.
class NodeParamsWriter {
public:
    // expectedSize: about how long the text gets (a link's length will do).
    explicit NodeParamsWriter(qsizetype expectedSize = 0);
    // Every key of the object in its order.
    explicit NodeParamsWriter(const util::Json &object, qsizetype expectedSize = 0);
    ~NodeParamsWriter();
    NodeParamsWriter(const NodeParamsWriter &) = delete;
    NodeParamsWriter &operator=(const NodeParamsWriter &) = delete;

    NodeParamsWriter &setText(std::string_view key, std::string_view value);
    NodeParamsWriter &setInteger(std::string_view key, std::int64_t value);
    NodeParamsWriter &setBool(std::string_view key, bool value);
    NodeParamsWriter &setNull(std::string_view key);
    NodeParamsWriter &setJson(std::string_view key, const util::Json &value);

    // The JSON text of the value under key as written so far (a text with its
    // quotes and escapes), or none.
    std::optional<std::string_view> writtenValue(std::string_view key) const;

    // The parameters written; the writer is left empty.
    NodeParams finish();

private:
    // Byte ranges in m_text: the key without its quotes, and its value.
    struct Entry {
        qsizetype keyBegin;
        qsizetype keySize;
        qsizetype valueBegin;
        qsizetype valueSize;
        std::uint32_t keyPrint; // see keyPrint in the source
    };
    // Starts the value of key (replacing an old one in place): returns where it
    // begins; closeValue records where it ends.
    qsizetype openValue(std::string_view key);
    // The key as it is written in the text: itself, or escaped into escaped.
    static std::string_view writtenKey(std::string_view key, std::string &escaped);
    // Index of the entry of key (escaped as written), or -1.
    qsizetype indexOf(std::string_view writtenKey) const;
    void closeValue(qsizetype begin);

    std::string m_text; // grown here, handed over in a block of its own size
    QVarLengthArray<Entry, 24> m_entries;
    qsizetype m_replacing = -1;    // index of the entry whose value is being replaced
    std::string m_replacedTail;    // the text after that value, put back by closeValue
    bool m_holdsSpare = false;     // m_text is the thread's spare text, given back at the end
};

} // namespace solvane::engine

Q_DECLARE_TYPEINFO(solvane::engine::NodeParams, Q_RELOCATABLE_TYPE);
