#pragma once

#include "processor/curves/ClipKernel.h"
#include "processor/vector/VectorSupport.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

// The ten curves of the clipping kernel, each written once. A curve is a short program over a pass
// (ClipKernel's): pointwise steps that the pass runs for every sample of a span, a register of
// samples at a time and the rest one by one (or for the one sample of curveSample), the one-pole
// memories that must run in sample order, and the tanh or atan of whole rows at once. A step reads
// and writes its channel's rows through `at`: at (Row::carried), at (Drive::U), at.set (Row, value),
// and the curve's input at.input(), its envelope at.level() and its slew at.slew(). A switch that
// is off selects an exact 0 (when), a side of zero selects its constants (select), so every lane
// does the one-sample operations in their order and both forms give the same bits.
//
// Each curve's facts sit with its program, in Curve<mode>: the constants of the drive it reads and
// how they follow U, whether its transcendental step takes tanh or atan, and how many arguments it
// hands that step. The kernel works out the constants and fills their rows from these alone.
namespace clip_curves
{
TROVANELLO_USE_LANE_FUNCTIONS;

// The rows a step reads and writes: the clipped input Q, a value carried to the combination, the
// memories' input and output, up to four tanh or atan arguments (their results after the pass's
// transcendental step) and the shaped output.
enum class Row
{
    clipped, carried, recursion, argument0, argument1, argument2, argument3, shaped, count
};

// The constants of each sample's drive (CurveParams).
enum class Drive
{
    U, k, nk, k2, nk2, p1, p2, ls, count
};

// The one-pole memories of each channel and mode.
enum class Memory
{
    slew, second, first
};

// A drive constant a curve reads, and its value at U. The poles p1, p2 and ls are then scaled to
// the internal rate; k and k2 bring their normalisers nk and nk2. A curve's k and k2 are 1 where it
// lists none, its poles 0.
struct DriveConstant
{
    Drive row;
    float (*at) (float U);
};

constexpr bool isPole (Drive d) noexcept
{
    return d == Drive::p1 || d == Drive::p2 || d == Drive::ls;
}

// The function of a curve's transcendental step, over whole rows.
enum class Transcendental
{
    tanh, atan
};

// The curve of each mode: its facts and its program (below).
template <int mode>
struct Curve;

// One channel's rows over a span.
struct ChannelRows
{
    float* work[(int) Row::count];
    const float* drive[(int) Drive::count];
    const float* normalised;
    const float* envelope;
    const float* slew;
    float mismatch;        // 1 + (left: +, right: -) the stereo mismatch
    float saturationPush;
};

// One channel's rows at sample k, V wide.
template <class V>
struct Lane
{
    using Lanes = V;
    const ChannelRows& rows;
    int k;

    TROVANELLO_LANES V operator() (Row row) const noexcept { return load<V> (rows.work[(int) row] + k); }
    TROVANELLO_LANES V operator() (Drive constant) const noexcept { return load<V> (rows.drive[(int) constant] + k); }
    TROVANELLO_LANES void set (Row row, V v) const noexcept { store (rows.work[(int) row] + k, v); }

    // Q: the sample pushed by the mismatch and the drive, within -3..3.
    TROVANELLO_LANES V input() const noexcept
    {
        return clamp (load<V> (rows.normalised + k) * rows.mismatch * (1.0f + (*this) (Drive::U) * rows.saturationPush), -3.0f, 3.0f);
    }

    TROVANELLO_LANES V level() const noexcept { return clamp (load<V> (rows.envelope + k), 0.0f, 1.0f); }
    TROVANELLO_LANES V slew() const noexcept { return load<V> (rows.slew + k); }
};

// One sample of a memory's step, with the drive's constants at k read once for both channels:
// for all the compiler knows, the row stores between the two channels' steps could change the drive
// rows, and it would read them again for the second channel.
struct HeldLane : Lane<float>
{
    const float* heldDrive;

    using Lane<float>::operator();
    TROVANELLO_LANES float operator() (Drive constant) const noexcept { return heldDrive[(int) constant]; }
};

// A bias: s0 + s1 U with the static bias on, plus (d0 + d1 U) R with the dynamic bias on.
template <class V>
TROVANELLO_LANES V biasOf (const DspTuning::Snapshot& tuning, V U, V R, float s0, float s1, float d0, float d1) noexcept
{
    return when (tuning.staticBiasOn, s0 + s1 * U) + when (tuning.dynamicBiasOn, (d0 + d1 * U) * R);
}

// A one-pole memory: y = share + pole y, where share is the (1 - pole) share of the input.
TROVANELLO_LANES float onePole (float share, float pole, float& y) noexcept
{
    y = share + pole * y;
    return y;
}

// The memory over a row that holds its input's share, in place: the row becomes its output.
// Inlined, so that the rows are known where the loop is compiled.
template <class Pass>
TROVANELLO_ALWAYS_INLINE void remember (Pass& p, Row row, Drive pole, Memory memory)
{
    p.recur ([row, pole] (auto at, float& y) { at.set (row, onePole (at (row), at (pole), y)); }, memory);
}

// The first step Tape and Exciter share: the clipped input and its (1 - p1) share for the first memory.
inline constexpr auto clipIntoFirstMemory = [] (auto at)
{
    const auto Q = at.input();
    at.set (Row::clipped, Q);
    at.set (Row::recursion, (1.0f - at (Drive::p1)) * Q);
};

//==============================================================================
template <>
struct Curve<ClipKernel::hard>
{
    static constexpr int arguments = 0;
    static constexpr Transcendental transcendental = Transcendental::tanh;
    static constexpr std::array<DriveConstant, 0> constants {};

    template <class Pass>
    static void shape (Pass& p)
    {
        p.each ([] (auto at) { at.set (Row::shaped, clamp (at.input(), -1.0f, 1.0f)); });
    }
};

// h = tanh (k Q) / nk; the second tanh shapes the first one's result.
template <>
struct Curve<ClipKernel::soft>
{
    static constexpr int arguments = 1;
    static constexpr Transcendental transcendental = Transcendental::tanh;
    static constexpr std::array constants {
        DriveConstant { Drive::k, [] (float U) { return 1.15f + 2.35f * U; } }
    };

    template <class Pass>
    static void shape (Pass& p)
    {
        p.each ([] (auto at) { at.set (Row::argument0, at (Drive::k) * at.input()); });
        p.transcend (1);
        p.each ([] (auto at)
        {
            const auto h = at (Row::argument0) / at (Drive::nk);
            at.set (Row::carried, h);
            at.set (Row::argument0, (1.05f + 0.75f * at (Drive::U)) * h);
        });
        p.transcend (1);
        p.each ([] (auto at) { at.set (Row::shaped, 0.25f * at (Row::argument0) + 0.75f * at (Row::carried)); });
    }
};

// Tube and FET: tanh saturation normalised so that 1 maps to 1, with its own stiffness on each side
// of zero, less the shaped bias so that silence stays silent.
template <class Pass>
void asymmetricCurve (Pass& p)
{
    const DspTuning::Snapshot tuning = p.tuning;
    p.each ([tuning] (auto at)
    {
        using V = typename decltype (at)::Lanes;
        const V Q = at.input(), U = at (Drive::U), R = at.level();
        V kp, kn, b;
        if constexpr (Pass::mode == ClipKernel::tube)
        {
            const V o = when (tuning.dynamicBiasOn, (0.12f + 0.25f * U) * R);
            b = when (tuning.staticBiasOn, 0.045f) + when (tuning.dynamicBiasOn, (0.025f + 0.075f * U) * R);
            kp = 2.0f + 2.4f * U + o;
            kn = 2.8f + 3.6f * U + 1.35f * o;
        }
        else
        {
            const V push = when (tuning.transientOn, clamp ((3.0f + 5.0f * U) * at.slew() * tuning.transient, 0.0f, 1.0f));
            kp = 3.0f + 5.0f * push + 4.0f * U + when (tuning.dynamicBiasOn, (0.35f + 0.35f * U) * R);
            b = biasOf (tuning, U, R, 0.025f, 0.045f, 0.01f, 0.035f);
            kn = (1.0f + 0.25f * U) * kp;
        }
        kp = max (kp, 0.05f);
        kn = max (kn, 0.05f);
        const V a = Q + b;
        at.set (Row::carried, a);
        at.set (Row::argument0, kp);
        at.set (Row::argument1, kn);
        at.set (Row::argument2, select (a >= 0.0f, kp, kn) * a);
        at.set (Row::argument3, kp * b);
    });
    p.transcend (4);
    p.each ([] (auto at)
    {
        const auto np = max (at (Row::argument0), 0.05f);
        const auto nn = max (at (Row::argument1), 0.05f);
        const auto s = at (Row::argument2) / select (at (Row::carried) >= 0.0f, np, nn);
        at.set (Row::shaped, s - at (Row::argument3) / np);
    });
}

template <>
struct Curve<ClipKernel::tube>
{
    static constexpr int arguments = 4;
    static constexpr Transcendental transcendental = Transcendental::tanh;
    static constexpr std::array<DriveConstant, 0> constants {};

    template <class Pass>
    static void shape (Pass& p)
    {
        asymmetricCurve (p);
    }
};

template <>
struct Curve<ClipKernel::fet>
{
    static constexpr int arguments = 4;
    static constexpr Transcendental transcendental = Transcendental::tanh;
    static constexpr std::array<DriveConstant, 0> constants {};

    template <class Pass>
    static void shape (Pass& p)
    {
        asymmetricCurve (p);
    }
};

// Diode and Crush, after their arguments: tanh with its own stiffness on each side of zero, less
// the shaped bias, mixed with the clipped input.
template <class Pass>
void splitCombination (Pass& p)
{
    p.transcend (2);
    p.each ([] (auto at)
    {
        const auto U = at (Drive::U);
        const auto s = at (Row::argument0) / select (at (Row::carried) >= 0.0f, at (Drive::nk), at (Drive::nk2));
        const auto c = s - at (Row::argument1) / at (Drive::nk);
        const auto mix = Pass::mode == ClipKernel::diode ? 0.18f + 0.22f * U : 0.2f + 0.35f * U;
        at.set (Row::shaped, (1.0f - mix) * c + mix * clamp (at (Row::clipped), -1.0f, 1.0f));
    });
}

// The side of zero that a sits on picks k or k2.
template <class Lane, class V>
TROVANELLO_LANES V sidedArgument (const Lane& at, V a) noexcept
{
    return select (a >= 0.0f, at (Drive::k), at (Drive::k2)) * a;
}

template <>
struct Curve<ClipKernel::diode>
{
    static constexpr int arguments = 2;
    static constexpr Transcendental transcendental = Transcendental::tanh;
    static constexpr std::array constants {
        DriveConstant { Drive::k, [] (float U) { return 5.0f + 5.5f * U; } },
        DriveConstant { Drive::k2, [] (float U) { return 7.5f + 7.0f * U; } }
    };

    template <class Pass>
    static void shape (Pass& p)
    {
        const DspTuning::Snapshot tuning = p.tuning;
        p.each ([tuning] (auto at)
        {
            const auto Q = at.input();
            const auto b = biasOf (tuning, at (Drive::U), at.level(), 0.018f, 0.035f, 0.015f, 0.045f);
            at.set (Row::clipped, Q);
            at.set (Row::carried, Q + b);
            at.set (Row::argument0, sidedArgument (at, Q + b));
            at.set (Row::argument1, at (Drive::k) * b);
        });
        splitCombination (p);
    }
};

template <>
struct Curve<ClipKernel::crush>
{
    static constexpr int arguments = 2;
    static constexpr Transcendental transcendental = Transcendental::tanh;
    static constexpr std::array constants {
        DriveConstant { Drive::k, [] (float U) { return 5.0f + 7.0f * U; } },
        DriveConstant { Drive::k2, [] (float U) { return 8.0f + 9.0f * U; } },
        DriveConstant { Drive::p2, [] (float U) { return 0.99f - 0.03f * U; } }
    };

    template <class Pass>
    static void shape (Pass& p)
    {
        const DspTuning::Snapshot tuning = p.tuning;
        p.each ([tuning] (auto at)
        {
            const auto Q = at.input(), U = at (Drive::U), R = at.level();
            const auto b = biasOf (tuning, U, R, 0.09f, 0.12f, 0.02f, 0.055f);
            const auto r = when (tuning.dynamicBiasOn, (0.08f + 0.18f * U) * R);
            const auto a = Q + b + abs (Q) * (0.38f * U + tuning.rectifier + r);
            at.set (Row::clipped, Q);
            at.set (Row::carried, a);
            at.set (Row::recursion, (1.0f - at (Drive::p2)) * a);
            at.set (Row::argument1, at (Drive::k) * b);
        });
        if (tuning.memoryOn)
        {
            remember (p, Row::recursion, Drive::p2, Memory::second);
            p.each ([] (auto at) { at.set (Row::carried, at (Row::carried) + (0.05f + 0.18f * at (Drive::U)) * at (Row::recursion)); });
        }
        p.each ([] (auto at) { at.set (Row::argument0, sidedArgument (at, at (Row::carried))); });
        splitCombination (p);
    }
};

// Two memories before the atan (the second one optional), one after it (optional).
template <>
struct Curve<ClipKernel::tape>
{
    static constexpr int arguments = 1;
    static constexpr Transcendental transcendental = Transcendental::atan;
    static constexpr std::array constants {
        DriveConstant { Drive::k, [] (float U) { return 2.15f + 4.0f * U; } },
        DriveConstant { Drive::p1, [] (float U) { return 0.965f - 0.045f * U; } },
        DriveConstant { Drive::p2, [] (float U) { return 0.9975f - 0.006f * U; } },
        DriveConstant { Drive::ls, [] (float U) { return std::exp (-(0.5f * (1.0f - U) + 0.18f)) * (0.1f + 0.35f * U); } }
    };

    template <class Pass>
    static void shape (Pass& p)
    {
        const DspTuning::Snapshot tuning = p.tuning;
        p.each (clipIntoFirstMemory);
        // u: the input plus its emphasis Q - v, v being the first memory's output.
        const auto emphasised = [] (auto at, auto v)
        {
            const auto Q = at (Row::clipped);
            at.set (Row::carried, Q - v);
            return Q + (0.12f + 0.35f * at (Drive::U)) * (Q - v);
        };
        if (tuning.memoryOn)
        {
            // Both memories in one step: the second memory's chain then runs alongside the first's.
            p.recur ([emphasised] (auto at, float& v, float& w)
            {
                const float u = emphasised (at, onePole (at (Row::recursion), at (Drive::p1), v));
                const float second = onePole ((1.0f - at (Drive::p2)) * u, at (Drive::p2), w);
                at.set (Row::argument0, at (Drive::k) * (u + (0.025f + 0.12f * at (Drive::U)) * second));
            }, Memory::first, Memory::second);
        }
        else
        {
            remember (p, Row::recursion, Drive::p1, Memory::first);
            p.each ([emphasised] (auto at) { at.set (Row::argument0, at (Drive::k) * emphasised (at, at (Row::recursion))); });
        }
        p.transcend (1);
        p.each ([] (auto at)
        {
            const auto t = at (Row::argument0) / at (Drive::nk);
            at.set (Row::argument0, t);
            at.set (Row::recursion, (1.0f - at (Drive::ls)) * t);
        });
        // The slew memory holds the shaped value itself.
        if (tuning.slewOn)
            remember (p, Row::recursion, Drive::ls, Memory::slew);
        const Row smoothed = tuning.slewOn ? Row::recursion : Row::argument0;
        p.each ([smoothed] (auto at)
        {
            at.set (Row::shaped, clamp (at (smoothed) - (0.05f + 0.12f * at (Drive::U)) * at (Row::carried), -1.0f, 1.0f));
        });
    }
};

template <>
struct Curve<ClipKernel::iron>
{
    static constexpr int arguments = 2;
    static constexpr Transcendental transcendental = Transcendental::tanh;
    static constexpr std::array constants {
        DriveConstant { Drive::p2, [] (float U) { return 0.998f - 0.006f * U; } }
    };

    template <class Pass>
    static void shape (Pass& p)
    {
        p.each ([] (auto at)
        {
            const auto Q = at.input(), U = at (Drive::U);
            const auto N = clamp ((1.4f + 1.8f * U) * at.level(), 0.0f, 1.0f);
            at.set (Row::clipped, Q);
            at.set (Row::recursion, (1.0f - at (Drive::p2)) * (Q + 0.25f * N));
            at.set (Row::argument1, max (2.1f + 2.5f * U + 0.35f * N, 0.05f));
        });
        // Without memory the stored value still colours the curve.
        if (p.tuning.memoryOn)
            remember (p, Row::recursion, Drive::p2, Memory::second);
        else
            p.hold (Row::recursion, Memory::second);
        p.each ([] (auto at)
        {
            const auto D = at (Row::recursion);
            at.set (Row::carried, D);
            at.set (Row::argument0, (at (Row::clipped) + (0.08f + 0.18f * at (Drive::U)) * D) * at (Row::argument1));
        });
        p.transcend (2);
        p.each ([] (auto at)
        {
            auto B = at (Row::argument0) / max (at (Row::argument1), 0.05f);
            B = B + (1.0f - abs (B)) * (0.025f + 0.1f * at (Drive::U)) * at (Row::carried);
            at.set (Row::shaped, clamp (B, -1.0f, 1.0f));
        });
    }
};

template <>
struct Curve<ClipKernel::console>
{
    static constexpr int arguments = 1;
    static constexpr Transcendental transcendental = Transcendental::tanh;
    static constexpr std::array constants {
        DriveConstant { Drive::k, [] (float U) { return 3.6f + 3.2f * U; } },
        DriveConstant { Drive::p2, [] (float U) { return 0.992f - 0.01f * U; } }
    };

    template <class Pass>
    static void shape (Pass& p)
    {
        const DspTuning::Snapshot tuning = p.tuning;
        p.each ([] (auto at)
        {
            const auto Q = at.input();
            at.set (Row::clipped, Q);
            at.set (Row::argument0, at (Drive::k) * Q);
        });
        p.transcend (1);
        p.each ([tuning] (auto at)
        {
            const auto U = at (Drive::U);
            const auto c = at (Row::argument0) / at (Drive::nk);
            const auto M = when (tuning.transientOn, clamp ((2.0f + 4.0f * U) * at.slew() * tuning.transient, 0.0f, 1.0f));
            const auto L = clamp (0.42f + 0.28f * U + 0.18f * M, 0.0f, 1.0f);
            const auto G = (1.0f - L) * c + L * clamp (at (Row::clipped), -1.0f, 1.0f);
            at.set (Row::carried, G);
            at.set (Row::recursion, (1.0f - at (Drive::p2)) * G);
        });
        if (tuning.memoryOn)
        {
            remember (p, Row::recursion, Drive::p2, Memory::second);
            p.each ([] (auto at)
            {
                const auto G = at (Row::carried);
                at.set (Row::shaped, clamp (G + (1.0f - abs (G)) * (0.012f + 0.045f * at (Drive::U)) * at (Row::recursion), -1.0f, 1.0f));
            });
        }
        else
        {
            p.each ([] (auto at) { at.set (Row::shaped, clamp (at (Row::carried), -1.0f, 1.0f)); });
        }
    }
};

template <>
struct Curve<ClipKernel::exciter>
{
    static constexpr int arguments = 1;
    static constexpr Transcendental transcendental = Transcendental::tanh;
    static constexpr std::array constants {
        DriveConstant { Drive::k, [] (float U) { return 4.5f + 4.0f * U; } },
        DriveConstant { Drive::p1, [] (float U) { return 0.985f - 0.04f * U; } }
    };

    template <class Pass>
    static void shape (Pass& p)
    {
        const float X = p.tuning.exciter;
        p.each (clipIntoFirstMemory);
        remember (p, Row::recursion, Drive::p1, Memory::first);
        p.each ([X] (auto at)
        {
            const auto Q = at (Row::clipped);
            const auto emphasis = Q - at (Row::recursion);
            at.set (Row::carried, emphasis);
            at.set (Row::argument0, at (Drive::k) * (Q + (0.15f + 0.45f * X + 0.65f * at (Drive::U)) * emphasis));
        });
        p.transcend (1);
        p.each ([X] (auto at)
        {
            at.set (Row::shaped, clamp (at (Row::argument0) / at (Drive::nk) - (0.08f + 0.31f * X + 0.28f * at (Drive::U)) * at (Row::carried),
                                        -1.0f, 1.0f));
        });
    }
};

// The curve of Pass::mode.
template <class Pass>
void shape (Pass& p)
{
    Curve<Pass::mode>::shape (p);
}

// Whether the curve of mode reads the drive constant d: U always, nk with k, nk2 with k2.
template <int mode>
constexpr bool readsConstant (Drive d) noexcept
{
    const Drive listed = d == Drive::nk ? Drive::k : (d == Drive::nk2 ? Drive::k2 : d);
    if (listed == Drive::U)
        return true;
    for (const DriveConstant& c : Curve<mode>::constants)
        if (c.row == listed)
            return true;
    return false;
}

// f (d) for each drive constant d that the curve of mode reads, in the order of Drive.
template <int mode, class F, std::size_t... c>
TROVANELLO_ALWAYS_INLINE void forEachConstantRead (F&& f, std::index_sequence<c...>) noexcept
{
    ((readsConstant<mode> ((Drive) c) ? f ((Drive) c) : (void) 0), ...);
}

template <int mode, class F>
TROVANELLO_ALWAYS_INLINE void forEachConstantRead (F&& f) noexcept
{
    forEachConstantRead<mode> (f, std::make_index_sequence<(std::size_t) Drive::count> {});
}
} // namespace clip_curves
