#pragma once

#include <QList>

#include <optional>

namespace solvane::panel {

// The index of the healthy node with the lowest measured latency (ties keep
// list order); without one, the first node; none for an empty list.
template<typename Node>
std::optional<qsizetype> fastestNodeIndex(const QList<Node> &nodes)
{
    std::optional<qsizetype> best;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (nodes[i].isRankable() && (!best || nodes[i].latency < nodes[*best].latency))
            best = i;
    }
    if (!best && !nodes.isEmpty())
        best = 0;
    return best;
}

} // namespace solvane::panel
