#include "cli/run_sequence.hpp"

#include <algorithm>
#include <optional>

#include "board/board_connection.hpp"
#include "board/board_discovery.hpp"
#include "board/board_protocol.hpp"
#include "cli/messages.hpp"
#include "cli/text_encoding.hpp"

namespace usbio2 {
namespace {

std::wstring argumentErrorMessage(ArgumentError error) {
    switch (error) {
        case ArgumentError::indexLimit:
            return indexLimitMessage();
        case ArgumentError::negativeIndex:
            return negativeIndexMessage();
        case ArgumentError::valueLimit:
            return valueLimitMessage();
    }
    return {};
}

enum class Request { run, help, version, list };

// Alone, each of these words would be a port value of 0 for board 0, and
// asking for help must never switch a board's outputs off. Among other
// arguments they stay port values like any other word, so that a run's
// command line means what the rules say.
Request requestOf(std::span<const std::wstring> arguments) {
    if (arguments.size() != 1) {
        return Request::run;
    }
    const std::wstring& word = arguments[0];
    if (word == L"--help" || word == L"-h" || word == L"/?") {
        return Request::help;
    }
    if (word == L"--version") {
        return Request::version;
    }
    if (word == L"--list") {
        return Request::list;
    }
    return Request::run;
}

// The hint naming what puts a board's index in doubt.
std::wstring doubtHint(const IndexDoubt& doubt) {
    return indexDoubtHint(decodeUtf8(doubt.what), doubt.kind == ListingDoubt::Kind::listing);
}

}  // namespace

void printSettings(const RunSettings& settings, ConsoleOutput& out) {
    for (int index = 0; index < kSlotCount; ++index) {
        const BoardSlot& slot = settings.slots[static_cast<std::size_t>(index)];
        if (slot.selected != 0) {
            out.write(echoLine(index, slot.port1, slot.port2));
        }
    }
}

int runBoards(const RunSettings& settings, RunEnvironment& env) {
    BoardList list;
    std::optional<IndexDoubt> doubt;
    const int count = findBoards(env.hid, list, doubt);
    // Every index named is checked before any board is written, so a run
    // that names a board whose index is in doubt writes none at all.
    const bool inDoubt =
        doubt && static_cast<std::size_t>(settings.highestIndex) >= doubt->firstIndex;
    if (count == 0 || count < settings.highestIndex + 1 || inDoubt) {
        env.out.write(notFoundMessage());
        if (inDoubt) {
            env.out.write(doubtHint(*doubt));
        }
        return kExitArgumentOrBoard;
    }
    env.out.write(countMessage(count));

    // Each board is closed before the next is opened; a board still open on
    // an error path is closed as the connection goes out of scope.
    BoardConnection connection;
    const std::size_t reachable = std::min<std::size_t>(list.size(), kSlotCount);
    for (std::size_t k = 0; k < reachable; ++k) {
        const BoardSlot& slot = settings.slots[k];
        if (slot.selected == 0) {
            continue;
        }
        if (const OpenBoardResult opened = openBoard(env.hid, connection, list[k]); !opened) {
            env.out.write(notFoundMessage());
            if (opened.error == OpenError::accessDenied) {
                env.out.write(permissionHint(pathText(list[k].devicePath), env.udevAdvice));
            } else if (opened.error == OpenError::busy) {
                env.out.write(busyHint(pathText(list[k].devicePath)));
            }
            return kExitArgumentOrBoard;
        }
        Reply reply{};
        if (!exchange(connection, buildPortCommand(slot.port1, slot.port2), reply)) {
            env.out.write(communicationErrorMessage());
            return kExitCommunication;
        }
        closeBoard(connection);
    }

    if (settings.waitMs > 0) {
        env.sleep(std::chrono::milliseconds(settings.waitMs));
    }
    releaseBoards(list);
    return kExitSuccess;
}

// Boards whose index is in doubt are not shown: a person would take the
// index shown for the one to name.
int listBoards(RunEnvironment& env) {
    BoardList list;
    std::optional<IndexDoubt> doubt;
    findBoards(env.hid, list, doubt);
    const std::size_t shown = doubt ? std::min(list.size(), doubt->firstIndex) : list.size();
    if (shown == 0) {
        env.out.write(notFoundMessage());
    }
    for (std::size_t index = 0; index < shown; ++index) {
        const BoardEntry& board = list[index];
        const HidInterfaceDetails details = env.hid.describe(board.devicePath);
        env.out.write(boardListLine(static_cast<int>(index), kBoardVendorId, board.productId,
                                    pathText(board.devicePath), decodeUtf8(details.location),
                                    decodeUtf8(details.serialNumber)));
    }
    if (doubt) {
        env.out.write(doubtHint(*doubt));
        return kExitArgumentOrBoard;
    }
    return shown == 0 ? kExitArgumentOrBoard : kExitSuccess;
}

int runTool(std::span<const std::wstring> arguments, RunEnvironment& env) {
    switch (requestOf(arguments)) {
        case Request::help:
            env.out.write(helpText());
            return kExitSuccess;
        case Request::version:
            env.out.write(versionLine());
            return kExitSuccess;
        case Request::list:
            return listBoards(env);
        case Request::run:
            break;
    }
    const ParseResult parsed = parseArguments(arguments);
    if (const auto* error = std::get_if<ArgumentError>(&parsed)) {
        env.out.write(argumentErrorMessage(*error));
        return kExitArgumentOrBoard;
    }
    const auto& settings = std::get<RunSettings>(parsed);
    printSettings(settings, env.out);
    return runBoards(settings, env);
}

}  // namespace usbio2
