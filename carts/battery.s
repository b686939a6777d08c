; A battery cartridge (header byte 6 bit 1): fills save RAM $6000-$60FF with
; n XOR $A5 and sets $6100 to the frame count at the first NMI after the
; fill, so a run's battery file shows that the program ran and was saved.
.include "ines.inc"
.include "ppu.inc"

INES_HEADER 2, 1, 0, 2

.export Main, Nmi

.segment "CODE"
Main:
    ldx #0
@fill:
    txa
    eor #$A5
    sta $6000,x
    inx
    bne @fill
    lda #$80 ; NMI at vertical blank
    sta PPUCTRL
@idle:
    jmp @idle

Nmi:
    inc $6100
    rti
