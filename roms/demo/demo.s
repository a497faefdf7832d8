; NEBULA PATROL: the Vorlix demo game for the Zarnoket board.
;
; One screen: the player's ship moves with the arrows, fires with Ctrl and shoots down the
; flappers (10 points) and gliders (20 points) that appear at random places, and the saucer
; that now and then crosses the top (100 points). Bombs and collisions cost a life. Key 1 starts
; a game, key 2 a fast one, key 3 a training game (nine lives, no bombs).
;
; The game advances in steps. The periodic interrupt is the game tick: every pace-th interrupt
; makes a step due. The main loop waits for that, then sets the frame signal (the low bits of
; port 0x2000, cleared by the board after every frame) and waits for it to clear, so that a step
; starts with a frame; then it reads the controls and runs the routine of the current mode. A step must end well within
; the frame's 4000 instructions, so screen changes that take long (clearing, drawing a page) get
; a step of their own.
;
; Speed 9 is one step per interrupt, at most one per frame: a step every frame, 60 a second with
; Vorlix's real-time speed, the pace the game is made for. The program cannot tell how fast its
; frames come, and a host that runs them unpaced runs them hundreds of times faster, so the pace
; is also the player's to set: Up and Down on the attract screen choose a speed from 1 (1536
; interrupts a step) to 9. The speed switch, a ROM byte, gives the speed after power-on (9); the
; Reset command keeps the one chosen.

        .setcpu "65C02"
        .include "board.inc"
        .include "gfx.inc"

; --- Modes (offsets into mode_table) -------------------------------------------------------------
M_ATTRACT_CLEAR = 0
M_ATTRACT_DRAW  = 2
M_ATTRACT_TEXT  = 4
M_ATTRACT       = 6
M_GAME_CLEAR    = 8
M_GAME_DRAW     = 10
M_PLAY          = 12
M_GAME_OVER     = 14

; --- Sprite slots --------------------------------------------------------------------------------
S_PLAYER = 0
S_SHOT   = 1            ; 1 to 3
N_SHOTS  = 3
S_ENEMY  = 4            ; 4 to 9
N_ENEMIES = 6
S_BOMB   = 10           ; 10 to 13
N_BOMBS  = 4
S_SAUCER = 14

; --- Play area (screen pixels of a sprite's top-left corner) ---------------------------------------
X_MIN = 8
X_MAX = 216
PLAYER_Y_MIN = 176
PLAYER_Y_MAX = 224
ENEMY_Y_LOW  = 208      ; an enemy that gets this low starts again at the top
SHOT_Y_MIN   = 16
BOMB_Y_MAX   = 232

; Enemy states
E_NONE  = 0
E_ALIVE = 1
E_BOOM  = 2             ; exploding; enemy_timer counts the frames down

K_ZARN   = 0
K_GLIDER = 1

PLAYER_BOOM_FRAMES = 90
READY_FRAMES = 90
GAME_OVER_FRAMES = 180

; --- Zero page: the game state (the tests read it by these names) ----------------------------------
        .zeropage
steps_due:      .res 1  ; set by the interrupt when a game step is due
pace_count:     .res 2  ; interrupts left until the next step is due
pace_reload:    .res 2  ; interrupts per step, less one
step_count:     .res 1  ; game steps run: paces the animations and the blinking
prev_joy:       .res 1  ; joy at the step before, to see new presses
mode:           .res 1
mode_timer:     .res 1  ; frames left of a timed phase
joy:            .res 1  ; arrows, active high: IN_RIGHT, IN_LEFT, IN_DOWN, IN_UP
buttons:        .res 1  ; active high: bit 0 fire, bit 1 key 1, bit 2 key 2, bit 3 key 3
joy_seen:       .res 1  ; the same, gathered while waiting for the step
buttons_seen:   .res 1
text_ptr:       .res 2
cell_ptr:       .res 2
text_bank:      .res 1
tmp:            .res 2
variant:        .res 1  ; 0 normal, 1 fast, 2 training
enemy_speed:    .res 1
bomb_chance:    .res 1  ; a bomb is dropped when a pseudo-random byte is below this
spawn_gap:      .res 1  ; frames between two arrivals, at least
spawn_timer:    .res 1
lives:          .res 1
player_x:       .res 1
player_y:       .res 1
player_boom:    .res 1  ; frames left of the player's explosion, 0 while flying
fire_cooldown:  .res 1
shots_fired:    .res 1  ; shots fired this game
kills:          .res 1  ; enemies shot this game
score:          .res 3  ; BCD, least significant byte first
shot_y:         .res N_SHOTS   ; 0: the slot is free
shot_x:         .res N_SHOTS
enemy_state:    .res N_ENEMIES
enemy_x:        .res N_ENEMIES
enemy_y:        .res N_ENEMIES
enemy_dx:       .res N_ENEMIES ; signed pixels per frame
enemy_kind:     .res N_ENEMIES
enemy_timer:    .res N_ENEMIES
bomb_y:         .res N_BOMBS   ; 0: the slot is free
bomb_x:         .res N_BOMBS
saucer_x:       .res 1
saucer_dx:      .res 1  ; 0 while no saucer flies
saucer_timer:   .res 2  ; frames until the next saucer
attract_x:      .res 1
attract_dx:     .res 1

; Kept across the Reset command (the start-up only clears the zero page): the speed chosen and the
; high score, valid while keep_mark holds KEEP_MARK.
        .bss
keep_mark:      .res 1
speed:          .res 1  ; 1 to 9
hi_score:       .res 3
KEEP_MARK = $5A

        .segment "VIDEO"
        .res SPRITE_Q + SPRITE_COUNT - PLAYFIELD   ; playfield and sprite table

        .code
        .include "screen.inc"

; --- Main loop -------------------------------------------------------------------------------------
; From wait_tick to idle_end the program idles: it waits and samples the controls, so that
; even a press shorter than a step counts.
main_loop:
wait_tick:                      ; until the interrupt makes a step due
        jsr sample_controls
        lda steps_due
        beq wait_tick
        lda #$0F                ; then until the board ends the frame that runs now, so that
        sta PORT_IN0            ; the step gets a whole frame
wait_frame:
        lda PORT_IN0
        and #$0F
        bne wait_frame
        bra idle_end

; Adds the keys held now to joy_seen (arrows) and buttons_seen (bit 0 fire, bit 1 key 1,
; bit 2 key 2, bit 3 key 3), active high.
sample_controls:
        lda PORT_STICK
        eor #$FF
        tax
        and #IN_RIGHT | IN_LEFT | IN_DOWN | IN_UP
        tsb joy_seen
        txa
        and #$20                ; key 3
        lsr a
        lsr a                   ; -> bit 3
        tsb buttons_seen
        lda PORT_IN1
        eor #$FF
        and #$20                ; key 2
        lsr a
        lsr a
        lsr a                   ; -> bit 2
        tsb buttons_seen
        lda PORT_IN0
        eor #$FF
        and #IN_START1 | IN_FIRE
        lsr a
        lsr a
        lsr a
        lsr a                   ; fire -> bit 0, key 1 -> bit 1
        tsb buttons_seen
        rts
idle_end:
        stz steps_due
        inc step_count
        jsr read_controls
        ldx mode
        jsr run_mode
        lda joy
        sta prev_joy
        bra main_loop

run_mode:
        jmp (mode_table,x)

; The controls seen since the last step become this step's joy and buttons.
read_controls:
        lda joy_seen
        sta joy
        lda buttons_seen
        sta buttons
        stz joy_seen
        stz buttons_seen
        rts

; --- Attract mode ----------------------------------------------------------------------------------
attract_clear:
        jsr clear_playfield
        jsr hide_sprites
        lda #M_ATTRACT_DRAW
        sta mode
        rts

attract_draw:
        jsr draw_top_line
        jsr draw_ground
        jsr draw_box
        jsr print_inline
        .word CELL(8, 6)
        .byte HEADING, "NEBULA PATROL", 0
        jsr print_inline
        .word CELL(8, 8)
        .byte 0, "A VORLIX DEMO", 0
        lda #M_ATTRACT_TEXT
        sta mode
        rts

attract_text:
        jsr print_inline
        .word CELL(11, 11)
        .byte 0, "10 POINTS", 0
        jsr print_inline
        .word CELL(11, 13)
        .byte 0, "20 POINTS", 0
        jsr print_inline
        .word CELL(11, 15)
        .byte 0, "100 POINTS", 0
        jsr print_inline
        .word CELL(4, 20)
        .byte 0, "ARROWS MOVE  CTRL FIRES", 0
        jsr print_inline
        .word CELL(5, 25)
        .byte 0, "2 FAST     3 TRAINING", 0
        jsr print_inline
        .word CELL(5, 27)
        .byte 0, "UP/DOWN SETS SPEED:", 0
        jsr draw_speed
        ; the score table's sprites
        lda #SP_zarn_up
        sta SPRITE_CODE+S_ENEMY
        lda #238 - 64
        sta SPRITE_P+S_ENEMY
        lda #248 - 88
        sta SPRITE_Q+S_ENEMY
        lda #SP_glider_a
        sta SPRITE_CODE+S_ENEMY+1
        lda #238 - 64
        sta SPRITE_P+S_ENEMY+1
        lda #248 - 104
        sta SPRITE_Q+S_ENEMY+1
        lda #SP_saucer
        sta SPRITE_CODE+S_SAUCER
        lda #238 - 64
        sta SPRITE_P+S_SAUCER
        lda #248 - 120
        sta SPRITE_Q+S_SAUCER
        lda #112
        sta attract_x
        lda #1
        sta attract_dx
        lda #M_ATTRACT
        sta mode
        rts

attract:
        jsr set_speed
        ; blink the invitation
        lda step_count
        and #$20
        beq @show
        jsr print_inline
        .word CELL(7, 23)
        .byte 0, "                ", 0
        bra @anim
@show:  jsr print_inline
        .word CELL(7, 23)
        .byte 0, "PRESS 1 TO START", 0
@anim:  ; the flapper flaps, the glider flickers, the ship patrols over the ground
        lda step_count
        and #$10
        lsr a
        lsr a
        lsr a                   ; 0 or 2: the second picture's code
        tax
        clc
        adc #SP_zarn_up
        sta SPRITE_CODE+S_ENEMY
        txa
        adc #SP_glider_a
        sta SPRITE_CODE+S_ENEMY+1
        lda attract_x
        clc
        adc attract_dx
        sta attract_x
        cmp #X_MIN
        beq @turn
        cmp #X_MAX
        bne @place
@turn:  lda attract_dx
        eor #$FF
        inc a
        sta attract_dx
@place: lda #SP_ship
        sta SPRITE_CODE+S_PLAYER
        lda #238
        sec
        sbc attract_x
        sta SPRITE_P+S_PLAYER
        lda #248 - PLAYER_Y_MAX
        sta SPRITE_Q+S_PLAYER
        ; keys 1, 2 and 3 start the three kinds of game
        ldx #0
        lda buttons
        bit #$02
        bne @start
        inx
        bit #$04
        bne @start
        inx
        bit #$08
        bne @start
        rts
@start: stx variant
        lda #M_GAME_CLEAR
        sta mode
        rts

; Up and Down change the speed, one per press.
set_speed:
        lda prev_joy
        eor #$FF
        and joy                 ; arrows pressed since the last step
        bit #IN_UP
        beq @down
        ldx speed
        cpx #9
        bcs @down
        inc speed
        bra apply_speed
@down:  bit #IN_DOWN
        beq @same
        ldx speed
        cpx #2
        bcc @same
        dec speed
        bra apply_speed
@same:  rts

; Interrupts per step from the speed, and the speed's digit on the attract screen.
apply_speed:
        lda speed
        asl a
        tax
        sei                     ; the interrupt reads both bytes
        lda pace_table-2,x
        sta pace_reload
        lda pace_table-1,x
        sta pace_reload+1
        cli
draw_speed:
        lda speed
        ora #$10                ; the digit's playfield code
        sta CELL(25, 27)
        rts

; Frame box around the title and the score table.
draw_box:
        ldx #2
        ldy #4
        jsr cell_at
        lda #PF_frame_tl
        sta (cell_ptr)
        ldx #25
@top:   jsr advance_cell
        lda #PF_frame_top
        sta (cell_ptr)
        dex
        bne @top
        jsr advance_cell
        lda #PF_frame_tr
        sta (cell_ptr)
        ldx #2
        ldy #17
        jsr cell_at
        lda #PF_frame_bl
        sta (cell_ptr)
        ldx #25
@bot:   jsr advance_cell
        lda #PF_frame_bottom
        sta (cell_ptr)
        dex
        bne @bot
        jsr advance_cell
        lda #PF_frame_br
        sta (cell_ptr)
        ; the sides: rows 5 to 16 of columns 2 and 28 (one byte down per row)
        ldx #12
        ldy #31 - 5
@side:  lda #PF_frame_left
        sta PLAYFIELD + 2 * 32,y
        lda #PF_frame_right
        sta PLAYFIELD + 28 * 32,y
        dey
        dex
        bne @side
        rts

; Score line: "SCORE 000000    HI 000000" and a rule below it.
draw_top_line:
        jsr print_inline
        .word CELL(1, 0)
        .byte 0, "SCORE", 0
        jsr print_inline
        .word CELL(16, 0)
        .byte 0, "HI", 0
        jsr draw_scores
        ; the rule on row 1 (offset 30 in each column): columns 0-7, 8-15 and 16-23 lie in the
        ; first three pages, 24-29 in the fourth
        ldy #7 * 32
@rule:  lda #PF_line
        sta PLAYFIELD + 30,y
        sta PLAYFIELD + $100 + 30,y
        sta PLAYFIELD + $200 + 30,y
        cpy #6 * 32
        bcs @less
        sta PLAYFIELD + $300 + 30,y
@less:  tya
        sec
        sbc #32
        tay
        bcs @rule
        rts

draw_scores:
        ldx #7
        ldy #0
        jsr cell_at
        lda score+2
        jsr put_bcd
        lda score+1
        jsr put_bcd
        lda score
        jsr put_bcd
        ldx #19
        ldy #0
        jsr cell_at
        lda hi_score+2
        jsr put_bcd
        lda hi_score+1
        jsr put_bcd
        lda hi_score
        jmp put_bcd

; The ground: a crust on row 30 and rock on row 31 across all columns.
draw_ground:
        ldx #PF_COLUMNS - 1
@col:   txa
        asl a
        asl a
        asl a
        asl a
        asl a
        tay                     ; (column AND 7) * 32
        txa
        lsr a
        lsr a
        lsr a
        ora #>PLAYFIELD
        sta cell_ptr+1
        stz cell_ptr
        lda #PF_ground
        sta (cell_ptr),y        ; row 31: the column's first byte
        iny
        lda #PF_ground_top
        sta (cell_ptr),y        ; row 30
        dex
        bpl @col
        rts

; --- Starting a game -------------------------------------------------------------------------------
game_clear:
        jsr clear_playfield
        jsr hide_sprites
        lda #M_GAME_DRAW
        sta mode
        rts

game_draw:
        ldx variant
        lda variant_speed,x
        sta enemy_speed
        lda variant_bombs,x
        sta bomb_chance
        lda variant_gap,x
        sta spawn_gap
        lda variant_lives,x
        sta lives
        stz score
        stz score+1
        stz score+2
        stz shots_fired
        stz kills
        ldx #N_SHOTS - 1
@shots: stz shot_y,x
        dex
        bpl @shots
        ldx #N_ENEMIES - 1
@enem:  stz enemy_state,x
        dex
        bpl @enem
        ldx #N_BOMBS - 1
@bombs: stz bomb_y,x
        dex
        bpl @bombs
        stz saucer_dx
        lda #<600
        sta saucer_timer
        lda #>600
        sta saucer_timer+1
        jsr draw_top_line
        jsr draw_ground
        jsr draw_stars
        jsr draw_lives
        jsr new_ship
        lda #M_PLAY
        sta mode
        rts

; Twenty stars at pseudo-random cells of rows 3 to 26, and a planet.
draw_stars:
        lda #20
        sta tmp
@star:  lda RANDOM_A
        and #$1F
        cmp #PF_COLUMNS
        bcs @star               ; columns 30 and 31 do not exist: draw again
        tax
        lda RANDOM_B
        and #$0F
        sta tmp+1
        lda RANDOM_B
        and #$07
        clc
        adc tmp+1
        adc #3
        tay
        jsr cell_at
        lda RANDOM_A
        and #$03
        tax
        lda star_tiles,x
        sta (cell_ptr)
        dec tmp
        bne @star
        lda #PF_planet_tl
        sta CELL(23, 5)
        lda #PF_planet_tr
        sta CELL(24, 5)
        lda #PF_planet_bl
        sta CELL(23, 6)
        lda #PF_planet_br
        sta CELL(24, 6)
        rts

; Lives left after the ship in play, as ship icons at the end of the score line (up to three)
; and a digit.
draw_lives:
        jsr print_inline
        .word CELL(26, 0)
        .byte 0, "    ", 0
        lda lives
        beq @none
        dec a
        beq @none
        cmp #4
        bcc @icons
        ora #$10                ; the digit's playfield code
        sta CELL(27, 0)
        lda #PF_life
        sta CELL(26, 0)
@none:  rts
@icons: tax
        ldy #0
@icon:  lda #PF_life
        sta CELL(26, 0),y
        tya
        clc
        adc #32
        tay
        dex
        bne @icon
        rts

; A fresh ship at the bottom in the middle, with a moment to get ready.
new_ship:
        lda #112
        sta player_x
        lda #PLAYER_Y_MAX
        sta player_y
        stz player_boom
        stz fire_cooldown
        lda #READY_FRAMES
        sta mode_timer
        jsr print_inline
        .word CELL(10, 15)
        .byte HEADING, "GET READY", 0
        rts

; --- Play ------------------------------------------------------------------------------------------
play:
        lda mode_timer
        beq @run
        dec mode_timer
        bne @run
        jsr print_inline
        .word CELL(10, 15)
        .byte 0, "         ", 0
@run:   jsr move_player
        jsr move_shots
        jsr move_enemies
        jsr move_bombs
        jsr move_saucer
        jsr draw_scores
        rts

move_player:
        lda player_boom
        beq @fly
        dec player_boom
        beq @lost
        ; exploding: three frames of debris, then nothing while the boom lasts
        cmp #PLAYER_BOOM_FRAMES - 24
        bcc @hide
        lda #PLAYER_BOOM_FRAMES
        sec
        sbc player_boom         ; 1 to 24 frames since the hit: 8 per picture
        lsr a
        lsr a
        lsr a
        tax
        lda boom_codes,x
        sta SPRITE_CODE+S_PLAYER
        rts
@hide:  lda #SPRITE_HIDDEN
        sta SPRITE_Q+S_PLAYER
        rts
@lost:  dec lives
        beq @over
        jsr draw_lives
        jmp new_ship
@over:  jmp game_over
@fly:   lda joy
        bit #IN_LEFT
        beq @right
        ldx player_x
        cpx #X_MIN + 1
        bcc @right
        dex
        dex
        stx player_x
@right: bit #IN_RIGHT
        beq @up
        ldx player_x
        cpx #X_MAX
        bcs @up
        inx
        inx
        stx player_x
@up:    bit #IN_UP
        beq @down
        ldx player_y
        cpx #PLAYER_Y_MIN + 1
        bcc @down
        dex
        stx player_y
@down:  bit #IN_DOWN
        beq @fire
        ldx player_y
        cpx #PLAYER_Y_MAX
        bcs @fire
        inx
        stx player_y
@fire:  lda fire_cooldown
        beq @ready
        dec fire_cooldown
        bra @show
@ready: lda buttons
        lsr a
        bcc @show
        ldx #N_SHOTS - 1
@slot:  lda shot_y,x
        beq @shoot
        dex
        bpl @slot
        bra @show
@shoot: lda player_x
        sta shot_x,x
        lda player_y
        sec
        sbc #6
        sta shot_y,x
        lda #10
        sta fire_cooldown
        inc shots_fired
@show:  lda step_count           ; the flame flickers
        and #$04
        beq @code               ; SP_ship is 0
        lda #SP_ship_thrust
@code:  sta SPRITE_CODE+S_PLAYER
        lda #238
        sec
        sbc player_x
        sta SPRITE_P+S_PLAYER
        lda #248
        sec
        sbc player_y
        sta SPRITE_Q+S_PLAYER
        rts

move_shots:
        ldx #N_SHOTS - 1
@each:  lda shot_y,x
        beq @free
        sec
        sbc #5
        cmp #SHOT_Y_MIN
        bcs @fly
        lda #0
@fly:   sta shot_y,x
@free:  jsr place_shot
        dex
        bpl @each
        rts

place_shot:                     ; sprite of shot X from its slot
        lda shot_y,x
        beq @hide
        lda #SP_shot
        sta SPRITE_CODE+S_SHOT,x
        lda #238
        sec
        sbc shot_x,x
        sta SPRITE_P+S_SHOT,x
        lda #248
        sec
        sbc shot_y,x
        sta SPRITE_Q+S_SHOT,x
        rts
@hide:  lda #SPRITE_HIDDEN
        sta SPRITE_Q+S_SHOT,x
        rts

move_enemies:
        ; a new enemy now and then, at a pseudo-random place
        lda spawn_timer
        beq @spawn
        dec spawn_timer
        bra @all
@spawn: jsr spawn_enemy
@all:   ldx #N_ENEMIES - 1
@each:  lda enemy_state,x
        beq @next
        cmp #E_ALIVE
        beq @alive
        dec enemy_timer,x       ; exploding
        bne @place
        stz enemy_state,x
        bra @place
@alive: jsr fly_enemy
        jsr hit_by_shot
        jsr hit_player
@place: jsr place_enemy
@next:  dex
        bpl @each
        rts

spawn_enemy:
        ldx #N_ENEMIES - 1
@slot:  lda enemy_state,x
        beq @found
        dex
        bpl @slot
        rts                     ; all slots busy: try again next frame
@found: lda RANDOM_A            ; x from 8 to 198
        and #$7F
        sta tmp
        lda RANDOM_A
        and #$3F
        clc
        adc tmp
        adc #X_MIN
        and #$FE
        sta enemy_x,x
        lda RANDOM_B            ; y from 24 to 87
        and #$3F
        clc
        adc #24
        sta enemy_y,x
        lda RANDOM_B
        and #K_GLIDER
        sta enemy_kind,x
        clc                     ; gliders fly one pixel a frame faster
        adc enemy_speed
        bit RANDOM_A            ; half of them start to the left
        bpl @go
        eor #$FF
        inc a
@go:    sta enemy_dx,x
        lda #E_ALIVE
        sta enemy_state,x
        lda RANDOM_A
        and #$1F
        clc
        adc spawn_gap
        sta spawn_timer
        rts

fly_enemy:                      ; enemy X sweeps across and steps down at the edges
        lda enemy_x,x
        clc
        adc enemy_dx,x
        cmp #X_MIN
        bcc @turn
        cmp #X_MAX + 1
        bcs @turn
        sta enemy_x,x
        bra @bomb
@turn:  lda enemy_dx,x
        eor #$FF
        inc a
        sta enemy_dx,x
        lda enemy_y,x
        clc
        adc #8
        cmp #ENEMY_Y_LOW
        bcc @down
        lda #24                 ; too low: back to the top
@down:  sta enemy_y,x
@bomb:  lda RANDOM_B            ; now and then a bomb

        cmp bomb_chance
        bcs @done
        jsr drop_bomb
@done:  rts

; Drops a bomb below enemy X if a bomb slot is free. Keeps X.
drop_bomb:
        ldy #N_BOMBS - 1
@slot:  lda bomb_y,y
        beq @found
        dey
        bpl @slot
        rts
@found: lda enemy_x,x
        sta bomb_x,y
        lda enemy_y,x
        clc
        adc #8
        sta bomb_y,y
        rts

; Enemy X against the three shots: a hit ends the shot and the enemy, and scores.
hit_by_shot:
        ldy #N_SHOTS - 1
@each:  lda shot_y,y
        beq @next
        sec
        sbc enemy_y,x
        clc
        adc #7
        cmp #15                 ; |shot y - enemy y| < 8
        bcs @next
        lda shot_x,y
        sec
        sbc enemy_x,x
        clc
        adc #7
        cmp #15                 ; |shot x - enemy x| < 8
        bcs @next
        lda #0
        sta shot_y,y
        jsr boom_enemy
        inc kills
        lda kills               ; every 16 kills the enemies come a little quicker
        and #$0F
        bne @pts
        lda spawn_gap
        cmp #12
        bcc @pts
        sbc #4
        sta spawn_gap
@pts:
        lda enemy_kind,x
        beq @ten
        lda #$20
        bra @add
@ten:   lda #$10
@add:   jmp add_score
@next:  dey
        bpl @each
        rts

; Enemy X against the ship.
hit_player:
        lda enemy_state,x       ; a shot may just have hit it
        cmp #E_ALIVE
        bne @miss
        lda player_boom
        bne @miss
        lda mode_timer          ; no collisions while the ship is getting ready
        bne @miss
        lda player_y
        sec
        sbc enemy_y,x
        clc
        adc #5
        cmp #11                 ; |dy| < 6
        bcs @miss
        lda player_x
        sec
        sbc enemy_x,x
        clc
        adc #11
        cmp #23                 ; |dx| < 12
        bcs @miss
        jsr boom_enemy
        jmp boom_player
@miss:  rts

boom_enemy:
        lda #E_BOOM
        sta enemy_state,x
        lda #18
        sta enemy_timer,x
        rts

boom_player:
        lda #PLAYER_BOOM_FRAMES
        sta player_boom
        rts

place_enemy:                    ; sprite of enemy X from its slot
        lda enemy_state,x
        beq @hide
        cmp #E_ALIVE
        beq @alive
        lda enemy_timer,x       ; 18 frames of explosion: three pictures of six
        ldy #SP_boom_3
        cmp #6
        bcc @code
        ldy #SP_boom_2
        cmp #12
        bcc @code
        ldy #SP_boom_1
        bra @code
@alive: lda step_count          ; two pictures, swapped every 16 steps
        and #$10
        lsr a
        lsr a
        lsr a                   ; 0 or 2: the second picture's code
        clc
        ldy enemy_kind,x
        beq @zarn
        adc #SP_glider_a
        bra @face
@zarn:  adc #SP_zarn_up
@face:  ldy enemy_dx,x          ; they face right; mirrored while flying left
        bpl @right
        ora #SPRITE_MIRROR
        sta SPRITE_CODE+S_ENEMY,x
        lda #239                ; a mirrored sprite sits one column further right
        bra @p
@right: sta SPRITE_CODE+S_ENEMY,x
        lda #238
        bra @p
@code:  tya
        sta SPRITE_CODE+S_ENEMY,x
        lda #238
@p:     sec
        sbc enemy_x,x
        sta SPRITE_P+S_ENEMY,x
        lda #248
        sec
        sbc enemy_y,x
        sta SPRITE_Q+S_ENEMY,x
        rts
@hide:  lda #SPRITE_HIDDEN
        sta SPRITE_Q+S_ENEMY,x
        rts

move_bombs:
        ldx #N_BOMBS - 1
@each:  lda bomb_y,x
        beq @hide
        clc
        adc #3
        cmp #BOMB_Y_MAX
        bcc @fall
        stz bomb_y,x
        bra @hide
@fall:  sta bomb_y,x
        ; against the ship
        lda player_boom
        ora mode_timer
        bne @place
        lda bomb_y,x
        sec
        sbc player_y
        clc
        adc #6
        cmp #13                 ; |dy| < 7
        bcs @place
        lda bomb_x,x
        sec
        sbc player_x
        clc
        adc #9
        cmp #19                 ; |dx| < 10
        bcs @place
        stz bomb_y,x
        jsr boom_player
        bra @hide
@place: lda #SP_bomb
        sta SPRITE_CODE+S_BOMB,x
        lda #238
        sec
        sbc bomb_x,x
        sta SPRITE_P+S_BOMB,x
        lda #248
        sec
        sbc bomb_y,x
        sta SPRITE_Q+S_BOMB,x
        bra @next
@hide:  lda #SPRITE_HIDDEN
        sta SPRITE_Q+S_BOMB,x
@next:  dex
        bpl @each
        rts

; The saucer crosses the top now and then; a hit is worth 100.
move_saucer:
        lda saucer_dx
        bne @fly
        lda saucer_timer
        bne @wait
        dec saucer_timer+1
        bpl @wait
        ; time for a saucer: from the left or from the right
        lda #<700
        sta saucer_timer
        lda #>700
        sta saucer_timer+1
        lda RANDOM_A
        bmi @fromr
        lda #X_MIN
        sta saucer_x
        lda #1
        sta saucer_dx
        bra @place
@fromr: lda #X_MAX
        sta saucer_x
        lda #$FF
        sta saucer_dx
        bra @place
@wait:  dec saucer_timer
@hide:  lda #SPRITE_HIDDEN
        sta SPRITE_Q+S_SAUCER
        rts
@fly:   lda saucer_x
        clc
        adc saucer_dx
        sta saucer_x
        cmp #X_MIN - 1
        beq @gone
        cmp #X_MAX + 1
        beq @gone
        ; shots against the saucer (it flies at y = 16)
        ldy #N_SHOTS - 1
@shot:  lda shot_y,y
        beq @nexts
        cmp #16 + 8
        bcs @nexts
        lda shot_x,y
        sec
        sbc saucer_x
        clc
        adc #7
        cmp #15
        bcs @nexts
        lda #0
        sta shot_y,y
        lda #1                  ; 100 points: 0x01 in the hundreds byte
        jsr add_hundreds
        bra @gone
@nexts: dey
        bpl @shot
@place: lda #SP_saucer
        sta SPRITE_CODE+S_SAUCER
        lda #238
        sec
        sbc saucer_x
        sta SPRITE_P+S_SAUCER
        lda #248 - 16
        sta SPRITE_Q+S_SAUCER
        rts
@gone:  stz saucer_dx
        bra @hide

; Adds A (BCD tens, 0x10 to 0x60) to the score. The board's decimal mode corrects each digit
; only by looking at the binary sum, so the added digit must stay small; 0x60 at most keeps
; 0x90 + A inside its reach.
add_score:
        sed
        clc
        adc score
        sta score
        lda score+1
        adc #0
        sta score+1
        lda score+2
        adc #0
        sta score+2
        cld
        rts

add_hundreds:                   ; A (BCD, 0x01 to 0x06) added to the hundreds byte
        sed
        clc
        adc score+1
        sta score+1
        lda score+2
        adc #0
        sta score+2
        cld
        rts

; --- Game over -------------------------------------------------------------------------------------
game_over:
        lda #GAME_OVER_FRAMES
        sta mode_timer
        lda #M_GAME_OVER
        sta mode
        lda #SPRITE_HIDDEN
        sta SPRITE_Q+S_PLAYER
        ; a new high score?
        lda score+2
        cmp hi_score+2
        bne @cmp
        lda score+1
        cmp hi_score+1
        bne @cmp
        lda score
        cmp hi_score
@cmp:   bcc @text
        lda score
        sta hi_score
        lda score+1
        sta hi_score+1
        lda score+2
        sta hi_score+2
@text:  jsr draw_scores
        jsr print_inline
        .word CELL(10, 15)
        .byte HEADING, "GAME OVER", 0
        rts

game_over_wait:
        jsr move_shots
        jsr move_enemies_idle
        jsr move_bombs
        dec mode_timer
        bne @wait
        lda #M_ATTRACT_CLEAR
        sta mode
@wait:  rts

move_enemies_idle:              ; the enemies fly on while GAME OVER shows
        ldx #N_ENEMIES - 1
@each:  lda enemy_state,x
        beq @next
        cmp #E_ALIVE
        bne @boom
        jsr fly_enemy
        bra @place
@boom:  dec enemy_timer,x
        bne @place
        stz enemy_state,x
@place: jsr place_enemy
@next:  dex
        bpl @each
        rts

        .rodata
mode_table:
        .word attract_clear, attract_draw, attract_text, attract, game_clear, game_draw, play
        .word game_over_wait

; Interrupts per game step, less one, for speeds 1 to 9. An interrupt comes every 8000 counted
; cycles: about 1.5 per frame.
pace_table:     .word 1535, 1023, 767, 511, 383, 255, 127, 31, 0

; Per variant (normal, fast, training)
variant_speed:  .byte 1, 2, 1
variant_bombs:  .byte 2, 4, 0     ; per enemy and frame, out of 256
variant_gap:    .byte 40, 20, 50
variant_lives:  .byte 3, 3, 9

star_tiles:     .byte PF_star_dim, PF_star_dim, PF_star_bright, PF_star_red
boom_codes:     .byte SP_boom_1, SP_boom_2, SP_boom_3, SP_boom_3


; --- Start-up and interrupt ------------------------------------------------------------------------
        .segment "STARTUP"
reset:
        sei
        cld
        ldx #$FF
        txs
        lda #0
        ldx #0
@zero:  sta $00,x               ; the game state
        inx
        bne @zero
        lda keep_mark
        cmp #KEEP_MARK
        beq @kept
        lda speed_switch        ; power-on: the switch's speed, no high score
        beq @bad
        cmp #10
        bcc @speed
@bad:   lda #9
@speed: sta speed
        stz hi_score
        stz hi_score+1
        stz hi_score+2
        lda #KEEP_MARK
        sta keep_mark
@kept:  jsr apply_speed         ; also clears I
        lda #M_ATTRACT_CLEAR
        sta mode
        inc steps_due           ; the first step at once
        jmp main_loop

; The game tick: every (pace_reload + 1)-th interrupt makes a game step due.
irq:
        pha
        lda pace_count
        ora pace_count+1
        bne @count
        inc steps_due
        lda pace_reload
        sta pace_count
        lda pace_reload+1
        sta pace_count+1
        pla
        rti
@count: lda pace_count
        bne @low
        dec pace_count+1
@low:   dec pace_count
        pla
        rti
irq_end:

; The speed after power-on, 1 to 9: 9, a step every frame, suits 60 frames a second.
speed_switch:
        .byte 9

        .segment "VECTORS"
        .word reset             ; 0x7FFC
        .word irq               ; 0x7FFE
