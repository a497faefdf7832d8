// The page: the machine's session in WebAssembly (vorlix_web.cpp) called from the browser's
// animation frames, which runs 60 frames a second of real time whatever the display's rate; keys
// by physical key and pads handed to the session's controls, which hold the cabinet's controls as
// the bindings say; ROM sets, states and movies through the module's file system, so that every
// file is the desktop's own. Nothing leaves the browser.
import createVorlix from './vorlix.js';

const kWidth = 240;
const kHeight = 256;
// The caption a few times a second: each change lays the page out again, which cost the browser
// more than the board's frames at the desktop's 30 a second.
const kCaptionInterval = 250;
const kResumeInterval = 5000;  // ms between two keeps of the game for a reload
const kRomFiles = ['zarnoket.101', 'zarnoket.102', 'zarnoket.103', 'zarnoket.104',
  'zarnoket.106', 'zarnoket.107'];

// The page's own keys, as the window's: none of them is a cabinet control.
const kPageKeys = {
  KeyP: 'pause', Pause: 'pause', F5: 'save', F8: 'load', F11: 'fullScreen', F12: 'screenshot',
  Backspace: 'rewind', Tab: 'fastForward', Backslash: 'advance', IntlBackslash: 'advance',
  Escape: 'escape',
};

// Physical keys (KeyboardEvent.code) as the desktop names them in its bindings: the X11 and
// Wayland key code, evdev's code + 8, so that bindings read the same on either.
const kPhysical = {
  Escape: 9, Digit1: 10, Digit2: 11, Digit3: 12, Digit4: 13, Digit5: 14, Digit6: 15, Digit7: 16,
  Digit8: 17, Digit9: 18, Digit0: 19, Minus: 20, Equal: 21, Backspace: 22, Tab: 23, KeyQ: 24,
  KeyW: 25, KeyE: 26, KeyR: 27, KeyT: 28, KeyY: 29, KeyU: 30, KeyI: 31, KeyO: 32, KeyP: 33,
  BracketLeft: 34, BracketRight: 35, Enter: 36, ControlLeft: 37, KeyA: 38, KeyS: 39, KeyD: 40,
  KeyF: 41, KeyG: 42, KeyH: 43, KeyJ: 44, KeyK: 45, KeyL: 46, Semicolon: 47, Quote: 48,
  Backquote: 49, ShiftLeft: 50, Backslash: 51, KeyZ: 52, KeyX: 53, KeyC: 54, KeyV: 55, KeyB: 56,
  KeyN: 57, KeyM: 58, Comma: 59, Period: 60, Slash: 61, ShiftRight: 62, NumpadMultiply: 63,
  AltLeft: 64, Space: 65, Numpad7: 79, Numpad8: 80, Numpad9: 81, NumpadSubtract: 82,
  Numpad4: 83, Numpad5: 84, Numpad6: 85, NumpadAdd: 86, Numpad1: 87, Numpad2: 88, Numpad3: 89,
  Numpad0: 90, NumpadDecimal: 91, IntlBackslash: 94, NumpadEnter: 104, ControlRight: 105,
  NumpadDivide: 106, AltRight: 108, Home: 110, ArrowUp: 111, PageUp: 112, ArrowLeft: 113,
  ArrowRight: 114, End: 115, ArrowDown: 116, PageDown: 117, Insert: 118, Delete: 119,
};

// The standard Gamepad API layout, named as the desktop names pad inputs.
const kPadButtons = ['south', 'east', 'west', 'north', 'leftshoulder', 'rightshoulder', null, null,
  'back', 'start', 'leftstick', 'rightstick', 'dpup', 'dpdown', 'dpleft', 'dpright', 'guide'];
const kPadAxes = ['leftx', 'lefty', 'rightx', 'righty'];
const kAxisThreshold = 0.5;

// --- Settings, kept in the browser ----------------------------------------------------------------

const kDefaults = { frameSkip: 3, rewind: false, zoom: 0, messages: true, slot: 1, romSet: 'demo',
  bindings: {} };

// The settings kept, over the defaults; bindings by control, in the session's text form (a
// control with none kept gets the session's defaults).
function readSettings(slots) {
  const settings = structuredClone(kDefaults);
  try {
    const kept = JSON.parse(localStorage.getItem('vorlix.settings') ?? '{}');
    for (const name of Object.keys(kDefaults)) {
      if (name === 'bindings') continue;
      if (typeof kept[name] === typeof kDefaults[name]) settings[name] = kept[name];
    }
    for (const [key, text] of Object.entries(kept.bindings ?? {})) {
      if (typeof text === 'string') settings.bindings[key] = text;
    }
  } catch {
    // Storage refused (a private window) or unreadable: the defaults.
  }
  if (![1, 2, 3].includes(settings.frameSkip)) settings.frameSkip = kDefaults.frameSkip;
  if (![0, 1, 2, 3, 4].includes(settings.zoom)) settings.zoom = kDefaults.zoom;
  if (!(settings.slot >= 1 && settings.slot <= slots)) settings.slot = 1;
  return settings;
}

// --- Browser storage for states (IndexedDB) --------------------------------------------------------

function openStore() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open('vorlix', 1);
    request.onupgradeneeded = () => request.result.createObjectStore('files');
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

class Store {
  constructor() { this.db = null; }
  async ready() {
    if (!this.db) this.db = await openStore();
    return this.db;
  }
  async put(key, value) {
    const db = await this.ready();
    await new Promise((resolve, reject) => {
      const tx = db.transaction('files', 'readwrite');
      tx.objectStore('files').put(value, key);
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error ?? new Error('the browser refused the storage'));
    });
  }
  async get(key) {
    const db = await this.ready();
    return new Promise((resolve, reject) => {
      const request = db.transaction('files').objectStore('files').get(key);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }
}

function reasonOf(error) {
  if (error?.name === 'QuotaExceededError') return 'the browser\'s storage is full';
  if (error?.name === 'SecurityError' || error?.name === 'InvalidStateError') {
    return 'the browser refuses to store it here (a private window?)';
  }
  return error?.message || String(error);
}

function stamp() {
  const d = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-` +
    `${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
}

function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function randomSeed() {
  const words = new Uint32Array(2);
  crypto.getRandomValues(words);
  return words;
}

// --- The page --------------------------------------------------------------------------------------

class Page {
  constructor(module, params) {
    this.m = module;
    this.fs = module.FS;
    this.session = module._vorlix_create();
    this.slots = module._vorlix_state_slots();
    // The cabinet controls, from the session's table: key (where bindings are kept) and name.
    this.controls = Array.from({ length: module._vorlix_control_count() }, (_, index) => ({
      index,
      key: this.text(module._vorlix_control_key(index)),
      name: this.text(module._vorlix_control_name(index)),
    }));
    this.settings = readSettings(this.slots);
    this.takeBindings();
    this.store = new Store();
    this.params = params;
    this.canvas = document.getElementById('picScreen');
    this.context = this.canvas.getContext('2d', { alpha: false });
    this.image = this.context.createImageData(kWidth, kHeight);
    this.shownVersion = -1;
    this.paused = params.has('paused');
    this.stopped = false;  // Escape held: no frame until Reset
    this.fastForward = false;
    this.rewinding = false;
    this.frames = 0;  // frames of this run, and the time they took, for the caption
    this.frameTime = 0;
    this.lastCaption = 0;
    this.padsHeld = new Set();  // pad inputs' texts, as the session last heard of them
    this.romSet = null;  // { name, files: {name: bytes} }
    this.lastResume = performance.now();
    this.binding = null;  // the control waiting for an input in the Controls dialog
    for (const dir of ['/roms', '/files']) this.fs.mkdir(dir);
  }

  text(pointer) { return this.m.UTF8ToString(pointer); }
  call(name, ...args) {
    const types = args.map((a) => (typeof a === 'string' ? 'string' : 'number'));
    return this.m.ccall(name, 'string', ['number', ...types], [this.session, ...args]);
  }

  // --- ROM sets ---

  async builtIn(name) {
    const files = {};
    await Promise.all(kRomFiles.map(async (file) => {
      const response = await fetch(`roms/${name}/${file}`);
      if (!response.ok) throw new Error(`roms/${name}/${file}: ${response.status}`);
      files[file] = new Uint8Array(await response.arrayBuffer());
    }));
    return files;
  }

  // Starts a ROM set from its files; the reason, one fault a line, when it cannot start.
  startFiles(name, files) {
    const dir = `/roms/${name}`;
    try { this.fs.mkdir(dir); } catch { /* there already */ }
    for (const entry of this.fs.readdir(dir)) {
      if (entry !== '.' && entry !== '..') this.fs.unlink(`${dir}/${entry}`);
    }
    for (const [file, bytes] of Object.entries(files)) this.fs.writeFile(`${dir}/${file}`, bytes);
    const fault = this.call('vorlix_start', dir);
    if (fault) return fault;
    this.romSet = { name, files };
    this.startRun();
    return '';
  }

  // The lines of a start-up report that name what is wrong, without the folder line.
  static faultsOf(report) { return report.split('\n').slice(1).join('\n'); }

  async openOwn(fileList) {
    const files = {};
    for (const file of fileList) {
      if (file.size > 1 << 20) continue;  // no ROM image is that large: not one of the six
      try {
        files[file.name] = new Uint8Array(await file.arrayBuffer());
      } catch {
        // A folder dropped, or a file gone meanwhile: the report names what is missing.
      }
    }
    const fault = this.startFiles('own', files);
    if (fault) {
      this.box(`The ROM files could not be loaded:\n${Page.faultsOf(fault)}`);
      return false;
    }
    const own = document.querySelector('#romSet option[value="own"]');
    own.disabled = false;
    document.getElementById('romSet').value = 'own';
    this.note('ROM set: your own files');
    return true;
  }

  // --- Running ---

  // The Record entry says what it does now: a load, a movie played or another ROM set ends a
  // recording.
  showRecording() {
    document.getElementById('record').textContent =
      this.m._vorlix_recording(this.session) ? 'Stop recording' : 'Record movie';
  }

  startRun() {
    this.showRecording();
    this.stopped = false;
    this.m._vorlix_hold(this.session);
    this.frames = 0;
    this.frameTime = 0;
  }

  // Frames run by the session, timed for the caption; run() is the call that runs them.
  timed(run) {
    const began = performance.now();
    const ran = run();
    this.frameTime += performance.now() - began;
    this.frames += ran;
    if (this.m._vorlix_playing(this.session) === 2) this.finishPlayback();
    return ran;
  }

  // n frames now, whatever the schedule (frame advance).
  runFrames(n) { return this.timed(() => this.m._vorlix_run_frames(this.session, n)); }

  // The session's schedule says how many frames are due at each animation frame, and the pace
  // (real time, fast forward, a rewind) follows from what the player holds.
  tick(now) {
    requestAnimationFrame((t) => this.tick(t));
    this.pollPads();
    if (document.hidden || this.paused || this.stopped) {
      this.m._vorlix_hold(this.session);
    } else {
      this.timed(() => this.m._vorlix_tick(this.session, now, this.fastForward ? 1 : 0,
        this.rewinding ? 1 : 0));
      if (now - this.lastResume > kResumeInterval) this.keepForReload();
    }
    this.draw();
    if (now - this.lastCaption >= kCaptionInterval) {
      this.lastCaption = now;
      this.showCaption();
    }
  }

  // The machine's own rate, as the desktop's caption gives it: the frames of the run over the
  // time they took.
  showCaption() {
    if (this.frameTime <= 0) return;
    const rate = (this.frames * 1000) / this.frameTime;
    const caption = `Vor\u00B7lix - ${(Math.round(rate * 10) / 10).toFixed(1)} FPS`;
    if (document.title !== caption) {
      document.title = caption;
      document.getElementById('caption').textContent = caption;
    }
  }

  draw() {
    const version = this.m._vorlix_picture_version(this.session);
    if (version === this.shownVersion) return;
    this.shownVersion = version;
    const pointer = this.m._vorlix_pixels(this.session);
    this.image.data.set(this.m.HEAPU8.subarray(pointer, pointer + kWidth * kHeight * 4));
    this.context.putImageData(this.image, 0, 0);
  }

  fit() {
    const stage = document.getElementById('stage');
    let zoom = this.settings.zoom;
    const fits = Math.max(1, Math.min(Math.floor(stage.clientWidth / kWidth),
      Math.floor(stage.clientHeight / kHeight)));
    zoom = zoom === 0 ? fits : Math.min(zoom, fits);
    this.canvas.style.width = `${kWidth * zoom}px`;
    this.canvas.style.height = `${kHeight * zoom}px`;
  }

  // --- Controls ---

  // The bindings kept in the settings given to the session (what it cannot read is skipped, and
  // a control with none kept keeps the defaults); the settings then hold the session's text.
  takeBindings() {
    this.m._vorlix_default_bindings(this.session);
    for (const control of this.controls) {
      const kept = this.settings.bindings[control.key];
      if (typeof kept === 'string') this.call('vorlix_set_binding_text', control.index, kept);
    }
    this.keepBindings();
  }

  keepBindings() {
    this.settings.bindings = Object.fromEntries(this.controls.map((control) =>
      [control.key, this.text(this.m._vorlix_binding_text(this.session, control.index))]));
  }

  pollPads() {
    const held = new Set();
    for (const pad of navigator.getGamepads?.() ?? []) {
      if (!pad || pad.mapping !== 'standard') continue;
      pad.buttons.forEach((button, i) => {
        if (button.pressed && kPadButtons[i]) held.add(`pad:button:${kPadButtons[i]}`);
      });
      pad.axes.forEach((value, i) => {
        if (!kPadAxes[i]) return;
        if (value <= -kAxisThreshold) held.add(`pad:axis:${kPadAxes[i]}-`);
        if (value >= kAxisThreshold) held.add(`pad:axis:${kPadAxes[i]}+`);
      });
    }
    const pressed = [...held].filter((i) => !this.padsHeld.has(i));
    const released = [...this.padsHeld].filter((i) => !held.has(i));
    if (pressed.length === 0 && released.length === 0) return;
    this.padsHeld = held;
    for (const input of released) this.call('vorlix_pad_input', input, 0);
    if (this.binding && pressed.length > 0) {
      this.bind(pressed[0]);
      return;
    }
    for (const input of pressed) this.call('vorlix_pad_input', input, 1);
  }

  keyDown(event) {
    const physical = kPhysical[event.code];
    if (this.binding) {
      event.preventDefault();
      if (event.code === 'Escape') this.endBinding();
      else if (physical) this.bind(`key:${physical}`);
      return;
    }
    if (document.querySelector('dialog[open]')) return;
    const action = kPageKeys[event.code];
    if (action || physical) event.preventDefault();
    if (physical) this.m._vorlix_key(this.session, physical, 1);
    if (!action) return;
    if (event.repeat && action !== 'advance') return;
    switch (action) {
      case 'pause': this.setPaused(!this.paused); break;
      case 'save': this.saveSlot(this.settings.slot); break;
      case 'load': this.loadSlot(this.settings.slot); break;
      case 'fullScreen': this.toggleFullScreen(); break;
      case 'screenshot': this.screenshot(); break;
      case 'rewind': this.startRewind(); break;
      case 'fastForward': this.fastForward = true; break;
      case 'advance': this.advance(); break;
      case 'escape': this.stopped = true; break;
      default: break;
    }
  }

  keyUp(event) {
    const physical = kPhysical[event.code];
    if (physical) this.m._vorlix_key(this.session, physical, 0);
    if (kPageKeys[event.code] === 'rewind') this.rewinding = false;
    if (kPageKeys[event.code] === 'fastForward') this.fastForward = false;
  }

  releaseAll() {
    this.m._vorlix_release_keys(this.session);
    this.padsHeld.clear();
    this.rewinding = false;
    this.fastForward = false;
  }

  // --- Commands ---

  setPaused(paused) {
    this.paused = paused;
    document.getElementById('pause').setAttribute('aria-pressed', String(paused));
    this.note(paused ? 'Paused' : '', paused);
  }

  advance() {
    if (!this.paused) this.setPaused(true);
    else this.runFrames(1);
  }

  reset() {
    this.m._vorlix_reset(this.session);
    this.startRun();
  }

  startRewind() {
    if (!this.settings.rewind) {
      this.note('Rewind is off: turn on "Rewind (hold Backspace)"');
      return;
    }
    if (this.paused) this.m._vorlix_step_back(this.session);
    else this.rewinding = true;
  }

  setRewind(on) {
    this.settings.rewind = on;
    this.m._vorlix_set_rewind(this.session, on ? 1 : 0);
    this.note(on ? 'Rewind on' : 'Rewind off');
    this.saveSettings();
  }

  setFrameSkip(skip) {
    this.settings.frameSkip = skip;
    this.m._vorlix_set_frame_skip(this.session, skip);
    this.saveSettings();
  }

  toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.getElementById('stage').requestFullscreen?.().catch(() => {});
  }

  screenshot() {
    this.draw();  // the picture as the machine has it now, not as the last animation frame showed it
    const canvas = document.createElement('canvas');
    canvas.width = kWidth;
    canvas.height = kHeight;
    canvas.getContext('2d').putImageData(this.image, 0, 0);
    const name = `vorlix-${stamp()}.png`;
    canvas.toBlob((blob) => {
      download(blob, name, 'image/png');
      this.note(`Screenshot saved: ${name}`);
    }, 'image/png');
  }

  // The machine's state as a state file's bytes, or a fault.
  stateBytes() {
    const fault = this.call('vorlix_save_state', '/files/state.vstate');
    if (fault) return { fault };
    return { bytes: this.fs.readFile('/files/state.vstate') };
  }

  loadStateBytes(bytes) {
    this.fs.writeFile('/files/load.vstate', bytes);
    const fault = this.call('vorlix_load_state', '/files/load.vstate');
    if (!fault) this.startRun();
    return fault;
  }

  // A slot of the running ROM set, named as the session names it (the desktop's folder and file).
  slotKey(slot) { return `state/${this.call('vorlix_slot_name', slot)}`; }

  async saveSlot(slot) {
    const { bytes, fault } = this.stateBytes();
    if (fault) {
      this.box(`The state could not be saved in slot ${slot}: ${fault}.`);
      return;
    }
    try {
      await this.store.put(this.slotKey(slot), { bytes, saved: Date.now() });
      this.note(`State saved in slot ${slot}`);
    } catch (error) {
      // The game goes on as it was; the state can still be downloaded.
      this.box(`The state could not be saved in slot ${slot}: ${reasonOf(error)}. ` +
        'Nothing is lost: "Download state" keeps it as a file.');
    }
    this.updateSlots();
  }

  async loadSlot(slot) {
    let kept;
    try {
      kept = await this.store.get(this.slotKey(slot));
    } catch (error) {
      this.box(`The state in slot ${slot} cannot be loaded: ${reasonOf(error)}.`);
      return;
    }
    if (!kept) {
      this.note(`Slot ${slot} is empty`);
      return;
    }
    const fault = this.loadStateBytes(kept.bytes);
    if (fault) this.box(`The state in slot ${slot} cannot be loaded: ${fault}.`);
    else this.note(`State loaded from slot ${slot}`);
  }

  async updateSlots() {
    const select = document.getElementById('slot');
    for (let slot = 1; slot <= this.slots; ++slot) {
      let label = `Slot ${slot}`;
      try {
        const kept = await this.store.get(this.slotKey(slot));
        label += kept ? `  ${new Date(kept.saved).toLocaleString()}` : '  (empty)';
      } catch {
        label += '  (storage refused)';
      }
      select.options[slot - 1].textContent = label;
    }
  }

  async loadStateFile(file) {
    const fault = this.loadStateBytes(new Uint8Array(await file.arrayBuffer()));
    if (fault) this.box(`${file.name} cannot be loaded: ${fault}.`);
    else this.note(`State loaded: ${file.name}`);
  }

  downloadState() {
    const { bytes, fault } = this.stateBytes();
    if (fault) this.box(`The state could not be saved: ${fault}.`);
    else download(bytes, `vorlix-${stamp()}.vstate`, 'application/octet-stream');
  }

  record() {
    if (this.m._vorlix_recording(this.session)) {
      const name = `vorlix-${stamp()}.vmovie`;
      const fault = this.call('vorlix_stop_recording', '/files/record.vmovie');
      this.showRecording();
      if (fault) {
        this.box(`The movie could not be saved as ${name}: ${fault}.`);
        return;
      }
      const bytes = this.fs.readFile('/files/record.vmovie');
      download(bytes, name, 'text/plain');
      this.note(`Movie saved: ${name}`);
      return;
    }
    const [high, low] = randomSeed();
    this.m._vorlix_record(this.session, high, low);
    this.startRun();
    this.note('Recording from power-on');
  }

  playMovie(name, bytes) {
    this.fs.writeFile('/files/play.vmovie', bytes);
    const fault = this.call('vorlix_play', '/files/play.vmovie');
    if (fault) {
      this.box(`${name} cannot be played: ${fault}.`);
      return false;
    }
    this.playing = name;
    this.startRun();
    this.note(`Playing ${name}`);
    return true;
  }

  finishPlayback() {
    const verdict = this.text(this.m._vorlix_stop_playing(this.session));
    this.lastVerdict = `${this.playing}: ${verdict}`;
    if (this.settings.messages) this.note(this.lastVerdict);
    else this.box(this.lastVerdict);
  }

  // What a reload starts from: the ROM set and the game as they were a moment ago.
  async keepForReload() {
    this.lastResume = performance.now();
    if (!this.romSet || this.m._vorlix_playing(this.session) || this.m._vorlix_recording(this.session)) return;
    const { bytes, fault } = this.stateBytes();
    if (fault) return;
    try {
      await this.store.put('resume', { romSet: this.romSet, state: bytes });
    } catch {
      // Nothing kept for a reload; the game itself goes on.
    }
  }

  async resume() {
    let kept;
    try { kept = await this.store.get('resume'); } catch { return false; }
    if (!kept || this.startFiles(kept.romSet.name, kept.romSet.files)) return false;
    if (kept.romSet.name === 'own') document.querySelector('#romSet option[value="own"]').disabled = false;
    document.getElementById('romSet').value = kept.romSet.name;
    return !this.loadStateBytes(kept.state);
  }

  // --- Messages ---

  note(text, lasting = false) {
    const note = document.getElementById('note');
    clearTimeout(this.noteTimer);
    if (!this.settings.messages || !text) {
      note.classList.remove('shown');
      return;
    }
    note.textContent = text;
    note.classList.add('shown');
    if (!lasting) this.noteTimer = setTimeout(() => note.classList.remove('shown'), 2000);
  }

  box(text) {
    document.getElementById('boxText').textContent = text;
    const dialog = document.getElementById('box');
    if (!dialog.open) dialog.showModal();
    this.releaseAll();
  }

  saveSettings() {
    try {
      localStorage.setItem('vorlix.settings', JSON.stringify(this.settings));
    } catch {
      // Storage refused: the settings hold for this visit only.
    }
  }

  // --- Controls dialog ---

  showControls() {
    const table = document.getElementById('controlsTable');
    table.replaceChildren();
    document.getElementById('controlsRefused').textContent = '';
    for (const control of this.controls) {
      const row = table.insertRow();
      row.insertCell().textContent = control.name;
      const inputs = this.settings.bindings[control.key].split(' ').filter(Boolean);
      row.insertCell().textContent =
        inputs.map((input) => this.call('vorlix_input_name', input)).join(', ');
      const bind = document.createElement('button');
      bind.textContent = this.binding === control ? 'Press…' : 'Bind';
      bind.type = 'button';
      bind.onclick = () => {
        this.binding = control;
        this.showControls();
      };
      const clear = document.createElement('button');
      clear.textContent = 'Clear';
      clear.type = 'button';
      clear.onclick = () => {
        this.call('vorlix_set_binding_text', control.index, '');
        this.keepBindings();
        this.saveSettings();
        this.showControls();
      };
      row.insertCell().append(bind, clear);
    }
  }

  // The input joins the control's bindings, unless the session refuses it (Escape and the
  // page's keys keep their meaning); the refusal then shows in the dialog.
  bind(input) {
    const refused = this.call('vorlix_bind', this.binding.index, input);
    this.keepBindings();
    this.saveSettings();
    this.endBinding();
    document.getElementById('controlsRefused').textContent = refused;
  }

  endBinding() {
    this.binding = null;
    this.showControls();
  }

  // --- Start-up ---

  wire() {
    const on = (id, event, f) => document.getElementById(id).addEventListener(event, f);
    window.addEventListener('keydown', (e) => this.keyDown(e));
    window.addEventListener('keyup', (e) => this.keyUp(e));
    window.addEventListener('blur', () => this.releaseAll());
    window.addEventListener('resize', () => this.fit());
    document.addEventListener('fullscreenchange', () => this.fit());
    document.addEventListener('visibilitychange', () => {
      if (document.hidden) {
        this.releaseAll();
        this.keepForReload();
      }
    });
    window.addEventListener('pagehide', () => this.keepForReload());
    window.addEventListener('gamepadconnected', () => this.pollPads());

    const skip = document.getElementById('frameSkip');
    skip.value = String(this.settings.frameSkip);
    skip.onchange = () => this.setFrameSkip(Number(skip.value));
    const zoom = document.getElementById('zoom');
    zoom.value = String(this.settings.zoom);
    zoom.onchange = () => {
      this.settings.zoom = Number(zoom.value);
      this.saveSettings();
      this.fit();
    };
    const rewind = document.getElementById('rewind');
    rewind.checked = this.settings.rewind;
    rewind.onchange = () => this.setRewind(rewind.checked);
    const messages = document.getElementById('messages');
    messages.checked = this.settings.messages;
    messages.onchange = () => {
      this.settings.messages = messages.checked;
      this.saveSettings();
      this.note('');
    };
    const slot = document.getElementById('slot');
    for (let i = 1; i <= this.slots; ++i) slot.add(new Option(`Slot ${i}`, String(i)));
    slot.value = String(this.settings.slot);
    slot.onchange = () => {
      this.settings.slot = Number(slot.value);
      this.saveSettings();
    };
    const romSet = document.getElementById('romSet');
    romSet.onchange = async () => {
      if (romSet.value === 'own') {
        if (this.romSet?.name !== 'own') romSet.value = this.romSet.name;
        return;
      }
      const fault = this.startFiles(romSet.value, await this.builtIn(romSet.value));
      if (fault) this.box(fault);
      this.settings.romSet = romSet.value;
      this.saveSettings();
      this.updateSlots();
    };
    on('romFiles', 'change', async (e) => {
      if (e.target.files.length > 0) await this.openOwn(e.target.files);
      e.target.value = '';
      this.updateSlots();
    });
    const stage = document.getElementById('stage');
    stage.addEventListener('dragover', (e) => {
      e.preventDefault();
      stage.classList.add('dragging');
    });
    stage.addEventListener('dragleave', () => stage.classList.remove('dragging'));
    stage.addEventListener('drop', async (e) => {
      e.preventDefault();
      stage.classList.remove('dragging');
      await this.openOwn(e.dataTransfer.files);
      this.updateSlots();
    });
    on('reset', 'click', () => this.reset());
    on('pause', 'click', () => this.setPaused(!this.paused));
    on('advance', 'click', () => this.advance());
    on('screenshot', 'click', () => this.screenshot());
    on('saveState', 'click', () => this.saveSlot(this.settings.slot));
    on('loadState', 'click', () => this.loadSlot(this.settings.slot));
    on('downloadState', 'click', () => this.downloadState());
    on('stateFile', 'change', async (e) => {
      if (e.target.files[0]) await this.loadStateFile(e.target.files[0]);
      e.target.value = '';
    });
    on('record', 'click', () => this.record());
    on('demoMovie', 'click', async () => {
      if (this.romSet?.name !== 'demo') {
        romSet.value = 'demo';
        await romSet.onchange();
      }
      const response = await fetch('roms/demo/game.vmovie');
      this.playMovie('game.vmovie', new Uint8Array(await response.arrayBuffer()));
    });
    on('movieFile', 'change', async (e) => {
      const file = e.target.files[0];
      if (file) this.playMovie(file.name, new Uint8Array(await file.arrayBuffer()));
      e.target.value = '';
    });
    on('controlsButton', 'click', () => {
      this.releaseAll();
      this.showControls();
      document.getElementById('controls').showModal();
    });
    on('controls', 'close', () => {
      if (document.getElementById('controls').returnValue === 'defaults') {
        this.m._vorlix_default_bindings(this.session);
        this.keepBindings();
        this.saveSettings();
      }
      this.binding = null;
    });
    // Buttons keep no focus, so that Space or an arrow never presses one by the way.
    for (const button of document.querySelectorAll('nav button')) {
      button.addEventListener('mouseup', () => button.blur());
    }
  }

  async start() {
    this.wire();
    this.m._vorlix_set_frame_skip(this.session, this.settings.frameSkip);
    if (this.settings.rewind) this.m._vorlix_set_rewind(this.session, 1);
    const fresh = this.params.has('fresh') || this.params.has('seed');
    if (fresh || !(await this.resume())) {
      const name = this.settings.romSet === 'selftest' ? 'selftest' : 'demo';
      document.getElementById('romSet').value = name;
      const fault = this.startFiles(name, await this.builtIn(name));
      if (fault) this.box(fault);
      if (this.params.has('seed')) {
        const seed = BigInt(this.params.get('seed'));
        this.m._vorlix_power_on(this.session, Number(seed >> 32n), Number(seed & 0xFFFFFFFFn));
      }
    }
    this.updateSlots();
    this.fit();
    this.draw();
    requestAnimationFrame((t) => this.tick(t));
  }
}

const module = await createVorlix();
const page = new Page(module, new URLSearchParams(location.search));
await page.start();
// For the page's tests and benchmarks: the running page, and the module under it.
window.vorlix = page;
document.body.dataset.ready = 'true';
