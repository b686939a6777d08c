; Mapper 1 (serial shift register) bank test. From the fixed bank it
; selects every 16 KB bank at $8000, aborts a transfer, lets a fifth write's
; address pick the register, uses 32 KB mode and 16 KB mode switching $C000
; (from a routine copied to RAM), both pattern modes, and the three
; mirroring settings the control register gives.
.include "ines.inc"
.include "results.inc"

.import __RAMCODE_LOAD__, __RAMCODE_RUN__, __RAMCODE_SIZE__

INES_HEADER 8, 4, 1, 0

.segment "BANKS"
    BANK_DATA 7, $4000

CHR_DATA 32

.segment "SIGNATURE"
    .byte 7

.segment "ZEROPAGE"
Reg:     .res 2   ; the register address of a serial write
Restore: .res 1   ; what LookAway writes back
Seen8:   .res 1   ; what LookAway read at $8000
SeenC:   .res 1   ; and at $C000
Bank:    .res 1

; SERIAL addr, value: the five writes that load `value` into the register
; at `addr`.
.macro SERIAL addr, value
    lda #<(addr)
    sta Reg
    lda #>(addr)
    sta Reg+1
    lda #value
    jsr SerialWrite
.endmacro

; LOOK_AWAY addr, value, restore: from RAM, loads `value` into the register
; at `addr`, reads $8000 and $C000, then loads `restore`.
.macro LOOK_AWAY addr, value, restore
    lda #<(addr)
    sta Reg
    lda #>(addr)
    sta Reg+1
    lda #restore
    sta Restore
    lda #value
    jsr LookAway
.endmacro

.segment "CODE"

SerialWrite:
    ldy #0
    ldx #5
@bit:
    sta (Reg), y
    lsr a
    dex
    bne @bit
    rts

Reset:
    sei
    cld
    ldx #$FF
    txs
    jsr ResultsInit

    ldx #0
@copy:
    lda __RAMCODE_LOAD__, x
    sta __RAMCODE_RUN__, x
    inx
    cpx #<__RAMCODE_SIZE__
    bne @copy

    EXPECT $8000, 0             ; power-on: first and last 16 KB
    EXPECT $C000, 7

    lda #$80                    ; reset: 16 KB mode switching $8000
    sta $8000

    lda #0
    sta Bank
@next:
    lda #<$E000
    sta Reg
    lda #>$E000
    sta Reg+1
    lda Bank
    jsr SerialWrite
    lda Bank
    sta Expected
    lda $8000
    jsr Verify
    lda Bank
    eor #$FF
    sta Expected
    lda $BFFF
    jsr Verify
    EXPECT $C000, 7
    inc Bank
    lda Bank
    cmp #7
    bne @next

    lda #1                      ; three bits, then an abort
    sta $E000
    sta $E000
    sta $E000
    lda #$80
    sta $E000
    SERIAL $E000, 2
    EXPECT $8000, 2

    lda #0                      ; bits of 4: four to $8000, the fifth to $E000
    sta $8000
    sta $8000
    lda #1
    sta $8000
    lda #0
    sta $8000
    sta $E000
    EXPECT $8000, 4

    SERIAL $8000, $00           ; 32 KB mode: bank 3 is 16 KB banks 6 and 7
    SERIAL $E000, 6
    EXPECT $8000, 6
    EXPECT $BFFF, 6 ^ $FF
    EXPECT $C000, 7
    LOOK_AWAY $E000, 2, 6       ; 32 KB bank 1: 16 KB banks 2 and 3
    EXPECT Seen8, 2
    EXPECT SeenC, 3
    EXPECT $8000, 6

    SERIAL $8000, $08           ; 16 KB mode switching $C000
    LOOK_AWAY $E000, 5, 7
    EXPECT Seen8, 6
    EXPECT SeenC, 5
    EXPECT $C000, 7

    SERIAL $A000, 5             ; 8 KB pattern mode: 8 KB bank 2
    EXPECT_PPU $0000, 16
    EXPECT_PPU $03FF, 16 ^ $FF
    EXPECT_PPU $1C00, 23
    EXPECT_PPU $1FFF, 23 ^ $FF
    SERIAL $C000, 1             ; CHR bank 1 does nothing in 8 KB mode
    EXPECT_PPU $1000, 20

    SERIAL $8000, $1C           ; 4 KB pattern mode
    SERIAL $A000, 3
    SERIAL $C000, 6
    EXPECT_PPU $0000, 12
    EXPECT_PPU $0FFF, 15 ^ $FF
    EXPECT_PPU $1000, 24
    EXPECT_PPU $1FFF, 27 ^ $FF

    ; Control $1C: bit 0 equal to the header's bit pairs $2000 with $2800.
    PPU_POKE $2000, $11
    EXPECT_PPU $2800, $11
    EXPECT_PPU $2400, $00
    SERIAL $8000, $1D           ; bit 0 different: $2000 with $2400
    PPU_POKE $2001, $22
    EXPECT_PPU $2401, $22
    EXPECT_PPU $2801, $00
    SERIAL $8000, $1E           ; bit 1: $2000 with $2C00, $2400 with $2800
    PPU_POKE $2002, $33
    EXPECT_PPU $2C02, $33
    PPU_POKE $2403, $44
    EXPECT_PPU $2803, $44

    jmp Finish

Nmi:
Irq:
    rti

; Runs from RAM, so it may switch the bank its caller lives in.
.segment "RAMCODE"
LookAway:
    ldy #0
    ldx #5
@load:
    sta (Reg), y
    lsr a
    dex
    bne @load
    lda $8000
    sta Seen8
    lda $C000
    sta SeenC
    lda Restore
    ldx #5
@restore:
    sta (Reg), y
    lsr a
    dex
    bne @restore
    rts

.segment "VECTORS"
    .word Nmi, Reset, Irq
