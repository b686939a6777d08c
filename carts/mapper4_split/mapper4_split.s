; A play field over a status bar, split twice per frame on mapper 4.
; - The NMI restores 1 KB pattern bank 4 at $1000, background patterns from
;   $0000 and scroll (0, 0), then loads the line counter with 200 and
;   enables it, and waits for the sprite-0 hit (sprite 0 at Y 56 is flagged
;   at line 64) to switch the background to the $1000 table: from line 65
;   the play field's boxes, checkers and triangles give way to flags.
; - The counter's IRQ comes at line 199; its handler switches bank 12 (the
;   bar patterns of the second set) into $1000-$13FF and sets scroll
;   (64, 0), then acknowledges with $E000: lines 200-239 show the bar's own
;   tiles, eight columns to the left.
; Name tables (vertical mirroring): $2000 rows 0-24 the play field, rows
; 25-29 the bar (digits 0-F twice); $2400 rows 25-29 the digits backwards.
.include "ines.inc"
.include "ppu.inc"

INES_HEADER 2, 2, 4, 1

BANK_SELECT = $8000
BANK_DATA   = $8001
MIRRORING   = $A000
IRQ_LATCH   = $C000
IRQ_RELOAD  = $C001
IRQ_DISABLE = $E000
IRQ_ENABLE  = $E001

.segment "ZEROPAGE"
Pointer: .res 2

.segment "CODE"
Reset:
    sei
    cld
    ldx #$FF
    txs
    inx
    stx PPUCTRL
    stx PPUMASK
    bit PPUSTATUS
@wait1:
    bit PPUSTATUS
    bpl @wait1
@wait2:
    bit PPUSTATUS
    bpl @wait2

    lda #0 ; vertical mirroring
    sta MIRRORING
    PPU_ADDRESS $3F00
    ldx #0
@palette:
    lda Palette,x
    sta PPUDATA
    inx
    cpx #32
    bne @palette
    PPU_ADDRESS $2000
    lda #<Screens
    sta Pointer
    lda #>Screens
    sta Pointer+1
    ldx #8
    ldy #0
@copy:
    lda (Pointer),y
    sta PPUDATA
    iny
    bne @copy
    inc Pointer+1
    dex
    bne @copy

    ldx #0
    lda #$F0
@hide:
    sta OamBuffer,x
    inx
    bne @hide
    ldx #3
@sprite:
    lda SpriteZero,x
    sta OamBuffer,x
    dex
    bpl @sprite
    lda #>OamBuffer
    sta OAMDMA

    lda #%10001000 ; NMI at vertical blank, sprites from $1000
    sta PPUCTRL
    lda #%00011000
    sta PPUMASK
    cli
@idle:
    jmp @idle

Nmi:
    pha
    lda #2
    sta BANK_SELECT
    lda #4
    sta BANK_DATA
    lda #%10001000
    sta PPUCTRL
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #200
    sta IRQ_LATCH
    sta IRQ_RELOAD
    sta IRQ_ENABLE
@hit:
    bit PPUSTATUS
    bvc @hit
    lda #%10011000 ; background from $1000
    sta PPUCTRL
    pla
    rti

Irq:
    pha
    lda #2
    sta BANK_SELECT
    lda #12
    sta BANK_DATA
    lda #64
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    sta IRQ_DISABLE
    pla
    rti

.segment "RODATA"
SpriteZero:
    .byte 56, $03, $00, 200

Palette:
    .byte $0F, $30, $16, $2A
    .byte $0F, $30, $16, $2A
    .byte $0F, $30, $16, $2A
    .byte $0F, $30, $16, $2A
    .byte $0F, $27, $17, $37
    .byte $0F, $27, $17, $37
    .byte $0F, $27, $17, $37
    .byte $0F, $27, $17, $37

Screens:
.repeat 30, row
    .repeat 32, column
        .if row >= 25
            .byte $10 + (column & 15)
        .elseif (row & 3) = 1
            .byte $10 + ((row + column) & 15)
        .else
            .byte .lobyte($07 - ((row + column) & 3))
        .endif
    .endrepeat
.endrepeat
    .res 64, $00
.repeat 30, row
    .repeat 32, column
        .if row >= 25
            .byte $1F - (column & 15)
        .else
            .byte $01
        .endif
    .endrepeat
.endrepeat
    .res 64, $00

.segment "VECTORS"
    .word Nmi, Reset, Irq
