// A console that keeps what the run sequence writes, for tests to compare.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "cli/console_output.hpp"

namespace usbio2::testing {

class RecordingOutput final : public ConsoleOutput {
  public:
    void write(std::wstring_view text) override {
        written += text;
        if (onWrite) {
            onWrite();
        }
    }
    std::wstring written;
    std::function<void()> onWrite;  // after each write
};

}  // namespace usbio2::testing
