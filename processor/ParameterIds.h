#pragma once

#include <array>
#include <cstddef>

// The identifiers of the 14 host parameters, in the two orders the plug-in uses them, and the
// type of the parameter tree. The state and window code include this header and nothing else
// of the processor, so it stays free of any other include.

// Type of the parameter tree: root of every preset file and slot block.
inline constexpr const char* ParameterStateType = "TROVANELLOParams";

constexpr int kNumTrackedParameters = 14;

// One value per tracked parameter, in tracked order: a slot's baseline, also as the clipboard
// carries it.
using TrackedValues = std::array<float, static_cast<std::size_t> (kNumTrackedParameters)>;

// Order of the dirty-mask bits, the baseline values and the baseline snapshot entries.
inline constexpr std::array<const char*, kNumTrackedParameters> TrackedParameterIds {
    "Input", "Ceiling", "Output", "Drive", "ClipMode", "Oversampling", "DualMono",
    "MSPostClip", "SafeLimiterMode", "MidVolume", "SideVolume", "OutputHPF", "OutputLPF", "Bypass"
};

// Host order (layout order) of the parameters.
inline constexpr std::array<const char*, kNumTrackedParameters> HostParameterIds {
    "Bypass", "Input", "Output", "MidVolume", "SideVolume", "MSPostClip", "SafeLimiterMode",
    "Oversampling", "Ceiling", "Drive", "ClipMode", "DualMono", "OutputHPF", "OutputLPF"
};

// Index of a parameter's raw value in host order: RawParam::x names HostParameterIds[x].
enum class RawParam : int
{
    bypass, input, output, midVolume, sideVolume, msPostClip, safeLimiterMode,
    oversampling, ceiling, drive, clipMode, dualMono, outputHPF, outputLPF,
    count
};

static_assert (static_cast<int> (RawParam::count) == kNumTrackedParameters);

