// The runtime double's driver on its own, spoken to over its wire as the
// double's DLL speaks it: no Wine and no Windows build, only Chromium. For
// what depends on the order in which the driver hands work to Chromium.
// Every wait is bounded.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { spawn } from 'node:child_process';
import { until } from '../support/child.mjs';
import { startRuntimeDouble } from '../support/runtime_double.mjs';

// A client in the DLL's place: sends messages, and waits for the driver's.
// With `serve`, every request is answered with a small page, as a host
// serving its own (a function `serve` hears each request just before).
async function connectAsDll(port, { serve = false } = {}) {
  const socket = net.connect(port, '127.0.0.1');
  await new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('error', reject); });
  const heard = [];
  let pending = '';
  socket.on('data', (chunk) => {
    pending += chunk.toString('utf8');
    for (let end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
      const message = JSON.parse(pending.slice(0, end));
      heard.push(message);
      if (serve && message.op === 'request') {
        if (typeof serve === 'function') serve(message);
        socket.write(JSON.stringify({ op: 'response', requestId: message.requestId, status: 200, reason: 'OK',
          headers: [['Content-Type', 'text/html']], body: Buffer.from('<p>page</p>').toString('base64') }) + '\n');
      }
      pending = pending.slice(end + 1);
    }
  });
  return {
    all: heard,
    send: (message) => socket.write(JSON.stringify(message) + '\n'),
    heard: (op, limitMs = 30000) => until(`the driver to send "${op}"`, () => heard.find((m) => m.op === op), limitMs),
    end: () => socket.destroy(),
  };
}

// A driver with one web view made over the wire, as the DLL makes it.
async function withWebView(driver, options) {
  const dll = await connectAsDll(driver.port, options);
  dll.send({ op: 'hello', runtimeVersion: '120.0.2210.91' });
  await dll.heard('ready');
  dll.send({ op: 'createController', id: 1 });
  await dll.heard('controllerCreated');
  return dll;
}

test('bounds the host gives while a screenshot of its page is under way shape the viewport', async () => {
  const driver = await startRuntimeDouble();
  try {
    const dll = await connectAsDll(driver.port);
    dll.send({ op: 'hello', runtimeVersion: '120.0.2210.91' });
    await dll.heard('ready');
    dll.send({ op: 'createController', id: 1 });
    await dll.heard('controllerCreated');

    // The scale before the bounds, as a host may set them: an empty web view at 1.5.
    dll.send({ op: 'bounds', id: 1, left: 0, top: 0, width: 0, height: 0, scale: 1.5 });
    const view = await until('the first bounds to be taken', () => driver.view(1)?.frames && driver.view(1));
    const viewport = () => view.page.evaluate(() => [innerWidth, innerHeight, devicePixelRatio]);
    // Chromium shoots an emulated page by changing its metrics for the
    // moment and putting back those it saw first; bounds that come meanwhile
    // must still win. How the two meet depends on timing, so a few rounds.
    for (const [width, height] of [[900, 600], [600, 300], [900, 600], [600, 300], [900, 600], [600, 300]]) {
      const shot = view.screenshot();
      dll.send({ op: 'bounds', id: 1, left: 0, top: 0, width, height, scale: 1.5 });
      await shot;
      const want = [width / 1.5, height / 1.5, 1.5];
      await until(`a ${want[0]}x${want[1]} viewport`, async () => (await viewport())[0] === want[0], 5000).catch(() => {});
      assert.deepEqual(await viewport(), want);
    }
    assert.deepEqual(driver.errors, []);
  } finally {
    await driver.stop();
  }
});

test('screenshots asked for just as the host answers its navigations all come back', async () => {
  // Chromium never answers a capture that is under way when the page commits
  // a new document; each round asks for one as the document's response goes
  // out, at a scale whose screencast frames are captured again too.
  const driver = await startRuntimeDouble({ limits: { actionMs: 5000 } });
  const shots = [];
  try {
    const dll = await withWebView(driver, { serve: (m) => {
      // Settled at once, so that a capture answered before the end is not an unhandled rejection.
      if (m.navigation) shots.push(driver.view(1).screenshot().then(() => ({ ok: true }), (e) => ({ ok: false, message: e.message })));
    } });
    dll.send({ op: 'bounds', id: 1, left: 0, top: 0, width: 800, height: 360, scale: 1.75 });
    const commits = () => driver.view(1).events.filter((e) => e.event === 'committed').length;
    for (let i = 1; i <= 12; i++) {
      dll.send({ op: 'navigate', id: 1, uri: `https://tesmarind.invalid/${i}` });
      await until(`document ${i} to commit`, () => commits() === i, 15000);
    }
    const outcomes = await Promise.all(shots);
    assert.equal(outcomes.length, 12);
    // Every capture comes back. One asked for right after the previous
    // round's commit may find that document not yet drawn, which Chromium
    // answers at once ("Unable to capture screenshot"): an answer, not a hang.
    const unanswered = outcomes.filter((o) => !o.ok && !/Unable to capture screenshot/.test(o.message));
    assert.deepEqual(unanswered.map((o) => o.message), []);
    assert.ok(outcomes.filter((o) => o.ok).length >= 6, 'most captures give a picture');
    assert.deepEqual(driver.errors, []);
  } finally {
    await driver.stop();
  }
});

test('a request the host never answers is aborted, recorded under its operation, and fails stop() unless expected', async () => {
  for (const declared of [false, true]) {
    const driver = await startRuntimeDouble({ limits: { answerMs: 300 } });
    let stopped;
    try {
      const dll = await withWebView(driver);
      dll.send({ op: 'navigate', id: 1, uri: 'https://tesmarind.invalid/' });
      await dll.heard('request');
      await until('the unanswered request to be recorded', () => driver.errors.length > 0, 10000);
      assert.match(driver.errors.join('\n'), /^conn 1 request: no answer from the host within 300 ms for https:\/\/tesmarind\.invalid\//);
      await until('the navigation to end', () => driver.view(1).navigations[0]?.error, 10000);
      if (declared) driver.expectErrors(/no answer from the host/);
    } finally {
      stopped = await driver.stop().then(() => 'resolved', (e) => e.message);
    }
    assert.equal(stopped, declared ? 'resolved' : `the runtime double's driver recorded errors: ${driver.errors[0]}`);
  }
});

test('failures after the environment ended are kept apart from the errors', async () => {
  const driver = await startRuntimeDouble({ limits: { answerMs: 300 } });
  try {
    const dll = await withWebView(driver);
    dll.send({ op: 'navigate', id: 1, uri: 'https://tesmarind.invalid/' });
    await dll.heard('request');
    dll.end();
    await until('the environment to end', () => driver.view(1).navigations[0]?.error, 10000);
    assert.deepEqual(driver.errors, []);
  } finally {
    await driver.stop();
  }
});

// A test file ends when its tests end only if nothing the driver started
// still waits: a node process that answers a request and stops the driver
// must exit well before the driver's 30 s answer limit.
test('nothing the driver starts keeps node running after stop()', async () => {
  const script = `
    import net from 'node:net';
    import { startRuntimeDouble } from ${JSON.stringify(new URL('../support/runtime_double.mjs', import.meta.url).href)};
    const driver = await startRuntimeDouble();
    const socket = net.connect(driver.port, '127.0.0.1');
    const send = (m) => socket.write(JSON.stringify(m) + '\\n');
    let pending = '';
    const done = new Promise((resolve) => socket.on('data', (chunk) => {
      pending += chunk;
      for (let end = pending.indexOf('\\n'); end >= 0; end = pending.indexOf('\\n')) {
        const m = JSON.parse(pending.slice(0, end));
        pending = pending.slice(end + 1);
        if (m.op === 'ready') send({ op: 'createController', id: 1 });
        if (m.op === 'controllerCreated') send({ op: 'navigate', id: 1, uri: 'https://tesmarind.invalid/' });
        if (m.op === 'request') send({ op: 'response', requestId: m.requestId, status: 200, reason: 'OK',
          headers: [['Content-Type', 'text/html']], body: Buffer.from('<p>hi</p>').toString('base64') });
      }
      if (driver.view(1)?.navigations[0]?.committedMs) resolve();
    }));
    send({ op: 'hello', runtimeVersion: '120.0.2210.91' });
    await until(() => driver.view(1)?.navigations[0]?.committedMs);
    await driver.stop();
    console.log('stopped ' + Date.now());
    async function until(check) {
      for (let i = 0; i < 400 && !check(); i++) await new Promise((r) => setTimeout(r, 50));
      if (!check()) throw new Error('the page never committed');
    }
    void done;
  `;
  const child = spawn(process.execPath, ['--input-type=module', '-e', script], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve({ code, atMs: Date.now() })));
  let limit;
  const outcome = await Promise.race([exited, new Promise((resolve) => {
    limit = setTimeout(() => resolve(null), 45000);
  })]);
  clearTimeout(limit);
  if (!outcome) child.kill('SIGKILL');
  assert.ok(outcome, `the node process did not end: ${output}`);
  assert.equal(outcome.code, 0, output);
  const stoppedAt = Number(output.match(/stopped (\d+)/)?.[1]);
  assert.ok(outcome.atMs - stoppedAt < 5000, `node ran on for ${outcome.atMs - stoppedAt} ms after stop(): ${output}`);
});

test('the browser\'s own keys reload the page while the host leaves them on, and only then', async () => {
  const driver = await startRuntimeDouble();
  try {
    const dll = await withWebView(driver, { serve: true });
    dll.send({ op: 'navigate', id: 1, uri: 'https://tesmarind.invalid/' });
    await driver.page(1, 20000);
    const navigations = () => dll.all.filter((m) => m.op === 'request' && m.navigation).length;
    const F5 = { op: 'key', id: 1, type: 'rawKeyDown', vk: 116, modifiers: 0 };
    const ctrlR = { op: 'key', id: 1, type: 'rawKeyDown', vk: 82, modifiers: 2 };

    // Off: the keys are the page's; a later op shows the driver has handled them.
    dll.send({ op: 'settings', id: 1, areBrowserAcceleratorKeysEnabled: false });
    dll.send(F5);
    dll.send(ctrlR);
    dll.send({ op: 'visible', id: 1, value: false });
    await until('the keys to be handled', () => driver.view(1).visible === false, 10000);
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(navigations(), 1, 'a browser key acted while the host had turned them off');

    // On (the runtime's default): each reloads the page once.
    dll.send({ op: 'settings', id: 1, areBrowserAcceleratorKeysEnabled: true });
    dll.send(F5);
    await until('F5 to reload the page', () => navigations() === 2, 10000);
    // The double hears the browser's keys through the page's own script, so
    // the next key waits for the reloaded document to be there.
    const loaded = () => driver.view(1).events.filter((e) => e.event === 'domContentLoaded').length;
    await until('the reloaded page to be loaded', () => loaded() >= 2, 10000);
    dll.send(ctrlR);
    await until('Ctrl+R to reload the page', () => navigations() === 3, 10000);
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(navigations(), 3, 'each key reloads the page once');
    assert.deepEqual(driver.view(1).accelerators.map((a) => a.accelerator), ['reload', 'reload']);
    assert.deepEqual(driver.errors, []);
  } finally {
    await driver.stop();
  }
});
