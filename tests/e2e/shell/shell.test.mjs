// The loopback shell in a real Chromium: the embedded page served through the
// shell, its script interface, the content security policy as the browser
// enforces it, the security of the door, the window calls and the close rules.
import { test, before, after } from 'node:test';
import { chromium } from 'playwright-core';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { startShell, waitState, until, sleep } from './support/harness.mjs';

const CSP = (port) => "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; font-src 'self'; " +
  `connect-src 'self' ipc: ws://127.0.0.1:${port}; object-src 'none'; base-uri 'none'; frame-src 'none'`;

let shell;
let page;
let response;
before(async () => {
  shell = await startShell();
  ({ page, response } = await shell.openPage());
  await waitState(page, 'welcome');
});
after(async () => { await shell?.close(); });

const invoke = (command, args) => page.evaluate(([c, a]) => window.__TESMARIND__.invoke(c, a), [command, args]);
const calls = () => invoke('calls', {});

test('the page arrives through the shell with its policy and an HttpOnly session', async () => {
  const port = new URL(shell.origin).port;
  assert.equal(new URL(page.url()).pathname, '/index.html');
  assert.equal(response.headers()['content-security-policy'], CSP(port));
  assert.equal(response.headers()['content-type'], 'text/html; charset=utf-8');
  assert.equal(await page.evaluate(() => document.cookie), '', 'the session cookie is HttpOnly');
  // The page asked for its state through the bridge and shows the welcome screen.
  assert.ok((await calls()).includes('get_state'));
  const font = await page.evaluate(async () => (await fetch('/fonts/Poppins-Medium.ttf')).headers.get('content-type'));
  assert.equal(font, 'font/ttf');
  const fontsReady = await page.evaluate(async () => { await document.fonts.ready; return document.fonts.check('16px Poppins'); });
  assert.ok(fontsReady, 'the embedded font loads');
});

test('command results and rejections come back over the bridge', async () => {
  assert.deepEqual(await invoke('echo', { opts: { folder: 'C:\\Juegos', desktopShortcut: false } }),
    { opts: { folder: 'C:\\Juegos', desktopShortcut: false } });
  const rejected = await page.evaluate(() => window.__TESMARIND__.invoke('reject', { message: 'command install missing required key opts' })
    .then(() => 'resolved', (e) => [e instanceof Error, e.message]));
  assert.deepEqual(rejected, [true, 'command install missing required key opts']);
  const unknown = await page.evaluate(() => window.__TESMARIND__.invoke('Install', {}).then(() => 'resolved', (e) => e.message));
  assert.equal(unknown, 'unknown command Install');
  assert.deepEqual(await invoke('choose_folder'), { folder: 'D:\\Games\\Tesmarind Launcher', protected: false });
});

test('events arrive in order and only while listened to', async () => {
  const result = await page.evaluate(async () => {
    const seen = [];
    const unlisten = await window.__TESMARIND__.listen('installer:event', (p) => seen.push(p.data));
    const events = Array.from({ length: 30 }, (_, i) => ({ event: 'shell-test', data: i }));
    await window.__TESMARIND__.invoke('emit', { events });
    const whileListening = seen.slice();
    await unlisten();
    await window.__TESMARIND__.invoke('emit', { events: [{ event: 'shell-test', data: 99 }] });
    return { whileListening, after: seen.length };
  });
  assert.deepEqual(result.whileListening, Array.from({ length: 30 }, (_, i) => i));
  assert.equal(result.after, 30, 'nothing after unlisten');
});

test('the browser enforces the policy: no inline code, nothing from elsewhere', async () => {
  const violations = await page.evaluate(async () => {
    const seen = [];
    document.addEventListener('securitypolicyviolation', (e) => seen.push(e.effectiveDirective));
    const inline = document.createElement('script');
    inline.textContent = 'window.__inlineRan = true;';
    document.body.appendChild(inline);
    const outside = document.createElement('script');
    outside.src = 'http://127.0.0.2:9/x.js';
    document.body.appendChild(outside);
    const img = document.createElement('img');
    img.src = 'http://127.0.0.2:9/x.png';
    document.body.appendChild(img);
    const frame = document.createElement('iframe');
    frame.src = '/index.html';
    document.body.appendChild(frame);
    const button = document.createElement('button');
    button.setAttribute('onclick', 'window.__handlerRan = true');
    document.body.appendChild(button);
    button.click();
    await fetch('http://127.0.0.2:9/').catch(() => {});
    await new Promise((r) => setTimeout(r, 300));
    return { seen: [...new Set(seen)].sort(), inlineRan: !!window.__inlineRan, handlerRan: !!window.__handlerRan };
  });
  assert.equal(violations.inlineRan, false);
  assert.equal(violations.handlerRan, false);
  assert.deepEqual(violations.seen, ['connect-src', 'frame-src', 'img-src', 'script-src-attr', 'script-src-elem']);
});

test('strangers are refused and reach nothing', async () => {
  const before = (await calls()).length;
  // The launch address was used once already; a reused secret gives nothing.
  const other = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  try {
    const stranger = await other.newPage();
    for (const path of [new URL(shell.address).pathname + new URL(shell.address).search, '/index.html', '/__tesmarind/shell.js', '/', '/favicon.ico']) {
      const r = await stranger.goto(shell.origin + path);
      assert.equal(r.status(), 403, path);
    }
  } finally {
    await other.close();
  }
  // A page of another local origin, in the same browser (so the cookie goes
  // with it, 127.0.0.1 being the same site), cannot open the shell's socket.
  const evil = createServer((req, res) => { res.setHeader('Content-Type', 'text/html'); res.end('<!doctype html><title>x</title>'); });
  await new Promise((r) => evil.listen(0, '127.0.0.1', r));
  try {
    const foreign = await shell.context.newPage();
    await foreign.goto(`http://127.0.0.1:${evil.address().port}/`);
    const outcome = await foreign.evaluate((url) => new Promise((resolve) => {
      const ws = new WebSocket(url);
      ws.onopen = () => { ws.send(JSON.stringify({ id: 1, kind: 'invoke', command: 'install', args: {} })); resolve('open'); };
      ws.onerror = () => resolve('refused');
      setTimeout(() => resolve('timeout'), 4000);
    }), shell.origin.replace('http', 'ws') + '/__tesmarind/socket');
    assert.equal(outcome, 'refused');
    await foreign.close();
  } finally {
    evil.close();
  }
  const after = await calls();
  assert.equal(after.length, before + 1, 'only this check\'s own call arrived: ' + after.slice(before).join(','));
});

test('drag area and minimise reach the window; controls inside the drag area do not drag', async () => {
  const dragsBefore = (await shell.lines()).filter((l) => l === 'drag').length;
  const box = await page.locator('[data-drag-region]').boundingBox();
  await page.mouse.move(box.x + 5, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.up();
  await until('a drag', async () => (await shell.lines()).filter((l) => l === 'drag').length === dragsBefore + 1);
  await page.mouse.click(box.x + 5, box.y + box.height / 2, { button: 'right' });
  await page.click('#btn-minimize');
  await until('a minimise', async () => (await shell.lines()).includes('minimize'));
  await sleep(200);
  assert.equal((await shell.lines()).filter((l) => l === 'drag').length, dragsBefore + 1, 'no drag from a right click or a button');
});

test('zoom keys are kept from the page', async () => {
  const kept = await page.evaluate(() => ['+', '-', '0', '='].map((key) =>
    !window.dispatchEvent(new KeyboardEvent('keydown', { key, ctrlKey: true, cancelable: true }))));
  assert.deepEqual(kept, [true, true, true, true]);
  const wheel = await page.evaluate(() => !window.dispatchEvent(new WheelEvent('wheel', { deltaY: -100, ctrlKey: true, cancelable: true })));
  assert.equal(wheel, true);
});

test('a refused close keeps the page; a closed browser window comes back; an allowed close ends the program', async () => {
  await invoke('allow_close', { allow: false });
  await page.click('#btn-close');
  await until('the close request', async () => (await calls()).includes('<close>'));
  assert.ok(!(await shell.lines()).includes('close'));
  assert.equal(await page.evaluate(() => document.getElementById('app').dataset.state), 'welcome');

  // The user closes the browser window while the close is refused: the page is opened again.
  const opensBefore = (await shell.opens()).length;
  await page.close();
  const reopened = await until('the page opened again', async () => (await shell.opens())[opensBefore]);
  assert.notEqual(reopened, shell.address, 'a new secret');
  ({ page } = await shell.openPage(reopened));
  await waitState(page, 'welcome');

  await invoke('allow_close', { allow: true });
  await page.click('#btn-close').catch(() => {});
  const code = await Promise.race([shell.exited, sleep(8000).then(() => 'still running')]);
  assert.equal(code, 0);
  assert.ok((await shell.lines()).includes('close'));
});
