// Every board's decode, one table per family. Each case inserts a fresh
// synthetic cartridge, makes its writes through the CPU bus and reads back
// which banks the CPU windows (8 KB units) and pattern windows (1 KB units)
// show, and the name-table mirror mask.
#include <tuple>

#include "cart_image.h"
#include "mapper/boards.h"
#include "nes1/cartridge.h"
#include "nes1/memory.h"
#include "nes1/ppu.h"
#include "nes1/scanline.h"
#include "platform/headless.h"

namespace {

using namespace carttest;
using namespace nes1;

// One row of a decode table. Program lists the 8 KB banks seen at $8000, $A000, $C000 and $E000;
// Patterns lists the 1 KB banks seen from $0000 to $1C00. Run compares every field, so a row with
// no Steps pins down the mapping the board sets up on insertion.
struct BoardCase {
    const char* Name;
    ImageLayout Image;
    Writes Steps;
    std::array<int, 4> Program;
    std::array<int, 8> Patterns;
    // The mask of an image without MirrorBit, so a row that leaves it out also checks that its
    // writes did not change the mirroring. 0x800 is the other single-bit mask, and mapper 1's
    // control $02 gives 0xC00.
    int Mask = 0x400;
};

class BoardTest : public CartridgeTest {
  protected:
    // Inserts and checks the rows in order. Banks, mirroring and board registers start anew with
    // each Insert, so a row must carry all the writes it depends on. A failed Insert returns from
    // Run only: the remaining rows of that table are skipped, but the calling test goes on.
    void Run(const std::vector<BoardCase>& cases) {
        for (const BoardCase& c : cases) {
            ASSERT_TRUE(Insert(c.Image)) << c.Name;
            Apply(c.Steps);
            EXPECT_EQ(PrgLayout(), c.Program) << c.Name;
            EXPECT_EQ(ChrLayout(), c.Patterns) << c.Name;
            EXPECT_EQ(MirrorMask, c.Mask) << c.Name;
            // No row here may leave an interrupt request behind, not even mapper 4's writes to
            // $C002, $E002 and $FFFF.
            EXPECT_EQ(DefaultLineResult, 0) << c.Name;
            EXPECT_TRUE(platform::headless::Messages().empty()) << c.Name;
        }
    }
};

// Counts are in header units: prg in 16 KB banks, chr in 8 KB banks. The default image therefore
// has 8 KB program banks 0-15 and 1 KB pattern banks 0-31, and higher numbers in a row test the
// wrapping. chr = 0 gives a cartridge with CHR RAM.
ImageLayout Board(int mapper, int prg = 8, int chr = 4, uint8_t flags = 0) {
    return {.Prg = prg, .Chr = chr, .Mapper = mapper, .Flags = flags};
}

// Keeps the order of the parts and of the writes within them. For mapper 1 that order is the
// meaning, since a register loads only on the fifth write in a row.
Writes Join(std::initializer_list<Writes> parts) {
    Writes all;
    for (const Writes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Mapper 1: the five writes that load `value` into the register at `addr`.
Writes Serial(uint16_t addr, uint8_t value) {
    Writes writes;
    // Lowest bit first, one bit per write in bit 0: value 6 becomes 0, 1, 1, 0, 0. Bit 7 stays
    // clear in all five writes, as a set bit 7 would abort the load. Only the low five bits of
    // value are sent.
    for (int bit = 0; bit < 5; ++bit)
        writes.push_back({addr, static_cast<uint8_t>((value >> bit) & 1)});
    return writes;
}
// Bit 7 set: drops any bits collected so far and selects the 16 KB mode that switches $8000, while
// the other control bits stay as they were.
const Writes Abort = {{0x8000, 0x80}};

// In 8 KB units this is {0, 1, 14, 15}. It holds only for images of 8 program banks; the mapper 18
// rows use 16 banks and expect Prg16(0, 15) instead.
const std::array<int, 4> Default8 = Prg16(0, 7); // 8 PRG banks, before any write
const std::array<int, 8> Chr0 = Chr8(0);

TEST_F(BoardTest, SingleRegisterBoards) {
    // Some rows split one byte into two bank numbers. Mapper 8 takes $2B as program bank 5 (bits 3
    // and up) and pattern bank 3 (bits 0-2); mapper 11 takes $21 as program bank 1 (low nibble)
    // and pattern bank 2 (high nibble). Mapper 3 masks with the bank count less one instead of
    // wrapping: with 3 banks the mask is 2, so 3 gives 2 and 1 gives 0. Mapper 7 takes bank 10
    // from $1A, and its set bit 4 leaves the mask alone.
    Run({
        {"0 ignores writes", Board(0), {{0x8000, 0xFF}, {0xFFFF, 3}}, Default8, Chr0},
        {"5 ignores writes", Board(5), {{0x8000, 0xFF}, {0xFFFF, 3}}, Default8, Chr0},
        {"6 ignores writes", Board(6), {{0x8000, 0xFF}, {0xFFFF, 3}}, Default8, Chr0},
        {"2 $03 at $FFFF", Board(2), {{0xFFFF, 0x03}}, Prg16(3, 7), Chr0},
        {"2 wraps at the bank count", Board(2), {{0x8000, 0x0B}}, Prg16(3, 7), Chr0},
        {"3 $07 with 4 banks", Board(3), {{0x8000, 0x07}}, Default8, Chr8(3)},
        {"3 with 3 banks masks with 2", Board(3, 8, 3), {{0x8000, 0x03}}, Default8, Chr8(2)},
        {"3 with 3 banks cannot reach 1", Board(3, 8, 3), {{0x8000, 0x01}}, Default8, Chr0},
        {"7 starts with the first 32 KB", Board(7), {}, Prg32(0), Chr0},
        {"7 $1A keeps the mirroring",
         Board(7, 32, 1, MirrorBit),
         {{0x8000, 0x1A}},
         Prg32(10),
         Chr0,
         0x800},
        {"8 starts with banks 0 and 1", Board(8), {}, Prg16(0, 1), Chr0},
        {"8 $2B", Board(8), {{0xC000, 0x2B}}, Prg16(5, 1), Chr8(3)},
        {"11 $21", Board(11), {{0x9000, 0x21}}, Prg32(1), Chr8(2)},
        {"34 before any write", Board(34), {}, Default8, Chr0},
        {"34 $01", Board(34), {{0x8000, 0x01}}, Prg32(1), Chr0},
        {"34 wraps at the image", Board(34), {{0xFFFF, 0xFF}}, Prg32(3), Chr0},
    });
}

TEST_F(BoardTest, SerialBoard) {
    // In 32 KB mode the low bit is dropped: 5 selects bank 2 and 7 selects bank 3. Pattern bank 7
    // gives 8 KB bank 3 in the same way. Control $10 selects 4 KB pattern banks and also 32 KB
    // program mode, yet the program windows stay at Default8, because a control write alone remaps
    // no program bank. The mask depends on control bit 0 and the header bit together: equal bits
    // give 0x800, different bits 0x400. That is why rows which load $08 or $10 on a header of 0
    // expect 0x800.
    Run({
        {"bit 7 sets 16 KB mode switching $8000", Board(1), Join({Abort, Serial(0xE000, 1)}),
         Prg16(1, 7), Chr0},
        {"after set-up the PRG register selects 32 KB", Board(1), Serial(0xE000, 5), Prg32(2),
         Chr0},
        {"32 KB mode drops the low bit", Board(1), Serial(0xE000, 7), Prg32(3), Chr0},
        {"16 KB mode switching $C000", Board(1), Join({Serial(0x8000, 0x08), Serial(0xE000, 3)}),
         Prg16(0, 3), Chr0, 0x800},
        {"an abort keeps the other control bits", Board(1),
         Join({Serial(0x8000, 0x10), Abort, Serial(0xC000, 6)}), Default8, Chr4(0, 6), 0x800},
        {"an abort discards the bits so far", Board(1),
         Join({{{0x8000, 1}, {0x8000, 1}, {0x8000, 1}, {0x8000, 0xFF}}, Serial(0xE000, 1)}),
         Prg16(1, 7), Chr0},
        {"the fifth write's address picks the register", Board(1),
         Join({Serial(0x8000, 0x10),
               {{0x8000, 1}, {0x8000, 0}, {0x8000, 1}, {0x8000, 0}, {0xC000, 0}}}),
         Default8, Chr4(0, 5), 0x800},
        {"8 KB pattern mode", Board(1, 8, 8), Serial(0xA000, 7), Default8, Chr8(3)},
        {"8 KB mode ignores CHR bank 1", Board(1, 8, 8),
         Join({Serial(0xA000, 7), Serial(0xC000, 2)}), Default8, Chr8(3)},
        {"4 KB pattern mode", Board(1),
         Join({Serial(0x8000, 0x10), Serial(0xA000, 3), Serial(0xC000, 6)}), Default8, Chr4(3, 6),
         0x800},
        {"control $02", Board(1), Serial(0x9FFF, 0x02), Default8, Chr0, 0xC00},
        {"control $00, header 0", Board(1), Serial(0x8000, 0x00), Default8, Chr0, 0x800},
        {"control $01, header 0", Board(1), Serial(0x8000, 0x01), Default8, Chr0, 0x400},
        {"control $01, header 1", Board(1, 8, 4, MirrorBit), Serial(0x8000, 0x01), Default8, Chr0,
         0x800},
        {"control $00, header 1", Board(1, 8, 4, MirrorBit), Serial(0x8000, 0x00), Default8, Chr0,
         0x400},
    });
}

// The expected masks above depend on the header's mirror bit as well as on the control value. So a
// control write may change MirrorMask but must leave Mirroring at the header's 1, while the raw
// control value is kept in SerialRegs[0].
TEST_F(BoardTest, SerialControlLeavesMirroringAlone) {
    ASSERT_TRUE(Insert(Board(1, 8, 4, MirrorBit)));
    Apply(Serial(0x8000, 0x02));
    EXPECT_EQ(Mirroring, 1);
    EXPECT_EQ(mapper::SerialRegs[0], 0x02);
}

// The board's own command table (see mapper4.cpp); n = 8, so the
// second-to-last 8 KB bank is 14.
TEST_F(BoardTest, CommandBoard) {
    // The low three bits of the $8000 value pick the command, bit 6 swaps the roles of $8000 and
    // $C000, and bit 7 swaps the pattern halves. Windows move only on the $8001 write. Command 7
    // with bit 6 thus shows bank 14 twice: it is put at $8000, while $C000 still holds it from the
    // set-up. Commands 0 and 1 drop bit 0 of the bank, so $0B shows 10 and 11. On 3 program banks
    // there are six 8 KB banks, so 7 wraps to 1 and the second-to-last is 4.
    Run({
        {"6: the $8000 bank, 14 at $C000",
         Board(4),
         {{0x8000, 0x06}, {0x8001, 5}},
         {5, 1, 14, 15},
         Chr0},
        {"6 with bit 6: the $C000 bank, 14 at $8000",
         Board(4),
         {{0x8000, 0x46}, {0x8001, 3}},
         {14, 1, 3, 15},
         Chr0},
        {"7: the $A000 bank", Board(4), {{0x8000, 0x07}, {0x8001, 9}}, {0, 9, 14, 15}, Chr0},
        {"7 with bit 6 puts 14 at $8000",
         Board(4),
         {{0x8000, 0x47}, {0x8001, 9}},
         {14, 9, 14, 15},
         Chr0},
        {"bit 6 cleared again",
         Board(4),
         {{0x8000, 0x46}, {0x8001, 3}, {0x8000, 0x06}, {0x8001, 4}},
         {4, 1, 14, 15},
         Chr0},
        {"a command alone changes nothing",
         Board(4),
         {{0x8000, 0x06}, {0x8001, 5}, {0x8000, 0x46}},
         {5, 1, 14, 15},
         Chr0},
        {"0: 2 KB at $0000, bit 0 ignored",
         Board(4),
         {{0x8000, 0x00}, {0x8001, 0x0B}},
         Default8,
         {10, 11, 2, 3, 4, 5, 6, 7}},
        {"1: 2 KB at $0800",
         Board(4),
         {{0x8000, 0x01}, {0x8001, 0x14}},
         Default8,
         {0, 1, 20, 21, 4, 5, 6, 7}},
        {"2-5: 1 KB at $1000-$1C00",
         Board(4),
         {{0x8000, 2},
          {0x8001, 20},
          {0x8000, 3},
          {0x8001, 21},
          {0x8000, 4},
          {0x8001, 22},
          {0x8000, 5},
          {0x8001, 23}},
         Default8,
         {0, 1, 2, 3, 20, 21, 22, 23}},
        {"bit 7 moves command 0 to $1000",
         Board(4),
         {{0x8000, 0x80}, {0x8001, 0x0B}},
         Default8,
         {0, 1, 2, 3, 10, 11, 6, 7}},
        {"bit 7 moves command 1 to $1800",
         Board(4),
         {{0x8000, 0x81}, {0x8001, 0x1E}},
         Default8,
         {0, 1, 2, 3, 4, 5, 30, 31}},
        {"bit 7 moves commands 2-5 to $0000-$0C00",
         Board(4),
         {{0x8000, 0x82},
          {0x8001, 20},
          {0x8000, 0x83},
          {0x8001, 21},
          {0x8000, 0x84},
          {0x8001, 22},
          {0x8000, 0x85},
          {0x8001, 23}},
         Default8,
         {20, 21, 22, 23, 4, 5, 6, 7}},
        {"wraps on 3 banks; 4 is second-to-last",
         Board(4, 3, 4),
         {{0x8000, 0x06}, {0x8001, 7}},
         {1, 1, 4, 5},
         Chr0},
        {"$A000 bit 0 set is horizontal",
         Board(4, 8, 4, MirrorBit),
         {{0xA000, 0x01}},
         Default8,
         Chr0,
         0x400},
        {"$A000 bit 0 clear is vertical", Board(4), {{0xA000, 0xFE}}, Default8, Chr0, 0x800},
        {"undecoded addresses",
         Board(4),
         {{0x8000, 0x06},
          {0x8002, 5},
          {0x9FFF, 5},
          {0xA001, 1},
          {0xC002, 3},
          {0xE002, 0},
          {0xFFFF, 1}},
         Default8,
         Chr0},
    });
}

// The line counter through the real driver, over one frame from line 241
// on: writes are made right after the driver has handled their line (so
// the CPU makes them while that line runs), and the lines whose code is the
// IRQ are compared. A "handler" acknowledges with $E000 and re-enables with
// $E001 on every IRQ line, as a game's split routine does.
struct CounterCase {
    const char* Name;
    // Goes into PpuMask before the first line: 0x08 turns on the background, 0x10 the sprites.
    // Either one is enough to clock the counter.
    uint8_t Mask;
    std::vector<std::tuple<int, uint16_t, uint8_t>> Writes; // line (-1: before), address, value
    bool Handler;
    // In the order the lines run, so 243 comes before 0.
    std::vector<int> IrqLines;
};

// Both ends are included, and a first beyond last gives an empty list. LinesFrom(4, 6) is 4, 10,
// 16 and so on up to 238.
std::vector<int> LinesFrom(int first, int step = 1, int last = 239) {
    std::vector<int> lines;
    for (int line = first; line <= last; line += step)
        lines.push_back(line);
    return lines;
}

TEST_F(BoardTest, CommandBoardLineCounter) {
    const std::vector<int> everyLine = [] {
        std::vector<int> lines{243};
        for (int line : LinesFrom(0))
            lines.push_back(line);
        return lines;
    }();
    const CounterCase cases[] = {
        {"line 243 reloads, line 4 reaches 0, the request stays",
         0x18,
         {{-1, 0xC000, 5}, {-1, 0xC001, 0}, {-1, 0xE001, 0}},
         false,
         LinesFrom(4)},
        {"acknowledged and re-enabled: every sixth line",
         0x18,
         {{-1, 0xC000, 5}, {-1, 0xC001, 0}, {-1, 0xE001, 0}},
         true,
         LinesFrom(4, 6)},
        {"$E000 alone acknowledges for good",
         0x18,
         {{-1, 0xC000, 5}, {-1, 0xC001, 0}, {-1, 0xE001, 0}, {4, 0xE000, 0}},
         false,
         {4}},
        {"zero latch requests on every clocked line",
         0x18,
         {{-1, 0xC000, 0}, {-1, 0xC001, 0}, {-1, 0xE001, 0}},
         true,
         everyLine},
        {"$C001 in line 2 reloads at line 3",
         0x18,
         {{-1, 0xC000, 5}, {-1, 0xC001, 0}, {-1, 0xE001, 0}, {2, 0xC001, 0}},
         false,
         LinesFrom(8)},
        {"enabled at line 7: no reload, the count goes on",
         0x18,
         {{-1, 0xC000, 5}, {-1, 0xC001, 0}, {7, 0xE001, 0}},
         false,
         LinesFrom(10)},
        {"disabled: the counter runs but requests nothing",
         0x18,
         {{-1, 0xC000, 5}, {-1, 0xC001, 0}},
         false,
         {}},
        {"background alone clocks it",
         0x08,
         {{-1, 0xC000, 5}, {-1, 0xE001, 0}},
         false,
         LinesFrom(4)},
        {"sprites alone clock it", 0x10, {{-1, 0xC000, 5}, {-1, 0xE001, 0}}, false, LinesFrom(4)},
        {"no clock while rendering is off",
         0x00,
         {{-1, 0xC000, 5}, {-1, 0xC001, 0}, {-1, 0xE001, 0}},
         false,
         {}},
        {"rendering on from line 100: line 101 reloads",
         0x00,
         {{-1, 0xC000, 5}, {-1, 0xC001, 0}, {-1, 0xE001, 0}, {100, 0x2001, 0x18}},
         false,
         LinesFrom(106)},
    };
    for (const CounterCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh insertion clears the latch, the reload flag, the enable and any pending request,
        // so no case inherits the counter of the one before.
        ASSERT_TRUE(Insert(Board(4)));
        ResetMachine();
        FrameSkipCount = 2; // the frame is not drawn
        // This and CurrentLine are set after ResetMachine, so the case's values replace whatever
        // the reset left in them.
        PpuMask = c.Mask;
        CurrentLine = 240;
        auto writeAt = [&](int line) {
            // Writes for the same line go out in list order, so a row's latch, reload and enable
            // writes reach the board in the sequence it gives.
            for (const auto& [at, addr, value] : c.Writes)
                if (at == line) CpuWrite(addr, value);
        };
        writeAt(-1);
        std::vector<int> irqLines;
        do {
            const uint8_t code = DoScanline();
            // Code 1 is the interrupt. It is returned again on every later line until $E000
            // acknowledges it, which is why rows without a handler expect every line from the
            // first request on.
            if (code == 1) {
                irqLines.push_back(CurrentLine);
                // The order matters: $E000 both acknowledges and disables, so $E001 must follow or
                // no further request would come.
                if (c.Handler) Apply({{0xE000, 0}, {0xE001, 0}});
            }
            // Runs after the result was recorded, so a write listed for line n first affects line
            // n + 1.
            writeAt(CurrentLine);
        } while (CurrentLine != 239);
        EXPECT_EQ(irqLines, c.IrqLines);
    }
}

// Selecting the board clears the counter and a pending request; other boards
// install no line hook.
TEST_F(BoardTest, CommandBoardSelectionClearsTheCounter) {
    // The same board is inserted twice, so the clearing must come from selecting it and cannot
    // depend on the mapper number changing. The writes leave a latch of 9, a pending reload and
    // the enable set; the request is planted directly in DefaultLineResult instead of running
    // lines until one occurs.
    ASSERT_TRUE(Insert(Board(4)));
    Apply({{0xC000, 9}, {0xC001, 0}, {0xE001, 0}});
    DefaultLineResult = 1;
    ASSERT_TRUE(Insert(Board(4)));
    EXPECT_EQ(DefaultLineResult, 0);
    EXPECT_EQ(mapper::IrqLatch, 0);
    EXPECT_EQ(mapper::IrqReload, 0);
    EXPECT_EQ(mapper::IrqEnabled, 0);
    EXPECT_NE(LineHook, nullptr);
    // A request left by a mapper 4 game does not reach the next cartridge.
    DefaultLineResult = 1;
    ASSERT_TRUE(Insert(Board(1)));
    // Without a hook nothing on this board would withdraw the request, so selection itself must
    // reset DefaultLineResult.
    EXPECT_EQ(LineHook, nullptr);
    EXPECT_EQ(DefaultLineResult, 0);
}

// A new cartridge finds its board's registers clear, whatever the last one
// left: mapper 4's command, mapper 18's half-loaded nibbles.
TEST_F(BoardTest, SelectionClearsTheRegistersTheLastCartridgeLeft) {
    // These rows also leave state behind for the second Run: mapper 4 ends with command 7
    // selected, mapper 18 with a high nibble of 1 in its first register.
    Run({
        {"4: a value before any command goes to command 0",
         Board(4),
         {{0x8000, 6}, {0x8001, 3}, {0x8000, 7}},
         {3, 1, 14, 15},
         Chr8(0)},
        {"18: the other nibble is 0", Board(18, 16), {{0x8001, 0x01}}, {16, 1, 30, 31}, Chr8(0)},
    });
    // Had command 7 survived, the value 2 would land at $A000; with the command cleared to 0 it
    // selects pattern banks 2 and 3 at $0000. Had mapper 18's high nibble survived, writing 3
    // would give $13, bank 19, instead of bank 3. The two Run calls must stay in this order.
    Run({
        {"4 again", Board(4), {{0x8001, 2}}, {0, 1, 14, 15}, {2, 3, 2, 3, 4, 5, 6, 7}},
        {"18 again", Board(18, 16), {{0x8000, 0x03}}, {3, 1, 30, 31}, Chr8(0)},
    });
}

TEST_F(BoardTest, AddressDecodedBoards) {
    // Mapper 9's set-up for 8 program banks: only $8000 is switchable, and the last three 8 KB
    // banks fill the rest.
    const std::array<int, 4> Nine = {0, 13, 14, 15};
    // Mapper 15 uses bit 6 for mirroring and bit 7 to swap 8 KB halves: $81 at $8001 picks 16 KB
    // bank 1, shown as 3, 2. Mapper 18 builds banks from two nibbles and remaps after each: 5
    // shows bank 5, then a high 1 makes $15, bank 21. Its rows use 16 program banks so that such
    // numbers do not wrap. Mapper 19 uses 5 pattern banks to make 32-39 distinct. Mappers 21 and
    // 22 halve the pattern value: 9 gives 4. Mapper 33's $8002 counts 2 KB banks: $81 is 1 KB bank
    // 258, which wraps to 2.
    Run({
        {"9 set-up", Board(9), {}, Nine, Chr0},
        {"9 $A000-$AFFF program bank", Board(9), {{0xA000, 3}, {0xAFFF, 4}}, {4, 13, 14, 15}, Chr0},
        {"9 $B000 low pattern half", Board(9), {{0xB000, 2}}, Nine, Chr4(2, 1)},
        {"9 $C000 low pattern half too", Board(9), {{0xC000, 3}}, Nine, Chr4(3, 1)},
        {"9 $E123 high pattern half", Board(9), {{0xE123, 5}}, Nine, Chr4(0, 5)},
        {"9 $8000, $9000, $D000 do nothing",
         Board(9),
         {{0x8000, 3}, {0x9000, 3}, {0xD000, 3}},
         Nine,
         Chr0},
        {"9 $F000 0 is vertical", Board(9), {{0xF000, 0x00}}, Nine, Chr0, 0x800},
        {"9 $FFFF 1 is horizontal", Board(9, 8, 4, MirrorBit), {{0xFFFF, 0x01}}, Nine, Chr0, 0x400},

        {"10 $A000 16 KB bank", Board(10), {{0xA000, 3}}, Prg16(3, 7), Chr0},
        {"10 $C000 and $E000 pattern halves",
         Board(10),
         {{0xC000, 2}, {0xE000, 3}},
         Default8,
         Chr4(2, 3)},
        {"10 $8000, $B000, $D000 do nothing",
         Board(10),
         {{0x8000, 3}, {0xB000, 3}, {0xD000, 3}},
         Default8,
         Chr0},
        {"10 $F000 0 is vertical", Board(10), {{0xF000, 0x00}}, Default8, Chr0, 0x800},

        {"15 set-up", Board(15), {}, Prg32(0), Chr0},
        {"15 $8000 $C2", Board(15, 8, 4, MirrorBit), {{0x8000, 0xC2}}, Prg16(2, 3), Chr0, 0x400},
        {"15 $8000 $02", Board(15), {{0x8000, 0x02}}, Prg16(2, 3), Chr0, 0x800},
        {"15 $8001 $81 swaps the halves", Board(15), {{0x8001, 0x81}}, {0, 1, 3, 2}, Chr0},
        {"15 $8001 $02", Board(15), {{0x8001, 0x02}}, Prg16(0, 2), Chr0},
        {"15 $8002 $85", Board(15), {{0x8002, 0x85}}, {5, 1, 2, 3}, Chr0},
        {"15 $8003 $40", Board(15, 8, 4, MirrorBit), {{0x8003, 0x40}}, Prg32(0), Chr0, 0x400},
        {"15 $8003 $BF", Board(15), {{0x8003, 0xBF}}, Prg32(0), Chr0, 0x800},
        {"15 undecoded", Board(15), {{0x8004, 1}, {0xA000, 1}, {0xC000, 1}}, Prg32(0), Chr0},

        {"16 registers 0-7",
         Board(16),
         {{0x8000, 8},
          {0x9001, 9},
          {0xA002, 10},
          {0xB003, 11},
          {0xC004, 12},
          {0xD005, 13},
          {0xE006, 14},
          {0xF007, 15}},
         Default8,
         {8, 9, 10, 11, 12, 13, 14, 15}},
        {"16 $FFF3 $07", Board(16), {{0xFFF3, 7}}, Default8, {0, 1, 2, 7, 4, 5, 6, 7}},
        {"16 register 8", Board(16), {{0x8008, 3}}, Prg16(3, 7), Chr0},
        {"16 registers 9-15 do nothing", Board(16), {{0x8009, 3}, {0x800F, 3}}, Default8, Chr0},

        {"17 ignores $8000-$FFFF",
         Board(17),
         {{0x8000, 1}, {0xA000, 2}, {0xC000, 3}, {0xE000, 4}, {0xFFFF, 5}},
         Default8,
         Chr0},

        {"18 R0 after the low nibble", Board(18, 16), {{0x8000, 0x05}}, {5, 1, 30, 31}, Chr0},
        {"18 R0 from both nibbles",
         Board(18, 16),
         {{0x8000, 0x05}, {0x8001, 0x01}},
         {21, 1, 30, 31},
         Chr0},
        {"18 R1 and R2",
         Board(18, 16),
         {{0x8002, 0xF6}, {0x8003, 0x00}, {0x9000, 0x07}, {0x9001, 0x01}},
         {0, 6, 23, 31},
         Chr0},
        {"18 R3 and R4",
         Board(18, 16),
         {{0xA000, 0x09}, {0xA001, 0x01}, {0xA002, 0x03}, {0xA003, 0x01}},
         Prg16(0, 15),
         {25, 19, 2, 3, 4, 5, 6, 7}},
        {"18 undecoded",
         Board(18, 16),
         {{0x8004, 1}, {0x9002, 1}, {0xA004, 1}, {0xB000, 1}},
         Prg16(0, 15),
         Chr0},

        {"19 pattern registers",
         Board(19, 8, 5),
         {{0x8000, 32},
          {0x8800, 33},
          {0x9000, 34},
          {0x9800, 35},
          {0xA000, 36},
          {0xA800, 37},
          {0xB000, 38},
          {0xB800, 39}},
         Default8,
         {32, 33, 34, 35, 36, 37, 38, 39}},
        {"19 $B9FF $20", Board(19, 8, 5), {{0xB9FF, 0x20}}, Default8, {0, 1, 2, 3, 4, 5, 6, 32}},
        {"19 program registers",
         Board(19),
         {{0xE000, 3}, {0xE800, 4}, {0xF000, 5}},
         {3, 4, 5, 15},
         Chr0},
        {"19 $F800 and the name-table registers",
         Board(19),
         {{0xF800, 3}, {0xC000, 1}, {0xC800, 1}, {0xD000, 1}, {0xD800, 1}},
         Default8,
         Chr0},

        {"21 $B001 $09", Board(21), {{0xB001, 0x09}}, Default8, {0, 4, 2, 3, 4, 5, 6, 7}},
        {"21 pattern registers",
         Board(21),
         {{0xB000, 2},
          {0xB001, 4},
          {0xC000, 6},
          {0xC001, 8},
          {0xD000, 10},
          {0xD001, 12},
          {0xE000, 14},
          {0xE001, 0x3F}},
         Default8,
         {1, 2, 3, 4, 5, 6, 7, 31}},
        {"21 $8000 and $9000", Board(21), {{0x8000, 3}, {0x9000, 4}}, {3, 4, 14, 15}, Chr0},
        {"21 $A000", Board(21), {{0xA000, 5}}, {0, 5, 14, 15}, Chr0},
        {"21 undecoded", Board(21), {{0xB002, 9}, {0x8001, 3}, {0xF000, 3}}, Default8, Chr0},
        {"22 decodes as 21",
         Board(22),
         {{0xB001, 0x09}, {0x8000, 3}, {0xB002, 9}},
         {3, 1, 14, 15},
         {0, 4, 2, 3, 4, 5, 6, 7}},

        {"33 $8000 $C5", Board(33, 8, 4, MirrorBit), {{0x8000, 0xC5}}, {5, 1, 14, 15}, Chr0, 0x400},
        {"33 $8000 $05", Board(33), {{0x8000, 0x05}}, {5, 1, 14, 15}, Chr0, 0x800},
        {"33 $8001 $27", Board(33), {{0x8001, 0x27}}, {0, 7, 14, 15}, Chr0},
        {"33 $8002 $81", Board(33), {{0x8002, 0x81}}, Default8, {2, 3, 2, 3, 4, 5, 6, 7}},
        {"33 $8003 $05", Board(33), {{0x8003, 0x05}}, Default8, {0, 1, 10, 11, 4, 5, 6, 7}},
        {"33 $A000-$A003",
         Board(33),
         {{0xA000, 20}, {0xA001, 21}, {0xA002, 22}, {0xA003, 23}},
         Default8,
         {0, 1, 2, 3, 20, 21, 22, 23}},
        {"33 $E000 1 is the header's 1", Board(33), {{0xE000, 0x01}}, Default8, Chr0, 0x800},
        {"33 $E000 0 is the header's 0",
         Board(33, 8, 4, MirrorBit),
         {{0xE000, 0x00}},
         Default8,
         Chr0,
         0x400},
        {"33 undecoded", Board(33), {{0x8004, 1}, {0xC000, 1}, {0xA004, 1}}, Default8, Chr0},
    });
}

// On a cartridge with CHR RAM every board's pattern switches change nothing.
TEST_F(BoardTest, ChrRamIgnoresPatternSwitches) {
    struct Case {
        int Mapper;
        Writes Steps;
    };
    // Mapper 1 is driven in both its 8 KB and 4 KB pattern modes, mapper 4 through a 2 KB command
    // and, with bit 7 set, a 1 KB one. Mapper 15 has no steps, so its row checks only the set-up.
    const Case cases[] = {
        {1, Join({Serial(0xA000, 3), Serial(0x8000, 0x10), Serial(0xA000, 3), Serial(0xC000, 5)})},
        {3, {{0x8000, 1}}},
        {4, {{0x8000, 0}, {0x8001, 4}, {0x8000, 0x85}, {0x8001, 4}}},
        {8, {{0x8000, 0x07}}},
        {9, {{0xB000, 1}, {0xE000, 1}}},
        {10, {{0xC000, 1}, {0xE000, 1}}},
        {11, {{0x8000, 0x30}}},
        {15, {}},
        {16, {{0x8003, 1}}},
        {18, {{0xA000, 1}, {0xA003, 1}}},
        {19, {{0x8000, 1}, {0xB800, 1}}},
        {21, {{0xB000, 4}, {0xE001, 4}}},
        {33, {{0x8002, 1}, {0xA003, 1}}},
    };
    for (const Case& c : cases) {
        // Zero pattern banks makes the loader use CHR RAM. Any window moved by the steps would
        // then no longer be on it, and PatternsOnChrRam would fail.
        ASSERT_TRUE(Insert(Board(c.Mapper, 8, 0))) << c.Mapper;
        Apply(c.Steps);
        EXPECT_TRUE(PatternsOnChrRam()) << c.Mapper;
    }
}

} // namespace
