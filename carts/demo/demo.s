; The Vobix demo cartridge: a landscape that scrolls under a fixed status
; bar, a character moved with pad 1, birds flying by, and two counters kept
; in battery-backed save RAM (how often the cartridge was started, how
; often A was pressed), shown in the status bar.
;
; Pad 1: the arrows move the character (faster while B is held), A counts a
; press (with a noise burst), Start stops and restarts the scrolling, Select
; changes colours.
;
; Sound: a short tune once after the reset, the melody on pulse 1 and the
; bass on the triangle, one step of the tune table every 12 frames.
;
; The status bar is split from the landscape by the sprite-0 hit: sprite 0
; (a blank tile) sits on the bar's last line; once the hit is seen, the
; landscape's scroll is written.
;
; Save RAM: "VBX1" at $6000, then the starts and the presses as four
; decimal digits each (0-9, most significant first). Work RAM $0000-$0002
; count the frames since the reset (NMIs), low byte first.

.include "ines.inc"
.include "ppu.inc"

INES_HEADER 2, 1, 0, $02        ; 32 KB PRG, 8 KB CHR, mapper 0, battery

JOYPAD1 = $4016

PAD_A      = $01
PAD_B      = $02
PAD_SELECT = $04
PAD_START  = $08
PAD_UP     = $10
PAD_DOWN   = $20
PAD_LEFT   = $40
PAD_RIGHT  = $80

; Tiles: $00-$3F the font in ASCII order from the space, then the scenery.
TILE_BLANK    = $00
TILE_DIGIT0   = $10
TILE_CLOUD    = $40             ; 2x2: $40 $41 over $42 $43
TILE_HILL_TOP = $44
TILE_HILL     = $45
TILE_GRASS    = $46
TILE_BRICK    = $47
TILE_PLAYER   = $50             ; 2x2: $50 $51 over $52 $53
TILE_BIRD     = $54             ; and $55, the other wing beat

GRASS_ROW   = 20                ; name-table rows
STATUS_ROWS = 4
SPLIT_Y     = STATUS_ROWS * 8 - 9 ; sprite 0's Y: its hit comes on line 31

PLAYER_MIN_X = 8
PLAYER_MAX_X = 232
PLAYER_MIN_Y = 40
PLAYER_MAX_Y = 144
BIRD_COUNT   = 3

STARTS_LAST  = 7                ; offsets from Signature of the counters' last digits
PRESSES_LAST = 11

.segment "ZEROPAGE"
FrameCount: .res 3
.assert FrameCount = $0000, error, "the frame count lives at $0000"
NmiDone:    .res 1
Pad:        .res 1
Pressed:    .res 1              ; buttons down now and not in the previous frame
ScrollPos:  .res 1
Paused:     .res 1
Speed:      .res 1
PlayerX:    .res 1
PlayerY:    .res 1
Facing:     .res 1              ; $40 (horizontal flip) while facing left
Colours:    .res 1              ; the player's sprite palette, 0 or 1
BirdX:      .res BIRD_COUNT
Row:        .res 1
Pointer:    .res 2
TuneStep:   .res 1              ; offset of the next step in Tune
TuneWait:   .res 1              ; frames to the next step; 0 once the tune is over

.segment "SAVE"
Signature:  .res 4
Starts:     .res 4
Presses:    .res 4

.segment "RODATA"
SignatureText:
    .byte "VBX1"                ; in ASCII, before the font's character map

; From here on, string literals are tile numbers.
.repeat 64, i
    .charmap $20 + i, i
.endrepeat

; Each text: its name-table address (high byte first), its tiles, $FF.
Texts:
    .byte $20, $22, "VOBIX DEMO", $FF
    .byte $20, $42, "STARTS", $FF
    .byte $20, $50, "A PRESSES", $FF
    .byte $00

; Sprite palettes first: the write to $3F10 sets colour 0 of every group.
SpritePalettes:
    .byte $21, $16, $30, $02    ; the player
    .byte $21, $2A, $30, $02    ; the player's other colours
    .byte $21, $2D, $2D, $2D    ; birds
    .byte $21, $28, $28, $28
BackgroundPalettes:
    .byte $0D, $30, $28, $16    ; the status bar
    .byte $21, $30, $2A, $1A    ; sky, clouds and hills
    .byte $21, $2A, $17, $07    ; grass and bricks
    .byte $21, $30, $30, $30

; Height in tiles of the hills in each column.
HillHeights:
    .byte 0, 0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 2, 3, 4, 5
    .byte 5, 4, 3, 2, 1, 0, 0, 0, 0, 1, 2, 2, 1, 0, 0, 0

; Name-table addresses of the clouds' top-left tiles; each cloud's lower
; half is 32 on, in the same 256-byte page.
CloudsHigh: .byte >($2000 + 6 * 32 + 4), >($2000 + 8 * 32 + 13)
            .byte >($2000 + 5 * 32 + 22), >($2000 + 10 * 32 + 28)
CloudsLow:  .byte <($2000 + 6 * 32 + 4), <($2000 + 8 * 32 + 13)
            .byte <($2000 + 5 * 32 + 22), <($2000 + 10 * 32 + 28)
CLOUD_COUNT = CloudsLow - CloudsHigh

; The tune: per step the melody's pulse period (0: a rest), then the bass's
; triangle period (0: the bass goes on), low byte first; $FF ends it.
; Pulse period 1789773 / (16 f) - 1, triangle 1789773 / (32 f) - 1.
C5 = 213
E5 = 169
F5 = 159
G5 = 142
A5 = 126
B5 = 112
C6 = 106
D6 = 94
C3 = 427
F2 = 640
G2 = 570
Tune:
    .word E5, C3,  G5, 0,  C6, 0,  G5, 0
    .word E5, C3,  G5, 0,  C6, 0,  G5, 0
    .word F5, F2,  A5, 0,  C6, 0,  A5, 0
    .word G5, G2,  B5, 0,  D6, 0,  B5, 0
    .word C6, C3,  0, 0,   0, 0,   0, 0
    .byte $FF

BirdY:      .byte 56, 72, 96
BirdSpeed:  .byte 1, 2, 1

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
@vblank1:
    bit PPUSTATUS
    bpl @vblank1
    txa
@clear:
    sta $0000,x
    sta $0100,x
    sta $0200,x
    sta $0300,x
    sta $0400,x
    sta $0500,x
    sta $0600,x
    sta $0700,x
    inx
    bne @clear
@vblank2:
    bit PPUSTATUS
    bpl @vblank2

    jsr LoadPalettes
    jsr DrawScene
    jsr CountStart
    jsr ShowCounters

    lda #120
    sta PlayerX
    lda #PLAYER_MAX_Y
    sta PlayerY
    lda #40
    sta BirdX
    lda #150
    sta BirdX+1
    lda #230
    sta BirdX+2
    jsr HideSprites
    jsr BuildSprites
    jsr StartTune

    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #$80                    ; NMI at vertical blank, pattern table 0
    sta PPUCTRL
    lda #$1E                    ; background and sprites, also in the left columns
    sta PPUMASK

Main:
    lda NmiDone
    beq Main
    lda #0
    sta NmiDone
@split:                         ; wait for the bottom of the status bar
    bit PPUSTATUS
    bvc @split
    lda ScrollPos
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    jsr ReadPad
    jsr Update
    jsr BuildSprites
    jsr PlayTune
    jmp Main

Nmi:
    pha
    txa
    pha
    tya
    pha
    lda #>OamBuffer
    sta OAMDMA
    jsr ShowCounters
    lda #0                      ; the status bar is not scrolled
    sta PPUSCROLL
    sta PPUSCROLL
    lda #$80
    sta PPUCTRL
    inc FrameCount
    bne @counted
    inc FrameCount+1
    bne @counted
    inc FrameCount+2
@counted:
    lda #1
    sta NmiDone
    pla
    tay
    pla
    tax
    pla
Irq:
    rti

; Pad 1's buttons into Pad, bit 0 A to bit 7 Right; Pressed gets the new ones.
ReadPad:
    lda Pad
    eor #$FF
    sta Pressed
    lda #1
    sta JOYPAD1
    lda #0
    sta JOYPAD1
    ldx #8
@bit:
    lda JOYPAD1
    lsr a
    ror Pad
    dex
    bne @bit
    lda Pad
    and Pressed
    sta Pressed
    rts

Update:
    lda Pressed
    and #PAD_A
    beq @noA
    ldx #PRESSES_LAST
    jsr IncrementDigits
    jsr NoiseBurst
@noA:
    lda Pressed
    and #PAD_START
    beq @noStart
    lda Paused
    eor #1
    sta Paused
@noStart:
    lda Pressed
    and #PAD_SELECT
    beq @noSelect
    lda Colours
    eor #1
    sta Colours
@noSelect:
    lda Paused
    bne @scrolled
    inc ScrollPos
@scrolled:
    lda #1
    sta Speed
    lda Pad
    and #PAD_B
    beq @up
    asl Speed

@up:
    lda Pad
    and #PAD_UP
    beq @down
    lda PlayerY
    sec
    sbc Speed
    cmp #PLAYER_MIN_Y
    bcc @down
    sta PlayerY
@down:
    lda Pad
    and #PAD_DOWN
    beq @left
    lda PlayerY
    clc
    adc Speed
    cmp #PLAYER_MAX_Y + 1
    bcs @left
    sta PlayerY
@left:
    lda Pad
    and #PAD_LEFT
    beq @right
    lda #$40
    sta Facing
    lda PlayerX
    sec
    sbc Speed
    cmp #PLAYER_MIN_X
    bcc @right
    sta PlayerX
@right:
    lda Pad
    and #PAD_RIGHT
    beq @birds
    lda #0
    sta Facing
    lda PlayerX
    clc
    adc Speed
    cmp #PLAYER_MAX_X + 1
    bcs @birds
    sta PlayerX

@birds:
    ldx #BIRD_COUNT - 1
@bird:
    lda BirdX,x
    sec
    sbc BirdSpeed,x
    sta BirdX,x
    dex
    bpl @bird
    rts

; Adds one to the four decimal digits that end at Signature + X.
; Pulse 1 plucked (50 % duty, decaying envelope), the triangle held until
; the tune ends, noise for the A button.
StartTune:
    lda #$0D                    ; pulse 1, triangle, noise
    sta $4015
    lda #$40
    sta $4017                   ; 4-step sequence
    lda #$08                    ; no sweep
    sta $4001
    lda #$FF                    ; triangle: counters held
    sta $4008
    lda #0
    sta TuneStep
    lda #1
    sta TuneWait
    rts

PlayTune:
    lda TuneWait
    beq @done
    dec TuneWait
    bne @done
    ldx TuneStep
    lda Tune,x
    cmp #$FF
    beq @end
    ora Tune+1,x
    beq @bass
    lda #$86                    ; 50 %, envelope with divider period 6
    sta $4000
    lda Tune,x
    sta $4002
    lda Tune+1,x
    ora #$08                    ; length 254 half frames; the envelope ends it
    sta $4003
@bass:
    lda Tune+2,x
    ora Tune+3,x
    beq @next
    lda Tune+2,x
    sta $400A
    lda Tune+3,x
    ora #$08
    sta $400B
@next:
    txa
    clc
    adc #4
    sta TuneStep
    lda #12
    sta TuneWait
@done:
    rts
@end:
    lda #$80                    ; triangle: linear counter 0 silences it
    sta $4008
    sta $400B
    lda #0
    sta TuneWait
    rts

NoiseBurst:
    lda #$04                    ; envelope with divider period 4, no loop
    sta $400C
    lda #$05
    sta $400E
    lda #$08
    sta $400F
    rts

IncrementDigits:
    ldy #4
@digit:
    inc Signature,x
    lda Signature,x
    cmp #10
    bcc @done
    lda #0
    sta Signature,x
    dex
    dey
    bne @digit
@done:
    rts

; A save RAM without the signature starts both counters at zero; then this
; start is counted.
CountStart:
    ldx #3
@check:
    lda Signature,x
    cmp SignatureText,x
    bne @fresh
    dex
    bpl @check
    bmi @count
@fresh:
    lda #0
    ldx #PRESSES_LAST
@zero:
    sta Signature,x
    dex
    bpl @zero
    ldx #3
@sign:
    lda SignatureText,x
    sta Signature,x
    dex
    bpl @sign
@count:
    ldx #STARTS_LAST
    jmp IncrementDigits

ShowCounters:
    PPU_ADDRESS $2000 + 2 * 32 + 9
    ldx #0
@starts:
    lda Starts,x
    clc
    adc #TILE_DIGIT0
    sta PPUDATA
    inx
    cpx #4
    bne @starts
    PPU_ADDRESS $2000 + 2 * 32 + 26
    ldx #0
@presses:
    lda Presses,x
    clc
    adc #TILE_DIGIT0
    sta PPUDATA
    inx
    cpx #4
    bne @presses
    rts

; Sprite 0 marks the split; 1-4 are the player, 5-7 the birds.
BuildSprites:
    lda #SPLIT_Y
    sta OamBuffer+0
    lda #TILE_BLANK
    sta OamBuffer+1
    lda #0
    sta OamBuffer+2
    sta OamBuffer+3

    lda Colours
    ora Facing
    sta OamBuffer+4+2
    sta OamBuffer+8+2
    sta OamBuffer+12+2
    sta OamBuffer+16+2
    lda PlayerY
    sta OamBuffer+4
    sta OamBuffer+8
    clc
    adc #8
    sta OamBuffer+12
    sta OamBuffer+16
    lda PlayerX
    sta OamBuffer+4+3
    sta OamBuffer+12+3
    clc
    adc #8
    sta OamBuffer+8+3
    sta OamBuffer+16+3
    ; Facing left, the halves swap sides and each is mirrored.
    ldx #0
    lda Facing
    beq @tiles
    ldx #1
@tiles:
    txa
    clc
    adc #TILE_PLAYER
    sta OamBuffer+4+1
    adc #2
    sta OamBuffer+12+1
    txa
    eor #1
    clc
    adc #TILE_PLAYER
    sta OamBuffer+8+1
    adc #2
    sta OamBuffer+16+1

    ldx #0
    ldy #20                     ; sprite 5
@bird:
    lda BirdY,x
    sta OamBuffer,y
    lda FrameCount
    lsr a
    lsr a
    lsr a
    and #1
    clc
    adc #TILE_BIRD
    sta OamBuffer+1,y
    lda #2
    sta OamBuffer+2,y
    lda BirdX,x
    sta OamBuffer+3,y
    tya
    clc
    adc #4
    tay
    inx
    cpx #BIRD_COUNT
    bne @bird
    rts

HideSprites:
    lda #$F0
    ldx #0
@hide:
    sta OamBuffer,x
    inx
    bne @hide
    rts

LoadPalettes:
    PPU_ADDRESS $3F10
    ldx #0
@sprites:
    lda SpritePalettes,x
    sta PPUDATA
    inx
    cpx #16
    bne @sprites
    PPU_ADDRESS $3F00
    ldx #0
@background:
    lda BackgroundPalettes,x
    sta PPUDATA
    inx
    cpx #16
    bne @background
    rts

; Writes A to the $2007 address X times (X = 0: 256 times).
WriteRun:
    sta PPUDATA
    dex
    bne WriteRun
    rts

; The whole first name table with its attributes, then texts and clouds.
DrawScene:
    PPU_ADDRESS $2000
    lda #TILE_BLANK             ; the status bar and the sky: rows 0-13
    ldx #0
    jsr WriteRun
    ldx #(14 * 32 - 256)
    jsr WriteRun

    lda #14                     ; the hills: rows 14-19
    sta Row
@hillRow:
    ldx #0
@hillColumn:
    lda #GRASS_ROW              ; the column's first hill row
    sec
    sbc HillHeights,x
    cmp Row
    beq @top
    bcs @sky
    lda #TILE_HILL
    bne @put
@top:
    lda #TILE_HILL_TOP
    bne @put
@sky:
    lda #TILE_BLANK
@put:
    sta PPUDATA
    inx
    cpx #32
    bne @hillColumn
    inc Row
    lda Row
    cmp #GRASS_ROW
    bne @hillRow

    lda #TILE_GRASS             ; row 20
    ldx #32
    jsr WriteRun
    lda #TILE_BRICK             ; rows 21-29
    ldx #0
    jsr WriteRun
    ldx #(9 * 32 - 256)
    jsr WriteRun

    lda #$00                    ; attributes: the bar, the sky, the ground
    ldx #8
    jsr WriteRun
    lda #$55
    ldx #32
    jsr WriteRun
    lda #$AA
    ldx #24
    jsr WriteRun

    ldy #0
@text:
    lda Texts,y
    beq @clouds
    sta PPUADDR
    iny
    lda Texts,y
    sta PPUADDR
    iny
@char:
    lda Texts,y
    iny
    cmp #$FF
    beq @text
    sta PPUDATA
    bne @char

@clouds:
    ldx #0
@cloud:
    lda CloudsHigh,x
    sta PPUADDR
    lda CloudsLow,x
    sta PPUADDR
    lda #TILE_CLOUD
    sta PPUDATA
    lda #TILE_CLOUD + 1
    sta PPUDATA
    lda CloudsHigh,x
    sta PPUADDR
    lda CloudsLow,x
    clc
    adc #32
    sta PPUADDR
    lda #TILE_CLOUD + 2
    sta PPUDATA
    lda #TILE_CLOUD + 3
    sta PPUDATA
    inx
    cpx #CLOUD_COUNT
    bne @cloud
    rts

.segment "VECTORS"
    .word Nmi, Reset, Irq
