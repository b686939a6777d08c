; Mapper 4 (command register) bank test, on the board's own command table:
; 0 and 1 select 2 KB pattern banks at $0000 and $0800, 2-5 1 KB pattern
; banks at $1000-$1C00, 6 the 8 KB program bank at $8000 ($C000 with
; command bit 6), 7 the one at $A000; bit 7 swaps the pattern halves. The
; second-to-last bank (14) takes whichever of $8000 and $C000 bit 6 leaves,
; $E000 keeps the last bank, and $A000 bit 0 set means horizontal mirroring.
.include "ines.inc"
.include "results.inc"

INES_HEADER 8, 4, 4, 0

.segment "BANKS"
    BANK_DATA 15, $2000

CHR_DATA 32

.segment "SIGNATURE"
    .byte 15

.segment "ZEROPAGE"
Bank: .res 1

; BANK command, value: writes the command, then the bank number.
.macro BANK command, value
    lda #command
    sta $8000
    lda #value
    sta $8001
.endmacro

.segment "CODE"

; Selects bank `Bank` with command A and checks both ends of `window`.
.macro SWEEP command, window
    .local next
    lda #0
    sta Bank
next:
    lda #command
    sta $8000
    lda Bank
    sta $8001
    sta Expected
    lda window
    jsr Verify
    lda Bank
    eor #$FF
    sta Expected
    lda window + $1FFF
    jsr Verify
    inc Bank
    lda Bank
    cmp #15
    bne next
.endmacro

Reset:
    sei
    cld
    ldx #$FF
    txs
    jsr ResultsInit

    EXPECT $8000, 0             ; power-on: 16 KB banks 0 and 7
    EXPECT $A000, 1
    EXPECT $C000, 14
    EXPECT $E000, 15

    SWEEP $06, $8000            ; command 6: every bank at $8000
    EXPECT $C000, 14
    SWEEP $07, $A000            ; command 7: every bank at $A000
    EXPECT $C000, 14

    BANK $46, 3                 ; bit 6: command 6 switches $C000
    EXPECT $C000, 3
    EXPECT $8000, 14
    EXPECT $A000, 14
    BANK $47, 5                 ; command 7 keeps 14 at $8000
    EXPECT $A000, 5
    EXPECT $8000, 14
    EXPECT $C000, 3
    BANK $06, 2                 ; bit 6 clear again
    EXPECT $8000, 2
    EXPECT $C000, 14
    lda #$46                    ; a command alone changes nothing
    sta $8000
    EXPECT $8000, 2
    EXPECT $C000, 14
    BANK $06, 17                ; bank 17 of 16 is bank 1
    EXPECT $8000, 1

    lda #9                      ; addresses the board does not decode
    sta $8002
    sta $9FFF
    sta $A001
    sta $C000
    sta $C001
    sta $E000
    EXPECT $8000, 1
    EXPECT $A000, 5
    EXPECT $C000, 14

    BANK $00, $0B               ; 2 KB banks ignore bit 0
    BANK $01, $14
    BANK $02, 24
    BANK $03, 25
    BANK $04, 26
    BANK $05, 27
    EXPECT_PPU $0000, 10
    EXPECT_PPU $0400, 11
    EXPECT_PPU $0800, 20
    EXPECT_PPU $0FFF, 21 ^ $FF
    EXPECT_PPU $1000, 24
    EXPECT_PPU $1400, 25
    EXPECT_PPU $1800, 26
    EXPECT_PPU $1C00, 27
    EXPECT_PPU $1FFF, 27 ^ $FF

    BANK $80, $06               ; bit 7: the halves swap places
    BANK $81, $08
    BANK $82, 28
    BANK $83, 29
    BANK $84, 30
    BANK $85, 31
    EXPECT_PPU $1000, 6
    EXPECT_PPU $1400, 7
    EXPECT_PPU $1800, 8
    EXPECT_PPU $1C00, 9
    EXPECT_PPU $0000, 28
    EXPECT_PPU $0400, 29
    EXPECT_PPU $0800, 30
    EXPECT_PPU $0C00, 31
    EXPECT_PPU $0FFF, 31 ^ $FF

    lda #0                      ; bit 0 clear: vertical, $2000 with $2800
    sta $A000
    PPU_POKE $2000, $11
    EXPECT_PPU $2800, $11
    EXPECT_PPU $2400, $00
    lda #1                      ; bit 0 set: horizontal, $2000 with $2400
    sta $A000
    PPU_POKE $2001, $22
    EXPECT_PPU $2401, $22
    EXPECT_PPU $2801, $00

    EXPECT $E000, 15
    jmp Finish

Nmi:
Irq:
    rti

.segment "VECTORS"
    .word Nmi, Reset, Irq
