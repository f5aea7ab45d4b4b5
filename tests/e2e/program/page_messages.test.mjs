// The page's messages at the program's limits, under Wine through the runtime
// double: a call nested far too deep and one far too large are each answered
// with a rejection, and the program goes on answering the page's calls.
import assert from 'node:assert/strict';
import { scenario } from '../support/limits.mjs';
import { sharedScene, resetPrefix, launchSetup, pageAt, stateOf } from './support/program.mjs';

const scene = sharedScene();

// Posts `text` from the page and resolves with the host's answer to call `id`
// (null when none came within the wait).
const answerTo = (page, id, text) => page.evaluate(([callId, message]) => new Promise((resolve) => {
  const timer = setTimeout(() => resolve(null), 20000);
  window.chrome.webview.addEventListener('message', (e) => {
    if (e.data && e.data.id === callId) {
      clearTimeout(timer);
      resolve(e.data);
    }
  });
  window.chrome.webview.postMessage(message);
}), [id, text]);

scenario('a message nested 100,000 deep and one of 8 MiB are rejected, and the program goes on', 240000, async () => {
  await resetPrefix();
  const setup = await launchSetup({ release: scene.release });
  try {
    const page = await pageAt(setup, 'welcome');

    const deep = '{"id":9101,"kind":"invoke","command":"get_state","args":{"a":' +
      '['.repeat(100000) + ']'.repeat(100000) + '}}';
    assert.deepEqual(await answerTo(page, 9101, deep),
      { id: 9101, ok: false, error: 'message is nested deeper than 64 levels' });

    // The text is made inside the page, so the test's own channel to it stays small.
    const large = await page.evaluate(() => new Promise((resolve) => {
      const timer = setTimeout(() => resolve(null), 20000);
      window.chrome.webview.addEventListener('message', (e) => {
        if (e.data && e.data.id === 9102) {
          clearTimeout(timer);
          resolve(e.data);
        }
      });
      window.chrome.webview.postMessage(
        '{"id":9102,"kind":"invoke","command":"get_state","args":{"pad":"' + 'x'.repeat(8 << 20) + '"}}');
    }));
    assert.deepEqual(large, { id: 9102, ok: false, error: 'message is larger than 1048576 bytes' });

    // Still the same program and page, and it still answers.
    const state = await answerTo(page, 9103, '{"id":9103,"kind":"invoke","command":"get_state"}');
    assert.equal(state.ok, true, JSON.stringify(state));
    assert.equal(typeof state.value.folder, 'string');
    assert.equal(await stateOf(page), 'welcome');
    assert.equal(setup.exitCode(), null, 'the program still runs');
    assert.equal(setup.webViews(), 1, 'no new web view');
  } finally {
    await setup.stop();
  }
});
