// The engine on z80ex (GPL-2.0-or-later), Debian's libz80ex-dev: cycle-exact, with the
// undocumented instructions and flags.
#include "z80_engine.h"

#include <z80ex/z80ex.h>

namespace {

// A prefix takes 4 T-states; a run of them longer than this is cut short so that a step
// always ends.
constexpr int LongestPrefixRun = 64;

Z80EX_BYTE ReadMemory(Z80EX_CONTEXT*, Z80EX_WORD address, int, void* memory)
{
    return (*static_cast<Z80Memory*>(memory))[address];
}

void WriteMemory(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* memory)
{
    (*static_cast<Z80Memory*>(memory))[address] = value;
}

// No device answers: the data bus floats high.
Z80EX_BYTE ReadPort(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
void WritePort(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
Z80EX_BYTE ReadInterruptVector(Z80EX_CONTEXT*, void*) { return 0xFF; }

}  // namespace

struct Z80Engine::Cpu {
    Z80EX_CONTEXT* Context = nullptr;
    ~Cpu() { z80ex_destroy(Context); }
};

Z80Engine::Z80Engine() : cpu_(std::make_unique<Cpu>())
{
    cpu_->Context = z80ex_create(ReadMemory, &memory_, WriteMemory, &memory_, ReadPort, nullptr, WritePort, nullptr,
                                 ReadInterruptVector, nullptr);
}

Z80Engine::~Z80Engine() = default;

void Z80Engine::Reset(const Z80Registers& registers)
{
    Z80EX_CONTEXT* cpu = cpu_->Context;
    z80ex_reset(cpu);
    const struct {
        Z80_REG_T Register;
        uint16_t Value;
    } values[] = {
        {regAF, registers.AF},        {regBC, registers.BC},        {regDE, registers.DE},
        {regHL, registers.HL},        {regAF_, registers.ShadowAF}, {regBC_, registers.ShadowBC},
        {regDE_, registers.ShadowDE}, {regHL_, registers.ShadowHL}, {regIX, registers.IX},
        {regIY, registers.IY},        {regSP, registers.SP},        {regPC, registers.PC},
        {regI, registers.I},
        // z80ex counts R whole and keeps bit 7, which counting never changes, apart.
        {regR, registers.R},          {regR7, registers.R},
    };
    for (const auto& value : values)
        z80ex_set_reg(cpu, value.Register, value.Value);
}

Z80Registers Z80Engine::Registers() const
{
    Z80EX_CONTEXT* cpu = cpu_->Context;
    Z80Registers registers;
    registers.AF = z80ex_get_reg(cpu, regAF);
    registers.BC = z80ex_get_reg(cpu, regBC);
    registers.DE = z80ex_get_reg(cpu, regDE);
    registers.HL = z80ex_get_reg(cpu, regHL);
    registers.ShadowAF = z80ex_get_reg(cpu, regAF_);
    registers.ShadowBC = z80ex_get_reg(cpu, regBC_);
    registers.ShadowDE = z80ex_get_reg(cpu, regDE_);
    registers.ShadowHL = z80ex_get_reg(cpu, regHL_);
    registers.IX = z80ex_get_reg(cpu, regIX);
    registers.IY = z80ex_get_reg(cpu, regIY);
    registers.SP = z80ex_get_reg(cpu, regSP);
    registers.PC = z80ex_get_reg(cpu, regPC);
    registers.I = static_cast<uint8_t>(z80ex_get_reg(cpu, regI));
    registers.R = static_cast<uint8_t>((z80ex_get_reg(cpu, regR) & 0x7F) | (z80ex_get_reg(cpu, regR7) & 0x80));
    return registers;
}

uint16_t Z80Engine::ProgramCounter() const
{
    return z80ex_get_reg(cpu_->Context, regPC);
}

uint16_t Z80Engine::StackPointer() const
{
    return z80ex_get_reg(cpu_->Context, regSP);
}

int Z80Engine::Step()
{
    Z80EX_CONTEXT* cpu = cpu_->Context;
    int states = z80ex_step(cpu);
    // z80ex takes a prefix as a step of its own.
    for (int prefixes = 1; z80ex_last_op_type(cpu) != 0 && prefixes < LongestPrefixRun; ++prefixes)
        states += z80ex_step(cpu);
    return states;
}
