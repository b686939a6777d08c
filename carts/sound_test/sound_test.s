; Plays the sound channels one after the other, from a table of register
; writes made in the NMI of given frames (frame 0 is the first NMI):
;   10-70    pulse 1, 440 Hz (period 253), 50 % duty, constant volume 15
;   80-140   pulse 2 from period 800, sweep negated, shift 3, every 4 half frames
;   150-210  triangle, 220 Hz (period 253)
;   220-250  noise, long mode, period 64; 250-280 short mode
;   290      pulse 1, length 60 half frames (about 30 frames), no halt
;   340-380  pulse 1, envelope decay with divider period 4 (15 steps of 4
;            quarter frames: about 15 frames)
;   390-450  DMC, rate 15, looping a 17-byte sample at $E000: 64 bits up,
;            64 down, 8 alternating (a 7344-cycle period, 243.7 Hz)
; $4015 = 0 ends each part; silence between the parts.
.include "ines.inc"
.include "ppu.inc"

INES_HEADER 2, 1, 0, 1

.export Main, Nmi

.segment "ZEROPAGE"
Frame: .res 2 ; NMIs so far
Next:  .res 1 ; index of the next table entry, in 4-byte steps
Page:  .res 1 ; table page of Next

.segment "CODE"
Main:
    lda #0
    sta Frame
    sta Frame+1
    sta Next
    sta Page
    lda #$80
    sta PPUCTRL
@idle:
    jmp @idle

; Plays every entry due this frame: frame (2 bytes), register, value.
Nmi:
    pha
    txa
    pha
    tya
    pha
@entry:
    ldx Next
    lda Page
    bne @page1
    lda Writes,x
    cmp Frame
    bne @done
    lda Writes+1,x
    cmp Frame+1
    bne @done
    ldy Writes+2,x
    lda Writes+3,x
    jmp @write
@page1:
    lda Writes+256,x
    cmp Frame
    bne @done
    lda Writes+257,x
    cmp Frame+1
    bne @done
    ldy Writes+258,x
    lda Writes+259,x
@write:
    sta $4000,y
    txa
    clc
    adc #4
    sta Next
    bcc @entry
    inc Page
    jmp @entry
@done:
    inc Frame
    bne @counted
    inc Frame+1
@counted:
    pla
    tay
    pla
    tax
    pla
    rti

.macro WRITE frame, reg, value
    .word frame
    .byte reg - $4000, value
.endmacro

.segment "RODATA"
Writes:
    WRITE 10, $4017, $00
    WRITE 10, $4015, $01
    WRITE 10, $4000, $BF
    WRITE 10, $4001, $08
    WRITE 10, $4002, 253
    WRITE 10, $4003, $00
    WRITE 70, $4015, $00

    WRITE 80, $4015, $02
    WRITE 80, $4004, $BF
    WRITE 80, $4005, $BB
    WRITE 80, $4006, <800
    WRITE 80, $4007, >800
    WRITE 140, $4015, $00

    WRITE 150, $4015, $04
    WRITE 150, $4008, $FF
    WRITE 150, $400A, 253
    WRITE 150, $400B, $00
    WRITE 210, $4015, $00

    WRITE 220, $4015, $08
    WRITE 220, $400C, $3F
    WRITE 220, $400E, $04
    WRITE 220, $400F, $00
    WRITE 250, $400E, $84
    WRITE 280, $4015, $00

    WRITE 290, $4015, $01
    WRITE 290, $4000, $9F
    WRITE 290, $4001, $08
    WRITE 290, $4002, 253
    WRITE 290, $4003, 10 << 3

    WRITE 340, $4015, $01
    WRITE 340, $4000, $83
    WRITE 340, $4002, 253
    WRITE 340, $4003, 1 << 3
    WRITE 380, $4015, $00

    WRITE 390, $4010, $4F
    WRITE 390, $4011, $00
    WRITE 390, $4012, ($E000 - $C000) / 64
    WRITE 390, $4013, 1
    WRITE 390, $4015, $10
    WRITE 450, $4015, $00
    .word $FFFF

.segment "SAMPLES"
    .res 8, $FF
    .res 8, $00
    .byte $55
