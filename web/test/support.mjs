// What the page's tests share: the built page served on loopback, the system's Chromium driven by
// playwright-core, and the native build's runner and ROM sets to hold the page against.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serve } from '../serve.mjs';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const pageFolder = process.env.VORLIX_WEB ?? path.join(root, 'build/web');
export const nativeBuild = process.env.VORLIX_NATIVE ?? path.join(root, 'build/release');
export const runnerPath = path.join(nativeBuild, 'tools/runner/vorlix-runner');
export const demoRoms = path.join(nativeBuild, 'roms/demo');

// The browser on PATH (or CHROMIUM): the tests download none of their own.
export function browserPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (found.status === 0) return found.stdout.trim();
  }
  throw new Error('no chromium on PATH: scripts/install-deps.sh web installs it');
}

// The runner's output, its exit status and its standard error.
export function runner(args) {
  const run = spawnSync(runnerPath, args, { encoding: 'utf8' });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr };
}

export function checkBuilt() {
  for (const file of [path.join(pageFolder, 'vorlix.wasm'), runnerPath]) {
    if (!existsSync(file)) throw new Error(`${file} is missing: build the page and the release first`);
  }
}

// A server, a browser and an empty profile; close() ends all three.
export async function open() {
  checkBuilt();
  const server = await serve(pageFolder, 0);
  const browser = await chromium.launch({
    executablePath: browserPath(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const base = `http://127.0.0.1:${server.address().port}/`;
  return {
    base,
    browser,
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// A page of its own, with every console error and uncaught exception gathered.
export async function newPage(session, query = '') {
  const context = await session.browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(session.base + query);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
  return { page, context, errors };
}

// An address of the demo's program, from the labels its native build writes ("al 00001A .name").
export function labelAddress(name) {
  const labels = path.join(nativeBuild, 'roms/obj/demo/demo.labels');
  const text = readFileSync(labels, 'utf8');
  const line = text.split('\n').find((l) => l.trim().endsWith(` .${name}`));
  if (!line) throw new Error(`no label ${name} in ${labels}`);
  return parseInt(line.split(/\s+/)[1], 16);
}
