// An installed launcher met by the real TesmarindSetup.exe under Wine: the
// installed screen and its Repair, a repair that has to close the running
// launcher first, and an install held back while Minecraft runs.
import assert from 'node:assert/strict';
import { readFile, rm } from 'node:fs/promises';
import { join } from 'node:path';
import {
  sharedScene, pageAt, resetPrefix, launchSetup, waitState, until, root,
  regQuery, launcherKey, uninstallKey, installLauncher, startProgram, startDesktopShell, startMinecraft, endProgram,
  screenOf, pageText, recordEvents, eventsOf, installerTransfers, windowsPathInPrefix, perUserInstallFolder,
  winPath, winePids, within, keysOnProgramWindow,
} from './support/program.mjs';
import { scenario } from '../support/limits.mjs';

const scene = sharedScene();

// A registered folder of the user's own choosing, so that a repair that
// installed anywhere else would show.
const ownFolder = 'C:\\e2e\\Games\\Launcher';

scenario('the installed screen names the installed version, and Repair reinstalls in the registered folder', 180000, async () => {
  await resetPrefix();
  await installLauncher({ folder: ownFolder, env: { TESMARIND_FIXTURE_VERSION: '2.3.0' } });
  const setup = await launchSetup({ release: scene.release });
  try {
    const page = await pageAt(setup, 'installed');
    assert.deepEqual(await screenOf(page), {
      state: 'installed', title: pageText('installer.installed'),
      body: pageText('installer.installedBody', { version: '2.3.0' }), detail: '',
      primary: pageText('installer.open'), secondary: pageText('installer.repair'),
    });
    await recordEvents(page);
    await page.click('#btn-secondary');
    await waitState(page, 'done', 120000);
    assert.equal(await regQuery('HKCU', launcherKey, 'InstallLocation'), ownFolder);
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), '2.3.1');
    const events = await eventsOf(page);
    assert.deepEqual(events.slice(-2), [{ event: 'installing', data: null }, { event: 'done', data: { version: '2.3.1' } }]);
    assert.ok(events.slice(0, -2).every((e) => e.event === 'progress'), JSON.stringify(events));
  } finally {
    await setup.stop();
  }
});

scenario('a repair while the launcher runs asks to close it, closes it on request and then completes', 180000, async () => {
  await resetPrefix();
  await installLauncher({ folder: ownFolder, env: { TESMARIND_FIXTURE_VERSION: '2.3.0' } });
  const logFile = join(root, 'build', 'tmp', `launcher-${process.pid}.log`);
  await rm(logFile, { force: true });
  const logEnv = { TESMARIND_LAUNCHER_LOG: winPath(logFile) };
  const starts = async () => (await readFile(logFile, 'utf8').catch(() => '')).split('\n').filter(Boolean);
  await startDesktopShell();
  const launcher = startProgram(`${ownFolder}\\Tesmarind Launcher.exe`, [], { env: logEnv });
  await until('the launcher to start', async () => (await starts()).length === 1, 20000, 200);
  const setup = await launchSetup({ release: scene.release, env: logEnv });
  try {
    const page = await pageAt(setup, 'installed');
    await page.click('#btn-secondary');
    await waitState(page, 'launcher-open', 60000);
    assert.deepEqual(await screenOf(page), {
      state: 'launcher-open', title: pageText('installer.launcherOpen'),
      body: pageText('installer.launcherOpenBody'), detail: '',
      primary: pageText('installer.closeAndGo'), secondary: pageText('installer.cancel'),
    });
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), '2.3.0', 'nothing installed yet');
    assert.ok(launcher.running(), 'the launcher still runs while the user decides');

    await page.click('#btn-primary');
    await waitState(page, 'done', 90000);
    assert.equal(await within(launcher.exited.then(() => 'ended'), 5000), 'ended',
      'the launcher that ran was closed');
    const closers = (await starts()).filter((l) => l.includes('--close-for-repair'));
    assert.equal(closers.length, 1, (await starts()).join('\n'));
    assert.match(closers[0], /Launcher\\Tesmarind Launcher\.exe"? --close-for-repair/i, 'the registered launcher was asked');
    assert.equal(await regQuery('HKCU', launcherKey, 'InstallLocation'), ownFolder);
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), '2.3.1');
  } finally {
    await setup.stop();
    await rm(logFile, { force: true });
  }
});

scenario('an install while Minecraft runs waits on the Minecraft screen; Retry after it ends installs', 240000, async () => {
  await resetPrefix();
  const minecraft = await startMinecraft();
  await until('Minecraft to run', async () => (await winePids('javaw.exe')).length > 0, 20000, 200);
  assert.ok(minecraft.running());
  const before = installerTransfers(scene.release.host).length;
  const setup = await launchSetup({ release: scene.release });
  try {
    const page = await pageAt(setup, 'welcome');
    await page.click('#btn-primary');
    await waitState(page, 'minecraft-open', 60000);
    assert.deepEqual(await screenOf(page), {
      state: 'minecraft-open', title: pageText('installer.minecraftOpen'),
      body: pageText('installer.minecraftOpenBody'), detail: '',
      primary: pageText('update.retry'), secondary: pageText('installer.cancel'),
    });
    // Held back before anything was downloaded or installed.
    assert.equal(installerTransfers(scene.release.host).length, before);
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), null);

    await endProgram('javaw.exe');
    await within(minecraft.exited, 10000);
    assert.ok(!minecraft.running(), 'Minecraft ended');
    await page.click('#btn-primary');
    await waitState(page, 'done', 120000);
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), '2.3.1');
    assert.equal((await regQuery('HKCU', launcherKey, 'InstallLocation'))?.toLowerCase(),
      windowsPathInPrefix(await perUserInstallFolder()).toLowerCase(), 'the fresh install went on into the default folder');
  } finally {
    await setup.stop();
  }
});

scenario('closing the window while a running launcher is asked to close ends the program at once', 180000, async () => {
  await resetPrefix();
  await installLauncher({ folder: ownFolder, env: { TESMARIND_FIXTURE_VERSION: '2.3.0' } });
  const logFile = join(root, 'build', 'tmp', `launcher-${process.pid}.log`);
  await rm(logFile, { force: true });
  const starts = async () => (await readFile(logFile, 'utf8').catch(() => '')).split('\n').filter(Boolean);
  // This launcher ignores the request: the program would wait 10 s for it.
  const env = { TESMARIND_LAUNCHER_IGNORE_CLOSE: '1', TESMARIND_LAUNCHER_LOG: winPath(logFile) };
  await startDesktopShell();
  const launcher = startProgram(`${ownFolder}\\Tesmarind Launcher.exe`, [], { env });
  await until('the launcher to start', async () => (await starts()).length === 1, 20000, 200);
  const setup = await launchSetup({ release: scene.release, env });
  try {
    const page = await pageAt(setup, 'installed');
    await page.click('#btn-secondary');
    await waitState(page, 'launcher-open', 60000);
    await page.click('#btn-primary');  // close the launcher and go on
    // The 10 s wait starts once the program has asked the launcher to close.
    await until('the program to ask the launcher to close',
      async () => (await starts()).some((l) => l.includes('--close-for-repair')), 20000, 100);
    await keysOnProgramWindow('alt+F4');
    assert.equal(await within(setup.exited, 8000, 'still running'), 0, setup.output());
    assert.ok(launcher.running(), 'the launcher that ignored the request still runs');
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), '2.3.0', 'nothing was installed');
  } finally {
    await setup.stop();
    await rm(logFile, { force: true });
  }
});
