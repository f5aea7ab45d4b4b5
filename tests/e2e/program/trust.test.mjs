// What the real TesmarindSetup.exe under Wine installs: only a feed signed by
// a key of its build (the primary or the backup one), and only an installer
// whose bytes match the digest of that feed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, rm, writeFile } from 'node:fs/promises';
import { dirname } from 'node:path';
import {
  buildExists, preparePrefix, resetPrefix, startRelease, launchSetup, closeBrowser, waitState, regQuery,
  uninstallKey, inPrefix, screenOf, pageText, installerTransfers, workFolders, throwawayKey,
} from './support/program.mjs';

let release;
let strangerKey;
before(async () => {
  assert.ok(buildExists(), 'the Windows build (TesmarindSetup.exe and the launcher fixture) must exist');
  await preparePrefix();
  release = await startRelease({ version: '2.3.1' });
  strangerKey = await throwawayKey();
});
after(async () => {
  await closeBrowser();
  await release?.stop();
  if (strangerKey) await rm(dirname(strangerKey), { recursive: true, force: true });
  await inPrefix('wineserver', ['-k']);
});

const errorScreen = (body, message) => ({
  state: 'error', title: pageText('installer.error'), body: pageText(body),
  detail: pageText('update.errDetail', { message }), primary: pageText('update.retry'), secondary: pageText('installer.close'),
});

test('a feed not signed by a key of the build is refused before anything is downloaded', async () => {
  await resetPrefix();
  // A stranger's key under a trusted key's name, then under a name of its own;
  // Retry on the error screen reads the feed again.
  const forgeries = [
    { keyName: 'testprime', message: 'latest.yml is not signed by the key "testprime"' },
    { keyName: 'stranger', message: 'latest.yml.sig names an unknown key: stranger' },
  ];
  const transfers = installerTransfers(release.host).length;
  const setup = await launchSetup({ release });
  try {
    const page = await setup.openPage();
    await waitState(page, 'welcome');
    for (const [i, forged] of forgeries.entries()) {
      await release.publish({ keyName: forged.keyName, keyPath: strangerKey });
      await page.click('#btn-primary');
      await page.waitForFunction((m) => document.getElementById('inst-detail').textContent.endsWith(m),
        forged.message, { timeout: 60000, polling: 100 }).catch(() => {});
      await waitState(page, 'error', 1000);
      assert.deepEqual(await screenOf(page), errorScreen('installer.errorSignature', forged.message), `forgery ${i}`);
    }
    assert.equal(installerTransfers(release.host).length, transfers, 'no installer bytes were fetched');
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), null);
  } finally {
    await setup.stop();
    await release.publish();
  }
});

test('a feed signed by the backup key installs', async () => {
  await resetPrefix();
  await release.publish({ keyName: 'testalt' });
  const setup = await launchSetup({ release });
  try {
    const page = await setup.openPage();
    await waitState(page, 'welcome');
    await page.click('#btn-primary');
    await waitState(page, 'done', 120000);
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), '2.3.1');
  } finally {
    await setup.stop();
    await release.publish();
  }
});

test('an installer that does not match the feed\'s digest is refused and its download deleted', async () => {
  await resetPrefix();
  // Same size, one byte changed: only the digest can tell.
  await release.publish({
    async tamper(file) {
      const bytes = await readFile(file);
      bytes[bytes.length >> 1] ^= 0x55;
      await writeFile(file, bytes);
    },
  });
  const transfers = installerTransfers(release.host).length;
  const setup = await launchSetup({ release });
  try {
    const page = await setup.openPage();
    await waitState(page, 'welcome');
    await page.click('#btn-primary');
    await waitState(page, 'error', 120000);
    assert.deepEqual(await screenOf(page), errorScreen('installer.errorDamaged', 'sha512 checksum mismatch'));
    assert.deepEqual(installerTransfers(release.host).slice(transfers), [{ event: 'finished', bytes: release.size }],
      'the whole file was fetched once');
    assert.deepEqual(await workFolders(), [], 'the damaged download is deleted');
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), null);
  } finally {
    await setup.stop();
    await release.publish();
  }
});
