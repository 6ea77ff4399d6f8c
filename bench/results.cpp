/*
 * Reduces raw timing samples to medians, 10th and 90th percentiles, and tool/floor ratios. It then
 * compares the first and the last decoy level to show how the tool's time grows with more HID
 * devices, and checks the targets in `Limits`. `computeFigures` is the entry point. It turns each
 * `LevelSamples` into a `LevelFigures` row through `figuresOf`, which calls `spreadOf`, which
 * calls `quantile`.
 */
#include "results.hpp"

#include <algorithm>
#include <cmath>

namespace bench {
namespace {

// The value below which `fraction` of the sorted samples lie, interpolated
// between neighbours; the median for 0.5.
double quantile(const std::vector<double>& sorted, double fraction) {
    if (sorted.empty()) {
        return 0;
    }
    // With 200 samples and fraction 0.1, position is 19.9, so the result is sorted[19] + 0.9 ×
    // (sorted[20] − sorted[19]). With one sample, both neighbours are index 0.
    const double position = fraction * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    const double weight = position - static_cast<double>(below);
    return sorted[below] + (sorted[above] - sorted[below]) * weight;
}

// A whole of zero or less gives 0 rather than a division by zero.
double percentOf(double part, double whole) { return whole > 0 ? 100.0 * part / whole : 0; }

LevelFigures figuresOf(const LevelSamples& level) {
    LevelFigures row;
    row.board = level.board;
    row.decoys = level.decoys;
    // Uses the smaller of the two sample counts.
    row.runs = static_cast<int>(std::min(level.floorUs.size(), level.toolUs.size()));
    row.floor = spreadOf(level.floorUs);
    row.tool = spreadOf(level.toolUs);
    // A zero floor median gives a ratio of 0, which computeFigures counts as a missed target.
    row.ratio = row.floor.median > 0 ? row.tool.median / row.floor.median : 0;
    row.floorFaults = spreadOf(level.floorFaults).median;
    row.toolFaults = spreadOf(level.toolFaults).median;
    return row;
}

}  // namespace

// Takes the vector by value, so sorting never reorders the caller's samples.
Spread spreadOf(std::vector<double> samples) {
    std::ranges::sort(samples);
    return {quantile(samples, 0.5), quantile(samples, 0.1), quantile(samples, 0.9)};
}

Figures computeFigures(const std::vector<LevelSamples>& levels,
                       const std::vector<LevelSamples>& usbRows, long toolPeakKiB,
                       long floorPeakKiB, std::uint64_t toolBytes, std::uint64_t floorBytes,
                       Limits limits) {
    Figures figures;
    figures.limits = limits;
    figures.toolPeakKiB = toolPeakKiB;
    figures.floorPeakKiB = floorPeakKiB;
    figures.toolBytes = toolBytes;
    figures.floorBytes = floorBytes;
    for (const LevelSamples& level : levels) {
        figures.levels.push_back(figuresOf(level));
    }
    for (const LevelSamples& row : usbRows) {
        figures.usbRows.push_back(figuresOf(row));
    }
    // Without levels, the scaling figures and the three verdicts stay as Figures defines them.
    if (figures.levels.empty()) {
        return figures;
    }

    const LevelFigures& first = figures.levels.front();
    const LevelFigures& last = figures.levels.back();
    Scaling& scaling = figures.scaling;
    scaling.fromDecoys = first.decoys;
    scaling.toDecoys = last.decoys;
    scaling.toolAddedUs = last.tool.median - first.tool.median;
    scaling.floorAddedUs = last.floor.median - first.floor.median;
    // Net is the tool's growth minus the floor's. For example, tool 1000 → 1100 us and floor 800 →
    // 850 us give net 50 us.
    scaling.netAddedUs = scaling.toolAddedUs - scaling.floorAddedUs;
    const int extra = last.decoys - first.decoys;
    // Only a single level, or equal counts, leave extra at 0. The per-device figures then keep
    // their defaults. Otherwise 50 us over 63 extra devices is about 0.79 us each.
    if (extra > 0) {
        scaling.toolPerDeviceUs = scaling.toolAddedUs / extra;
        scaling.netPerDeviceUs = scaling.netAddedUs / extra;
    }
    scaling.toolAddedPercent = percentOf(scaling.toolAddedUs, first.tool.median);
    scaling.floorAddedPercent = percentOf(scaling.floorAddedUs, first.floor.median);
    // Net growth is taken as a share of the first tool median, not the floor's: 50 of 1000 us is
    // 5.0 %.
    scaling.netAddedPercent = percentOf(scaling.netAddedUs, first.tool.median);

    // Each verdict also needs a positive value, so a zero ratio, a single level or a zero peak
    // counts as missed.
    figures.ratioMet = first.ratio > 0 && first.ratio <= limits.ratio;
    figures.scalingMet = extra > 0 && scaling.netAddedPercent <= limits.netAddedPercent;
    figures.peakMet = toolPeakKiB > 0 && toolPeakKiB <= limits.peakKiB;
    return figures;
}

}  // namespace bench
