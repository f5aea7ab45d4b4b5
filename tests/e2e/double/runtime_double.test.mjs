// The WebView2 runtime double end to end: the stand-in bootstrapper installs
// it into a Wine prefix of these tests' own, a small host (double-probe.exe)
// loads it from there and uses it as the program does, and the driver relays
// it all to Chromium. Uses the Windows build (TESMARIND_BUILD, default
// build/windows); builds nothing. Every wait is bounded.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir, rename, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { until } from '../support/child.mjs';
import { startRuntimeDouble } from '../support/runtime_double.mjs';

const root = new URL('../../..', import.meta.url).pathname.replace(/\/$/, '');
const build = process.env.TESMARIND_BUILD || join(root, 'build', 'windows');
const fixtures = join(build, 'fixtures');
const probeExe = join(fixtures, 'webview2-double', 'double-probe.exe');
const builtDll = join(fixtures, 'webview2-double', 'EmbeddedBrowserWebView.dll');
const standin = join(fixtures, 'standin-bootstrapper.exe');
const prefix = join(build, 'e2e-double-prefix');
const runtimeId = '{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';
const winPath = (p) => 'Z:' + p.replace(/\//g, '\\');

function inPrefix(command, args, env = {}) {
  return new Promise((resolve) => {
    execFile('bash', ['-c', 'source "$0/scripts/wine-env.sh"; exec "$@"', root, command, ...args], {
      env: { ...process.env, TESMARIND_BUILD: build, WINEPREFIX_OVERRIDE: prefix, ...env }, timeout: 300000,
    }, (error, stdout, stderr) => resolve({ code: error ? (error.code ?? 1) : 0, stdout, stderr }));
  });
}

async function regValue(key, name, view) {
  const r = await inPrefix('wine', ['reg', 'query', key, '/v', name, ...(view ? [`/reg:${view}`] : [])]);
  return r.stdout.match(new RegExp(`${name}\\s+REG_SZ\\s+(.*?)\\r?$`, 'm'))?.[1] ?? null;
}

// The Linux path of a C:\ path inside the prefix.
const inDriveC = (windowsPath) => join(prefix, 'drive_c', ...windowsPath.replace(/^C:\\/i, '').split('\\'));

// The probe host with the DLL at `dll` (a Windows path), `mode` one of its
// rule-breaking modes or empty; its output lines as they come.
function startProbe(dll, env = {}, mode = '') {
  const child = spawn('bash', ['-c', 'source "$0/scripts/wine-env.sh"; exec wine "$@"', root, probeExe, dll,
    ...(mode ? [mode] : [])], {
    env: { ...process.env, TESMARIND_BUILD: build, WINEPREFIX_OVERRIDE: prefix, ...env },
    stdio: ['ignore', 'pipe', 'pipe'], detached: true,
  });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', () => {});
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const lines = () => output.split(/\r?\n/).filter(Boolean);
  return {
    lines,
    exited,
    line: (start, limitMs = 30000) => until(`the probe to say "${start}" (it said ${JSON.stringify(lines())})`,
      () => lines().find((l) => l.startsWith(start)), limitMs),
    stop() { if (child.exitCode === null) try { process.kill(-child.pid, 'SIGKILL'); } catch {} },
  };
}

// Installs the double as the stand-in bootstrapper does; gives the DLL's Windows path.
async function installDouble(location = 'user', pv = '120.0.2210.91') {
  const r = await inPrefix('wine', [winPath(standin), '/silent', '/install'],
    { TESMARIND_STANDIN_LOCATION: location, TESMARIND_STANDIN_PV: pv });
  assert.equal(r.code, 0, `the stand-in bootstrapper failed: ${r.stderr}`);
  const hive = location === 'user' ? 'HKCU' : 'HKLM';
  const view = location === 'machine32' ? 32 : 64;
  const folder = await regValue(`${hive}\\Software\\Microsoft\\EdgeUpdate\\ClientState\\${runtimeId}`, 'EBWebView', view);
  assert.ok(folder, `no EBWebView record for ${location}`);
  return { folder, dll: folder + '\\EBWebView\\x64\\EmbeddedBrowserWebView.dll', view, hive };
}

before(async () => {
  for (const f of [probeExe, builtDll, standin]) assert.ok(existsSync(f), `${f} must be built (the Windows build)`);
  const r = await inPrefix(join(root, 'scripts', 'wine-prefix.sh'), []);
  assert.equal(r.code, 0, 'wine-prefix.sh failed: ' + r.stderr);
  await inPrefix(join(root, 'scripts', 'wine-warm.sh'), []);
});

after(async () => { await inPrefix('wineserver', ['-k']); });

test('the stand-in bootstrapper installs the double where the loader looks, in the hive and view of its record', async () => {
  const cases = [
    { location: 'user', pv: '120.0.2210.91', base: /^C:\\users\\[^\\]+\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\/i },
    { location: 'machine', pv: '121.0.2277.83', base: /^C:\\Program Files \(x86\)\\Microsoft\\EdgeWebView\\Application\\/i },
    { location: 'machine32', pv: '122.0.2365.52', base: /^C:\\Program Files \(x86\)\\Microsoft\\EdgeWebView\\Application\\/i },
  ];
  for (const { location, pv, base } of cases) {
    const { folder, dll, hive, view } = await installDouble(location, pv);
    assert.match(folder, base, location);
    assert.ok(folder.endsWith('\\' + pv), `${location}: ${folder} names the version`);
    assert.equal(await regValue(`${hive}\\Software\\Microsoft\\EdgeUpdate\\Clients\\${runtimeId}`, 'pv', view), pv,
      `${location}: pv sits beside the EBWebView record`);
    assert.ok(existsSync(inDriveC(dll)), `${location}: ${dll} exists`);
  }
});

test('environment and controller creation fail as the setting says, and never leave loopback', async () => {
  const { dll } = await installDouble();
  const driver = await startRuntimeDouble();
  try {
    const cases = [
      { env: {}, expect: 'environment 0x800704c9' },
      { env: { TESMARIND_RUNTIME_DOUBLE: '10.1.2.3:' + driver.port }, expect: 'environment 0x800704c9' },
      { env: { ...driver.env, TESMARIND_RUNTIME_DOUBLE_FAIL: 'environment' }, expect: 'environment 0x80004005' },
      { env: { ...driver.env, TESMARIND_RUNTIME_DOUBLE_FAIL: 'controller' }, expect: 'controller 0x80004005' },
    ];
    for (const { env, expect } of cases) {
      const probe = startProbe(dll, { TESMARIND_RUNTIME_DOUBLE: '', ...env });
      try {
        await probe.line(expect.split(' ')[0] + ' ');
        assert.ok(probe.lines().includes(expect), `${JSON.stringify(env)}: ${probe.lines()}`);
        assert.equal(await probe.exited, 0);
      } finally { probe.stop(); }
    }
  } finally { await driver.stop(); }
});

test('a host serves, scripts and talks to its page through the double, refuses foreign navigations and hears of a crash', async () => {
  const { dll } = await installDouble('user', '120.0.2210.91');
  const driver = await startRuntimeDouble();
  const probe = startProbe(dll, driver.env);
  try {
    await probe.line('version 120.0.2210.91');
    const page = await driver.page(1);

    // The document and a later fetch come from the host, with its headers;
    // its document-creation script ran before the page's own.
    assert.equal(page.url(), 'https://probe.test/');
    const seen = await page.evaluate(async () => {
      const r = await fetch('/data.json');
      return { type: document.contentType, atStart: window.seenAtStart, status: r.status,
        header: r.headers.get('x-probe'), body: await r.text() };
    });
    assert.deepEqual(seen, { type: 'text/html', atStart: 'ran', status: 200, header: 'served-by-host', body: '{"served":true}' });

    // Bounds (device pixels) and scale shape the viewport. They reach the
    // browser apart from the navigation, so the page may load before them.
    await page.waitForFunction(() => innerWidth !== 1, null, { timeout: 10000 }).catch(() => {});
    assert.deepEqual(await page.evaluate(() => [innerWidth, innerHeight, devicePixelRatio]), [600, 400, 1.5]);
    await probe.line('script-result [3,"three"]');

    // Every setting as the host left it, the untouched ones at the runtime's
    // defaults; the user agent starts as the browser's own.
    const settings = { ...driver.view(1).settings };
    delete settings.op; delete settings.id;
    assert.match(settings.userAgent, /Chrome\//);
    assert.ok(probe.lines().includes('user-agent ' + settings.userAgent));
    delete settings.userAgent;
    assert.deepEqual(settings, {
      isScriptEnabled: true, isWebMessageEnabled: true, areDefaultScriptDialogsEnabled: true, isStatusBarEnabled: true,
      areDevToolsEnabled: false, areDefaultContextMenusEnabled: true, areHostObjectsAllowed: true,
      isZoomControlEnabled: true, isBuiltInErrorPageEnabled: true, areBrowserAcceleratorKeysEnabled: false,
      isPasswordAutosaveEnabled: false, isGeneralAutofillEnabled: true, isPinchZoomEnabled: false,
      isSwipeNavigationEnabled: false, isReputationCheckingRequired: true, isNonClientRegionSupportEnabled: false,
      hiddenPdfToolbarItems: 0,
    });
    assert.equal(driver.view(1).allowExternalDrop, false);

    // Messages both ways; the host sees each message's source, forged or not.
    await page.evaluate(() => chrome.webview.postMessage({ hi: 'host' }));
    await probe.line('message https://probe.test/ {"hi":"host"}');
    await page.waitForFunction(() => document.documentElement.dataset.reply, null, { timeout: 10000 });
    assert.deepEqual(JSON.parse(await page.evaluate(() => document.documentElement.dataset.reply)),
      { echo: { hi: 'host' }, source: 'https://probe.test/' });
    driver.injectWebMessage(1, 'https://evil.test/', '"forged"');
    await probe.line('message https://evil.test/ "forged"');

    // A navigation the host cancels never leaves the page.
    await page.evaluate(() => { location.href = 'https://elsewhere.test/'; });
    await probe.line('cancelled https://elsewhere.test/');
    assert.equal(page.url(), 'https://probe.test/');
    assert.ok(!probe.lines().includes('request https://elsewhere.test/'), 'a cancelled navigation reached the filter');

    // window.open and window.close go to the host.
    await page.evaluate(() => window.open('popup.html'));
    await probe.line('new-window https://probe.test/popup.html');
    // The probe says so from its handler; the DLL answers the driver after it.
    await until('the host\'s answer to the new window', () =>
      driver.log.some((m) => m.op === 'newWindowAnswer' && m.handled === true), 10000);
    await page.evaluate(() => window.close());
    await probe.line('window-close');

    // A crash reaches the host, after which the web view refuses work.
    await driver.crashBrowser();
    await probe.line('process-failed 0');
    await probe.line('navigate-after-failure 0x8007139f');
    assert.equal(await probe.exited, 0);
    assert.deepEqual(driver.errors, []);
  } finally {
    probe.stop();
    await driver.stop();
  }
});

test('the double refuses what the runtime refuses: no COM, a multithreaded apartment, calls off the environment\'s thread', async () => {
  const { dll } = await installDouble();
  const driver = await startRuntimeDouble();
  try {
    // Environment creation itself fails, with the codes the SDK names.
    for (const [mode, expect] of [['no-com', 'called 0x800401f0'], ['mta', 'called 0x80010106']]) {
      const probe = startProbe(dll, driver.env, mode);
      try {
        await probe.line('called ');
        assert.ok(probe.lines().includes(expect), `${mode}: ${probe.lines()}`);
        assert.equal(await probe.exited, 0);
      } finally { probe.stop(); }
    }
    assert.equal(driver.log.filter((m) => m.op === 'hello').length, 0, 'a refused environment never reached the driver');

    // Calls from another thread are refused and change nothing; the same web
    // view still works from its own thread.
    const probe = startProbe(dll, driver.env, 'wrong-thread');
    try {
      for (const call of ['put_IsVisible', 'Navigate', 'get_Settings']) await probe.line(`wrong-thread ${call} 0x8001010e`);
      await driver.page(1);
      assert.equal(driver.log.filter((m) => m.op === 'navigate').length, 1, 'the refused Navigate reached the page');
      assert.deepEqual(driver.view(1).visibility.map((v) => v.visible), [true, false, true].slice(0,
        driver.view(1).visibility.length), 'the refused put_IsVisible changed the view');
      assert.deepEqual(driver.refusals.map((r) => [r.call, r.hresult]),
        [['put_IsVisible', 0x8001010e], ['Navigate', 0x8001010e], ['get_Settings', 0x8001010e]]);
    } finally { probe.stop(); }
  } finally { await driver.stop(); }
});

test('environment and controller creation fail on demand as often as asked, then succeed', async () => {
  const { dll } = await installDouble();
  const driver = await startRuntimeDouble();
  try {
    driver.failNext('environment', 1, 0x8007139F);
    const refused = startProbe(dll, driver.env);
    try {
      await refused.line('environment ');
      assert.ok(refused.lines().includes('environment 0x8007139f'), String(refused.lines()));
      assert.equal(await refused.exited, 0);
    } finally { refused.stop(); }

    // The probe tries a controller three times: two failures, then the page.
    driver.failNext('controller', 1, 0x80004005);
    driver.failNext('controller', 1, 0x8007139F);
    const probe = startProbe(dll, driver.env);
    try {
      await probe.line('controller 0x00000000');
      assert.deepEqual(probe.lines().filter((l) => l.startsWith('controller ')),
        ['controller 0x80004005', 'controller 0x8007139f', 'controller 0x00000000']);
      assert.equal((await driver.page(1)).url(), 'https://probe.test/');
    } finally { probe.stop(); }
  } finally { await driver.stop(); }
});

test('once an update took the runtime\'s version folder away, controller creation fails with ERROR_INVALID_STATE; the newer version works', async () => {
  const { folder, dll } = await installDouble('user', '123.0.2420.65');
  const data = inDriveC('C:\\probe-data');
  await rm(join(data, 'go'), { force: true });
  await mkdir(data, { recursive: true });
  const driver = await startRuntimeDouble();
  const probe = startProbe(dll, driver.env, 'update');
  try {
    await probe.line('version 123.0.2420.65');
    await rename(inDriveC(folder), inDriveC(folder) + '.gone');
    await writeFile(join(data, 'go'), '');
    await probe.line('controller ');
    assert.equal(await probe.exited, 0);
    assert.deepEqual(probe.lines().filter((l) => l.startsWith('controller ')), Array(3).fill('controller 0x8007139f'));
    assert.equal(driver.log.filter((m) => m.op === 'createController').length, 0);

    // The update's newer version: its DLL makes the environment, reports its
    // own version, and brings the page up.
    const newer = await installDouble('user', '124.0.2478.51');
    const again = startProbe(newer.dll, driver.env);
    try {
      await again.line('version 124.0.2478.51');
      await again.line('controller 0x00000000');
      await driver.page(1);
      assert.equal(driver.view(1).runtimeVersion, '124.0.2478.51');
    } finally { again.stop(); }
  } finally {
    probe.stop();
    await rm(join(data, 'go'), { force: true });
    await rm(inDriveC(folder) + '.gone', { recursive: true, force: true });
    await driver.stop();
  }
});

test('process failures of every kind reach the host; a crashed renderer comes back on reload, unresponsive repeats until recovered', async () => {
  const { dll } = await installDouble();
  const driver = await startRuntimeDouble({ limits: { unresponsiveEveryMs: 300 } });
  const probe = startProbe(dll, driver.env);
  const reports = (kind) => probe.lines().filter((l) => l === `process-failed ${kind}`).length;
  try {
    const first = await driver.page(1);

    // The page's renderer really ends; the host's reload brings the same
    // document back in the same web view, its document-creation script again first.
    await driver.processFailure('render-exited');
    await probe.line('process-failed 1');
    await probe.line('reload 0x00000000');
    const again = await driver.page(1);
    assert.notEqual(again, first, 'a new page replaced the crashed one');
    assert.equal(first.isClosed(), true);
    await again.waitForFunction(() => document.readyState !== 'loading', null, { timeout: 10000 });
    assert.deepEqual(await again.evaluate(() => [location.href, window.seenAtStart]), ['https://probe.test/', 'ran']);
    assert.equal(driver.pages().length, 1, 'still one web view');

    // Unresponsive: reported again and again, and no more once recovered.
    const unresponsive = () => driver.view(1).processFailures.filter((f) => f.kind === 2).length;
    await driver.processFailure('render-unresponsive');
    await until('three unresponsive reports', () => reports(2) >= 3, 10000);
    driver.pageRecovered();
    const settled = unresponsive();
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(unresponsive(), settled, 'reports went on after the page recovered');
    await until(`the host to hear all ${settled} reports`, () => reports(2) === settled, 5000);

    await driver.processFailure('frame-render-exited');
    await probe.line('process-failed 3');
    await driver.processFailure('utility-exited');
    await probe.line('process-failed 4');
    assert.deepEqual(driver.view(1).processFailures.map((f) => f.kind).filter((k) => k !== 2), [1, 3, 4]);

    await driver.processFailure('browser-exited');
    await probe.line('process-failed 0');
    await probe.line('navigate-after-failure 0x8007139f');
    assert.equal(await probe.exited, 0);
  } finally {
    probe.stop();
    await driver.stop();
  }
});

test('navigation events in the documented order, visibility with its times, permissions, downloads and focus asked of the host', async () => {
  const { dll } = await installDouble();
  const driver = await startRuntimeDouble();
  const probe = startProbe(dll, driver.env);
  try {
    const page = await driver.page(1);
    await probe.line('event NavigationCompleted');
    const events = probe.lines().filter((l) => l.startsWith('navigation ') || l.startsWith('event '));
    assert.deepEqual(events, ['navigation https://probe.test/', 'event SourceChanged new', 'event ContentLoading 1',
      'event HistoryChanged', 'event DOMContentLoaded 1', 'event NavigationCompleted 1 ok']);

    // Hidden from before the navigation until it completed: the view's
    // changes come with their times.
    const view = driver.view(1);
    await until('the web view to be shown', () => view.visibility.length === 3, 10000);
    assert.deepEqual(view.visibility.map((v) => v.visible), [true, false, true]);
    const completed = view.events.find((e) => e.event === 'navigationCompleted').atMs;
    const [, hidden, shown] = view.visibility;
    assert.ok(hidden.atMs <= view.navigations[0].startMs, 'hidden before the navigation started');
    assert.ok(shown.atMs >= completed, 'shown only once the navigation completed');

    // A navigation the host cancels completes, unsuccessfully, as cancelled.
    await page.evaluate(() => { location.href = 'https://elsewhere.test/'; });
    await probe.line('event NavigationCompleted 2 failed 14');

    // Permissions and downloads the host answers, and those it leaves to the runtime.
    assert.deepEqual(await driver.permissionRequest(1, 'geolocation', 'https://probe.test/'),
      { state: 'deny', promptShown: false });
    assert.deepEqual(await driver.permissionRequest(1, 'camera'), { state: 'default', promptShown: true });
    // The probe's output comes through Wine's pipe, maybe after the DLL's answer.
    await probe.line('permission 3 https://probe.test/');
    await probe.line('permission 2 https://probe.test/');
    assert.deepEqual(await driver.download(1, 'https://probe.test/file.zip'),
      { cancelled: true, handled: false, uiShown: false });

    // Tab out of the page's last element: the host takes it and moves the focus back in.
    assert.deepEqual(await driver.moveFocusRequested(1, 'next'), { handled: true });
    assert.deepEqual(await driver.moveFocusRequested(1, 'previous'), { handled: false });
    await until('the host\'s MoveFocus', () => view.focus.length === 1, 10000);
    assert.equal(view.focus[0].reason, 1);
  } finally {
    probe.stop();
    await driver.stop();
  }
});
