// The page's figures, in headless Chromium (a benchmark: it prints figures and checks nothing).
//   1. Real time: the frames a second the page holds from its animation frames, the share of one
//      CPU that the browser's processes take for it, and the share the board's frames take.
//   2. Unpaced: the board's frames a second in WebAssembly against the native runner's, on the
//      demo from power-on, in interleaved pairs; medians.
//   3. The download: every file of build/web, as served and compressed (gzip -9, brotli).
// Run it pinned to one core for steadier figures: taskset -c 3 node bench/web/page-bench.mjs
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { demoRoms, newPage, open, pageFolder, runner } from '../../web/test/support.mjs';

const kTicks = 100;  // USER_HZ of /proc's times
const seconds = Number(process.env.REAL_TIME_SECONDS ?? 10);
const pairs = Number(process.env.PAIRS ?? 5);
const frames = Number(process.env.FRAMES ?? 20000);

// CPU seconds used so far by the processes below this one (the browser's).
function childrenCpu() {
  const parents = new Map();
  const times = new Map();
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(pid), Number(fields[1]));
      times.set(Number(pid), (Number(fields[11]) + Number(fields[12])) / kTicks);
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  for (const [pid, time] of times) {
    for (let p = parents.get(pid); p; p = parents.get(p)) {
      if (p === process.pid) {
        total += time;
        break;
      }
    }
  }
  return total;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const session = await open();
try {
  // 1. Real time.
  const { page, context } = await newPage(session, '?fresh&seed=1');
  await page.waitForTimeout(2000);  // past the start-up
  const cpuBefore = childrenCpu();
  const real = await page.evaluate(async (s) => {
    const v = window.vorlix;
    const first = v.m._vorlix_frame_count(v.session);
    const boardTime = v.frameTime;
    const began = performance.now();
    await new Promise((resolve) => setTimeout(resolve, s * 1000));
    const elapsed = performance.now() - began;
    return { frames: v.m._vorlix_frame_count(v.session) - first, elapsed, board: v.frameTime - boardTime };
  }, seconds);
  const cpu = childrenCpu() - cpuBefore;
  const elapsed = real.elapsed / 1000;
  console.log(`real time, ${seconds} s: ${(real.frames / elapsed).toFixed(2)} frames/s; ` +
    `browser processes ${((cpu / elapsed) * 100).toFixed(1)}% of one CPU; ` +
    `the board's frames ${((real.board / 1000 / elapsed) * 100).toFixed(2)}% of one CPU`);
  await context.close();

  // 2. Unpaced, interleaved pairs.
  if (pairs > 0) {
  const { page: unpaced, context: unpacedContext } = await newPage(session, '?fresh&paused&seed=1');
  const wasm = [];
  const native = [];
  for (let i = 0; i < pairs; ++i) {
    const rate = await unpaced.evaluate((n) => {
      const v = window.vorlix;
      v.m._vorlix_power_on(v.session, 0, 1);
      const began = performance.now();
      v.m._vorlix_run_frames(v.session, n);
      return (n * 1000) / (performance.now() - began);
    }, frames);
    wasm.push(rate);
    const run = runner(['--seed', '1', '--frames', String(frames), demoRoms]);
    native.push(Number(/([\d.]+) frames\/s/.exec(run.stdout)[1]));
  }
  await unpacedContext.close();
  const w = median(wasm);
  const n = median(native);
  console.log(`unpaced, ${frames} frames from power-on, ${pairs} pairs: WebAssembly ${w.toFixed(0)} ` +
    `frames/s, native ${n.toFixed(0)} frames/s (medians); ratio ${(w / n).toFixed(2)}`);
  console.log(`  WebAssembly runs: ${wasm.map((r) => r.toFixed(0)).join(' ')}`);
  console.log(`  native runs:      ${native.map((r) => r.toFixed(0)).join(' ')}`);
  }
} finally {
  await session.close();
}

// 3. The download.
const files = [];
const walk = (dir) => {
  for (const name of readdirSync(dir)) {
    const full = path.join(dir, name);
    if (statSync(full).isDirectory()) walk(full);
    else files.push(full);
  }
};
walk(pageFolder);
let raw = 0;
let gzip = 0;
let brotli = 0;
console.log('download (bytes: as served, gzip -9, brotli):');
for (const file of files.sort()) {
  const bytes = readFileSync(file);
  const g = zlib.gzipSync(bytes, { level: 9 }).length;
  const b = zlib.brotliCompressSync(bytes, {
    params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  raw += bytes.length;
  gzip += g;
  brotli += b;
  console.log(`  ${path.relative(pageFolder, file).padEnd(24)} ${String(bytes.length).padStart(8)} ` +
    `${String(g).padStart(8)} ${String(b).padStart(8)}`);
}
console.log(`  ${'all'.padEnd(24)} ${String(raw).padStart(8)} ${String(gzip).padStart(8)} ` +
  `${String(brotli).padStart(8)}`);
