; Mapper 2 (UNROM) bank test: selects every 16 KB bank at $8000 from the
; fixed bank and checks both ends of the window, that $C000-$FFFF keep the
; last bank, that bank numbers wrap at the image, and that the pattern
; tables are CHR RAM.
.include "ines.inc"
.include "results.inc"

INES_HEADER 8, 0, 2, 0

.segment "BANKS"
    BANK_DATA 7, $4000

.segment "SIGNATURE"
    .byte 7

.segment "ZEROPAGE"
Bank: .res 1

.segment "CODE"

; Selects bank A; the value is written over an equal ROM byte, as the
; board needs.
Select:
    tax
    sta BankNumbers, x
    rts

Reset:
    sei
    cld
    ldx #$FF
    txs
    jsr ResultsInit

    EXPECT $8000, 0             ; power-on: bank 0 at $8000
    EXPECT $C000, 7             ; and the last bank at $C000

    lda #0
    sta Bank
@next:
    lda Bank
    jsr Select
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

    lda #7                      ; the last bank in both windows
    jsr Select
    EXPECT $8000, 7
    EXPECT $C000, 7

    lda #9                      ; bank 9 of 8 is bank 1
    jsr Select
    EXPECT $8000, 1
    EXPECT $BFFF, 1 ^ $FF

    PPU_POKE $0123, $5C         ; pattern bytes are RAM
    PPU_POKE $1FFF, $A3
    EXPECT_PPU $0123, $5C
    EXPECT_PPU $1FFF, $A3

    jmp Finish

Nmi:
Irq:
    rti

.segment "RODATA"
BankNumbers:
    .byte 0, 1, 2, 3, 4, 5, 6, 7, 8, 9

.segment "VECTORS"
    .word Nmi, Reset, Irq
