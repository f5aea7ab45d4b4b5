// What the real TesmarindSetup.exe under Wine installs: only a feed signed by
// a key of its build (the primary or the backup one), and only an installer
// whose bytes match the digest of that feed.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { readFile, rm, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  sharedScene, pageAt, resetPrefix, launchSetup, waitState, regQuery, uninstallKey, screenOf, pageText,
  installerTransfers, workFolders, throwawayKey,
} from './support/program.mjs';
import { scenario } from '../support/limits.mjs';

const scene = sharedScene();
// The texts a client gives for each fault, shared with the publisher tool's tests.
const faultCases = JSON.parse(readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../fixtures/fault_modes.json'),
  'utf8')).cases.filter((c) => c.windows.includes('page'));
let strangerKey;
before(async () => {
  strangerKey = await throwawayKey();
});
after(async () => {
  if (strangerKey) await rm(dirname(strangerKey), { recursive: true, force: true });
});

const errorScreen = (body, message) => ({
  state: 'error', title: pageText('installer.error'), body: pageText(body),
  detail: pageText('update.errDetail', { message }), primary: pageText('update.retry'), secondary: pageText('installer.close'),
});

scenario('a feed not signed by a key of the build is refused before anything is downloaded', 180000, async () => {
  await resetPrefix();
  // A stranger's key under a trusted key's name, then under a name of its own;
  // Retry on the error screen reads the feed again.
  const forgeries = faultCases.filter((c) => c.forgery).map((c) => ({ keyName: c.forgery.keyName, message: c.message }));
  assert.ok(forgeries.length >= 2, 'the shared table names the forgeries');
  const transfers = installerTransfers(scene.release.host).length;
  const setup = await launchSetup({ release: scene.release });
  try {
    const page = await pageAt(setup, 'welcome');
    for (const [i, forged] of forgeries.entries()) {
      await scene.release.publish({ keyName: forged.keyName, keyPath: strangerKey });
      await page.click('#btn-primary');
      // The error of this forgery, not the one still shown from the last; a
      // different screen shows in the comparison below.
      await page.waitForFunction((m) => document.getElementById('inst-detail').textContent.endsWith(m),
        forged.message, { timeout: 60000, polling: 100 }).catch(() => {});
      await waitState(page, 'error', 1000);
      assert.deepEqual(await screenOf(page), errorScreen('installer.errorSignature', forged.message), `forgery ${i}`);
    }
    assert.equal(installerTransfers(scene.release.host).length, transfers, 'no installer bytes were fetched');
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), null);
  } finally {
    await setup.stop();
    await scene.release.publish();
  }
});

scenario('a feed signed by the backup key installs', 180000, async () => {
  await resetPrefix();
  await scene.release.publish({ keyName: 'testalt' });
  const setup = await launchSetup({ release: scene.release });
  try {
    const page = await pageAt(setup, 'welcome');
    await page.click('#btn-primary');
    await waitState(page, 'done', 120000);
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), '2.3.1');
  } finally {
    await setup.stop();
    await scene.release.publish();
  }
});

scenario('an installer that does not match the feed\'s digest is refused and its download deleted', 180000, async () => {
  await resetPrefix();
  // Same size, one byte changed: only the digest can tell.
  await scene.release.publish({
    async tamper(file) {
      const bytes = await readFile(file);
      bytes[bytes.length >> 1] ^= 0x55;
      await writeFile(file, bytes);
    },
  });
  const transfers = installerTransfers(scene.release.host).length;
  const setup = await launchSetup({ release: scene.release });
  try {
    const page = await pageAt(setup, 'welcome');
    await page.click('#btn-primary');
    await waitState(page, 'error', 120000);
    assert.deepEqual(await screenOf(page), errorScreen('installer.errorDamaged', faultCases.find((c) => c.tamper).message));
    assert.deepEqual(installerTransfers(scene.release.host).slice(transfers), [{ event: 'finished', bytes: scene.release.size }],
      'the whole file was fetched once');
    assert.deepEqual(await workFolders(), [], 'the damaged download is deleted');
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), null);
  } finally {
    await setup.stop();
    await scene.release.publish();
  }
});
