; A bench load: the CPU never idles and every drawn frame is full. The name
; table is covered with digits in all four groups; 64 sprites in an 8 by 8
; grid drift right and down one pixel a frame, and the background scrolls
; one pixel a frame (whole tiles show every eighth). The NMI copies the
; sprites by DMA and moves them; the main loop mixes loads, stores,
; arithmetic, shifts, indexed and indirect accesses, branches and calls.
.include "ines.inc"
.include "ppu.inc"

INES_HEADER 2, 1, 0, 1

.export Main, Nmi

.segment "ZEROPAGE"
Scroll:  .res 1
Sum:     .res 2
Mix:     .res 1
Source:  .res 2

.segment "CODE"
Main:
    SET_POINTER Palette
    jsr LoadPalette
    PPU_ADDRESS $2000
    SET_POINTER Screen
    ldx #4
    jsr CopyPages
    PPU_ADDRESS $2400
    SET_POINTER Screen
    ldx #4
    jsr CopyPages
    ldx #0
@sprite: ; sprite n: Y 16 + 28 * (n / 8), X 12 + 30 * (n AND 7)
    txa
    lsr a
    lsr a
    tay
    lda GridY,y
    sta OamBuffer,x
    tya
    and #15
    ora #$10
    sta OamBuffer+1,x
    tya
    and #3
    sta OamBuffer+2,x
    txa
    lsr a
    lsr a
    and #7
    tay
    lda GridX,y
    sta OamBuffer+3,x
    inx
    inx
    inx
    inx
    bne @sprite
    lda #<Screen
    sta Source
    lda #>Screen
    sta Source+1
    lda #%10001000 ; NMI at vertical blank, 8x8 sprites from $1000
    sta PPUCTRL
    lda #%00011000
    sta PPUMASK
Work:
    ldy #0
@sum:
    lda (Source),y
    clc
    adc Sum
    sta Sum
    bcc @noCarry
    inc Sum+1
@noCarry:
    eor Mix
    asl a
    rol Mix
    lsr a
    ora $0300,y
    sta $0300,y
    jsr Shuffle
    iny
    bne @sum
    jmp Work

Shuffle:
    ldx Mix
    lda $0400,x
    sec
    sbc #$11
    sta $0400,x
    rts

Nmi:
    pha
    txa
    pha
    lda #>OamBuffer
    sta OAMDMA
    ldx #0
@move:
    inc OamBuffer,x
    inc OamBuffer+3,x
    inx
    inx
    inx
    inx
    bne @move
    inc Scroll
    lda Scroll
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    pla
    tax
    pla
    rti

.segment "RODATA"
GridY:
.repeat 64, n
    .byte 16 + 28 * (n / 8)
.endrepeat
GridX:
.repeat 8, n
    .byte 12 + 30 * n
.endrepeat

Palette:
    .byte $0F, $21, $11, $30
    .byte $0F, $27, $17, $30
    .byte $0F, $2A, $1A, $30
    .byte $0F, $24, $14, $30
    .byte $0F, $16, $27, $30
    .byte $0F, $12, $22, $31
    .byte $0F, $19, $29, $3A
    .byte $0F, $14, $24, $35

Screen:
.repeat 30, row
    .repeat 32, column
        .byte $10 + ((row * 3 + column) & 15)
    .endrepeat
.endrepeat
.repeat 64, n
    .byte (n * 37) & $FF
.endrepeat
