// What the program's own window under Wine shows, read back from the X
// screen over a desktop of a known colour: the page's picture with its
// see-through rounded corners, the progress bar moving during a download
// (started by a click on the window), and, at 100 % and 175 %, the same
// pixels as the page's own screenshot in the browser.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { statSync, mkdirSync, copyFileSync, writeFileSync } from 'node:fs';
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import {
  until, waitState, inPrefix, preparePrefix, startRelease, fixtures, root, buildExists,
} from './support/program.mjs';
import {
  openProgramWindow, setSystemDpi, useSystemDpi, grab, grabFile, onScreen, clickAt, sameColour, hex, run,
  pictureFolder, meterRow, meterFill,
} from './support/x_window.mjs';
import { scenario, step } from '../support/limits.mjs';

// Magenta appears nowhere on the page.
const desktop = [0xff, 0x00, 0xff];
// The installer trickles for about 12 s, so that the download is still running when looked at.
const installerSize = buildExists() ? statSync(join(fixtures, 'tesmarind-launcher-setup.exe')).size : 0;
let release;

before(async () => {
  assert.ok(process.env.DISPLAY, 'the window needs an X display (scripts/xvfb.sh)');
  assert.ok(buildExists(), 'the Windows build (TesmarindSetup.exe and the launcher fixture) must exist');
  await preparePrefix();
  release = await startRelease({ version: '2.3.1', faults: [`installer:rate=${Math.max(1, Math.ceil(installerSize / 12))}`] });
});
after(async () => {
  // Put back whatever happened, and checked: the next server starts at 96.
  await setSystemDpi(96);
  await release?.stop();
  await inPrefix('wineserver', ['-k']);
});

const openWindow = () => openProgramWindow({ release, desktop });

// The page's screenshot (transparent where the page is) laid over the desktop
// colour is what the window must show; a few pixels may differ where Wine
// shows partial alpha without a compositor (the corners' soft edges).
async function samePixelsAsPage(setup, win, dpi) {
  const shots = await pictureFolder();
  try {
    assert.deepEqual([win.width, win.height], [800 * dpi / 96, 360 * dpi / 96]);
    // The browser's own screenshot of the page, at the web view's scale and
    // transparent where the page is (Playwright's page.screenshot would
    // reset the scale and background the host set).
    const own = shots.file(`page-${dpi}.png`);
    writeFileSync(own, Buffer.from(await setup.runtime.view(1).screenshot(), 'base64'));
    const flat = shots.file(`page-${dpi}-flat.png`);
    await run('convert', [own, '-background', hex(desktop), '-flatten', flat]);
    // The page is still: the window's picture settles at full resolution within moments.
    const limit = Math.round(win.width * win.height * 0.005);
    const shown = shots.file(`window-${dpi}.png`);
    let differing;
    await until(`the window's picture to match the page's at ${dpi} DPI`, async () => {
      differing = await compare(flat, await grabFile(win, shown));
      return differing <= limit;
    }, 15000, 500).catch(() => {});
    mkdirSync(join(root, 'build', 'artifacts'), { recursive: true });
    copyFileSync(shown, join(root, 'build', 'artifacts', `e2e-window-${dpi}.png`));
    copyFileSync(own, join(root, 'build', 'artifacts', `e2e-page-${dpi}.png`));
    assert.ok(differing <= limit, `at ${dpi} DPI ${differing} pixels differ (limit ${limit})`);
  } finally {
    await shots.done();
  }
}

// One launch at 100 % for what its still page shows, then for its download.
scenario('at 100 %: the page\'s picture in the window, then its progress bar during the download', 240000, async (t) => {
  const { setup, page, win, scale } = await openWindow();
  try {
    await step(t, 'the window shows the page with see-through corners', 30000, async () => {
      const shot = await grab(win);
      const corners = [[0, 0], [win.width - 1, 0], [0, win.height - 1], [win.width - 1, win.height - 1]];
      for (const [x, y] of corners)
        assert.deepEqual(shot.at(x, y), desktop, `the desktop shows through the corner at ${x},${y}`);
      // Just inside the rounded corners the page is drawn.
      const inset = Math.round(16 * scale);
      for (const [x, y] of [[inset, inset], [win.width - 1 - inset, win.height - 1 - inset]])
        assert.ok(!sameColour(shot.at(x, y), desktop), `the page is drawn at ${x},${y}: ${shot.at(x, y)}`);
      // Along the edges between the corners nothing of the desktop shows.
      for (const [x, y] of [[win.width / 2, 0], [0, win.height / 2], [win.width - 1, win.height / 2], [win.width / 2, win.height - 1]])
        assert.ok(!sameColour(shot.at(x, y), desktop), `the edge at ${x},${y} is the page's`);
    });

    await step(t, 'at 100 % the window shows the same pixels as the page\'s own screenshot', 60000,
      () => samePixelsAsPage(setup, win, 96));

    await step(t, 'its progress bar moves during the download', 120000, async () => {
      await clickAt(await onScreen(page, '#btn-primary', win, scale));
      await waitState(page, 'downloading', 30000);
      const meter = await meterRow(page, scale);
      const first = await until('some progress in the window', async () => {
        const f = meterFill(await grab(win), meter);
        return f.count > 2 && !sameColour(f.fill, desktop) ? f : null;
      }, 20000, 200);
      let latest = first;
      const second = await until('the bar to advance in the window', async () => {
        latest = meterFill(await grab(win), meter);
        return latest.count > first.count + 2 ? latest : null;
      }, 20000, 300).catch((error) => {
        throw new Error(`${error.message}: ${first.count} fill pixels (${first.fill}), then ${latest.count} (${latest.fill}); ` +
          `the page shows ${JSON.stringify(meter)} at ${page.url()}`);
      });
      assert.ok(second.count > first.count, `the fill grew from ${first.count} to ${second.count} pixels`);
      assert.ok(second.count < meter.right - meter.left - 4, `the second picture is of a bar still filling (${second.count})`);
    });
  } finally {
    await setup.stop();
  }
});

scenario('at 175 % the window shows the same pixels as the page\'s own screenshot', 180000, async () => {
  try {
    await useSystemDpi(168);
    const { setup, win } = await openWindow();
    try {
      await samePixelsAsPage(setup, win, 168);
    } finally {
      await setup.stop();
    }
  } finally {
    await useSystemDpi(96);
  }
});

// How many pixels of two pictures of one size differ by more than a few per cent.
async function compare(a, b) {
  // compare exits 1 when the pictures differ: its count is on stderr either way.
  const out = await new Promise((resolve) => execFile('compare', ['-metric', 'AE', '-fuzz', '6%', a, b, 'null:'],
    { timeout: 20000 }, (error, stdout, stderr) => resolve(stderr)));
  const n = Number(String(out).trim().split(/\s/)[0]);
  if (!Number.isFinite(n)) throw new Error(`compare said: ${out}`);
  return n;
}
