#pragma once

#include <vector>

// The smoothed controls of one chunk, one value per base-rate sample. The pre-clip stage, the
// kernel and the ceiling stage read them; only the auto-gain is written later, by the kernel.
struct PerSampleControls
{
    // The seven the kernel and the ceiling stage share.
    std::vector<float> ceiling;    // linear ceiling gain, at least 1e-7
    std::vector<float> drive;      // tapered drive 0..1
    std::vector<float> autoGain;   // written by the kernel
    std::vector<float> msPost;     // post-clip matrix weight 0..1 (0 in mono)
    std::vector<float> mid;        // mid gain (1 in mono)
    std::vector<float> side;       // side gain (1 in mono)
    std::vector<float> output;     // linear output gain

    // The pre-clip stage's own: input gain, filter on/off weights and, while a cut-off moves,
    // its value per sample (otherwise only the first entry is used).
    std::vector<float> input, highPassOn, lowPassOn, highPassHz, lowPassHz;
    bool highPassMoves = false, lowPassMoves = false;

    // What a buffer was last filled with whole (a smoother at rest): a refill with the same value
    // over no more samples changes nothing and is left out. Length 0: nothing known.
    struct HeldFill
    {
        float value = 0.0f;
        int length = 0;
    };
    enum HeldBuffer { heldCeiling, heldDrive, heldMsPost, heldMid, heldSide, heldOutput, heldInput, heldHighPassOn,
                      heldLowPassOn, heldHighPassHz, heldLowPassHz, numHeldBuffers };
    HeldFill held[numHeldBuffers] {};

    // Message thread, in preparation: every buffer holds numSamples zeros.
    void resize (int numSamples);
    void release();
    // The length every buffer has (0 before the first resize).
    int capacity() const noexcept { return (int) ceiling.size(); }
};
