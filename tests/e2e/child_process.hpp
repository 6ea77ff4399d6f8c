// Runs a program the way a user would, optionally as another user, with its
// output captured and a hard time limit, so a tool that hangs fails a row
// instead of stalling the run.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "device_kind.hpp"

namespace e2e {

struct ChildRequest {
    std::vector<std::string> argv;  // program path first
    std::optional<uid_t> user;      // run with this uid and gid, no supplementary groups
    bool captureOutput = true;      // otherwise the child shares our stdout and stderr
    std::chrono::milliseconds limit{10000};
};

using ChildOutcome = ToolRun;

ChildOutcome runChild(const ChildRequest& request);

}  // namespace e2e
