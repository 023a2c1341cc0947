// RandGenerator: the host's seedable random generator. Copying it copies the
// whole stream state, so a copy continues exactly as the original would.
// Sequences are reproducible for a seed within this build; no other
// implementation's numbers are promised. Every draw takes exactly one raw
// value from the stream, so callers can reason about draw counts.
//
// Ranges: rand() in [0, RAND_MAX_VALUE]; Rand01() in [0, 1) (never 1, so an
// index computed from it never runs one past the end); Rand11() in [-1, 1);
// Rand55() in [-0.5, 0.5); RandSign() -1 or +1; Rand0X(n) in 0..n.
//
// The stream position can be taken out and put back (GetState/SetState) so a
// saved generator continues where it stopped; draw count and script are not
// part of it.
//
// For tests a generator can be scripted: it then answers the given raw values
// in order (and continues its own stream after them); it always counts draws.
#pragma once

#include <cstdint>
#include <vector>

class RandGenerator {
public:
    static constexpr int RAND_MAX_VALUE = 0x7fffffff;

    RandGenerator() { srand(1); }
    explicit RandGenerator(std::uint32_t seed) { srand(seed); }

    // Restarts the stream. The draw count and any script are kept.
    void srand(std::uint32_t seed);

    int rand() {
        ++draws;
        if (scriptPos < script.size()) return script[scriptPos++] & RAND_MAX_VALUE;
        return NextRaw();
    }
    float Rand01() { return float(rand() >> 7) * (1.0f / 16777216.0f); }
    float Rand11() { return Rand01() * 2.0f - 1.0f; }
    float Rand55() { return Rand01() - 0.5f; }
    int RandSign() { return (rand() >> 30) & 1 ? 1 : -1; }
    // An integer in 0..maxValue inclusive; 0 for a negative maxValue (one draw all the same).
    int Rand0X(int maxValue) {
        std::uint64_t r = std::uint64_t(rand());
        if (maxValue <= 0) return 0;
        return int((r * (std::uint64_t(maxValue) + 1)) >> 31);
    }

    // The stream position: the two words that decide every later draw.
    struct State {
        std::uint64_t state = 0;
        std::uint64_t increment = 1;
        bool operator==(const State&) const = default;
    };
    State GetState() const { return State{state, increment}; }
    // The increment must be odd for a full-period stream; an even one is made odd.
    void SetState(const State& s) {
        state = s.state;
        increment = s.increment | 1u;
    }

    // Test support.
    void Script(std::vector<int> rawValues) {
        script = std::move(rawValues);
        scriptPos = 0;
    }
    std::size_t ScriptRemaining() const { return script.size() - scriptPos; }
    std::uint64_t DrawCount() const { return draws; }
    void ResetDrawCount() { draws = 0; }
    // The raw value for which Rand01() answers the largest float not above f (f in [0, 1)).
    static int RawForRand01(double f);

    bool operator==(const RandGenerator&) const = default;

private:
    int NextRaw() {
        // PCG-XSH-RR 64/32: good low bits, small state.
        std::uint64_t old = state;
        state = old * 6364136223846793005ULL + increment;
        std::uint32_t xorshifted = std::uint32_t(((old >> 18u) ^ old) >> 27u);
        std::uint32_t rot = std::uint32_t(old >> 59u);
        std::uint32_t out = (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
        return int(out >> 1);
    }

    std::uint64_t state = 0;
    std::uint64_t increment = 1;
    std::uint64_t draws = 0;
    std::vector<int> script;
    std::size_t scriptPos = 0;
};
