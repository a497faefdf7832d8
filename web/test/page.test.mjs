// The page in headless Chromium, held against the native build: the same pictures, states and
// movies on both sides, the keys reaching the board, the desktop's reasons for bad files, and the
// real-time pace whatever the display's rate.
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { demoRoms, labelAddress, newPage, open, root, runner } from './support.mjs';

const kRomFiles = ['zarnoket.101', 'zarnoket.102', 'zarnoket.103', 'zarnoket.104', 'zarnoket.106',
  'zarnoket.107'];
let session;
let work;

before(async () => {
  session = await open();
  work = mkdtempSync(path.join(os.tmpdir(), 'vorlix-web-'));
});
after(async () => {
  await session?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

const file = (name) => path.join(work, name);

// The page's machine, stepped from the test: paused, so that only these frames run.
async function pausedPage(query = '') {
  const opened = await newPage(session, `?paused&fresh${query}`);
  return opened;
}
const runFrames = (page, n) => page.evaluate((count) => window.vorlix.runFrames(count), n);
const stateHash = (page) => page.evaluate(() => window.vorlix.text(
  window.vorlix.m._vorlix_state_hash(window.vorlix.session)));
const frameCount = (page) => page.evaluate(() => window.vorlix.m._vorlix_frame_count(window.vorlix.session));
const peek = (page, address) => page.evaluate((a) => window.vorlix.m._vorlix_peek(window.vorlix.session, a), address);
const boxText = (page) => page.evaluate(() => (document.getElementById('box').open
  ? document.getElementById('boxText').textContent : ''));
const noteText = (page) => page.evaluate(() => document.getElementById('note').textContent);

async function loadState(page, bytes) {
  return page.evaluate((b) => window.vorlix.loadStateBytes(new Uint8Array(b)), [...bytes]);
}
async function download(page, click) {
  const [saved] = await Promise.all([page.waitForEvent('download'), click()]);
  const target = file(saved.suggestedFilename());
  await saved.saveAs(target);
  return target;
}

// How many pixels of the page's picture differ from a PNG file's, decoded by the browser.
async function pixelsDifferingFrom(page, png) {
  return page.evaluate(async (bytes) => {
    const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const golden = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const v = window.vorlix;
    const pointer = v.m._vorlix_pixels(v.session);
    const shown = v.m.HEAPU8.subarray(pointer, pointer + 240 * 256 * 4);
    if (bitmap.width !== 240 || bitmap.height !== 256) return -1;
    let lit = 0;
    for (let i = 0; i < shown.length; i += 4) lit += shown[i] | shown[i + 1] | shown[i + 2] ? 1 : 0;
    if (lit < 1000) return -2;  // a black picture proves nothing
    let differing = 0;
    for (let i = 0; i < shown.length; i += 4) {
      if (shown[i] !== golden[i] || shown[i + 1] !== golden[i + 1] || shown[i + 2] !== golden[i + 2]) {
        ++differing;
      }
    }
    return differing;
  }, [...readFileSync(png)]);
}

describe('the page', () => {
  test('loads and runs without a console error', async () => {
    const { page, context, errors } = await newPage(session, '?fresh');
    await page.waitForFunction(() => window.vorlix.m._vorlix_frame_count(window.vorlix.session) > 30);
    assert.match(await page.title(), /^Vor·lix - \d+\.\d FPS$/);
    assert.deepEqual(errors, []);
    await context.close();
  });

  // The title screen and the attract mode, at each frame skip, against the runner's picture.
  for (const [frames, skip] of [[60, 3], [301, 1], [900, 2]]) {
    test(`after ${frames} frames at frame skip ${skip} shows the runner's picture exactly`, async () => {
      const { page, context, errors } = await pausedPage('&seed=77');
      await page.evaluate((s) => window.vorlix.setFrameSkip(s), skip);
      await page.evaluate(() => window.vorlix.m._vorlix_power_on(window.vorlix.session, 0, 77));
      assert.equal(await runFrames(page, frames), frames);
      const png = file(`title-${frames}.png`);
      const run = runner(['--seed', '77', '--frames', String(frames), '--skip', String(skip), '--png', png,
        demoRoms]);
      assert.equal(run.status, 0, run.stderr);
      assert.equal(await pixelsDifferingFrom(page, png), 0);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('saves a screenshot as the runner\'s picture', async () => {
    const { page, context } = await pausedPage('&seed=77');
    await runFrames(page, 120);
    const shot = await download(page, () => page.keyboard.press('F12'));
    assert.match(path.basename(shot), /^vorlix-\d{8}-\d{6}\.png$/);
    const png = file('shot-native.png');
    assert.equal(runner(['--seed', '77', '--frames', '120', '--png', png, demoRoms]).status, 0);
    // The downloaded file, decoded by the browser, against the runner's.
    await page.evaluate(() => window.vorlix.m._vorlix_power_on(window.vorlix.session, 0, 1));
    await page.evaluate(async (bytes) => {
      const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(240, 256);
      canvas.getContext('2d').drawImage(bitmap, 0, 0);
      const pixels = canvas.getContext('2d').getImageData(0, 0, 240, 256).data;
      const v = window.vorlix;
      v.m.HEAPU8.set(pixels, v.m._vorlix_pixels(v.session));  // what the page shows becomes the shot
    }, [...readFileSync(shot)]);
    assert.equal(await pixelsDifferingFrom(page, png), 0);
    await context.close();
  });

  test('steps with the window\'s keys: frame advance, rewind, Escape and Reset', async () => {
    const { page, context } = await pausedPage('&seed=3');
    await runFrames(page, 100);
    const first = await frameCount(page);
    for (let i = 0; i < 3; ++i) await page.keyboard.press('Backslash');
    assert.equal(await frameCount(page), first + 3);
    // Rewind: one frame back per press while paused.
    await page.check('#rewind');
    await runFrames(page, 10);
    const hash = await stateHash(page);
    await runFrames(page, 1);
    await page.keyboard.press('Backspace');
    assert.equal(await stateHash(page), hash);
    assert.equal(await frameCount(page), first + 13);
    // Running, Backspace held goes back in time, and Escape stops until Reset.
    await page.click('#pause');
    await page.waitForFunction((f) => window.vorlix.m._vorlix_frame_count(window.vorlix.session) > f + 60,
      first + 13);
    const before = await frameCount(page);
    await page.keyboard.down('Backspace');
    await page.waitForFunction((f) => window.vorlix.m._vorlix_frame_count(window.vorlix.session) < f - 20,
      before);
    await page.keyboard.up('Backspace');
    await page.keyboard.down('Escape');
    await page.waitForTimeout(50);
    await page.keyboard.up('Escape');
    const stopped = await frameCount(page);
    await page.waitForTimeout(300);
    assert.equal(await frameCount(page), stopped, 'no frame after Escape');
    await page.click('#reset');
    await page.waitForFunction((f) => window.vorlix.m._vorlix_frame_count(window.vorlix.session) > f + 10,
      stopped);
    await context.close();
  });

  test('verifies the shipped demo movie, ending in the native run\'s state', async () => {
    const { page, context } = await pausedPage();
    const movie = readFileSync(path.join(root, 'roms/demo/game.vmovie'));
    assert.equal(await page.evaluate((b) => window.vorlix.playMovie('game.vmovie', new Uint8Array(b)),
      [...movie]), true);
    await runFrames(page, 100000);
    assert.equal(await page.evaluate(() => window.vorlix.lastVerdict), 'game.vmovie: verified');
    const endHash = await stateHash(page);
    // The movie's own final hash, as the desktop build recorded it.
    assert.equal(endHash, movie.toString().trim().split('\n').at(-1).split(' ')[2]);
    // And the native runner's final state, loaded into the page, is the same state.
    const native = file('native-end.vstate');
    const run = runner(['--play', path.join(root, 'roms/demo/game.vmovie'), '--save-state', native, demoRoms]);
    assert.equal(run.status, 0, run.stderr);
    assert.match(run.stdout, /^verified$/m);
    assert.equal(await loadState(page, readFileSync(native)), '');
    assert.equal(await stateHash(page), endHash);
    await context.close();
  });

  test('moves the ship while the arrow keys are held', async () => {
    const { page, context } = await newPage(session, '?fresh');
    const playerX = labelAddress('player_x');
    await page.keyboard.down('Digit1');  // a game: held for a few frames, as a finger holds it
    await page.waitForTimeout(150);
    await page.keyboard.up('Digit1');
    await page.waitForFunction((a) => window.vorlix.m._vorlix_peek(window.vorlix.session, a) === 112,
      playerX);
    const start = await peek(page, playerX);
    await page.keyboard.down('ArrowRight');
    await page.waitForFunction((a) => window.vorlix.m._vorlix_peek(window.vorlix.session, a) > 130,
      playerX, { timeout: 10000 });
    await page.keyboard.up('ArrowRight');
    await page.waitForTimeout(100);  // the key's release reaches the board at the next game step
    const right = await peek(page, playerX);
    await page.waitForTimeout(300);
    assert.equal(await peek(page, playerX), right, 'the ship stops when the key is let go');
    await page.keyboard.down('ArrowLeft');
    await page.waitForFunction(([a, x]) => window.vorlix.m._vorlix_peek(window.vorlix.session, a) < x,
      [playerX, start], { timeout: 10000 });
    await page.keyboard.up('ArrowLeft');
    assert.ok(await peek(page, playerX) < start, 'Left held moves the ship left');
    await context.close();
  });

  test('binds keys in the Controls dialog through the desktop\'s bindings, kept across a reload', async () => {
    const { page, context } = await newPage(session, '?fresh');
    const rowOf = (name) => page.locator('#controlsTable tr')
      .filter({ has: page.getByRole('cell', { name, exact: true }) });
    await page.click('#controlsButton');
    // The desktop's default bindings, named as its Controls dialog names them.
    assert.match(await rowOf('Fire').locator('td').nth(1).textContent(), /Ctrl.*Ctrl.*Pad south button/);
    await rowOf('Right').getByRole('button', { name: 'Bind' }).click();
    await page.keyboard.press('KeyD');
    assert.match(await rowOf('Right').locator('td').nth(1).textContent(), /, D$/);
    // A key of the page's own keeps its meaning, and the dialog says why.
    await rowOf('Fire').getByRole('button', { name: 'Bind' }).click();
    await page.keyboard.press('KeyP');
    assert.equal(await page.textContent('#controlsRefused'), 'P cannot be bound: it pauses and resumes.');
    assert.doesNotMatch(await rowOf('Fire').locator('td').nth(1).textContent(), /\bP\b/);
    await page.locator('#controls').getByRole('button', { name: 'Close' }).click();
    // D now moves the ship right, as the arrow does.
    const playerX = labelAddress('player_x');
    await page.keyboard.down('Digit1');
    await page.waitForTimeout(150);
    await page.keyboard.up('Digit1');
    await page.waitForFunction((a) => window.vorlix.m._vorlix_peek(window.vorlix.session, a) === 112,
      playerX);
    await page.keyboard.down('KeyD');
    await page.waitForFunction((a) => window.vorlix.m._vorlix_peek(window.vorlix.session, a) > 130,
      playerX, { timeout: 10000 });
    await page.keyboard.up('KeyD');
    // The binding is kept in the settings in the desktop's text form, and read back on a reload.
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]');
    const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('vorlix.settings')).bindings.right);
    assert.match(kept, /^key:114 pad:button:dpright .* key:40$/);
    await page.click('#controlsButton');
    assert.match(await rowOf('Right').locator('td').nth(1).textContent(), /, D$/);
    await page.click('#controlsDefaults');
    await page.click('#controlsButton');
    assert.doesNotMatch(await rowOf('Right').locator('td').nth(1).textContent(), /, D$/);
    await context.close();
  });

  test('plays from a pad: Start starts a game, the left stick moves the ship', async () => {
    const context = await session.browser.newContext();
    await context.addInitScript(() => {
      // One pad of the standard layout, whose buttons and axes the test sets.
      const pad = { mapping: 'standard', axes: [0, 0, 0, 0],
        buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
      window.testPad = pad;
      navigator.getGamepads = () => [pad];
    });
    const page = await context.newPage();
    await page.goto(`${session.base}?fresh`);
    await page.waitForSelector('body[data-ready="true"]');
    const playerX = labelAddress('player_x');
    await page.evaluate(() => { window.testPad.buttons[9].pressed = true; });  // Start: start 1
    await page.waitForTimeout(150);
    await page.evaluate(() => { window.testPad.buttons[9].pressed = false; });
    await page.waitForFunction((a) => window.vorlix.m._vorlix_peek(window.vorlix.session, a) === 112,
      playerX);
    await page.evaluate(() => { window.testPad.axes[0] = 0.9; });  // the left stick to the right
    await page.waitForFunction((a) => window.vorlix.m._vorlix_peek(window.vorlix.session, a) > 130,
      playerX, { timeout: 10000 });
    await page.evaluate(() => { window.testPad.axes[0] = 0.2; });  // inside the dead zone
    await page.waitForTimeout(100);
    const x = await peek(page, playerX);
    await page.waitForTimeout(300);
    assert.equal(await peek(page, playerX), x);
    await context.close();
  });

  test('saves a state that the native runner loads and runs on to the same state', async () => {
    const { page, context } = await pausedPage('&seed=5');
    await page.evaluate(() => window.vorlix.m._vorlix_set_key(window.vorlix.session, 49, 1));
    await runFrames(page, 200);
    await page.evaluate(() => window.vorlix.m._vorlix_set_key(window.vorlix.session, 49, 0));
    await runFrames(page, 100);
    const saved = await download(page, () => page.click('#downloadState'));
    assert.match(path.basename(saved), /^vorlix-\d{8}-\d{6}\.vstate$/);
    await runFrames(page, 120);
    const pageHash = await stateHash(page);
    const native = file('native-on.vstate');
    const run = runner(['--load-state', saved, '--frames', '120', '--save-state', native, demoRoms]);
    assert.equal(run.status, 0, run.stderr);
    assert.equal(await loadState(page, readFileSync(native)), '');
    assert.equal(await stateHash(page), pageHash);
    await context.close();
  });

  test('records a movie that the native runner verifies, and verifies one the runner recorded', async () => {
    const { page, context } = await pausedPage();
    await page.click('#record');
    for (const [code, frames] of [[49, 30], [0, 200], [39, 40], [17, 20], [37, 60]]) {
      if (code) await page.evaluate((c) => window.vorlix.m._vorlix_set_key(window.vorlix.session, c, 1), code);
      await runFrames(page, frames);
      if (code) await page.evaluate((c) => window.vorlix.m._vorlix_set_key(window.vorlix.session, c, 0), code);
    }
    await page.evaluate(() => window.vorlix.reset());
    await runFrames(page, 50);
    assert.equal(await page.textContent('#record'), 'Stop recording');
    const recorded = await download(page, () => page.click('#record'));
    assert.equal(await page.textContent('#record'), 'Record movie');
    const played = runner(['--play', recorded, demoRoms]);
    assert.equal(played.status, 0, played.stdout + played.stderr);
    assert.match(played.stdout, /^verified$/m);

    const script = file('script.txt');
    writeFileSync(script, '.....1.. 20\n........ 200\n...R.... 50\n....F... 10\nreset\n........ 30\n');
    const native = file('native.vmovie');
    const run = runner(['--input', script, '--record', native, demoRoms]);
    assert.equal(run.status, 0, run.stderr);
    await page.setInputFiles('#movieFile', native);
    await page.waitForFunction(() => window.vorlix.m._vorlix_playing(window.vorlix.session) === 1);
    await runFrames(page, 100000);
    assert.equal(await page.evaluate(() => window.vorlix.lastVerdict), 'native.vmovie: verified');
    await context.close();
  });

  test('keeps a state in a slot across a reload of the page', async () => {
    const { page, context } = await pausedPage();
    await runFrames(page, 250);
    const hash = await stateHash(page);
    await page.keyboard.press('F5');
    await page.waitForFunction(() => document.getElementById('note').textContent === 'State saved in slot 1');
    await page.selectOption('#frameSkip', '1');  // a setting, kept in the browser too
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]');
    assert.equal(await page.evaluate(() => window.vorlix.m._vorlix_frame_skip(window.vorlix.session)), 1);
    assert.equal(await page.inputValue('#frameSkip'), '1');
    assert.notEqual(await stateHash(page), hash);
    await page.keyboard.press('F8');
    await page.waitForFunction(() => document.getElementById('note').textContent === 'State loaded from slot 1');
    assert.equal(await stateHash(page), hash);
    await page.selectOption('#slot', '2');
    await page.keyboard.press('F8');
    await page.waitForFunction(() => document.getElementById('note').textContent === 'Slot 2 is empty');
    await context.close();
  });

  test('goes on where it was after a reload in mid-game', async () => {
    const { page, context } = await newPage(session, '');
    await page.keyboard.down('Digit1');
    await page.waitForTimeout(150);
    await page.keyboard.up('Digit1');
    await page.waitForTimeout(6000);  // longer than the page waits between two keeps
    const before = await frameCount(page);
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]');
    const after = await frameCount(page);
    assert.ok(after >= before - 6 * 60 && after <= before + 60, `${after} frames after, ${before} before`);
    assert.ok(after > 120);
    await context.close();
  });

  test('says why storage is refused, and the game goes on', async () => {
    const context = await session.browser.newContext({ acceptDownloads: true });
    await context.addInitScript(() => {
      // As a private window that refuses IndexedDB.
      window.indexedDB.open = () => { throw new DOMException('refused', 'SecurityError'); };
    });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.goto(`${session.base}?fresh`);
    await page.waitForSelector('body[data-ready="true"]');
    await page.keyboard.press('F5');
    await page.waitForFunction(() => document.getElementById('box').open);
    assert.match(await boxText(page), /^The state could not be saved in slot 1: the browser refuses to store it here/);
    await page.click('#box button');
    const frames = await frameCount(page);
    await page.waitForFunction((f) => window.vorlix.m._vorlix_frame_count(window.vorlix.session) > f + 30, frames);
    const saved = await download(page, () => page.click('#downloadState'));
    assert.equal(runner(['--load-state', saved, '--frames', '1', demoRoms]).status, 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  // A wrong ROM set gets the desktop's one-line reason, and the set that ran runs on.
  for (const [what, spoil, fault] of [
    ['a short file', (dir) => truncateSync(path.join(dir, 'zarnoket.103'), 1000), 'zarnoket.103: 1000 bytes, 4096 expected'],
    ['a missing file', (dir) => rmSync(path.join(dir, 'zarnoket.107')), 'zarnoket.107: not found'],
  ]) {
    test(`refuses ROM files with ${what} for the desktop's reason`, async () => {
      const dir = mkdtempSync(path.join(work, 'roms-'));
      for (const name of kRomFiles) copyFileSync(path.join(demoRoms, name), path.join(dir, name));
      spoil(dir);
      const native = runner(['--frames', '1', dir]);
      assert.equal(native.status, 2);
      const reason = native.stderr.trim().split('\n').slice(1).join('\n');
      assert.equal(reason, fault);
      const { page, context } = await pausedPage();
      await runFrames(page, 10);
      const hash = await stateHash(page);
      const given = kRomFiles.map((name) => path.join(dir, name)).filter((f) => {
        try { readFileSync(f); return true; } catch { return false; }
      });
      await page.setInputFiles('#romFiles', given);
      await page.waitForFunction(() => document.getElementById('box').open);
      assert.equal(await boxText(page), `The ROM files could not be loaded:\n${reason}`);
      assert.equal(await stateHash(page), hash, 'the machine that ran is untouched');
      await context.close();
    });
  }

  // Damaged files get the reasons the desktop gives.
  test('refuses a damaged state or movie with the native reasons', async () => {
    const { page, context } = await pausedPage();
    await runFrames(page, 10);
    const good = file('good.vstate');
    assert.equal(runner(['--frames', '50', '--save-state', good, demoRoms]).status, 0);
    const damaged = file('damaged.vstate');
    const bytes = readFileSync(good);
    bytes[bytes.length - 20] ^= 0x55;
    writeFileSync(damaged, bytes);
    const cut = file('cut.vstate');
    writeFileSync(cut, readFileSync(good).subarray(0, 40));
    const movie = file('bad.vmovie');
    writeFileSync(movie, readFileSync(path.join(root, 'roms/demo/game.vmovie'), 'utf8').replace('........\n', '..x.....\n'));
    for (const [name, input, says] of [['damaged.vstate', '#stateFile', 'cannot be loaded'],
      ['cut.vstate', '#stateFile', 'cannot be loaded'], ['bad.vmovie', '#movieFile', 'cannot be played']]) {
      const native = runner([input === '#stateFile' ? '--load-state' : '--play', file(name), demoRoms]);
      assert.equal(native.status, 2);
      const reason = native.stderr.trim().replace(`vorlix-runner: ${file(name)}: `, '');
      await page.setInputFiles(input, file(name));
      await page.waitForFunction(() => document.getElementById('box').open);
      assert.equal(await boxText(page), `${name} ${says}: ${reason}.`);
      await page.click('#box button');
    }
    await context.close();
  });

  test('runs 60 frames a second on a 250 Hz display, and none while the tab is hidden', async () => {
    const context = await session.browser.newContext();
    await context.addInitScript(() => {
      // A display that refreshes every 4 ms.
      window.requestAnimationFrame = (callback) => setTimeout(() => callback(performance.now()), 4);
    });
    const page = await context.newPage();
    await page.goto(`${session.base}?fresh`);
    await page.waitForSelector('body[data-ready="true"]');
    const rate = await page.evaluate(async () => {
      const v = window.vorlix;
      const first = v.m._vorlix_frame_count(v.session);
      const began = performance.now();
      await new Promise((resolve) => setTimeout(resolve, 2000));
      return ((v.m._vorlix_frame_count(v.session) - first) * 1000) / (performance.now() - began);
    });
    assert.ok(rate > 54 && rate < 66, `${rate} frames a second`);
    await page.keyboard.down('Tab');  // fast forward: four times the rate
    const fast = await page.evaluate(async () => {
      const v = window.vorlix;
      const first = v.m._vorlix_frame_count(v.session);
      const began = performance.now();
      await new Promise((resolve) => setTimeout(resolve, 1000));
      return ((v.m._vorlix_frame_count(v.session) - first) * 1000) / (performance.now() - began);
    });
    await page.keyboard.up('Tab');
    assert.ok(fast > 216 && fast < 264, `${fast} frames a second fast forward`);
    const hiddenFrames = await page.evaluate(async () => {
      const v = window.vorlix;
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange'));
      const first = v.m._vorlix_frame_count(v.session);
      await new Promise((resolve) => setTimeout(resolve, 500));
      const ran = v.m._vorlix_frame_count(v.session) - first;
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => false });
      return ran;
    });
    assert.equal(hiddenFrames, 0);
    // Back in view it carries on at its pace, without catching up the time it was hidden.
    const resumed = await page.evaluate(async () => {
      const v = window.vorlix;
      const first = v.m._vorlix_frame_count(v.session);
      await new Promise((resolve) => setTimeout(resolve, 500));
      return v.m._vorlix_frame_count(v.session) - first;
    });
    assert.ok(resumed > 20 && resumed < 40, `${resumed} frames in half a second`);
    await context.close();
  });
});
