// How the program makes its web view when the runtime's creations fail,
// under Wine through the runtime double: a failed controller is tried again
// from a new environment, and a controller refused with ERROR_INVALID_STATE
// because an update removed the runtime's version folder brings the page up
// from the newer version.
import assert from 'node:assert/strict';
import { copyFile, mkdir, rename, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { scenario } from '../support/limits.mjs';
import {
  sharedScene, resetPrefix, launchSetup, pageAt, until, importRegistry, runtimeFolder, runtimeDoubleDll,
  webView2StateKey, windowsPathInPrefix,
} from './support/program.mjs';

const scene = sharedScene();
const invalidState = 0x8007139f;
const creations = (setup) => setup.runtime.log.filter((m) => m.op === 'createController').length;

scenario('controller creation failing twice, then succeeding, brings the page up', 120000, async () => {
  await resetPrefix();
  const setup = await launchSetup({ release: scene.release });
  try {
    // Before the program can have asked: the driver has not read anything yet.
    setup.runtime.failNext('controller', 2);
    setup.runtime.expectErrors(/controller/i);
    await pageAt(setup, 'welcome');
    assert.equal(creations(setup), 3, 'two failed creations and the one that worked');
    assert.equal(setup.runtime.log.filter((m) => m.op === 'hello').length, 3, 'each attempt from a new environment');
    assert.equal(setup.webViews(), 1);
    assert.equal(setup.exitCode(), null);
  } finally {
    await setup.stop();
  }
});

scenario('a runtime update that removes the version folder before the controller exists brings the page up from the newer version', 120000, async () => {
  await resetPrefix({ webView2: '120.0.2210.91' });
  // The newer version's record is read first (machine-wide, 32-bit view) but
  // unusable until its folder holds the client: the program starts on the old one.
  const newer = '121.0.2277.83';
  const newerFolder = await runtimeFolder(newer);
  const staged = newerFolder + '.staged';
  await mkdir(join(staged, 'EBWebView', 'x64'), { recursive: true });
  await copyFile(runtimeDoubleDll, join(staged, 'EBWebView', 'x64', 'EmbeddedBrowserWebView.dll'));
  await importRegistry([`[HKEY_LOCAL_MACHINE\\${webView2StateKey.replace('Software\\', 'Software\\WOW6432Node\\')}]`,
    `"EBWebView"="${windowsPathInPrefix(newerFolder).replace(/\\/g, '\\\\')}"`, '']);
  const older = await runtimeFolder('120.0.2210.91');
  const setup = await launchSetup({ release: scene.release });
  try {
    // The update lands while the first environment's browser starts: the old
    // folder goes, the new one is in place.
    await until('the first environment', () => setup.runtime.log.some((m) => m.op === 'hello'), 60000, 5);
    await rename(staged, newerFolder);
    await rename(older, older + '.removed');
    await pageAt(setup, 'welcome');
    const hellos = setup.runtime.log.filter((m) => m.op === 'hello');
    assert.match(hellos[0].runtimeVersion, /^120\.0\.2210\.91$/, 'the program started on the old version');
    assert.equal(creations(setup), 1, 'the old environment\'s controller was refused before it asked the browser');
    assert.equal(setup.runtime.view(1).runtimeVersion, newer, 'the page came up from the newer version');
    assert.equal(setup.exitCode(), null);
  } finally {
    await setup.stop();
    await rm(older + '.removed', { recursive: true, force: true });
    await rm(newerFolder, { recursive: true, force: true });
  }
});
