#pragma once

#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <unordered_map>

namespace solvane::ui {

enum class RichContentType { plainText, markdown, html };

// Decides how a text from the provider is shown, by pattern, and remembers the
// answer per hash code of the text (at most 100 answers; when full, the older
// half is dropped). Two texts with the same hash code share one answer.
class RichContentDetector {
public:
    using HashFunction = std::function<std::size_t(const QString &)>;
    static constexpr std::size_t kCapacity = 100;

    explicit RichContentDetector(HashFunction hash = defaultHash());

    RichContentType detect(const QString &text);

    std::size_t cacheSize() const { return m_order.size(); }
    bool isCached(const QString &text) const { return m_answers.count(m_hash(text)) != 0; }

    // The type by pattern alone, without the cache.
    static RichContentType classify(const QString &text);
    static HashFunction defaultHash();

private:
    void remember(std::size_t key, RichContentType type);

    HashFunction m_hash;
    std::unordered_map<std::size_t, RichContentType> m_answers;
    std::deque<std::size_t> m_order; // oldest first
};

// The process-wide detector's answer.
RichContentType detectRichContentType(const QString &text);

} // namespace solvane::ui
