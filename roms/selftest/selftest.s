; The Zarnoket board self-test: checks, in order, what our programs rely on, lists each check
; with OK, and ends with "PASS" on the result line, or stops at the first failing check with
; FAIL beside it and its name on the result line. Run it with no key held.
;
; Each check is a routine that returns when all its cases hold and jumps to fail at the first
; one that does not. The interrupt handler serves both the periodic interrupt (it counts them)
; and BRK (the BRK check sets brk_armed and reads what the entry pushed).

        .setcpu "65C02"
        .macpack longbranch
        .include "board.inc"
        .include "gfx.inc"

RESULT_ROW = 26         ; the line the tests read: "PASS" or the failing check's name
LIST_ROW   = 4          ; the first check's line
NAME_COL   = 3
MARK_COL   = 21

        .zeropage
text_ptr:       .res 2
cell_ptr:       .res 2
text_bank:      .res 1
check:          .res 1  ; index of the check running
irq_count:      .res 1  ; interrupts taken
brk_armed:      .res 1  ; nonzero while the BRK check expects its BRK
brk_seen:       .res 1
brk_status:     .res 1  ; the status byte BRK pushed
brk_return:     .res 2  ; the return address BRK pushed
brk_inside:     .res 1  ; the status byte inside the handler
finished:       .res 1  ; $A5 once the result line is written
ptr:            .res 2
tmp:            .res 2

        .segment "VIDEO"
        .res $3F0

        .code
        .include "screen.inc"

start:
        jsr clear_playfield
        jsr hide_sprites
        jsr print_inline
        .word CELL(7, 1)
        .byte HEADING, "BOARD SELF-TEST", 0
        stz check
@next:  lda check
        asl a
        tax
        lda check_names,x
        sta text_ptr
        lda check_names+1,x
        sta text_ptr+1
        jsr list_cell
        jsr print_text
        lda check
        asl a
        tax
        jsr run_check           ; returns only if the check passed
        jsr list_cell
        ldx #MARK_COL - NAME_COL
@col:   jsr advance_cell
        dex
        bne @col
        lda #'O'
        jsr put_char
        lda #'K'
        jsr put_char
        inc check
        lda check
        cmp #N_CHECKS
        bne @next
        jsr print_inline
        .word CELL(NAME_COL, RESULT_ROW)
        .byte HEADING, "PASS", 0
done:   lda #$A5
        sta finished
@stay:  bra @stay

run_check:
        jmp (check_routines,x)

; cell_ptr = the start of the current check's line.
list_cell:
        ldx #NAME_COL
        lda check
        clc
        adc #LIST_ROW
        tay
        jmp cell_at

; Prints the 0-ended text at text_ptr at cell_ptr in the playfield font.
print_text:
        stz text_bank
        ldy #0
@each:  lda (text_ptr),y
        beq @end
        jsr put_char
        iny
        bra @each
@end:   rts

; A case failed: the stack may hold anything, so start it afresh; mark the line and name the
; check on the result line.
fail:
        sei
        cld
        ldx #$FF
        txs
        jsr list_cell
        ldx #MARK_COL - NAME_COL
@col:   jsr advance_cell
        dex
        bne @col
        lda #'F'
        jsr put_char
        lda #'A'
        jsr put_char
        lda #'I'
        jsr put_char
        lda #'L'
        jsr put_char
        lda check
        asl a
        tax
        lda check_names,x
        sta text_ptr
        lda check_names+1,x
        sta text_ptr+1
        ldx #NAME_COL
        ldy #RESULT_ROW
        jsr cell_at
        jsr print_text_heading
        jmp done

print_text_heading:
        ldy #0
        lda #HEADING
        sta text_bank
@each:  lda (text_ptr),y
        beq @end
        jsr put_char
        iny
        bra @each
@end:   rts

; --- Case macros -----------------------------------------------------------------------------------

; A op #b with carry in c gives result, with the flags N, V, Z and C as in flags.
.macro ARITH op, a_in, b_in, c_in, result, flags
        .if c_in
        sec
        .else
        clc
        .endif
        lda #a_in
        op #b_in
        php
        cmp #result
        jne fail
        pla
        and #$C3
        cmp #flags
        jne fail
.endmacro

; The flags picked by mask now are as in flags (A is lost).
.macro FLAGS mask, flags
        php
        pla
        and #mask
        cmp #flags
        jne fail
.endmacro

; A is value and the flags picked by mask are as in flags (A is lost).
.macro RESULT value, mask, flags
        php
        cmp #value
        jne fail
        pla
        and #mask
        cmp #flags
        jne fail
.endmacro

.macro EXPECT_A value
        cmp #value
        jne fail
.endmacro

; Waits about 1280 * n + 8 cycles (X and Y are lost): the loop body is DEX (2) and a taken
; BNE (3), 256 times per round.
.macro DELAY_ROUNDS n
        ldy #n
        ldx #0
:       dex
        bne :-
        dey
        bne :-
.endmacro

; --- The checks ------------------------------------------------------------------------------------

check_adc:
        ARITH adc, $7F, $01, 0, $80, $C0        ; signed overflow: N and V
        ARITH adc, $FF, $01, 0, $00, $03        ; carry out, zero
        ARITH adc, $C0, $C0, 0, $80, $81
        ARITH adc, $10, $20, 1, $31, $00        ; carry in
        rts

check_sbc:
        ARITH sbc, $00, $01, 1, $FF, $80        ; borrow: C clear
        ARITH sbc, $05, $05, 1, $00, $03
        ARITH sbc, $80, $01, 1, $7F, $41        ; signed overflow
        ARITH sbc, $10, $01, 0, $0E, $01        ; borrow in
        rts

; This board's decimal mode corrects the two digits of the binary result and nothing more:
; correct sums while digits stay in reach, and its own answers beyond (9 + 9 gives 12).
check_decimal:
        sed
        ARITH adc, $58, $46, 0, $04, $41
        ARITH adc, $15, $27, 0, $42, $00
        ARITH adc, $99, $01, 0, $00, $03
        ARITH adc, $09, $09, 0, $12, $00
        ARITH sbc, $50, $20, 1, $30, $01
        ARITH sbc, $00, $01, 1, $99, $80
        ARITH sbc, $99, $00, 1, $33, $00
        cld
        rts

check_logic:
        lda #$F0
        and #$3C
        EXPECT_A $30
        ora #$03
        EXPECT_A $33
        eor #$FF
        RESULT $CC, $82, $80
        lda #$10                ; compares: A unchanged, flags as for A - M
        cmp #$20
        php
        EXPECT_A $10
        pla
        and #$83
        cmp #$80
        jne fail
        lda #$00
        cmp #$FF
        FLAGS $83, $00
        ldx #$40
        cpx #$40
        FLAGS $83, $03
        ldy #$41
        cpy #$40
        FLAGS $83, $01
        rts

; BIT with an immediate operand sets N and V from the operand, as the other forms do.
check_bit:
        clv
        lda #$3F
        bit #$C0
        php
        EXPECT_A $3F
        pla
        and #$C2
        cmp #$C2
        jne fail
        lda #$C0
        sta tmp
        lda #$40
        bit tmp
        FLAGS $C2, $C0
        rts

; TSB and TRB take Z from the byte they store.
check_tsb_trb:
        lda #$02
        sta tmp
        lda #$01
        tsb tmp                 ; stores 3: Z clear
        php
        lda tmp
        EXPECT_A $03
        pla
        and #$02
        jne fail
        lda #$01
        sta tmp
        trb tmp                 ; stores 0: Z set
        php
        lda tmp
        EXPECT_A $00
        pla
        and #$02
        jeq fail
        lda #$03
        sta tmp
        lda #$01
        trb tmp                 ; stores 2: Z clear
        php
        lda tmp
        EXPECT_A $02
        pla
        and #$02
        jne fail
        rts

check_shifts:
        lda #$80
        sta tmp
        sec
        rol tmp                 ; 0x80 with carry in: 0x01, carry out
        FLAGS $83, $01
        lda tmp
        EXPECT_A $01
        lda #$01
        clc
        ror a
        FLAGS $83, $03
        lda #$01
        lsr a
        FLAGS $83, $03
        lda #$C1
        asl a
        php
        EXPECT_A $82
        pla
        and #$C3
        cmp #$81
        jne fail
        lda #$00
        sta tmp
        dec tmp
        FLAGS $82, $80
        lda tmp
        EXPECT_A $FF
        inc tmp
        FLAGS $82, $02
        rts

check_stack:
        tsx
        stx tmp
        lda #$5A
        pha
        ldx #$C3
        phx
        ldy #$7E
        phy
        tsx
        txa
        clc
        adc #3
        cmp tmp
        jne fail                ; three pushes moved the pointer by three
        lda $0103,x
        EXPECT_A $5A            ; the first push lies highest
        ply
        plx
        pla
        EXPECT_A $5A
        cpx #$C3
        jne fail
        cpy #$7E
        jne fail
        tsx
        cpx tmp
        jne fail
        lda #$00                ; PLP forces bit 5 only; PHP pushes the status as it is
        pha
        plp
        php
        pla
        sei                     ; the 0 just pulled cleared I
        EXPECT_A $20
        lda #$CB
        pha
        plp
        php
        pla
        sei
        cld
        EXPECT_A $EB
        rts

check_jsr:
        tsx
        stx tmp
        jsr @probe
@back:  tsx                     ; RTS came back here, with the pointer restored
        cpx tmp
        jne fail
        lda tmp+1
        EXPECT_A $77
        rts
@probe: tsx                     ; JSR pushed the address of its own last byte, high byte first
        lda $0101,x
        cmp #<(@back - 1)
        jne fail
        lda $0102,x
        cmp #>(@back - 1)
        jne fail
        txa
        clc
        adc #2
        cmp tmp
        jne fail
        lda #$77
        sta tmp+1
        rts

; BRK pushes its address + 2 and the status, sets I and B and leaves D alone; RTI restores the
; status and returns after the byte that follows BRK.
check_brk:
        stz brk_seen
        lda #1
        sta brk_armed
        sed
        lda #$00
        pha
        plp                     ; every flag clear, so what RTI restores can be told apart
        sed
        sei
        cli                     ; D set, I clear
        sei
        cli
@brk:   brk
        .byte $EA               ; skipped on return
        php
        sei
        cld
        pla
        and #$0C                ; D and I as before the BRK: D set, I clear
        cmp #$08
        jne fail
        lda brk_seen
        jeq fail
        lda brk_return
        cmp #<(@brk + 2)
        jne fail
        lda brk_return+1
        cmp #>(@brk + 2)
        jne fail
        lda brk_status
        and #$0C
        cmp #$08                ; pushed with D set and I clear
        jne fail
        lda brk_inside
        and #$1C
        cmp #$1C                ; inside: B and I set, D kept
        jne fail
        rts

; The periodic interrupt comes once per 8000 counted cycles: about 20500 cycles bring two or
; three, depending on where the count stood.
check_irq:
        stz irq_count
        cli
        DELAY_ROUNDS 16
        sei
        lda irq_count
        cmp #2
        jcc fail
        cmp #4
        jcs fail
        rts

; Writing 0x2600 or reading 0x2680 restarts the count: 6400 cycles between restarts, five
; times over, bring no interrupt.
check_counter:
        stz irq_count
        sta CLEAR_COUNT_W
        cli
        lda #5
        sta tmp
@w:     sta CLEAR_COUNT_W
        DELAY_ROUNDS 5
        dec tmp
        bne @w
        lda #5
        sta tmp
@r:     lda CLEAR_COUNT_R
        jne fail                ; reads 0
        DELAY_ROUNDS 5
        dec tmp
        bne @r
        sei
        lda irq_count
        jne fail
        rts

; While I is set no interrupt is taken, and one that came due meanwhile is dropped, not kept
; waiting for CLI.
check_irq_mask:
        stz irq_count
        sei
        sta CLEAR_COUNT_W
        DELAY_ROUNDS 16         ; two periods end while masked: about 4500 cycles into a third
        cli
        nop
        nop
        nop
        sei
        lda irq_count
        jne fail
        rts

; The interrupt comes after 8000 counted cycles at this board's figures: LDA zero page 3, a
; branch 2 (3 taken), ADC immediate 3 and one more in binary mode, INX 2. A loop of 14 cycles
; runs about 571 times until then (a stock 65C02's figures would give about 666).
check_cycles:
        stz irq_count
        ldx #0
        ldy #0
        clc
        lda #0
        sta CLEAR_COUNT_W       ; the count starts at 0 after this store
        cli                     ; 2
@loop:  lda irq_count           ; 3
        bne @done               ; 2
        adc #0                  ; 3 + 1
        inx                     ; 2
        bne @loop               ; 3; every 256 rounds 2 + INY 2 + BRA 3
        iny
        bra @loop
@done:  sei
        cpy #2                  ; rounds = 256 * Y + X: 565 to 577
        jne fail
        cpx #565 - 512
        jcc fail
        cpx #577 - 512 + 1
        jcs fail
        rts

; With no key held: the key bits read 1, and 0x2000 returns its stored low bits.
check_ports:
        lda PORT_IN0
        and #$F0
        EXPECT_A $F0
        lda PORT_IN1
        EXPECT_A $FF
        lda PORT_STICK
        EXPECT_A $FF
        lda PORT_STICK2
        EXPECT_A $FF
        ldx #2                  ; twice: the board may end a frame between the store and the read
@again: lda #$05
        sta PORT_IN0
        lda PORT_IN0
        cmp #$F5
        beq @ok
        dex
        bne @again
        jmp fail
@ok:    rts

; 0x0408 and 0x0808 read fixed bytes; the other addresses of the blocks give fresh bytes, not
; what was stored there.
check_random:
        ldx #8
@fixed: lda RANDOM_A_FIXED
        EXPECT_A $40
        lda RANDOM_B_FIXED
        EXPECT_A $00
        dex
        bne @fixed
        lda #$33
        sta RANDOM_A+5
        ldx #16
@fresh: lda RANDOM_A+5
        cmp #$33
        bne @moved              ; one differing byte of sixteen is enough
        dex
        bne @fresh
        jmp fail
@moved: lda RANDOM_B
        sta tmp
        ldx #16
@vary:  lda RANDOM_B
        cmp tmp
        bne @ok
        dex
        bne @vary
        jmp fail
@ok:    rts

; Stores into 0x4000-0x7FFF change nothing, whatever the instruction.
check_rom_write:
        lda #$A5
        sta rom_probe
        stz rom_probe+1
        asl rom_probe+2
        ldx #3
        sta rom_probe,x
        lda #<rom_probe
        sta ptr
        lda #>rom_probe
        sta ptr+1
        lda #$A5
        ldy #4
        sta (ptr),y
        ldx #5
@each:  lda rom_probe,x
        cmp rom_copy,x
        jne fail
        dex
        bpl @each
        rts

; Reads from 0x8000 up give the byte at the address AND 0x7FFF, ROM and RAM alike; the mirror
; of a port address is a plain byte; stores up there never come back.
check_mirror:
        lda rom_probe | $8000
        EXPECT_A $5A
        lda $7FFC | $8000
        cmp $7FFC
        jne fail
        lda #$77
        sta $0300
        lda $0300 | $8000
        EXPECT_A $77
        lda #$11
        sta $0301
        lda #$99
        sta $0301 | $8000
        lda $0301 | $8000
        EXPECT_A $11
        lda RANDOM_A_FIXED | $8000   ; the byte start-up stored, not the fixed read
        EXPECT_A $20
        rts

; The addressing modes our programs use, indexed and indirect.
check_addressing:
        ldx #0
@fill:  txa
        sta $0200,x             ; 0x0200 + i holds i
        inx
        bne @fill
        lda #$F0
        sta ptr
        lda #$01
        sta ptr+1               ; ptr = 0x01F0: (ptr),Y crosses into page 2
        ldy #$20
        lda (ptr),y
        EXPECT_A $10
        lda #$00
        sta ptr
        lda #$02
        sta ptr+1
        lda (ptr)
        EXPECT_A $00
        ldx #2
        lda (ptr - 2,x)         ; (zp,X)
        EXPECT_A $00
        ldx #$10
        lda $01F8,x             ; absolute,X across a page
        EXPECT_A $08
        ldx #$F0
        lda #$66
        sta tmp
        lda tmp + $10,x         ; zero page,X wraps within page 0
        EXPECT_A $66
        lda #<@target           ; JMP (pointer) reads its high byte from the next page
        sta $02FF
        lda #>@target
        sta $0300
        jmp ($02FF)
@bad:   jmp fail
@target:
        ldx #2
        jmp (@table,x)
@table: .word @bad, @good
@good:  lda $0300               ; restore the pattern byte
        rts

        .rodata
rom_probe:      .byte $5A, $C3, $81, $7E, $3C, $E7
rom_copy:       .byte $5A, $C3, $81, $7E, $3C, $E7

check_routines:
        .word check_adc, check_sbc, check_decimal, check_logic, check_bit, check_tsb_trb
        .word check_shifts, check_stack, check_jsr, check_brk, check_irq, check_counter
        .word check_irq_mask, check_cycles, check_ports, check_random, check_rom_write
        .word check_mirror, check_addressing
N_CHECKS = (* - check_routines) / 2

check_names:
        .word n_adc, n_sbc, n_decimal, n_logic, n_bit, n_tsb, n_shifts, n_stack, n_jsr
        .word n_brk, n_irq, n_counter, n_mask, n_cycles, n_ports, n_random, n_rom, n_mirror
        .word n_addr
n_adc:          .byte "ADC BINARY", 0
n_sbc:          .byte "SBC BINARY", 0
n_decimal:      .byte "DECIMAL MODE", 0
n_logic:        .byte "LOGIC COMPARE", 0
n_bit:          .byte "BIT IMMEDIATE", 0
n_tsb:          .byte "TSB TRB", 0
n_shifts:       .byte "SHIFT INC DEC", 0
n_stack:        .byte "STACK", 0
n_jsr:          .byte "JSR RTS", 0
n_brk:          .byte "BRK RTI", 0
n_irq:          .byte "INTERRUPT", 0
n_counter:      .byte "COUNTER CLEAR", 0
n_mask:         .byte "INTERRUPT MASK", 0
n_cycles:       .byte "CYCLE COUNT", 0
n_ports:        .byte "INPUT PORTS", 0
n_random:       .byte "RANDOM BLOCKS", 0
n_rom:          .byte "ROM WRITE", 0
n_mirror:       .byte "READ MIRROR", 0
n_addr:         .byte "ADDRESSING", 0

; --- Start-up and interrupt ------------------------------------------------------------------------
        .segment "STARTUP"
reset:
        sei
        cld
        ldx #$FF
        txs
        lda #0
        ldx #0
@zero:  sta $00,x
        inx
        bne @zero
        jmp start

irq:
        pha
        lda brk_armed
        bne @brk
        inc irq_count
        pla
        rti
@brk:   phx                     ; the stack: X, A, status, return low, return high
        tsx
        lda $0103,x
        sta brk_status
        lda $0104,x
        sta brk_return
        lda $0105,x
        sta brk_return+1
        php
        pla
        sta brk_inside
        stz brk_armed
        inc brk_seen
        plx
        pla
        rti

        .segment "VECTORS"
        .word reset             ; 0x7FFC
        .word irq               ; 0x7FFE
