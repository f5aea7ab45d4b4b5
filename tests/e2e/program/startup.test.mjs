// The real TesmarindSetup.exe's start under Wine, before its page: the native
// window that installs a missing WebView2 with the carried (stand-in)
// bootstrapper (which installs the runtime double as the real one installs the
// runtime), the user giving up there, and the start-failure screen when the
// web view cannot come up. The native window is answered with keys on the X
// display, as a keyboard user would.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, rm } from 'node:fs/promises';
import { join } from 'node:path';
import {
  sharedScene, resetPrefix, launchSetup, waitState, until, sleep, root, regQuery, webView2Key, webView2StateKey, nativeWindowShown,
  pressOnNativeWindow, screenshot, workFolders, winPath, winePids, within,
} from './support/program.mjs';
import { readWindow } from './support/x_window.mjs';
import { scenario } from '../support/limits.mjs';

const scene = sharedScene();
const standInLog = join(root, 'build', 'tmp', `standin-${process.pid}.log`);
const standInRuns = async () => (await readFile(standInLog, 'utf8').catch(() => '')).split('\n').filter(Boolean);
const standInEnv = { TESMARIND_STANDIN_LOG: winPath(standInLog) };

before(() => {
  assert.ok(process.env.DISPLAY, 'the native window needs an X display (scripts/xvfb.sh)');
});
after(async () => {
  await rm(standInLog, { force: true });
});

const waitNativeWindow = () => until('the native window', nativeWindowShown, 60000, 250);

scenario('with WebView2 missing, Install on the native window runs the carried bootstrapper and the page opens', 180000, async () => {
  await resetPrefix({ webView2: null });
  await rm(standInLog, { force: true });
  const setup = await launchSetup({ release: scene.release, env: standInEnv });
  try {
    await waitNativeWindow();
    await screenshot('webview2-missing');
    assert.equal(setup.webViews(), 0, 'no web view before WebView2 is there');
    await pressOnNativeWindow('Return');

    // The page comes up through the runtime the bootstrapper installed.
    const page = await setup.openPage(1, 60000);
    await waitState(page, 'welcome');
    assert.equal(await regQuery('HKCU', webView2Key, 'pv'), '120.0.2210.91', 'the bootstrapper registered WebView2');
    assert.match(await regQuery('HKCU', webView2StateKey, 'EBWebView'), /\\EdgeWebView\\Application\\120\.0\.2210\.91$/);
    const runs = await standInRuns();
    assert.equal(runs.length, 1, runs.join('\n'));
    const [program, commandLine] = runs[0].split('|');
    assert.match(program, /\\TesmarindSetup-[^\\]+\\MicrosoftEdgeWebview2Setup\.exe$/i, 'run from a work folder of its own');
    assert.match(commandLine, / \/silent \/install$/);
    assert.deepEqual(await workFolders(), [], 'its work folder is deleted');
  } finally {
    await setup.stop();
  }
});

scenario('giving up on the first native screen ends the program with code 0 and opens no page', 120000, async () => {
  await resetPrefix({ webView2: null });
  await rm(standInLog, { force: true });
  const setup = await launchSetup({ release: scene.release, env: standInEnv });
  try {
    await waitNativeWindow();
    await pressOnNativeWindow('Tab Tab Return'); // the Cancel button
    assert.equal(await within(setup.exited, 30000, 'still running'), 0, setup.output());
    assert.equal(setup.webViews(), 0, 'no web view was made');
    assert.deepEqual(await standInRuns(), [], 'nothing was run');
    assert.equal(await regQuery('HKCU', webView2Key, 'pv'), null);
  } finally {
    await setup.stop();
  }
});

scenario('a runtime the loader cannot use, and a client that fails, end on the start-failure screen with code 1', 360000, async () => {
  const cases = [
    // Registered, but no client DLL where its record says: the loader probe fails.
    { name: 'no-client', reset: { client: false }, env: {} },
    // The client loads, but cannot make the web view's environment.
    { name: 'client-fails', reset: {}, env: { TESMARIND_RUNTIME_DOUBLE_FAIL: 'environment' } },
    { name: 'controller-fails', reset: {}, env: { TESMARIND_RUNTIME_DOUBLE_FAIL: 'controller' } },
  ];
  for (const c of cases) {
    await resetPrefix(c.reset);
    const setup = await launchSetup({ release: scene.release, env: c.env });
    try {
      // The failure screen is the only window left once the program's own has
      // gone (both have the same title; the program's is found by its class).
      // How long that takes is the browser's start, which a busy machine slows.
      // readWindow answers null only when the probe found no such window.
      await waitNativeWindow();
      await until('the program\'s own window to go', async () => (await readWindow()) === null, 60000, 500);
      await waitNativeWindow();
      await screenshot(`start-failure-${c.name}`);
      await pressOnNativeWindow('Tab Tab Return'); // the Close button
      assert.equal(await within(setup.exited, 30000, 'still running'), 1,
        `${c.name}: ${setup.output()}`);
      await sleep(1000);
      assert.deepEqual(await winePids('TesmarindSetup.exe'), [], `${c.name}: Close starts no new instance`);
      assert.ok(!(await nativeWindowShown()), c.name);
      assert.equal(setup.webViews(), 0, `${c.name}: no page`);
    } finally {
      await setup.stop();
    }
  }
});
