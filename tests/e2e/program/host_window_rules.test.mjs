// What another program, or a page that is gone, cannot do to the program's
// window, under Wine through the runtime double: messages posted to the
// window in the host's private range neither close it nor fake a failure,
// and an answer meant for a document that has been replaced never reaches
// the next one.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { scenario } from '../support/limits.mjs';
import { sharedScene, resetPrefix, launchSetup, pageAt, stateOf, sleep, wine, winPath, build, waitState } from './support/program.mjs';
import { readWindow } from './support/x_window.mjs';

// The feed answers after 8 s, so that get_state waits its full 4 s for the size.
const scene = sharedScene({ version: '2.3.1', faults: ['feed:stall=10:8'] });

// WM_APP (0x8000) up to 0xBFFF is the window's own; the first numbers are
// the host's private messages.
const postToWindow = (first, last) =>
  wine([winPath(join(build, 'window_poster.exe')), 'TesmarindSetupWindow', 'Tesmarind Launcher', String(first), String(last)],
    { timeoutMs: 20000 });

scenario('messages another program posts in the window\'s private range neither close it nor replace its page', 120000, async () => {
  await resetPrefix();
  const setup = await launchSetup({ release: scene.release });
  try {
    const page = await pageAt(setup, 'welcome');
    assert.equal((await postToWindow(0x8000, 0x8010)).code, 0, 'every message was posted');
    await sleep(3000);
    assert.equal(setup.exitCode(), null, 'the program still runs');
    assert.ok(await readWindow(), 'the window still exists');
    assert.equal(setup.webViews(), 1, 'no failure was taken for real: the same web view');
    assert.equal(await stateOf(page), 'welcome');
  } finally {
    await setup.stop();
  }
});

scenario('an answer for a document that is gone does not reach the next one', 120000, async () => {
  await resetPrefix();
  const setup = await launchSetup({ release: scene.release });
  try {
    const page = await pageAt(setup, 'welcome');
    // Every document from now on records what arrives for the old call.
    await page.addInitScript(() => {
      window.__late = [];
      window.chrome.webview.addEventListener('message', (e) => { if (e.data?.id === 777001) window.__late.push(e.data); });
    });
    // The old document's call, answered about 4 s later; the page is
    // replaced at once.
    await page.evaluate(() => {
      window.chrome.webview.postMessage(JSON.stringify({ id: 777001, kind: 'invoke', command: 'get_state' }));
      location.reload();
    });
    await waitState(page, 'welcome', 60000);
    await sleep(6000);
    assert.deepEqual(await page.evaluate(() => window.__late), [], 'the old call\'s answer was dropped');
    // The new document's own calls are answered as ever.
    const state = await page.evaluate(() => window.__TESMARIND__.invoke('get_state'));
    assert.ok('folder' in state, JSON.stringify(state));
  } finally {
    await setup.stop();
  }
});
