// The whole program under Wine, driven as a user would: a Wine prefix of the
// tests' own (reset between scenarios), the test release host with a release
// of the launcher fixture, TesmarindSetup.exe started in that prefix, and a
// Chromium that opens the address the program hands to its window. Every wait
// is bounded; everything started here is stopped by its owner.
import { spawn, execFile } from 'node:child_process';
import { chromium } from 'playwright-core';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { startReleaseHost } from '../../../../tools/release-host/lib/index.mjs';
import { makeRelease } from '../../../../tools/release-host/lib/release.mjs';

export const root = process.env.TESMARIND_ROOT || new URL('../../../..', import.meta.url).pathname.replace(/\/$/, '');
export const build = process.env.TESMARIND_BUILD || join(root, 'build', 'windows');
export const exe = join(build, 'TesmarindSetup.exe');
export const fixtures = join(build, 'fixtures', 'launcher');
// A prefix apart from the unit tests' one, so that a scenario's installs never meet theirs.
export const prefix = join(build, 'e2e-prefix');
export const caDir = join(build, 'release-host-ca');

export const launcherKey = 'Software\\7c41e9a2-3b5d-5f08-9e6a-2d4b8c1f0a37';
export const uninstallKey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\7c41e9a2-3b5d-5f08-9e6a-2d4b8c1f0a37';
export const webView2Key = 'Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function until(what, check, limitMs = 15000, stepMs = 100) {
  const end = Date.now() + limitMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(stepMs);
  }
}

export const winPath = (p) => 'Z:' + p.replace(/\//g, '\\');

// Runs a command with the tests' Wine prefix and settings (scripts/wine-env.sh).
export function inPrefix(command, args, { env = {}, timeoutMs = 120000 } = {}) {
  return new Promise((resolve) => {
    execFile('bash', ['-c', 'source "$0/scripts/wine-env.sh"; exec "$@"', root, command, ...args], {
      env: { ...process.env, TESMARIND_BUILD: build, WINEPREFIX_OVERRIDE: prefix, ...env },
      timeout: timeoutMs, maxBuffer: 16 << 20,
    }, (error, stdout, stderr) => resolve({ code: error ? (error.code ?? 1) : 0, stdout, stderr }));
  });
}

export const wine = (args, options) => inPrefix('wine', args, options);

// The prefix exists and trusts the test CA; its wineserver is running.
export async function preparePrefix() {
  await mkdir(build, { recursive: true });
  const r = await inPrefix(join(root, 'scripts', 'wine-prefix.sh'), [], { timeoutMs: 300000 });
  if (r.code !== 0) throw new Error(`wine-prefix.sh failed: ${r.stderr}`);
  await warmPrefix();
}

// Wine's server and background services start detached from our pipes, or
// every later command would wait for them to end.
export async function warmPrefix() {
  await inPrefix('bash', ['-c', 'wineserver -p </dev/null >/dev/null 2>&1; wine cmd /c exit 0 </dev/null >/dev/null 2>&1']);
}

export async function trustHost(host) {
  const r = await inPrefix(join(root, 'tools', 'release-host', 'trust-ca.sh'), [host.ca.derPath]);
  if (r.code !== 0) throw new Error('trust-ca failed: ' + r.stderr);
}

export const regAdd = (hive, key, value, data) =>
  wine(['reg', 'add', `${hive}\\${key}`, '/v', value, '/t', 'REG_SZ', '/d', data, '/f']);
export const regDelete = (hive, key) => wine(['reg', 'delete', `${hive}\\${key}`, '/f']);
export async function regQuery(hive, key, value) {
  const r = await wine(['reg', 'query', `${hive}\\${key}`, '/v', value]);
  const m = r.stdout.match(new RegExp(`${value}\\s+REG_\\w+\\s+(.*?)\\r?$`, 'm'));
  return m ? m[1] : null;
}

// The Linux path of the prefix's user folders.
export async function userFolder() {
  const users = join(prefix, 'drive_c', 'users');
  const { readdir } = await import('node:fs/promises');
  const names = (await readdir(users)).filter((n) => n !== 'Public');
  return join(users, names[0]);
}
export const perUserInstallFolder = async () => join(await userFolder(), 'AppData', 'Local', 'Programs', 'Tesmarind Launcher');

// Back to a machine without the launcher: every Wine process ended, the
// launcher's records and folders gone, and WebView2 registered (or not).
export async function resetPrefix({ webView2 = '120.0.2210.91' } = {}) {
  await inPrefix('wineserver', ['-k']);
  await inPrefix('wineserver', ['-w'], { timeoutMs: 20000 });
  await warmPrefix();
  for (const hive of ['HKCU', 'HKLM']) {
    await regDelete(hive, launcherKey);
    await regDelete(hive, uninstallKey);
    await regDelete(hive, webView2Key);
    await regDelete(hive, webView2Key.replace('Software\\', 'Software\\WOW6432Node\\'));
  }
  await rm(await perUserInstallFolder(), { recursive: true, force: true });
  await rm(join(prefix, 'drive_c', 'Program Files', 'Tesmarind Launcher'), { recursive: true, force: true });
  const desktop = join(await userFolder(), 'Desktop', 'Tesmarind Launcher.lnk');
  await rm(desktop, { force: true });
  if (webView2) await regAdd('HKCU', webView2Key, 'pv', webView2);
}

// A release of the launcher fixture on a fresh test release host.
export async function startRelease({ version = '2.3.1', keyName = 'testprime', faults = [], tamper } = {}) {
  await mkdir(join(root, 'build', 'tmp'), { recursive: true });
  const dir = await mkdtemp(join(root, 'build', 'tmp', 'release-'));
  const release = makeRelease({
    installer: join(fixtures, 'tesmarind-launcher-setup.exe'), dir, version,
    fileName: `TesmarindLauncherSetup-${version}.exe`, keyName,
  });
  if (tamper) await tamper(join(dir, release.fileName));
  const host = await startReleaseHost({ dir, faults, caDir, lifetimeSeconds: 600 });
  await trustHost(host);
  return { ...release, host, async stop() { await host.stop(); await rm(dir, { recursive: true, force: true }); } };
}

// Linux processes of Wine programs whose command line names `exeName`.
export function winePids(exeName) {
  return new Promise((resolve) => {
    execFile('pgrep', ['-f', exeName], (error, stdout) =>
      resolve(error ? [] : stdout.split('\n').filter(Boolean).map(Number)));
  });
}

let browserPromise;
export function browser() {
  browserPromise ??= chromium.launch({
    executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  return browserPromise;
}
export async function closeBrowser() {
  if (browserPromise) await (await browserPromise).close().catch(() => {});
  browserPromise = undefined;
}

// Starts TesmarindSetup.exe in the prefix. `release` gives the proxy to the
// test release host; `env` adds variables.
export async function launchSetup({ release, env = {} } = {}) {
  await mkdir(join(root, 'build', 'tmp'), { recursive: true });
  const dir = await mkdtemp(join(root, 'build', 'tmp', 'setup-'));
  const windowFile = join(dir, 'window.txt');
  const childEnv = {
    ...process.env, TESMARIND_BUILD: build, WINEPREFIX_OVERRIDE: prefix,
    TESMARIND_HARNESS_FILE: winPath(windowFile),
    ...(release ? { HTTPS_PROXY: `http://127.0.0.1:${release.host.connectPort}` } : {}),
    ...env,
  };
  const child = spawn('bash', ['-c', 'source "$0/scripts/wine-env.sh"; exec wine "$1"', root, exe],
    { env: childEnv, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const lines = async () => (await readFile(windowFile, 'utf8').catch(() => '')).split('\n').filter(Boolean);
  const opens = async () => (await lines()).filter((l) => l.startsWith('open ')).map((l) => l.slice(5));
  const pages = [];
  return {
    child, exited, lines, opens, output: () => output,
    exitCode: () => child.exitCode,
    // The page of the n-th window the program opened (1-based), in a new browser page.
    async openPage(n = 1, limitMs = 60000) {
      const address = (await until(`window ${n}`, async () => (await opens())[n - 1], limitMs, 200));
      const page = await (await browser()).newPage({ viewport: { width: 800, height: 360 } });
      pages.push(page);
      await page.goto(address);
      return page;
    },
    async closePages() {
      for (const p of pages.splice(0)) await p.close().catch(() => {});
    },
    async stop() {
      for (const p of pages.splice(0)) await p.close().catch(() => {});
      if (child.exitCode === null) {
        try { process.kill(-child.pid, 'SIGTERM'); } catch {}
        await Promise.race([exited, sleep(5000)]);
      }
      await rm(dir, { recursive: true, force: true });
    },
  };
}

export const stateOf = (page) => page.evaluate(() => document.getElementById('app').dataset.state);
export const waitState = (page, name, timeout = 60000) =>
  page.waitForFunction((n) => document.getElementById('app').dataset.state === n, name, { timeout, polling: 100 });

export const buildExists = () => existsSync(exe) && existsSync(join(fixtures, 'tesmarind-launcher-setup.exe'));
