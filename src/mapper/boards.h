// The boards' set-up routines, write handlers and the registers they keep.
// SelectMapper installs them; each family lives in its own file.
#pragma once

#include <cstdint>

namespace mapper {

// Single-register boards: one register answering to all of $8000-$FFFF.
void Mapper2Write(uint16_t addr, uint8_t value);
void Mapper3Write(uint16_t addr, uint8_t value);
void Mapper7Init();
void Mapper7Write(uint16_t addr, uint8_t value);
void Mapper8Init();
void Mapper8Write(uint16_t addr, uint8_t value);
void Mapper11Write(uint16_t addr, uint8_t value);
void Mapper34Write(uint16_t addr, uint8_t value);

// Mapper 1, the serial shift-register board: 0 control, 1 CHR bank 0,
// 2 CHR bank 1, 3 PRG bank; the bits of the transfer under way.
extern uint8_t SerialRegs[4];
extern uint8_t SerialCount;
extern uint8_t SerialValue;
void Mapper1Init();
void Mapper1Write(uint16_t addr, uint8_t value);

// Mapper 4, the command-register board: the last value written to $8000,
// and the line counter ($C000 latch, $C001 reload, $E000 disable and
// acknowledge, $E001 enable) that Mapper4Line clocks.
extern uint8_t BankCommand;
extern uint8_t IrqLatch;
extern uint8_t IrqCounter;
extern uint8_t IrqReload;
extern uint8_t IrqEnabled;
void Mapper4Init();
void Mapper4Write(uint16_t addr, uint8_t value);
void Mapper4Line();

// Boards with address-decoded bank registers. NibbleRegs are mapper 18's
// R0-R4, each loaded four bits at a time.
extern uint8_t NibbleRegs[5];
void Mapper9Init();
void Mapper9Write(uint16_t addr, uint8_t value);
void Mapper10Write(uint16_t addr, uint8_t value);
void Mapper15Init();
void Mapper15Write(uint16_t addr, uint8_t value);
void Mapper16Write(uint16_t addr, uint8_t value);
void Mapper18Init();
void Mapper18Write(uint16_t addr, uint8_t value);
void Mapper19Write(uint16_t addr, uint8_t value);
void Mapper21Write(uint16_t addr, uint8_t value); // mapper 22 too
void Mapper33Write(uint16_t addr, uint8_t value);

} // namespace mapper
