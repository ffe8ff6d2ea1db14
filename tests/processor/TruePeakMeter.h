/*
 * Estimates a signal's true peak by taking each sample's own magnitude and 15 sinc-interpolated
 * values at n + phase/16 between it and the next sample, and returning the largest magnitude.
 * makeTable builds the interpolation weights once into 16 phase filters of 128 taps each, windowed
 * with a Bessel I0 summed as a power series. measure reads that table and treats samples outside
 * the signal as zero, and toDb converts a linear peak to decibels.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// Reference true-peak meter for tests: 16x oversampling by a long Kaiser-windowed sinc
// (128 taps per phase, beta 12) in double precision. Deliberately unrelated to the
// plug-in's own 24-tap estimator.
class TruePeakMeter
{
public:
    static constexpr int kOversampling = 16;
    static constexpr int kHalfTaps = 64;

    // Largest interpolated magnitude over samples [begin, end); samples outside the signal are 0.
    static double measure (const std::vector<float>& signal, size_t begin, size_t end)
    {
        // Built on the first call and shared by all later ones; the language guarantees this
        // initialisation happens once.
        static const auto table = makeTable();
        double peak = 0.0;
        // end is clamped to the signal length; begin is not, and a begin at or past end returns 0.
        end = std::min (end, signal.size());

        for (size_t n = begin; n < end; ++n)
        {
            peak = std::max (peak, std::abs ((double) signal[n]));

            // Phase 0 is skipped because its filter is 1 at k = 0 and 0 elsewhere, giving the
            // sample already taken above.
            for (int phase = 1; phase < kOversampling; ++phase)
            {
                const auto& h = table[(size_t) phase];
                double acc = 0.0;

                for (int k = -kHalfTaps + 1; k <= kHalfTaps; ++k)
                {
                    // Signed so that n + k may go below zero near the start; taps off either end
                    // add nothing.
                    const auto index = (long long) n + k;
                    if (index >= 0 && index < (long long) signal.size())
                        acc += (double) signal[(size_t) index] * h[(size_t) (k + kHalfTaps - 1)];
                }

                peak = std::max (peak, std::abs (acc));
            }
        }

        return peak;
    }

    // Floors the gain at 1e-30 so silence gives −600 dB instead of −infinity.
    static double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-30)); }

private:
    // Sums ((x/2)^k / k!)^2 for k up to 199, the power series of the modified Bessel function I0.
    static double besselI0 (double x)
    {
        double term = 1.0, sum = 1.0;
        for (int k = 1; k < 200; ++k)
        {
            term *= (x * 0.5) / k;
            sum += term * term;
        }
        return sum;
    }

    static std::vector<std::vector<double>> makeTable()
    {
        constexpr double pi = 3.14159265358979323846;
        constexpr double beta = 12.0;
        std::vector<std::vector<double>> table ((size_t) kOversampling);

        for (int phase = 0; phase < kOversampling; ++phase)
        {
            auto& h = table[(size_t) phase];
            const auto frac = (double) phase / kOversampling;

            for (int k = -kHalfTaps + 1; k <= kHalfTaps; ++k)
            {
                const auto t = (double) k - frac;   // distance from the interpolated point
                // Dividing by 65, one more than the half length, keeps |r| < 1 for every tap: t
                // runs from −63.9375 to 64, so no tap's window is zero.
                const auto r = t / (kHalfTaps + 1.0);
                const auto w = std::abs (r) < 1.0 ? besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta) : 0.0;
                // Guards the 0/0 at t = 0, which occurs only for phase 0 at k = 0.
                const auto sinc = std::abs (t) < 1.0e-12 ? 1.0 : std::sin (pi * t) / (pi * t);
                h.push_back (sinc * w);
            }
        }

        return table;
    }
};
