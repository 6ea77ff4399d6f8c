/*
 * Turns the figures and samples from results.cpp into three texts for the serial console: a table
 * for people, one JSON object for programs, and a CSV of every single time. All text goes through
 * the local printf-style `format`. `formatTable` and `formatJson` read the same `Figures` and
 * `Setting`, and both share the per-row helpers, so the table and the JSON always show the same
 * rows in the same order. `formatSamplesCsv` works on the raw `LevelSamples`, not on `Figures`, so
 * it can list each run.
 */
#include "report.hpp"

#include <cstdio>

namespace bench {
namespace {

template <typename... Values>
std::string format(const char* pattern, Values... values) {
    // The first call only measures the text. A negative result, which means a formatting error,
    // becomes an empty string.
    const int size = std::snprintf(nullptr, 0, pattern, values...);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    // Passing size + 1 lets snprintf put its closing NUL in the slot std::string keeps past its
    // last character, so the text is written whole and nothing is cut off.
    std::snprintf(text.data(), text.size() + 1, pattern, values...);
    return text;
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            quoted += format("\\u%04x", static_cast<unsigned>(c));
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

// Median, p10 and p90 of one row, to one decimal, as a nested JSON object.
std::string jsonSpread(const Spread& spread) {
    return format("{\"median\": %.1f, \"p10\": %.1f, \"p90\": %.1f}", spread.median, spread.p10,
                  spread.p90);
}

// The columns after the first, the same in every table.
const std::string kSharedHeading =
    " | floor median | tool median | tool/floor | floor p10-p90 | tool p10-p90"
    " | page faults floor/tool\n";
// Its dashes line up under kSharedHeading's columns, so a widened column must change both strings
// and the widths in sharedColumns.
const std::string kSharedRule =
    "|--------------|-------------|------------|---------------|---------------"
    "|------------------------\n";

// The widths (%9.0f, %8.0f, %10.3f and so on) keep the numbers under kSharedHeading.
std::string sharedColumns(const LevelFigures& row) {
    return format(
        " | %9.0f us | %8.0f us | %10.3f | %5.0f-%5.0f us | %5.0f-%5.0f us | %10.0f / %.0f\n",
        row.floor.median, row.tool.median, row.ratio, row.floor.p10, row.floor.p90, row.tool.p10,
        row.tool.p90, row.floorFaults, row.toolFaults);
}

// The fields after the first, the same for every row, closing the object.
std::string jsonFigures(const LevelFigures& row) {
    // Leaves out the opening brace and the first field. The caller writes `{"decoys": N, ` or
    // `{"board": "...", ` in front of this.
    return format(
        "\"runs\": %d, \"floor_us\": %s, \"tool_us\": %s, \"ratio\": %.4f, "
        "\"floor_page_faults\": %.0f, \"tool_page_faults\": %.0f}",
        row.runs, jsonSpread(row.floor).c_str(), jsonSpread(row.tool).c_str(), row.ratio,
        row.floorFaults, row.toolFaults);
}

}  // namespace

std::string formatTable(const Setting& setting, const Figures& figures) {
    std::string text;
    // The heading shows the run count of the first level. Without levels it reads 0.
    const int runs = figures.levels.empty() ? 0 : figures.levels.front().runs;
    text += format("%s against the floor, %d runs of each, interleaved\n", setting.command.c_str(),
                   runs);
    text += format("host: %s\nguest: %s\nLANG=%s\n\n", setting.host.c_str(), setting.guest.c_str(),
                   setting.locale.c_str());
    text += "decoys" + kSharedHeading;
    text += "-------" + kSharedRule;
    for (const LevelFigures& level : figures.levels) {
        // Right-aligns the decoy count in six characters, under "decoys".
        text += format("%6d", level.decoys) + sharedColumns(level);
    }
    if (!figures.usbRows.empty()) {
        text += "\nOne board on a USB bus (a gadget on dummy_hcd), no decoys:\n";
        text += "usbhid loaded" + kSharedHeading;
        text += "--------------" + kSharedRule;
        for (const LevelFigures& row : figures.usbRows) {
            // A row whose board is "usb" is labelled "plainly". Any other label, such as
            // "usb-quirk", reads "with quirk".
            text +=
                format("%-13s", row.board == "usb" ? "plainly" : "with quirk") + sharedColumns(row);
        }
        // The quirk line appears only when a quirk was recorded in the figures.
        if (!figures.usbhidQuirk.empty()) {
            text += format("quirk: usbhid %s\n", figures.usbhidQuirk.c_str());
        }
    }
    const Scaling& s = figures.scaling;
    // Before each number, %+ prints its sign, so a shrinking time shows as, say, -12 us.
    text += format(
        "\n%d -> %d decoys: tool %+.0f us (%+.1f %%), floor %+.0f us (%+.1f %%), "
        "net %+.0f us (%+.1f %% of the one-board run)\n",
        s.fromDecoys, s.toDecoys, s.toolAddedUs, s.toolAddedPercent, s.floorAddedUs,
        s.floorAddedPercent, s.netAddedUs, s.netAddedPercent);
    text += format("per extra HID device: tool %+.2f us, net of the floor %+.2f us\n",
                   s.toolPerDeviceUs, s.netPerDeviceUs);
    text += format("peak resident memory of one run: tool %ld KiB, floor %ld KiB\n",
                   figures.toolPeakKiB, figures.floorPeakKiB);
    text += format("release binary: %llu bytes (floor %llu bytes)\n",
                   static_cast<unsigned long long>(figures.toolBytes),
                   static_cast<unsigned long long>(figures.floorBytes));
    // The ratio target is judged on the first level only. The verdict itself comes from
    // figures.ratioMet, set in computeFigures.
    const double ratio = figures.levels.empty() ? 0 : figures.levels.front().ratio;
    text += format("\ntarget: tool/floor %.3f <= %.2f: %s\n", ratio, figures.limits.ratio,
                   verdict(figures.ratioMet));
    text += format("target: %d decoys add %+.1f %% net <= %.0f %%: %s\n", s.toDecoys,
                   s.netAddedPercent, figures.limits.netAddedPercent, verdict(figures.scalingMet));
    text += format("target: peak %ld KiB <= %ld KiB: %s\n", figures.toolPeakKiB,
                   figures.limits.peakKiB, verdict(figures.peakMet));
    return text;
}

std::string formatJson(const Setting& setting, const Figures& figures) {
    std::string text = "{\n";
    text += "  \"command\": " + jsonString(setting.command) + ",\n";
    text += "  \"host\": " + jsonString(setting.host) + ",\n";
    text += "  \"guest\": " + jsonString(setting.guest) + ",\n";
    text += "  \"lang\": " + jsonString(setting.locale) + ",\n";
    text += "  \"levels\": [\n";
    for (std::size_t i = 0; i < figures.levels.size(); ++i) {
        const LevelFigures& level = figures.levels[i];
        // A comma follows every element but the last, so the array stays valid JSON. For 3 levels,
        // elements 0 and 1 end in ",\n" and element 2 ends in "\n".
        text += format("    {\"decoys\": %d, ", level.decoys) + jsonFigures(level) +
                (i + 1 < figures.levels.size() ? ",\n" : "\n");
    }
    text += "  ],\n";
    // Always written, as "" when no quirk was recorded. The "usb" array below may be empty.
    text += "  \"usbhid_quirk\": " + jsonString(figures.usbhidQuirk) + ",\n";
    text += "  \"usb\": [\n";
    for (std::size_t i = 0; i < figures.usbRows.size(); ++i) {
        const LevelFigures& row = figures.usbRows[i];
        text += "    {\"board\": " + jsonString(row.board) + ", " + jsonFigures(row) +
                (i + 1 < figures.usbRows.size() ? ",\n" : "\n");
    }
    text += "  ],\n";
    const Scaling& s = figures.scaling;
    text += format(
        "  \"scaling\": {\"from_decoys\": %d, \"to_decoys\": %d, \"tool_added_us\": %.1f, "
        "\"floor_added_us\": %.1f, \"net_added_us\": %.1f, \"tool_per_device_us\": %.2f, "
        "\"net_per_device_us\": %.2f, \"tool_added_percent\": %.2f, "
        "\"floor_added_percent\": %.2f, \"net_added_percent\": %.2f},\n",
        s.fromDecoys, s.toDecoys, s.toolAddedUs, s.floorAddedUs, s.netAddedUs, s.toolPerDeviceUs,
        s.netPerDeviceUs, s.toolAddedPercent, s.floorAddedPercent, s.netAddedPercent);
    text += format("  \"peak_rss_kib\": {\"tool\": %ld, \"floor\": %ld},\n", figures.toolPeakKiB,
                   figures.floorPeakKiB);
    text += format("  \"binary_bytes\": {\"tool\": %llu, \"floor\": %llu},\n",
                   static_cast<unsigned long long>(figures.toolBytes),
                   static_cast<unsigned long long>(figures.floorBytes));
    const double ratio = figures.levels.empty() ? 0 : figures.levels.front().ratio;
    // Uses the same first-level ratio as the table, so both outputs report the same value and
    // verdict.
    text += format(
        "  \"targets\": {\"ratio\": {\"value\": %.4f, \"limit\": %.2f, \"met\": %s}, "
        "\"net_added_percent\": {\"value\": %.2f, \"limit\": %.1f, \"met\": %s}, "
        "\"peak_rss_kib\": {\"value\": %ld, \"limit\": %ld, \"met\": %s}}\n",
        ratio, figures.limits.ratio, figures.ratioMet ? "true" : "false", s.netAddedPercent,
        figures.limits.netAddedPercent, figures.scalingMet ? "true" : "false", figures.toolPeakKiB,
        figures.limits.peakKiB, figures.peakMet ? "true" : "false");
    text += "}\n";
    return text;
}

// The run column counts each program's samples on its own, from 0 within each level. So with 200
// runs, floor rows go 0–199, then tool rows go 0–199. The board text goes in as it is, without
// quoting.
std::string formatSamplesCsv(const std::vector<LevelSamples>& levels) {
    std::string text = "board,decoys,program,run,us\n";
    for (const LevelSamples& level : levels) {
        const char* board = level.board.c_str();
        for (std::size_t i = 0; i < level.floorUs.size(); ++i) {
            text += format("%s,%d,floor,%zu,%.1f\n", board, level.decoys, i, level.floorUs[i]);
        }
        for (std::size_t i = 0; i < level.toolUs.size(); ++i) {
            text += format("%s,%d,tool,%zu,%.1f\n", board, level.decoys, i, level.toolUs[i]);
        }
    }
    return text;
}

}  // namespace bench
