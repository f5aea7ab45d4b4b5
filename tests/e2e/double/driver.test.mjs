// The runtime double's driver on its own, spoken to over its wire as the
// double's DLL speaks it: no Wine and no Windows build, only Chromium. For
// what depends on the order in which the driver hands work to Chromium.
// Every wait is bounded.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { until } from '../support/child.mjs';
import { startRuntimeDouble } from '../support/runtime_double.mjs';

// A client in the DLL's place: sends messages, and waits for the driver's.
async function connectAsDll(port) {
  const socket = net.connect(port, '127.0.0.1');
  await new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('error', reject); });
  const heard = [];
  let pending = '';
  socket.on('data', (chunk) => {
    pending += chunk.toString('utf8');
    for (let end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
      heard.push(JSON.parse(pending.slice(0, end)));
      pending = pending.slice(end + 1);
    }
  });
  return {
    send: (message) => socket.write(JSON.stringify(message) + '\n'),
    heard: (op) => until(`the driver to send "${op}"`, () => heard.find((m) => m.op === op), 30000),
  };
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
