#pragma once

// Feedback delay network reverb: pre-delay, low cut and four input diffusers
// feed eight slowly modulated, damped delay lines mixed through an 8 x 8
// Hadamard matrix. Four types (Plate, Hall, Room, Massive) set the line
// lengths, the modulation, the damping scale and the diffusion; Massive adds an
// all-pass inside each line whose amount is the warp setting.
//
// The eight lines run side by side in lanes: their settings and states are
// arrays of eight. Each line has a ring of its own, and the lines run four
// samples at a time: a line's four reads and four writes are runs of four
// floats, turned into one sample's eight lines (one register on AVX2, two on
// the baseline) for the damping and the matrix.
//
// Buffers are allocated by prepare only. When the reverb resets (switched off
// and faded, or a change of type) it does not wipe its buffers in the audio
// block: it counts the samples written since the reset and reads anything older
// as silence, which sounds exactly like cleared buffers.
//
// Once its input and its output have stayed below -120 dBFS for the decay time
// (at least 4 s) the reverb goes idle: it leaves its rings alone and only moves
// its modulation and smoothed settings on, sample by sample, so that the next
// sound finds them where a reverb that had run all along would have them.

#include "engine/dsp/DspCommon.h"
#include "engine/dsp/InstructionSet.h"
#include "engine/dsp/Svf.h"

#include <cstdint>
#include <vector>

namespace vorn {

struct Reverb
{
    static constexpr int kNumLines = 8;
    // rev_type's values, in the order of its choice list.
    enum Type : int
    {
        kPlate,
        kHall,
        kRoom,
        kMassive,
        kNumTypes
    };
    static const float kLineMs[kNumTypes][kNumLines];
    static const float kDrift[kNumTypes]; // modulation depth, samples at 48 kHz
    static const float kDark[kNumTypes];  // damping scale
    static const float kDiffusion[kNumTypes];
    static const float kAllPassMs[kNumLines];
    static const float kModRateHz[kNumLines];
    static const float kDiffuserMs[4];

    // One value per line.
    struct Lines
    {
        alignas (16) float length[kNumLines] = {}; // smoothed, samples
        alignas (16) float damp[kNumLines] = {};   // damping state
        alignas (16) float pc[kNumLines] = {};     // phasor
        alignas (16) float ps[kNumLines] = {};
        alignas (16) float rc[kNumLines] = {}; // rotation per sample
        alignas (16) float rs[kNumLines] = {};
        alignas (16) float gain[kNumLines] = {}; // feedback gain
        // The damping: state = dampCoef x state + dampIn x z + dampZero x
        // (the z before), z the line's read. At the reference rate a
        // one-pole (dampZero 0); at other rates a pole and a zero placed so
        // that every band decays as at the reference (DampingMatch).
        alignas (16) float dampCoef[kNumLines] = {};
        alignas (16) float dampIn[kNumLines] = {};
        alignas (16) float dampZero[kNumLines] = {};
        alignas (16) float dampLast[kNumLines] = {};            // the damping's input of the sample before
        alignas (16) std::int32_t allPassDelay[kNumLines] = {}; // samples
    };

    // The lines' fractional reads interpolate linearly between two taps
    // `span` samples apart. Such a read dulls the top a little on every pass
    // (more the nearer a frequency is to the taps' own Nyquist frequency),
    // and at 48 kHz, where the taps are neighbours, that is part of the
    // tail's colour. At a multiple of 48 kHz the taps lie that many samples
    // apart, one 48 kHz sample period, so that the reads dull every band as
    // they do at 48 kHz; between the multiples the span is the nearest whole
    // number (88.2 and 176.4 kHz dull it as 44.1 kHz does).
    static constexpr int kMaxSpan = 8;
    static int spanFor (float rate) noexcept;

    // Positions repeated past the end of each ring (its first ones), so that
    // four neighbouring positions, and the four a span further, are always
    // four floats in a row: the all-passes' and the lines'.
    static constexpr int kGuard = 4;
    static constexpr int kLineGuard = kMaxSpan + 3;

    // The damping's frequencies are those of the 48 kHz reference at every
    // rate. There it is a one-pole low-pass, gain 1 at DC and h at the
    // Nyquist frequency (h from the decay and the damping setting), whose
    // power gain is 1 / (1 + A X48) with A = (1 - h^2) / (2 h^2) and X48 =
    // 1 - cos (2 pi f / 48 kHz). A pole p and a zero q at another rate give
    // (1 + Q X) / (1 + P X), with X of that rate, P = 2p / (1 - p)^2 and Q
    // likewise; that is the reference's curve for every h when X48 = warp X /
    // (1 + Q X) and P = Q + warp A. The warp and Q are fitted to this rate
    // at 5 and 15 kHz (a tenth and three tenths of lower rates): from 200
    // Hz to 20 kHz every band then decays within 1 % of its time at the
    // reference.
    struct DampingMatch
    {
        bool reference = true; // at 48 kHz: the one-pole itself, bit for bit
        float warp = 1.0f, bend = 0.0f;
        float zero = 0.0f; // the zero q, the same for every line
    };
    static constexpr float kDampingReferenceRate = 48000.0f;
    static DampingMatch dampingMatchFor (float rate) noexcept;

    Lines lines;
    DampingMatch damping;
    std::vector<float> lineRing;    // the lines' delays, one ring after the other, each kLineGuard longer than its size
    std::vector<float> allPassRing; // Massive's all-passes inside the lines, likewise
    std::vector<float> preDelay;
    std::vector<float> diffusers[4];
    int lineMask = 0, allPassMask = 0, preMask = 0, diffMask = 0;
    int lineWrite = 0, allPassWrite = 0, preWrite = 0, diffWrite = 0;
    int diffDelay[4] = { 1, 1, 1, 1 };
    int span = 1;             // the lines' taps apart, samples
    bool fourAtATime = true;  // the lines four samples at a time (false at very low rates)
    float preSmoothed = 0.0f; // samples
    SvfState lowCut;
    float mix = 0.0f, warp = 0.0f; // smoothed
    float typeFade = 1.0f;
    float sampleRate = 48000.0f;
    int storedType = -1; // -1: none yet
    bool initialised = false;
    float fade = 0.0f;
    // Samples written since the last reset, per ring group, up to the group's size.
    std::uint32_t freshLines = 0, freshAllPass = 0, freshPre = 0, freshDiff = 0;

    // Idling: samples since the input, the output or a line was last above -120 dBFS,
    // whether the reverb is idle, and the samples it has skipped so (the
    // tests' and the benchmarks' view). mayIdle off keeps it running.
    std::uint32_t quietSamples = 0;
    bool idle = false;
    bool mayIdle = true;
    std::uint64_t idleSamples = 0;
    float wetPeak = 0.0f;                   // of the last run: the largest sample added to the output or written into a line
    InstructionSet path = instructionSet(); // the instances it runs (onPath)

    // Allocates zeroed buffers for the rate and resets the network; the stored
    // type survives. Not for the audio thread.
    void prepare (float rate);

    // The largest of the ring lengths, in samples.
    unsigned largest() const noexcept;

    // Length in samples of each line's all-pass ring.
    unsigned allPassLength() const noexcept { return unsigned (allPassMask) + 1u; }

    // Processes n samples in place. on = rev_on, type = rev_type (0 Plate,
    // 1 Hall, 2 Room, 3 Massive), fx = the 36 modulated effect values (rows
    // 12..18). Unprepared, it passes the sound through.
    void process (float* left, float* right, int n, int on, int type, const float* fx) noexcept;

    // process on one instruction set's instance (ReverbKernel.h).
    template <typename Isa>
    void processOn (float* left, float* right, int n, int on, int type, const float* fx) noexcept;

private:
    struct Block;
    static constexpr int kPiece = 64;
    struct Piece // the per-sample values of up to kPiece samples
    {
        alignas (16) float fade[kPiece], typeFade[kPiece], apAmount[kPiece], pre[kPiece], dry[kPiece], wet[kPiece];
        alignas (16) float out[kPiece][4];              // the lines' damped outputs, line j plus line j + 4
        alignas (16) float distance[kPiece][kNumLines]; // each line's read distance, samples
    };
    void resetNetwork() noexcept;
    void makeBlock (Block& b, const float* fx, int requestedType, int on) noexcept;
    int glides (const Block& b, int n, Piece& p) noexcept;
    template <typename Isa, bool Guarded>
    int run (float* left, float* right, int n, const Block& b) noexcept;
    template <typename Isa, bool Guarded>
    float runPiece (float* left, float* right, int n, const Block& b, Piece& p) noexcept;
    template <typename Isa>
    void skip (float* left, float* right, int n, const Block& b) noexcept;
};

// Each path's instance is made in its own file (Reverb.cpp, ReverbAvx2.cpp).
extern template void Reverb::processOn<baseline::Isa> (float*, float*, int, int, int, const float*) noexcept;
extern template void Reverb::processOn<avx2::Isa> (float*, float*, int, int, int, const float*) noexcept;

} // namespace vorn
