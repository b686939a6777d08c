; Pads test cartridge: reads both pads once a frame, in the NMI handler, and
; shows their eight bits as two rows of squares, pad 1 above pad 2, bit 0
; (A) on the left to bit 7 (Right): a filled square for a held button, a
; hollow one for a released button. A third row shows the count of NMIs in
; work RAM the same way, so that a snapshot load shows as a count set back.

.include "ines.inc"

INES_HEADER 2, 1, 0, 1          ; 32 KB PRG, 8 KB CHR, mapper 0, vertical mirroring

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
JOYPAD1   = $4016
JOYPAD2   = $4017

TILE_BLANK  = 0
TILE_FILLED = 1
TILE_HOLLOW = 2                 ; 2-5: the corners of a hollow square
TILE_DIGIT1 = 6
TILE_DIGIT2 = 7
TILE_LETTER_F = 8

ROW1 = $2000 + 10 * 32          ; name-table rows of the two pads
ROW2 = $2000 + 16 * 32
ROW3 = $2000 + 22 * 32
FIRST_CELL = 7                  ; column of the first square; squares are 3 apart
LABEL = 4                       ; column of the pad's number

.segment "ZEROPAGE"
pad1:   .res 1
pad2:   .res 1
count:  .res 1
bits:   .res 1
addr:   .res 2
tiles:  .res 4

.segment "CODE"

reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta PPUCTRL
    sta PPUMASK
    bit PPUSTATUS
@wait1:
    bit PPUSTATUS
    bpl @wait1
@wait2:
    bit PPUSTATUS
    bpl @wait2

    ; Palette: black background, grey hollow squares, white filled squares.
    lda #$3F
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldx #0
@palette:
    lda palette, x
    sta PPUDATA
    inx
    cpx #4
    bne @palette

    ; Clear the first name table and its attributes.
    lda #$20
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldy #4
    ldx #0
    lda #TILE_BLANK
@clear:
    sta PPUDATA
    inx
    bne @clear
    dey
    bne @clear

    ; The pads' numbers.
    lda #>(ROW1 + LABEL)
    sta PPUADDR
    lda #<(ROW1 + LABEL)
    sta PPUADDR
    lda #TILE_DIGIT1
    sta PPUDATA
    lda #>(ROW2 + LABEL)
    sta PPUADDR
    lda #<(ROW2 + LABEL)
    sta PPUADDR
    lda #TILE_DIGIT2
    sta PPUDATA
    lda #>(ROW3 + LABEL)
    sta PPUADDR
    lda #<(ROW3 + LABEL)
    sta PPUADDR
    lda #TILE_LETTER_F
    sta PPUDATA

    lda #0
    sta pad1
    sta pad2
    sta count
    jsr draw_rows

    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #$80                    ; NMI at vertical blank
    sta PPUCTRL
    lda #$08                    ; background shown
    sta PPUMASK
forever:
    jmp forever

nmi:
    pha
    txa
    pha
    tya
    pha

    ; Strobe, then eight serial reads per pad; the first read (A) ends in bit 0.
    lda #1
    sta JOYPAD1
    lda #0
    sta JOYPAD1
    ldx #8
@read:
    lda JOYPAD1
    lsr a
    ror pad1
    lda JOYPAD2
    lsr a
    ror pad2
    dex
    bne @read
    inc count

    jsr draw_rows
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL

    pla
    tay
    pla
    tax
    pla
irq:
    rti

; Draws the three rows of squares from pad1, pad2 and count.
draw_rows:
    lda pad1
    sta bits
    lda #<(ROW1 + FIRST_CELL)
    sta addr
    lda #>(ROW1 + FIRST_CELL)
    sta addr + 1
    jsr draw_row
    lda pad2
    sta bits
    lda #<(ROW2 + FIRST_CELL)
    sta addr
    lda #>(ROW2 + FIRST_CELL)
    sta addr + 1
    jsr draw_row
    lda count
    sta bits
    lda #<(ROW3 + FIRST_CELL)
    sta addr
    lda #>(ROW3 + FIRST_CELL)
    sta addr + 1
    ; fall through

; Draws eight 2x2-tile squares from the bits in `bits`, bit 0 first, the
; first with its top-left tile at `addr`.
draw_row:
    ldx #8
@cell:
    lsr bits
    bcc @hollow
    lda #TILE_FILLED
    sta tiles + 0
    sta tiles + 1
    sta tiles + 2
    sta tiles + 3
    bne @draw                   ; always taken
@hollow:
    lda #TILE_HOLLOW
    sta tiles + 0
    lda #TILE_HOLLOW + 1
    sta tiles + 1
    lda #TILE_HOLLOW + 2
    sta tiles + 2
    lda #TILE_HOLLOW + 3
    sta tiles + 3
@draw:
    ; Top row of the square, then the row below.
    lda addr + 1
    sta PPUADDR
    lda addr
    sta PPUADDR
    lda tiles + 0
    sta PPUDATA
    lda tiles + 1
    sta PPUDATA
    lda addr
    clc
    adc #32
    tay
    lda addr + 1
    adc #0
    sta PPUADDR
    sty PPUADDR
    lda tiles + 2
    sta PPUDATA
    lda tiles + 3
    sta PPUDATA
    ; Next square, three columns on.
    lda addr
    clc
    adc #3
    sta addr
    lda addr + 1
    adc #0
    sta addr + 1
    dex
    bne @cell
    rts

.segment "RODATA"
palette:
    .byte $0F, $10, $16, $30

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    ; 0: blank
    .res 16, $00
    ; 1: filled, colour 3
    .res 16, $FF
    ; 2-5: corners of a hollow square (top left, top right, bottom left,
    ; bottom right), colour 1
    .byte $FF, $80, $80, $80, $80, $80, $80, $80, 0, 0, 0, 0, 0, 0, 0, 0
    .byte $FF, $01, $01, $01, $01, $01, $01, $01, 0, 0, 0, 0, 0, 0, 0, 0
    .byte $80, $80, $80, $80, $80, $80, $80, $FF, 0, 0, 0, 0, 0, 0, 0, 0
    .byte $01, $01, $01, $01, $01, $01, $01, $FF, 0, 0, 0, 0, 0, 0, 0, 0
    ; 6, 7: the digits 1 and 2, colour 3
    .byte $18, $38, $18, $18, $18, $18, $7E, $00, $18, $38, $18, $18, $18, $18, $7E, $00
    .byte $3C, $66, $06, $0C, $30, $60, $7E, $00, $3C, $66, $06, $0C, $30, $60, $7E, $00
    ; 8: the letter F, colour 3
    .byte $7E, $60, $60, $7C, $60, $60, $60, $00, $7E, $60, $60, $7C, $60, $60, $60, $00
