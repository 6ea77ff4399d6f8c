// Runs the built executable and compares its standard output byte for byte,
// so the wiring of main (locale, argument decoding, output, exit code) is
// covered too. The cases are those of tests/blackbox_cases.txt, which the
// Windows build's scripts read as well. Every run is made where no HID device
// can be found or opened (tests/hide-hid-devices): a board plugged into the
// machine running the tests is never written.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "usbio2_version.h"

namespace usbio2 {
namespace {

struct Outcome {
    std::string output;
    int exitCode = -1;
};

std::string quotedForShell(const std::string& word) { return "'" + word + "'"; }

Outcome runTool(const std::string& locale, const std::vector<std::string>& arguments) {
    std::string command = "'" USBIO2_HIDE_HID_DEVICES "' env -i LANG=" + locale +
                          " " USBIO2_WRITE_EMULATOR " '" USBIO2_WRITE_PATH "'";
    for (const std::string& word : arguments) {
        command += ' ';
        command += quotedForShell(word);
    }
    command += " 2>/dev/null";
    Outcome outcome;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return outcome;
    }
    std::array<char, 256> buffer;
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        outcome.output.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

struct BlackBoxCase {
    int exitCode = 0;
    std::vector<std::string> arguments;
    std::string output;
};

std::vector<std::string> fields(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

void replaceAll(std::string& text, const std::string& token, const std::string& value) {
    for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
        text.replace(at, token.size(), value);
        at += value.size();
    }
}

// The file's cases; a line it cannot read makes a case that fails.
std::vector<BlackBoxCase> readCases() {
    std::vector<BlackBoxCase> cases;
    std::ifstream in(USBIO2_BLACKBOX_CASES);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::vector<std::string> parts = fields(line, '\t');
        BlackBoxCase c;
        if (parts.size() < 3 || (parts[0] != "0" && parts[0] != "1")) {
            c.output = "(a line of " USBIO2_BLACKBOX_CASES " that is no case: " + line + ")";
            cases.push_back(c);
            continue;
        }
        c.exitCode = parts[0] == "1" ? 1 : 0;
        for (const std::string& word : fields(parts[1], ' ')) {
            if (!word.empty()) {
                c.arguments.push_back(word);
            }
        }
        c.output = parts[2];
        replaceAll(c.output, "\\n", "\n");
        replaceAll(c.output, "{version}", USBIO2_VERSION);
        cases.push_back(c);
    }
    return cases;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

class BlackBox : public ::testing::TestWithParam<std::string> {};

// The same bytes in a UTF-8 locale and in the C locale, whose fallback is UTF-8.
TEST_P(BlackBox, OutputAndExitCode) {
    const std::vector<BlackBoxCase> cases = readCases();
    ASSERT_FALSE(cases.empty()) << "no cases read from " USBIO2_BLACKBOX_CASES;
    for (const BlackBoxCase& c : cases) {
        const Outcome outcome = runTool(GetParam(), c.arguments);
        EXPECT_EQ(outcome.output, c.output) << joined(c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << joined(c.arguments);
    }
}

// Help is printed without looking for boards, so it succeeds here.
TEST_P(BlackBox, HelpAloneSucceeds) {
    for (const char* word : {"--help", "-h", "/?"}) {
        const Outcome outcome = runTool(GetParam(), {word});
        EXPECT_EQ(outcome.exitCode, 0) << word;
        EXPECT_NE(outcome.output.find("usbio2-write /s1 5 6 /t200"), std::string::npos) << word;
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, BlackBox, ::testing::Values("C.UTF-8", "C"),
                         [](const auto& locale) { return locale.param == "C" ? "C" : "CUtf8"; });

}  // namespace
}  // namespace usbio2
