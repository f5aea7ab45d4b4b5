// The real TesmarindSetup.exe's start under Wine, before its page: the native
// window that installs a missing WebView2 with the carried (stand-in)
// bootstrapper, the user giving up there, and the start-failure screen when
// the program's window cannot open. The native window is answered with keys
// on the X display, as a keyboard user would.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, rm } from 'node:fs/promises';
import { join } from 'node:path';
import {
  sharedScene, resetPrefix, launchSetup, waitState, until, sleep, root, regQuery, webView2Key, nativeWindowShown,
  pressOnNativeWindow, screenshot, workFolders, winPath, winePids,
} from './support/program.mjs';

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

test('with WebView2 missing, Install on the native window runs the carried bootstrapper and the page opens', async () => {
  await resetPrefix({ webView2: null });
  await rm(standInLog, { force: true });
  const setup = await launchSetup({ release: scene.release, env: standInEnv });
  try {
    await waitNativeWindow();
    await screenshot('webview2-missing');
    assert.deepEqual(await setup.opens(), [], 'no page before WebView2 is there');
    await pressOnNativeWindow('Return');

    const page = await setup.openPage(1, 60000);
    await waitState(page, 'welcome');
    assert.ok(!(await nativeWindowShown()), 'the native window is gone');
    assert.equal(await regQuery('HKCU', webView2Key, 'pv'), '120.0.2210.91', 'the bootstrapper registered WebView2');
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

test('giving up on the first native screen ends the program with code 0 and opens no page', async () => {
  await resetPrefix({ webView2: null });
  await rm(standInLog, { force: true });
  const setup = await launchSetup({ release: scene.release, env: standInEnv });
  try {
    await waitNativeWindow();
    await pressOnNativeWindow('Tab Tab Return'); // the Cancel button
    assert.equal(await Promise.race([setup.exited, sleep(30000).then(() => 'still running')]), 0, setup.output());
    assert.deepEqual(await setup.lines(), [], 'no window was opened');
    assert.deepEqual(await standInRuns(), [], 'nothing was run');
    assert.equal(await regQuery('HKCU', webView2Key, 'pv'), null);
  } finally {
    await setup.stop();
  }
});

test('when the program\'s window cannot open, the start-failure screen shows and Close ends it with code 1', async () => {
  await resetPrefix();
  // Without the harness file the program cannot hand its window's address on:
  // its window check fails as a broken WebView2 would.
  const setup = await launchSetup({ release: scene.release, harness: false });
  try {
    await waitNativeWindow();
    await screenshot('start-failure');
    await pressOnNativeWindow('Tab Tab Return'); // the Close button
    assert.equal(await Promise.race([setup.exited, sleep(30000).then(() => 'still running')]), 1, setup.output());
    await sleep(1000);
    assert.deepEqual(await winePids('TesmarindSetup.exe'), [], 'Close starts no new instance');
    assert.ok(!(await nativeWindowShown()));
  } finally {
    await setup.stop();
  }
});
