// The one loop that plays the table over a transport, and its printer: a
// PASS or FAIL line for each row played, with what differed, and a LEFT OUT
// line with the row's reason for each row the transport cannot stage.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "scenario.hpp"

namespace e2e {

struct RowResult {
    std::vector<std::string> problems;  // empty when the row passed
    std::chrono::milliseconds toolTime{0};
    std::string times;  // what the time bounds measured, when the player says
};

// One transport's way of staging a row and running the tool against it.
class RowPlayer {
  public:
    virtual ~RowPlayer() = default;
    virtual Transport transport() const = 0;
    // The rows in the order this transport plays them; the table's by default.
    virtual std::vector<const Scenario*> order(std::vector<const Scenario*> rows) { return rows; }
    virtual RowResult play(const Scenario& row) = 0;
    // What went wrong in tearing down after the last row; nothing when all did.
    virtual std::vector<std::string> finish() { return {}; }
};

struct TableCount {
    int passed = 0;
    int failed = 0;
};

// "row name [transport]", as the PASS and FAIL lines name a row.
std::string playedName(const Scenario& row, Transport transport);

// Plays the rows whose played name holds one of `words` (every row when there
// are none) and prints a line for each.
TableCount playTable(RowPlayer& player, const std::vector<std::string>& words);

}  // namespace e2e
