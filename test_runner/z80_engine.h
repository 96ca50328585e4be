// The emulated Z80 that quillo-test runs routines on: 64 KiB of RAM, ports that read FFH
// and take any write, and no interrupts. The one emulator behind it is a library (z80ex,
// in z80_engine.cpp); nothing else sees it, so another engine takes its place here alone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

struct Z80Registers {
    uint16_t AF = 0, BC = 0, DE = 0, HL = 0;
    uint16_t ShadowAF = 0, ShadowBC = 0, ShadowDE = 0, ShadowHL = 0;  // AF' BC' DE' HL'
    uint16_t IX = 0, IY = 0, SP = 0, PC = 0;
    uint8_t I = 0, R = 0;
};

using Z80Memory = std::array<uint8_t, 65536>;

class Z80Engine {
public:
    Z80Engine();
    ~Z80Engine();
    Z80Engine(const Z80Engine&) = delete;
    Z80Engine& operator=(const Z80Engine&) = delete;

    Z80Memory& Memory() { return memory_; }

    // Resets the processor (interrupts off, mode 0) and sets every register.
    void Reset(const Z80Registers& registers);
    Z80Registers Registers() const;
    uint16_t ProgramCounter() const;
    uint16_t StackPointer() const;

    // Runs one whole instruction, its prefixes included, and returns its T-states. A run of
    // prefixes with no end (memory full of DDH) returns after a few hundred T-states.
    int Step();

private:
    struct Cpu;
    Z80Memory memory_{};
    std::unique_ptr<Cpu> cpu_;
};
