// libFuzzer target over argument parsing and the number rule. The input is a
// command line: arguments separated by NUL bytes (which no real argument can
// hold), each read as UTF-8 the way the tool reads it in the C locale.
// Built with _GLIBCXX_ASSERTIONS, so indexing a board slot outside 0 to 3
// traps even where AddressSanitizer would see memory that is still valid.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/number_rule.hpp"
#include "cli/run_settings.hpp"
#include "cli/text_encoding.hpp"

namespace {

using usbio2::ArgumentError;
using usbio2::parseNumber;

constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::vector<std::wstring> splitArguments(const std::uint8_t* data, std::size_t size) {
    std::vector<std::wstring> arguments;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        arguments.push_back(usbio2::decodeUtf8(rest.substr(0, end)));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    return arguments;
}

bool isDigit(wchar_t c) { return usbio2::digitValue(static_cast<char32_t>(c)) >= 0; }

// For text that starts with a digit: the value of the leading digits, cut
// to the limit of the sign's side, counted without relying on the rule's own
// arithmetic.
std::int64_t clampedDigits(std::wstring_view text, bool negative) {
    const std::int64_t limit = negative ? -kMin : kMax;
    std::int64_t value = 0;
    for (wchar_t c : text) {
        const int digit = usbio2::digitValue(static_cast<char32_t>(c));
        if (digit < 0) {
            break;
        }
        value = value > limit / 10 ? limit + 1 : value * 10 + digit;
        if (value > limit) {
            value = limit + 1;
        }
    }
    return std::min(value, limit);
}

void checkNumberRule(const std::wstring& text, const std::wstring& other) {
    for (wchar_t c : text) {
        const int digit = usbio2::digitValue(static_cast<char32_t>(c));
        require(digit >= -1 && digit <= 9);
    }
    const std::int32_t value = parseNumber(text);
    // Reading stops at the first character that cannot continue a number.
    require(parseNumber(text + L'x' + other) == value);

    if (!text.empty() && isDigit(text[0])) {
        require(value == clampedDigits(text, false));
        require(parseNumber(L'+' + text) == value);
        require(parseNumber(L" \t" + text) == value);
        require(parseNumber(L'-' + text) == -clampedDigits(text, true));
    }
}

// What the rules say of a command line, stated over its groups rather than
// by stepping through it as the parser does: a group is one "/s" and the
// values after it up to the next "/s" ("/t" belongs to no group), and the
// values before the first "/s" form a group of board 0.
struct Group {
    std::int32_t board = 0;
    std::vector<std::int32_t> values;
};

struct Expectation {
    std::vector<Group> groups;
    std::array<bool, 4> named{};  // boards named with "/s"
    std::int32_t highestIndex = 0;
    std::int32_t waitMs = 0;
    // The first argument the rules reject, and why.
    std::optional<std::pair<std::size_t, ArgumentError>> error;
};

Expectation expect(const std::vector<std::wstring>& arguments) {
    Expectation want;
    for (std::size_t i = 0; i < arguments.size() && !want.error; ++i) {
        const std::wstring_view argument = arguments[i];
        if (argument.starts_with(L"/s")) {
            const std::int32_t index = parseNumber(argument.substr(2));
            if (index >= 4) {
                want.error = {i, ArgumentError::indexLimit};
            } else if (index < 0) {
                want.error = {i, ArgumentError::negativeIndex};
            } else {
                want.groups.push_back({index, {}});
                want.named[static_cast<std::size_t>(index)] = true;
                want.highestIndex = std::max(want.highestIndex, index);
            }
        } else if (argument.starts_with(L"/t")) {
            want.waitMs = parseNumber(argument.substr(2));
        } else {
            if (want.groups.empty()) {
                want.groups.push_back({0, {}});
            }
            if (want.groups.back().values.size() == 2) {
                want.error = {i, ArgumentError::valueLimit};
            } else {
                want.groups.back().values.push_back(parseNumber(argument));
            }
        }
    }
    return want;
}

// Port `port` (1 or 2) of `board`: the value in that place of the last group
// of the board that has one; 0 when none has.
std::int32_t lastValue(const Expectation& want, std::int32_t board, std::size_t port) {
    for (auto group = want.groups.rbegin(); group != want.groups.rend(); ++group) {
        if (group->board == board && group->values.size() >= port) {
            return group->values[port - 1];
        }
    }
    return 0;
}

bool isError(const usbio2::ParseResult& result, ArgumentError error) {
    const auto* got = std::get_if<ArgumentError>(&result);
    return got != nullptr && *got == error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::wstring> arguments = splitArguments(data, size);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        checkNumberRule(arguments[i], arguments[(i + 1) % arguments.size()]);
    }

    const usbio2::ParseResult parsed = usbio2::parseArguments(arguments);
    const Expectation want = expect(arguments);
    if (want.error) {
        // The error is the one its rule names, and it comes from exactly the
        // argument the rule rejects: everything before it parses.
        const auto [at, error] = *want.error;
        require(isError(parsed, error));
        const std::span<const std::wstring> all(arguments);
        require(isError(usbio2::parseArguments(all.first(at + 1)), error));
        require(std::holds_alternative<usbio2::RunSettings>(usbio2::parseArguments(all.first(at))));
        return 0;
    }
    require(std::holds_alternative<usbio2::RunSettings>(parsed));
    const auto& settings = std::get<usbio2::RunSettings>(parsed);
    require(settings.highestIndex == want.highestIndex);
    require(settings.waitMs == want.waitMs);
    const bool board0Implicit = !want.groups.empty() && !want.named[0] &&
                                want.groups.front().board == 0 &&
                                !want.groups.front().values.empty();
    for (std::size_t k = 0; k < 4; ++k) {
        const usbio2::BoardSlot& slot = settings.slots[k];
        const auto board = static_cast<std::int32_t>(k);
        // Only boards named with "/s" are selected, and board 0 also by a
        // value before any "/s".
        const bool selected = want.named[k] || (k == 0 && board0Implicit);
        require(slot.selected == (selected ? 1 : 0));
        require(slot.port1 == lastValue(want, board, 1));
        require(slot.port2 == lastValue(want, board, 2));
    }
    return 0;
}
