/*
 * Picks the scenario rows whose played name holds one of the caller's words, prints a LEFT OUT
 * line for each row the player's transport cannot stage, and hands the rest to the player, which
 * may reorder them. Each row played gets a PASS or FAIL line and adds to the returned count.
 * Teardown problems are counted as one extra row.
 */
#include "table_play.hpp"

#include <cstdio>

namespace e2e {
namespace {

// The played name includes the bracketed transport, so a word can select rows by transport as well
// as by row name.
bool wanted(const std::string& name, const std::vector<std::string>& words) {
    if (words.empty()) {
        return true;
    }
    for (const std::string& word : words) {
        if (name.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void report(const std::string& name, const RowResult& result, TableCount& count) {
    if (result.problems.empty()) {
        ++count.passed;
        // When the player gave no times string, the line shows the tool's own run time instead.
        if (result.times.empty()) {
            std::printf("PASS  %s (%ld ms)\n", name.c_str(),
                        static_cast<long>(result.toolTime.count()));
        } else {
            std::printf("PASS  %s (%s ms)\n", name.c_str(), result.times.c_str());
        }
    } else {
        ++count.failed;
        std::printf("FAIL  %s\n", name.c_str());
        for (const std::string& problem : result.problems) {
            std::printf("      - %s\n", problem.c_str());
        }
    }
    // The flush after each row makes each line appear as its row ends, even when stdout is a pipe
    // and so fully buffered.
    std::fflush(stdout);
}

}  // namespace

std::string playedName(const Scenario& row, Transport transport) {
    return row.name + " [" + transportName(transport) + "]";
}

TableCount playTable(RowPlayer& player, const std::vector<std::string>& words) {
    const Transport transport = player.transport();
    TableCount count;
    std::vector<const Scenario*> rows;
    for (const Scenario& row : scenarioTable()) {
        const std::string name = playedName(row, transport);
        if (!wanted(name, words)) {
            continue;
        }
        if (const LeftOut* leftOut = leftOutOf(row, transport)) {
            std::printf("LEFT OUT  %s: %s\n", name.c_str(), leftOut->reason.c_str());
        } else {
            rows.push_back(&row);
        }
    }
    // Left-out rows are printed while filtering, so every LEFT OUT line comes before the first
    // PASS or FAIL line.
    for (const Scenario* row : player.order(rows)) {
        report(playedName(*row, transport), player.play(*row), count);
    }
    // A clean teardown adds nothing to the count. Problems in it count as one failed row.
    if (const std::vector<std::string> problems = player.finish(); !problems.empty()) {
        report(std::string("tearing down [") + transportName(transport) + "]", {problems, {}, {}},
               count);
    }
    return count;
}

}  // namespace e2e
