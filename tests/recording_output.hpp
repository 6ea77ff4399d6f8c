// A console that keeps what the run sequence writes, for tests to compare.
#pragma once

#include <string>
#include <string_view>

#include "cli/console_output.hpp"

namespace usbio2::testing {

class RecordingOutput final : public ConsoleOutput {
  public:
    void write(std::wstring_view text) override { written += text; }
    std::wstring written;
};

}  // namespace usbio2::testing
